// CRAFT post-processing on 1024 x 1024 score maps holding a few hundred words
// (240 words of four characters): ours (score maps, text mask, components,
// seeds, chaining and cutting into lines) beside the plain OpenCV pipeline a
// user would write instead on the same maps (normalise, combine, threshold,
// connected components with statistics, a peak test and a rotated rectangle
// per component). Both report the objects found and the megapixels a second.
#include "textdetect/CRAFTPostProcessor.h"
#include "vexml/MathEngine.h"
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <cfloat>
#include <vector>

namespace {

// Paints one synthetic pair of score maps and times two ways of turning it into text objects.
// CScoreMaps draws the words, Maps keeps the one shared copy, and Blob interleaves it into the
// two-channel form that Ours hands to the post-processor, while Peer wraps the same floats in
// OpenCV matrices. Both take their thresholds from Params and prepare their input before the timed
// loop, so the loops measure post-processing alone. The grid of words has to fit within Side,
// because the painting code writes without bounds checks.
constexpr int Side = 1024;
constexpr int WordRows = 20;
constexpr int WordColumns = 12;
constexpr int CharacterWidth = 12;
constexpr int CharacterHeight = 18;
constexpr int CharacterGap = 4;
constexpr int CharactersPerWord = 4;
// 1024 * 1024 / 1e6 = 1.048576; the product is taken in int, which holds it, and the division then
// makes it a double.
constexpr double Megapixels = Side * Side / 1e6;

Image::CCRAFTPostProcessorParams Params()
{
    // Preset A's thresholds; maps at the working size (stride 1).
    return Image::CCRAFTPostProcessorParams{0.6, 0.5, 0.55, 20, 1, 0.35};
}

// Region score: a soft peak in every character; affinity: the gaps between
// the characters of a word.
struct CScoreMaps {
    std::vector<float> Region = std::vector<float>(static_cast<std::size_t>(Side) * Side, 0.0f);
    std::vector<float> Affinity = std::vector<float>(static_cast<std::size_t>(Side) * Side, 0.0f);

    CScoreMaps()
    {
        // 4 * 12 + 3 * 4 = 60 pixels: there is no gap after the last character.
        const int wordWidth = CharactersPerWord * CharacterWidth + (CharactersPerWord - 1) * CharacterGap;
        for(int row = 0; row < WordRows; ++row) {
            for(int column = 0; column < WordColumns; ++column) {
                // Words start 80 pixels apart, so the last column spans 896 to 956; rows start 50
                // apart and the last one ends at 984. Larger counts or sizes must keep both ends
                // within 1024.
                const int left = 16 + column * (wordWidth + 20);
                const int top = 16 + row * (CharacterHeight + 32);
                for(int c = 0; c < CharactersPerWord; ++c) {
                    addCharacter(left + c * (CharacterWidth + CharacterGap), top);
                    if(c + 1 < CharactersPerWord) {
                        // The strip starts at the middle of this character and ends at the middle
                        // of the next.
                        addGap(left + c * (CharacterWidth + CharacterGap) + CharacterWidth / 2, top);
                    }
                }
            }
        }
    }

    float& At(std::vector<float>& map, int x, int y) { return map[static_cast<std::size_t>(y) * Side + x]; }

    // The score falls with the squared distance from the cell's centre and is clipped at 0. The
    // four middle pixels get about 0.99 (dx is 0.5 / 6 and dy 0.5 / 9 in size), while a corner
    // would get 1 - 0.84 - 0.89 and so becomes 0.
    void addCharacter(int left, int top)
    {
        for(int y = 0; y < CharacterHeight; ++y) {
            for(int x = 0; x < CharacterWidth; ++x) {
                const double dx = (x - (CharacterWidth - 1) / 2.0) / (CharacterWidth / 2.0);
                const double dy = (y - (CharacterHeight - 1) / 2.0) / (CharacterHeight / 2.0);
                At(Region, left + x, top + y) = static_cast<float>(std::max(0.0, 1.0 - dx * dx - dy * dy));
            }
        }
    }

    // Fills rows 4 to 12 of the 18 with a flat 0.8 over 16 columns, which is the pitch of the
    // characters. The three strips of a word therefore meet without overlapping and make one run
    // of 48 columns, bridging the low region scores between characters.
    void addGap(int left, int top)
    {
        for(int y = CharacterHeight / 4; y < CharacterHeight * 3 / 4; ++y) {
            for(int x = 0; x < CharacterWidth + CharacterGap; ++x) {
                At(Affinity, left + x, top + y) = 0.8f;
            }
        }
    }
};

const CScoreMaps& Maps()
{
    static const CScoreMaps maps;
    return maps;
}

BObj::CPtr<VexML::CDnnBlob> Blob()
{
    const CScoreMaps& maps = Maps();
    std::vector<float> values(static_cast<std::size_t>(Side) * Side * 2);
    for(std::size_t i = 0; i < maps.Region.size(); ++i) {
        // The channel varies fastest: pixel i has its region score at 2 * i and its affinity right
        // after it.
        values[2 * i] = maps.Region[i];
        values[2 * i + 1] = maps.Affinity[i];
    }
    auto blob = VexML::CDnnBlob::Create2DImageBlob(VexML::GetDefaultCpuMathEngine(), VexML::CT_Float, 1, 1, Side,
        Side, 2);
    blob->CopyFrom(values.data());
    return blob;
}

void Ours(benchmark::State& state)
{
    const BObj::CPtr<VexML::CDnnBlob> blob = Blob();
    std::size_t lines = 0;
    for(auto _ : state) {
        // A new post-processor in each iteration keeps results from carrying over, and its
        // construction counts in the time. Analyse has to come before BuildTextLines, which takes
        // no maps itself.
        const BObj::CPtr<Image::CCRAFTPostProcessor> postProcessor(new Image::CCRAFTPostProcessor(Params()));
        postProcessor->Analyse(blob);
        lines = postProcessor->BuildTextLines().size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["objects"] = static_cast<double>(lines);
    // The value is for one iteration; the flag multiplies it by the iterations and divides by the
    // elapsed time.
    state.counters["MP/s"] = benchmark::Counter(Megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void Peer(benchmark::State& state)
{
    const CScoreMaps& maps = Maps();
    // The matrix is a header over the vector's memory, not a copy, and its constructor wants a
    // non-const pointer. The maps are shared, so the loop must put its results into new matrices.
    const cv::Mat regionScores(Side, Side, CV_32F, const_cast<float*>(maps.Region.data()));
    const cv::Mat affinityScores(Side, Side, CV_32F, const_cast<float*>(maps.Affinity.data()));
    const Image::CCRAFTPostProcessorParams params = Params();
    std::size_t boxes = 0;
    for(auto _ : state) {
        double minimum = 0;
        double maximum = 0;
        cv::minMaxLoc(regionScores, &minimum, &maximum);
        // FLT_EPSILON keeps the divisor above zero when a map is flat.
        const cv::Mat region = (regionScores - minimum) / (maximum - minimum + FLT_EPSILON);
        cv::minMaxLoc(affinityScores, &minimum, &maximum);
        const cv::Mat affinity = (affinityScores - minimum) / (maximum - minimum + FLT_EPSILON);
        // A score equal to its own threshold contributes exactly 0.5, which puts the two maps on
        // one scale before they are added.
        const cv::Mat combined = region * (0.5 / params.RegionThreshold) + affinity * (0.5 / params.AffinityThreshold);
        cv::Mat mask;
        cv::threshold(combined, mask, params.MaskThreshold, 1, cv::THRESH_BINARY);
        // The component search takes an 8-bit image, and the thresholded sum is still float.
        mask.convertTo(mask, CV_8U);
        cv::Mat labels;
        cv::Mat stats;
        cv::Mat centroids;
        const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
        std::vector<cv::RotatedRect> found;
        // Label 0 is the background, so objects start at 1.
        for(int label = 1; label < count; ++label) {
            if(stats.at<int>(label, cv::CC_STAT_AREA) < params.MinArea) {
                continue;
            }
            const cv::Rect bounds(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
            // The bounding box may also hold pixels of other components; this mask keeps them out
            // of the peak and the rectangle.
            const cv::Mat component = labels(bounds) == label;
            double peak = 0;
            cv::minMaxLoc(region(bounds), nullptr, &peak, nullptr, nullptr, component);
            if(peak <= params.PeakThreshold) {
                continue;
            }
            std::vector<cv::Point> points;
            cv::findNonZero(component, points);
            found.push_back(cv::minAreaRect(points));
        }
        boxes = found.size();
        benchmark::DoNotOptimize(boxes);
    }
    state.counters["objects"] = static_cast<double>(boxes);
    state.counters["MP/s"] = benchmark::Counter(Megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(Ours)->Name("CRAFT post-processing 1024x1024, 240 words/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("CRAFT post-processing 1024x1024, 240 words/peer")->Unit(benchmark::kMillisecond);

} // namespace
