/*
 * Finds BRISK points and computes their descriptors through a helper object that keeps state
 * between calls. A detection hands the image to the helper, runs it at one fixed threshold or
 * searches for one, and then reads the points of the last detection out of the helper, so each
 * step depends on the one before. Too large a result is thinned over a grid of cells. Describing
 * and filtering send the caller's points to the same helper and read back those it kept.
 */
#include "features/BRISKFeaturesExtractor.h"
#include "features/DetectorParams.h"
#include "features/PointDescriptor.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace Image {

namespace {

// 64 bytes of 8 bits make the 512 bits that GetDescriptorSize reports; the three values must
// change together.
constexpr int BriskBytes = 64;
constexpr int BriskBits = 512;
// Tried from the highest down, since a lower threshold lets more points through; the search stops
// at the first step that gives enough.
constexpr int ThresholdSteps[] = {100, 50, 10, 7};
constexpr int StartingUpperThreshold = 200;
constexpr int OversamplingFactor = 3;
constexpr int OversampledBoundFactor = 4;

using CBriskHelper = cvHelper::IBRISKFeaturePointsDetector;

struct CCellEntry {
    int Index;
    double Response;
};

// The cell of a coordinate along one side: cells of `cell` pixels, the
// remainder beyond the last full cell belonging to the last one.
int CellOf(double coordinate, int cell, int cells)
{
    // Rounding comes before the check, so -0.4 becomes 0 and passes while -0.5 becomes -1 and
    // fails. With a side of 645 and 10 cells of 64 pixels, coordinate 644 gives 644 / 64 = 10,
    // which is cut to the last cell, 9.
    const long rounded = std::lround(coordinate);
    BObjAssert(rounded >= 0);
    return static_cast<int>(std::min<long>(rounded / cell, cells - 1));
}

} // namespace

void ThinPointsOverGrid(BObj::CArray<CFeaturePoint>& points, int maximum, int width, int height)
{
    BObjAssert(maximum >= 1 && width > 0 && height > 0);
    // A maximum of 99 gives a 5 x 5 grid, 100 gives 10 x 10.
    const int grid = maximum / 100 != 0 ? 10 : 5;
    // An image narrower or lower than the grid has cells of one pixel there.
    const int cellWidth = std::max(1, width / grid);
    const int cellHeight = std::max(1, height / grid);
    std::vector<std::vector<CCellEntry>> cells(static_cast<std::size_t>(grid * grid));
    for(int i = 0; i < points.Size(); ++i) {
        const CFeaturePoint& point = points[i];
        // Cells are numbered row by row. An entry keeps the point's index, so points must stay
        // unchanged until the selection is finished.
        const int cell = CellOf(point.Position.y, cellHeight, grid) * grid + CellOf(point.Position.x, cellWidth, grid);
        cells[static_cast<std::size_t>(cell)].push_back(CCellEntry{i, point.Response});
    }
    for(std::vector<CCellEntry>& cell : cells) {
        // The stable sort keeps points of equal response in their input order, which makes the
        // selection repeatable.
        std::stable_sort(cell.begin(), cell.end(),
                         [](const CCellEntry& a, const CCellEntry& b) { return a.Response > b.Response; });
    }
    BObj::CArray<CFeaturePoint> taken;
    if(maximum < points.Size()) {
        // Ends because the cells together hold more than maximum points. Finishing the pass treats
        // all cells alike and can exceed the maximum: 60 occupied cells of at least two points
        // each and a maximum of 100 give 60, then 120 points.
        for(std::size_t pass = 0; taken.Size() < maximum; ++pass) {
            for(const std::vector<CCellEntry>& cell : cells) {
                if(pass < cell.size()) {
                    taken.Add(points[cell[pass].Index]);
                }
            }
        }
    } else {
        // Nothing is dropped here, but the points still come out grouped by cell, strongest first.
        for(const std::vector<CCellEntry>& cell : cells) {
            for(const CCellEntry& entry : cell) {
                taken.Add(points[entry.Index]);
            }
        }
    }
    points = std::move(taken);
}

void SearchBriskThreshold(int target, int bound, const std::function<int(int threshold)>& detect)
{
    // An upper end that is not tried itself: if step 100 already gives enough points, the first
    // halving tries (100 + 200) / 2 = 150.
    int upper = StartingUpperThreshold;
    int threshold = 0;
    int count = 0;
    for(const int step : ThresholdSteps) {
        threshold = step;
        count = detect(threshold);
        if(count >= target) {
            break;
        }
        upper = threshold;
    }
    // Also the way out when even step 7 gave fewer than target points; the helper then keeps that
    // detection.
    if(count <= target || (bound != -1 && count <= bound) || upper - threshold <= 1) {
        return;
    }
    bool tooFew = false;
    // threshold has given at least target points, while upper is a step or middle that gave too
    // few, or the untried 200. For target 500 with 450 points at 50 and 2000 at 10, the search
    // starts between 10 and 50 and tries 30; 800 points there move threshold to 30, and 40 is
    // next.
    while(upper - threshold > 1) {
        const int middle = (threshold + upper) / 2;
        count = detect(middle);
        if(count < target) {
            upper = middle;
            tooFew = true;
        } else {
            threshold = middle;
            tooFew = false;
            if(count == target || (bound != -1 && count <= bound)) {
                break;
            }
        }
    }
    // The last detection gave too few: the helper is left holding one of at
    // least the target.
    if(tooFew) {
        detect(threshold);
    }
}

void CBRISKFeaturesExtractor::SetImage(IImage* newImage, BObj::IObject* /*params*/)
{
    // The helper still holds its earlier image after this; the new one reaches it with the next
    // detection or description.
    image.Set(newImage, BriskMemory);
}

void CBRISKFeaturesExtractor::DetectFeaturePoints(IFeaturesDetectorParams* params, BObj::CArray<CFeaturePoint>& points)
{
    // Parameters of another type, like a null pointer, give null here and end in the assertion.
    IBriskDetectorParams* brisk = dynamic_cast<IBriskDetectorParams*>(params);
    BObjAssert(brisk != nullptr);
    giveImageToHelper();
    const int octaves = brisk->GetOctavesCount();
    BObjAssert(octaves >= 1);
    const bool filtered = brisk->GetUseFilteredPoints();
    const int maximum = brisk->GetMaxPointsCount();
    const int maxDetected = brisk->GetMaxDetectedPointsCount();
    // Without a maximum there is one detection at the configured threshold, and the maximum
    // detected count plays no part.
    if(maximum == -1) {
        const int threshold = brisk->GetThreshold();
        BObjAssert(threshold >= 1);
        detect(threshold, octaves, filtered);
    } else {
        BObjAssert(maximum >= 1);
        if(brisk->GetOversampling()) {
            // For a maximum of 500 the target is 1500; the bound is 2000 with no maximum detected
            // count, or 1800 when that count is 600.
            searchThreshold(OversamplingFactor * maximum,
                            maxDetected == -1 ? OversampledBoundFactor * maximum : OversamplingFactor * maxDetected,
                            octaves, filtered);
        } else {
            searchThreshold(maximum, maxDetected, octaves, filtered);
        }
    }
    points.DeleteAll();
    // Reads what the last detection left in the helper, so it has to follow the search and use the
    // same filtered flag.
    takePoints(filtered, points);
    // Without a maximum there is no target to thin to: all points stay.
    if(maxDetected != -1 && points.Size() > maxDetected && points.Size() > maximum && maximum >= 1) {
        // With a maximum of 500 and a maximum detected count of 600, 580 points stay as they are
        // and 700 are thinned to 500 or slightly more.
        ThinPointsOverGrid(points, maximum, image.Record()->width, image.Record()->height);
    }
}

void CBRISKFeaturesExtractor::giveImageToHelper()
{
    helper.Call([&](CBriskHelper& h) { h.SetImage(image.Record()); });
    // Set after the call, so a hand-over that throws does not mark the helper as ready for
    // FilterPoints.
    helperHasImage = true;
}

int CBRISKFeaturesExtractor::detect(int threshold, int octaves, bool filtered)
{
    return helper.Call([&](CBriskHelper& h) {
        if(describeOnDetection) {
            h.Detect(threshold, octaves);
        } else {
            h.DetectWithoutDescriptors(threshold, octaves);
        }
        // Counts the same list that takePoints reads, so the search judges the points the caller
        // will get.
        return filtered ? h.GetFilteredPointsCount() : h.GetPointsCount();
    });
}

void CBRISKFeaturesExtractor::searchThreshold(int target, int bound, int octaves, bool filtered)
{
    SearchBriskThreshold(target, bound, [&](int threshold) { return detect(threshold, octaves, filtered); });
}

void CBRISKFeaturesExtractor::takePoints(bool filtered, BObj::CArray<CFeaturePoint>& points) const
{
    const int count =
        helper.Call([&](CBriskHelper& h) { return filtered ? h.GetFilteredPointsCount() : h.GetPointsCount(); });
    for(int i = 0; i < count; ++i) {
        cvHelper::CKeyPoint point{};
        helper.Call([&](CBriskHelper& h) { filtered ? h.GetFilteredPoint(&point, i) : h.GetPoint(&point, i); });
        // Appends only; the caller empties the array first.
        points.Add(ConvertFromCvKeyPoint(point));
    }
}

void CBRISKFeaturesExtractor::ComputeDescriptors(BObj::IObject* /*params*/, BObj::CArray<CFeaturePoint>& points,
                                                 BObj::CArray<BObj::CPtr<IPointDescriptor>>& descriptors)
{
    // Emptied before the early return, so no points also means no descriptors left from an earlier
    // call.
    descriptors.DeleteAll();
    if(points.IsEmpty()) {
        return;
    }
    BObj::CArray<cvHelper::CKeyPoint> given;
    ConvertToCvKeyPoints(points, given);
    giveImageToHelper();
    const int described = helper.Call([&](CBriskHelper& h) {
        h.Describe(given.GetPtr(), given.Size());
        return h.GetDescribedPointsCount();
    });
    // The helper decides how many points it described. Both arrays are rebuilt from its answer, so
    // that points[i] and descriptors[i] belong together.
    points.SetSize(described);
    for(int i = 0; i < described; ++i) {
        cvHelper::CKeyPoint point{};
        BYTE bits[BriskBytes] = {};
        helper.Call([&](CBriskHelper& h) { h.GetDescribedPoint(i, &point, bits); });
        points[i] = ConvertFromCvKeyPoint(point);
        const BObj::CPtr<CPointDescriptor> descriptor(new CPointDescriptor);
        descriptor->SetBinary(bits, BriskBytes, BriskBits);
        descriptors.Add(descriptor);
    }
}

void CBRISKFeaturesExtractor::FilterPoints(const BObj::CArray<CFeaturePoint>& points,
                                           BObj::CArray<CFeaturePoint>& result)
{
    if(points.IsEmpty()) {
        return;
    }
    // No image is handed over: the helper filters on the one it was given
    // last, by a detection or a description. Without one no point can be
    // described.
    if(!helperHasImage) {
        result.DeleteAll();
        return;
    }
    BObj::CArray<cvHelper::CKeyPoint> given;
    ConvertToCvKeyPoints(points, given);
    BObj::CArray<cvHelper::CKeyPoint> kept;
    // Room for every input point, because the helper writes straight into this buffer and returns
    // how many it kept.
    kept.SetSize(given.Size());
    const int count =
        helper.Call([&](CBriskHelper& h) { return h.FilterPoints(given.GetPtr(), given.Size(), kept.GetPtr()); });
    BObjAssert(count >= 0 && count <= given.Size());
    result.SetSize(count);
    for(int i = 0; i < count; ++i) {
        result[i] = ConvertFromCvKeyPoint(kept[i]);
    }
}

BOBJ_REGISTER_CLASS(CBRISKFeaturesExtractor, u"Image.Analysis.BRISKFeaturesExtractor");

} // namespace Image
