// FAST post-processing of this library beside the plain OpenCV pipeline a
// user would write on the same network output of 1024 x 1024: Otsu
// binarisation, cv::connectedComponentsWithStats on both maps, matching of
// line components to box components by their centres and overlap, rotated
// rectangles and mean scores. Reports the boxes found and the time per
// megapixel of score map (the rate of megapixels a second).
#include "textdetect/FASTPostProcessor.h"
#include "vexml/DnnBlob.h"
#include "vexml/MathEngine.h"
#include "brioobj/Factory.h"
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Generates one repeatable network output and times two ways of finding text boxes in it. Scores
// holds the interleaved maps that both benchmarks read: OursPostProcessing copies them into a blob
// for the library, while PeerPostProcessing splits them into two OpenCV maps. On the peer's side
// componentsOf labels a map, boundsOf and rectangleOf describe one label of it, and the loop pairs
// line components with the box components that contain them. Label 0 is the background throughout,
// so loops over labels start at 1.
constexpr int Side = 1024;

// The network output: channel 0 text lines, channel 1 the boxes around them
// (every seventh box holds two lines side by side), low noise elsewhere.
const std::vector<float>& Scores()
{
    static const std::vector<float> scores = [] {
        std::vector<float> values(static_cast<std::size_t>(2) * Side * Side);
        unsigned state = 12345;
        // A linear congruential generator with a fixed start, so the page is the same in each run;
        // the unsigned arithmetic wraps by definition. The low bits of such a generator repeat
        // quickly, hence the shift by 8 before the remainder, which gives 0 to range - 1.
        const auto next = [&state](int range) {
            state = state * 1664525u + 1013904223u;
            return static_cast<int>((state >> 8) % static_cast<unsigned>(range));
        };
        for(std::size_t i = 0; i < values.size(); ++i) {
            // Noise lies between 0 and 0.079, far below the painted scores of 0.9 and 0.95.
            values[i] = static_cast<float>(next(80)) / 1000.0f;
        }
        // The right and bottom edges are exclusive, and the channel is the fastest index, as in
        // the blob.
        const auto fill = [&](int channel, int left, int top, int right, int bottom, float score) {
            for(int y = top; y < bottom; ++y) {
                for(int x = left; x < right; ++x) {
                    values[(static_cast<std::size_t>(y) * Side + x) * 2 + channel] = score;
                }
            }
        };
        int words = 0;
        // Rows start 34 apart and are 24 high, so 10 rows of noise part them; the last of the 30
        // starts at 994 and ends at 1018.
        for(int top = 8; top + 24 <= Side - 4; top += 34) {
            for(int left = 8 + next(20);;) {
                // The count also rises for the candidate that does not fit and ends the row, so
                // that one takes part in the choice of every seventh.
                const bool twoLines = ++words % 7 == 0;
                const int width = twoLines ? 120 + next(60) : 30 + next(60);
                if(left + width > Side - 8) {
                    break;
                }
                fill(1, left, top, left + width, top + 24, 0.9f);
                if(twoLines) {
                    // For a width of 120 the lines cover columns 3 to 56 and 63 to 116 of the box.
                    // The 6 columns between them keep them separate components, while the box
                    // around them stays one.
                    const int half = width / 2;
                    fill(0, left + 3, top + 5, left + half - 3, top + 19, 0.95f);
                    fill(0, left + half + 3, top + 5, left + width - 3, top + 19, 0.95f);
                } else {
                    fill(0, left + 3, top + 5, left + width - 3, top + 19, 0.95f);
                }
                // At least 12 columns of noise remain between neighbouring boxes, so they do not
                // merge.
                left += width + 12 + next(20);
            }
        }
        return values;
    }();
    return scores;
}

void OursPostProcessing(benchmark::State& state)
{
    VexML::CBlobDesc desc(VexML::CT_Float);
    desc.SetDimSize(VexML::BD_Height, Side);
    desc.SetDimSize(VexML::BD_Width, Side);
    desc.SetDimSize(VexML::BD_Channels, 2);
    const BObj::CPtr<VexML::CDnnBlob> blob =
        VexML::CDnnBlob::CreateBlob(VexML::GetDefaultCpuMathEngine(), VexML::CT_Float, desc);
    blob->CopyFrom(Scores().data());
    const auto converter = BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    const auto creator = BObj::CreateObject<Image::ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    // An identity step over the map's size: the boxes stay in the coordinates of the score map.
    converter->AppendStep(creator->CreateIdentityConverter(BObj::CSize(Side, Side)).Ptr());
    const Image::CFASTTextMataparms metaparams;
    int boxes = 0;
    for(auto _ : state) {
        // Construction is inside the timed loop, while the blob and the converter are made once
        // outside it.
        const Image::CFASTPostProcessor postProcessor(&metaparams, blob.Ptr(), converter.Ptr());
        boxes = postProcessor.GetResult()->GetSize();
        benchmark::DoNotOptimize(boxes);
    }
    state.counters["boxes"] = boxes;
    state.counters["MP_per_s"] =
        benchmark::Counter(static_cast<double>(Side) * Side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

struct CComponents {
    cv::Mat Labels;
    cv::Mat Stats;
    int Count = 0;
};

// Scales the scores to bytes because Otsu's method works here on an 8-bit histogram; noise ends up
// at 20 or less. The threshold argument of 0 is ignored, as Otsu picks the value for each map.
// Count includes the background, so valid labels are 1 to Count - 1.
CComponents componentsOf(const cv::Mat& scores)
{
    cv::Mat bytes;
    scores.convertTo(bytes, CV_8U, 255.0);
    cv::Mat binary;
    cv::threshold(bytes, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    CComponents components;
    cv::Mat centroids;
    components.Count = cv::connectedComponentsWithStats(binary, components.Labels, components.Stats, centroids, 8, CV_32S);
    return components;
}

cv::Rect boundsOf(const CComponents& components, int label)
{
    const int* s = components.Stats.ptr<int>(label);
    return {s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP], s[cv::CC_STAT_WIDTH], s[cv::CC_STAT_HEIGHT]};
}

// Contours are traced in a mask cropped to bounds, so their points count from its corner and the
// centre is moved back afterwards. The rectangle passes through pixel centres: an upright
// component 14 rows high measures 13. The label must have pixels within bounds, or there are no
// points to enclose.
cv::RotatedRect rectangleOf(const CComponents& components, int label, const cv::Rect& bounds)
{
    // The outer contour of the component, as detectors' post-processing usually takes it.
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(components.Labels(bounds) == label, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Point> points;
    for(const std::vector<cv::Point>& contour : contours) {
        points.insert(points.end(), contour.begin(), contour.end());
    }
    cv::RotatedRect rectangle = cv::minAreaRect(points);
    rectangle.center += cv::Point2f(static_cast<float>(bounds.x), static_cast<float>(bounds.y));
    return rectangle;
}

void PeerPostProcessing(benchmark::State& state)
{
    int boxes = 0;
    for(auto _ : state) {
        const cv::Mat output(Side, Side, CV_32FC2, const_cast<float*>(Scores().data()));
        cv::Mat maps[2];
        cv::split(output, maps);
        const CComponents lines = componentsOf(maps[0]);
        const CComponents containers = componentsOf(maps[1]);
        // Line components sorted by the x of their bounding rectangles' centres.
        std::vector<cv::Point> centres(static_cast<std::size_t>(lines.Count));
        std::vector<int> byX;
        for(int a = 1; a < lines.Count; ++a) {
            const cv::Rect r = boundsOf(lines, a);
            centres[static_cast<std::size_t>(a)] = {r.x + r.width / 2, r.y + r.height / 2};
            byX.push_back(a);
        }
        // The binary search below relies on this order, so both must compare the same centre x.
        std::sort(byX.begin(), byX.end(), [&](int p, int q) { return centres[p].x < centres[q].x; });
        // Marks lines already given to a box, so that a later box cannot take them again.
        std::vector<bool> used(static_cast<std::size_t>(lines.Count), false);
        std::vector<cv::RotatedRect> found;
        for(int b = 1; b < containers.Count; ++b) {
            const cv::Rect bounds = boundsOf(containers, b);
            const cv::RotatedRect box = rectangleOf(containers, b, bounds);
            // Starts at the first line whose centre is not left of the box; the loop stops at the
            // first one at or beyond its right edge, so other lines are not visited.
            auto at = std::lower_bound(byX.begin(), byX.end(), bounds.x,
                [&](int a, int x) { return centres[static_cast<std::size_t>(a)].x < x; });
            std::vector<cv::RotatedRect> matched;
            for(; at != byX.end() && centres[static_cast<std::size_t>(*at)].x < bounds.br().x; ++at) {
                const int a = *at;
                const cv::Point centre = centres[static_cast<std::size_t>(a)];
                if(used[static_cast<std::size_t>(a)] || centre.y < bounds.y || centre.y >= bounds.br().y) {
                    continue;
                }
                const cv::Rect lineBounds = boundsOf(lines, a);
                // Both masks are cropped to the line's bounds, which gives them equal size and
                // keeps the pixel count cheap.
                const cv::Mat own = lines.Labels(lineBounds) == a;
                const int area = lines.Stats.at<int>(a, cv::CC_STAT_AREA);
                const int overlap = cv::countNonZero(own & (containers.Labels(lineBounds) == b));
                // At least half of the line's pixels must belong to this box: of 336 pixels, 168
                // are enough and 167 are not.
                if(2 * overlap < area) {
                    continue;
                }
                const cv::RotatedRect line = rectangleOf(lines, a, lineBounds);
                // Drops slivers. A dropped line is not marked as used, so another box may still
                // test it.
                if(std::min(line.size.width, line.size.height) >= 2) {
                    matched.push_back(line);
                    used[static_cast<std::size_t>(a)] = true;
                }
            }
            if(matched.empty()) {
                continue;
            }
            // The mean score over the box's own pixels is part of the work being timed; its value
            // is not reported.
            const cv::Scalar mean = cv::mean(maps[1](bounds), containers.Labels(bounds) == b);
            benchmark::DoNotOptimize(mean);
            // A box with one line is reported by its own rectangle. With several, each line's
            // rectangle is reported instead, so a box of two lines counts as two.
            if(matched.size() == 1) {
                found.push_back(box);
            } else {
                for(const cv::RotatedRect& line : matched) {
                    found.push_back(line);
                }
            }
        }
        boxes = static_cast<int>(found.size());
        benchmark::DoNotOptimize(boxes);
    }
    state.counters["boxes"] = boxes;
    state.counters["MP_per_s"] =
        benchmark::Counter(static_cast<double>(Side) * Side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(OursPostProcessing)->Name("fast_postprocessing_1024x1024/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PeerPostProcessing)->Name("fast_postprocessing_1024x1024/peer")->Unit(benchmark::kMillisecond);

} // namespace
