/*
 * Computes numeric features of one region of a gray image, chosen by id. SetImage must come first,
 * since it sets the image, its rectangle and the gradient calculator. CalculateFeatures then
 * derives the helper regions (hull, borders, interior, surroundings), which the feature groups
 * read back through the calculator. A group runs when an id that triggers it is requested and
 * appends id and value pairs to one output list, from which the values are copied to the positions
 * of their ids. The stroke width group also needs the polarity that the intensity group returns,
 * so those two run in that order.
 */
#include "regions/RegionFeaturesCalculator.h"
#include "math/HistogramHelper.h"
#include "math/RLEContourCounters.h"
#include "regions/RegionConvexHull.h"
#include "regions/RegionMoments.h"
#include "regions/StrokeWidthTransform.h"
#include "toolset/ImageAccess.h"
#include "toolset/RLEImageData.h"
#include "image/RunLine.h"
#include "brioobj/Map.h"
#include "brioobj/Sort.h"
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace Image {

namespace {

using TRequested = BObj::CHashTable<int>;
using TOutput = BObj::CArray<CRegionFeatureValue>;

constexpr double TwoPi = 2 * std::numbers::pi;

bool AnyRequested(const TRequested& requested, std::initializer_list<int> ids)
{
    for(const int id : ids) {
        if(requested.Has(id)) {
            return true;
        }
    }
    return false;
}

// Both ends count, and numbers in between that nobody requested cost just a lookup. With first
// above last the answer is false.
bool AnyRequestedInRange(const TRequested& requested, int first, int last)
{
    for(int id = first; id <= last; ++id) {
        if(requested.Has(id)) {
            return true;
        }
    }
    return false;
}

// Calls use(x, y) for every pixel of the region on row y.
template<class Use>
void ForEachPixelOfRow(const IRegion& region, int y, const Use& use)
{
    // Callers loop over the united box of several regions, so y may lie outside this region's own
    // rows; GetLine has to give a line with nothing but the terminator there.
    for(const DWORD* run = region.GetLine(y); *run != RLETerminator; ++run) {
        for(int x = RunStart(*run); x < RunEnd(*run); ++x) {
            use(x, y);
        }
    }
}

// Goes row by row from the top, left to right within a row; an empty bounding rectangle gives no
// calls.
template<class Use>
void ForEachPixel(const IRegion& region, const Use& use)
{
    const BObj::CRect box = region.GetBoundingRect();
    for(int y = box.top; y < box.bottom; ++y) {
        ForEachPixelOfRow(region, y, use);
    }
}

// The union of the regions' bounding rectangles (empty ones add nothing).
BObj::CRect UnionOfBoxes(std::initializer_list<const IRegion*> regions)
{
    BObj::CRect result;
    for(const IRegion* region : regions) {
        BObj::CRect united;
        united.UnionRect(result, region->GetBoundingRect());
        result = united;
    }
    return result;
}

// Works on a clone, so the given region stays unchanged. A negative amount shrinks, and the result
// may then be empty.
BObj::CPtr<IRegion> Grown(const IRegion& region, int amount)
{
    BObj::CPtr<IRegion> copy = region.Clone();
    copy->Grow(amount, amount);
    return copy;
}

// The six statistics of a histogram: mass, mean, deviation, entropy,
// moment 3, moment 4.
std::array<double, 6> Statistics(const double* bins, int count)
{
    // The helper takes its own vector type, hence the copy; its second argument is the index of
    // the last bin. Callers pick the results by position, and entropy (3) stands before the two
    // higher moments (4 and 5).
    CFixedSizeVector histogram(count);
    for(int i = 0; i < count; ++i) {
        histogram[i] = bins[i];
    }
    return HistogramHelper::CalculateStatistics(histogram, count - 1);
}

} // namespace

namespace RegionFeatures {

void CalculateBoxFeatures(const IRegion& region, const TRequested& requested, TOutput& output)
{
    const int area = region.GetArea();
    const BObj::CRect box = region.GetBoundingRect();
    const int minSide = std::min(box.Width(), box.Height());
    const int maxSide = std::max(box.Width(), box.Height());
    // Both sides are divisors below, so an empty region must not get here. A region of 12 pixels
    // in a 6 x 4 box gives sides 4 and 6, aspect 0.667 and fill 12 / 24 = 0.5.
    BObjAssert(minSide > 0 && maxSide > 0);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_Area, area);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_BoxMinSide, minSide);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_BoxMaxSide, maxSide);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_BoxAspect,
        static_cast<double>(minSide) / maxSide);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_BoxFill,
        static_cast<double>(area) / static_cast<double>(box.Area()));
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_Perimeter,
        RegionFeatures::CalculatePerimeter(region));
}

void CalculateTopologyFeatures(const CRegionFeaturesCalculator& calculator, const IRegion& region,
    const TRequested& requested, TOutput& output)
{
    const int area = region.GetArea();
    // The perimeter is computed on first use and then kept for the later features; -1 marks that
    // it is not there yet.
    double perimeter = -1;
    const auto regionPerimeter = [&] {
        if(perimeter < 0) {
            perimeter = RegionFeatures::CalculatePerimeter(region);
        }
        return perimeter;
    };
    if(AnyRequestedInRange(requested, RF_ErosionsToHalfArea, RF_ErosionsToHalfPerimeter)) {
        const double halfPerimeter = 0.5 * regionPerimeter();
        // The clone is eroded round by round until nothing is left, and the first round that falls
        // below half of the original area or perimeter is noted. The region itself is still needed
        // afterwards.
        BObj::CPtr<IRegion> eroded = region.Clone();
        int step = 1;
        int halfAreaStep = -1;
        int halfPerimeterStep = -1;
        while(!eroded->IsEmpty()) {
            eroded->Grow(-1, -1);
            if(halfPerimeterStep == -1 && halfPerimeter > RegionFeatures::CalculatePerimeter(*eroded)) {
                halfPerimeterStep = step;
            }
            // The half is an integer division. A 5 x 5 square has area 25 and the limit 12, so the
            // 3 x 3 rest with area 9 already meets it in round 1.
            if(halfAreaStep == -1 && eroded->GetArea() < area / 2) {
                halfAreaStep = step;
            }
            // Since step starts at 1 and rises after every round, it ends one above the number of
            // erosions: a 5 x 5 square passes through 3 x 3, 1 x 1 and empty in three rounds and
            // leaves step at 4.
            ++step;
        }
        BObjAssert(halfAreaStep != -1);
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_ErosionsToHalfArea, halfAreaStep);
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_ErosionsToVanish, step);
        // A region whose own perimeter is 0 has no round below half of it; the final step then
        // stands in.
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_ErosionsToHalfPerimeter,
            halfPerimeterStep != -1 ? halfPerimeterStep : step);
    }
    // Stays 0 unless one of the three ids below is requested. The hull ratio reads it further
    // down, so its id has to be in that condition although it is not written there.
    double subRegionsArea = 0;
    if(AnyRequested(requested, {RF_SubRegionCount, RF_SubRegionArea, RF_SubRegionHullRatio})) {
        BObj::CArray<BObj::CPtr<IRegion>> parts;
        region.SplitIntoConnectedParts(parts, 0);
        for(const BObj::CPtr<IRegion>& part : parts) {
            subRegionsArea += part->GetArea();
        }
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_SubRegionCount, parts.Size());
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_SubRegionArea, subRegionsArea);
    }
    const IRegion& hull = *calculator.GetConvexHull();
    // The hull is checked to be non-empty when the helper regions are prepared, so it can serve as
    // a divisor.
    const double hullArea = hull.GetArea();
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_HullArea, hullArea);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_Solidity, area / hullArea);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_SubRegionHullRatio,
        subRegionsArea / hullArea);
    // The lower limit of 1 keeps both divisions below finite for a hull whose perimeter is 0.
    const double hullPerimeter = std::max(1.0, RegionFeatures::CalculatePerimeter(hull));
    if(requested.Has(RF_HullDeficit)) {
        const double deficit = hullArea - area;
        // The hull contains the region, so its area cannot be the smaller one.
        BObjAssert(deficit >= 0);
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_HullDeficit, deficit / hullPerimeter);
    }
    if(requested.Has(RF_HullPerimeterRatio)) {
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_HullPerimeterRatio,
            regionPerimeter() / hullPerimeter);
    }
}

void CalculateRunFeatures(const IRegion& region, const TRequested& requested, TOutput& output)
{
    const BObj::CRect box = region.GetBoundingRect();
    // Column features come from the same row functions applied to a transposed clone, so there is
    // one implementation for both directions. This is why the column profile below is taken from
    // the transposed region and the row profile from the region itself.
    BObj::CPtr<IRegion> transposed = region.Clone();
    transposed->Transpose();
    const RegionFeatures::CRunStatistics rows = RegionFeatures::CalculateRunStatistics(region);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_RowRunCount, rows.Count);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_RowRunMeanLength, rows.MeanLength);
    // The six bins have consecutive ids that start at RF_RowRunHistogram; the column histogram
    // follows the same scheme.
    for(int i = 0; i < 6; ++i) {
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_RowRunHistogram + i, rows.Histogram[i]);
    }
    if(AnyRequested(requested, {RF_ColumnProfileSpread, RF_ColumnProfileSkew})) {
        const RegionFeatures::CProfileStatistics profile = RegionFeatures::CalculateProfileStatistics(*transposed);
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_ColumnProfileSpread, profile.Spread);
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_ColumnProfileSkew, profile.Skew);
    }
    const RegionFeatures::CRunStatistics columns = RegionFeatures::CalculateRunStatistics(*transposed);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_ColumnRunCount, columns.Count);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_ColumnRunMeanLength, columns.MeanLength);
    for(int i = 0; i < 6; ++i) {
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_ColumnRunHistogram + i,
            columns.Histogram[i]);
    }
    if(AnyRequested(requested, {RF_RowProfileSpread, RF_RowProfileSkew})) {
        const RegionFeatures::CProfileStatistics profile = RegionFeatures::CalculateProfileStatistics(region);
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_RowProfileSpread, profile.Spread);
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_RowProfileSkew, profile.Skew);
    }
    // The average number of runs per row of the box. An H five rows high has 2, 2, 1, 2 and 2
    // runs, which gives 9 / 5 = 1.8.
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_RowRunsPerRow,
        static_cast<double>(rows.Count) / box.Height());
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_ColumnRunsPerColumn,
        static_cast<double>(columns.Count) / box.Width());
    if(AnyRequestedInRange(requested, RF_MinorAxisDeviation, RF_AxisRatio)) {
        double smaller = 0;
        double larger = 0;
        CalculateMomentEigenvalues(region, smaller, larger);
        // Pixels on one slanted line can round the smaller value a hair below
        // zero; that is a line's zero, not a broken covariance.
        if(smaller < 0 && smaller >= -1e-12 * std::max(1.0, larger)) {
            smaller = 0;
        }
        // A value further below zero than the rounding margin stops here instead of reaching the
        // square root.
        BObjAssert(smaller >= 0 && smaller <= larger);
        const double minor = std::sqrt(smaller);
        const double major = std::sqrt(larger);
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_MinorAxisDeviation, minor);
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_MajorAxisDeviation, major);
        CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_AxisRatio,
            CalculateAxisRatio(minor, major));
    }
}

// One pass over the rows collects sums and sums of squares for the three zones, from which means
// and deviations follow. The result says whether the interior is brighter on average than the ring
// around the region; the stroke width group takes it as its polarity.
bool CalculateIntensityFeatures(const CRegionFeaturesCalculator& calculator, IImage& image,
    const TRequested& requested, TOutput& output)
{
    const IRegion& background = *calculator.GetHullBackground();
    const IRegion& ring = *calculator.GetOuterRing();
    const IRegion& interior = *calculator.GetInterior();
    // The interior's rows are read as well: a region that covers the whole
    // image has neither ring nor background, and its interior still counts.
    const BObj::CRect rows = UnionOfBoxes({&ring, &background, &interior});
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(&image);
    double sumBackground = 0;
    double squaresBackground = 0;
    double sumRing = 0;
    double sumInterior = 0;
    double squaresInterior = 0;
    for(int y = rows.top; y < rows.bottom; ++y) {
        // A line is held only while the three zones read it and is released at the end of the same
        // round, so the pointer must not be kept beyond that.
        const BYTE* line = reader->GetLine(y);
        ForEachPixelOfRow(background, y, [&](int x, int) {
            sumBackground += line[x];
            squaresBackground += line[x] * line[x];
        });
        ForEachPixelOfRow(ring, y, [&](int x, int) { sumRing += line[x]; });
        ForEachPixelOfRow(interior, y, [&](int x, int) {
            sumInterior += line[x];
            squaresInterior += line[x] * line[x];
        });
        reader->ReleaseLine(y);
    }
    const double interiorCount = interior.GetArea();
    const double backgroundCount = background.GetArea();
    const double ringCount = ring.GetArea();
    // No test for zero here, unlike for the other two zones: the interior is never empty, because
    // a region too thin to shrink serves as its own interior.
    const double interiorMean = sumInterior / interiorCount;
    // Mean of squares less squared mean: values 10 and 14 give 148 - 144 = 4 and the deviation 2.
    // For a uniform zone rounding can push the difference just below zero, and the limit keeps the
    // root valid.
    const double interiorDeviation =
        std::sqrt(std::max(0.0, squaresInterior / interiorCount - interiorMean * interiorMean));
    const double backgroundMean = backgroundCount > 0 ? sumBackground / backgroundCount : 0.0;
    const double backgroundDeviation = backgroundCount > 0
        ? std::sqrt(std::max(0.0, squaresBackground / backgroundCount - backgroundMean * backgroundMean))
        : 0.0;
    // Without a ring the mean counts as 0, so a region covering the whole image has polarity true
    // unless its interior is entirely black.
    const double ringMean = ringCount > 0 ? sumRing / ringCount : 0.0;
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_Contrast,
        std::fabs(interiorMean - backgroundMean));
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_InteriorDeviation, interiorDeviation);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_BackgroundDeviation, backgroundDeviation);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_InteriorMean, interiorMean);
    return interiorMean > ringMean;
}

void CalculateStrokeWidthFeatures(const CRegionFeaturesCalculator& calculator, const IRegion& region,
    bool polarity, const TRequested& requested, TOutput& output)
{
    const BObj::CRect box = region.GetBoundingRect();
    BObj::CArray<float> widths;
    // The transform starts from the inner border and fills one value per pixel of the bounding
    // box, not of the whole image.
    CStrokeWidthTransform().Calculate(calculator.GetImage(), box, calculator.GetInnerBorder().Ptr(), polarity, widths);
    BObjAssert(widths.Size() == box.Area());
    double sum = 0;
    double squares = 0;
    int count = 0;
    ForEachPixel(region, [&](int x, int y) {
        // The array is row by row and relative to the corner of the box: with the corner at (10,
        // 5) and width 4, pixel (12, 6) is at 1 * 4 + 2 = 6.
        const float width = widths[(y - box.top) * box.Width() + (x - box.left)];
        // Pixels that no stroke width was found for are left out of mean and deviation; they show
        // only in the coverage, the share of the region's pixels that have a width.
        if(width != CStrokeWidthTransform::NoWidth) {
            sum += width;
            squares += static_cast<double>(width * width);
            ++count;
        }
    });
    // If no pixel has a width, mean, deviation and coverage are all 0.
    const double mean = count > 0 ? sum / count : 0.0;
    const double deviation = count > 0 ? std::sqrt(std::max(0.0, squares / count - mean * mean)) : 0.0;
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_StrokeCoverage,
        static_cast<double>(count) / region.GetArea());
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_StrokeWidthMean, mean);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_StrokeWidthDeviation, deviation);
}

void CalculateGradientFeatures(const CRegionFeaturesCalculator& calculator, const TRequested& requested,
    TOutput& output)
{
    const IRegion& background = *calculator.GetHullBackground();
    const IRegion& interior = *calculator.GetInterior();
    const IRegion& band = *calculator.GetBoundaryBand();
    CGradientByPixelCalculator& gradient = calculator.GetGradientCalculator();
    // The interior is not in the union because the band, which holds the region's own border
    // pixels, already spans all rows of the region.
    const BObj::CRect rows = UnionOfBoxes({&background, &band});
    double histogram[36] = {};
    double backgroundSum = 0;
    double interiorSum = 0;
    double bandSum = 0;
    for(int y = rows.top; y < rows.bottom; ++y) {
        ForEachPixelOfRow(background, y, [&](int x, int) { backgroundSum += gradient.GetGradientMagnitude(x, y); });
        ForEachPixelOfRow(interior, y, [&](int x, int) { interiorSum += gradient.GetGradientMagnitude(x, y); });
        ForEachPixelOfRow(band, y, [&](int x, int) {
            int dx = 0;
            int dy = 0;
            gradient.GetGradient(x, y, dx, dy);
            // The magnitude, and the angle further down, pass through float on purpose of the
            // result: staying in double would change the last digits of the features.
            const double magnitude = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
            double theta = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
            // Moves the angle from -pi .. pi to 0 .. 2 pi, as the bins count from 0.
            if(theta < 0) {
                theta += TwoPi;
            }
            bandSum += magnitude;
            const float scaled = static_cast<float>(theta) * 36.0f;
            const double position = scaled / TwoPi + 0.5;
            // Each pixel's magnitude is shared between the two bins whose centres enclose its
            // angle; bins are 10 degrees wide with centres at 5, 15 and so on. An angle of 32
            // degrees has position 3.2 + 0.5 = 3.7, so bin 2 gets 0.3 of it and bin 3 gets 0.7.
            const int bin = static_cast<int>(std::floor(position));
            const double weight = 1 - (position - bin);
            // Directions are cyclic, so both ends wrap: angle 0 has position 0.5 and gives half to
            // bin 35 and half to bin 0, and a position from 36 on gives its second share to bin 0.
            histogram[bin - 1 < 0 ? 35 : bin - 1] += magnitude * weight;
            histogram[bin >= 36 ? bin - 36 : bin] += magnitude * (1 - weight);
        });
    }
    double squares = 0;
    for(const double h : histogram) {
        squares += h * h;
    }
    // Scales the histogram to about unit length, so that overall contrast matters less. The added
    // 0.01 keeps the division finite when no band pixel has a gradient; all bins then stay 0.
    const double normaliser = 1 / std::sqrt(squares + 0.01);
    for(double& h : histogram) {
        h *= normaliser;
    }
    const int interiorCount = interior.GetArea();
    const int backgroundCount = background.GetArea();
    const int bandCount = band.GetArea();
    BObjAssert(bandCount >= 1);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_InteriorGradient,
        interiorCount > 0 ? interiorSum / interiorCount : 0.0);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_BackgroundGradient,
        backgroundCount > 0 ? backgroundSum / backgroundCount : 0.0);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_BoundaryGradient, bandSum / bandCount);
    double mean = 0;
    for(const double h : histogram) {
        mean += h;
    }
    mean /= 36;
    // The histogram is compared with itself turned by 9 and by 18 bins, that is by 90 and 180
    // degrees, after its mean is taken off. Two equal peaks half a turn apart, as from the two
    // sides of a straight stroke, make lag180 positive and lag90 negative.
    double lag90 = 0;
    double lag180 = 0;
    for(int k = 0; k < 36; ++k) {
        lag90 += (histogram[k] - mean) * (histogram[(k + 9) % 36] - mean);
        lag180 += (histogram[k] - mean) * (histogram[(k + 18) % 36] - mean);
    }
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_DirectionLag90, lag90 / 36);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_DirectionLag180, lag180 / 36);
    const std::array<double, 6> statistics = Statistics(histogram, 36);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_DirectionDeviation, statistics[2]);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_DirectionMoment3, statistics[4]);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_DirectionMoment4, statistics[5]);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_DirectionEntropy, statistics[3]);
}

// The widest angular gap through which the pixel sees no region pixel on the
// square ring at chessboard distance 5 (the region's pixels in the 11 x 11
// window around it and outside the 9 x 9 core). A pixel whose ring holds no region
// pixel (every border pixel of a region of at most 5 x 5) sees nothing at
// all: its gap is the full turn, as for a single pixel on the ring.
static double CalculateOpeningGap(const IRegion& region, int x0, int y0)
{
    constexpr int Radius = 5;
    // The ring has 40 pixels: two full rows of 11 and two sides of 9.
    BObj::CFastArray<double, 40> angles;
    const auto addAngle = [&](int x, int y) {
        angles.Add(std::atan2(static_cast<double>(y - y0), static_cast<double>(x - x0)));
    };
    for(int y = y0 - Radius; y <= y0 + Radius; ++y) {
        // The top and bottom rows belong to the ring over their whole width, the rows between them
        // only with their two end columns.
        const bool edgeRow = y == y0 - Radius || y == y0 + Radius;
        for(const DWORD* run = region.GetLine(y); *run != RLETerminator; ++run) {
            if(edgeRow) {
                // The whole row of the square ring.
                const int from = std::max(RunStart(*run), x0 - Radius);
                // The end is exclusive like that of a run. With x0 = 20 the window is 15 .. 25,
                // and a run from 10 to 18 adds the pixels 15, 16 and 17.
                const int to = std::min(RunEnd(*run), x0 + Radius + 1);
                for(int x = from; x < to; ++x) {
                    addAngle(x, y);
                }
            } else {
                // Its two sides.
                for(const int x : {x0 - Radius, x0 + Radius}) {
                    if(RunStart(*run) <= x && x < RunEnd(*run)) {
                        addAngle(x, y);
                    }
                }
            }
        }
    }
    if(angles.IsEmpty()) {
        return TwoPi;
    }
    BObj::QuickSort(angles);
    // The smallest angle comes again one turn later, so the loop also measures the gap across the
    // end of the range. Angles 0 and pi / 2 leave gaps of pi / 2 and 3 pi / 2, and the latter is
    // the result.
    angles.Add(angles.First() + TwoPi);
    double gap = 0;
    for(int i = 1; i < angles.Size(); ++i) {
        const double difference = angles[i] - angles[i - 1];
        BObjAssert(difference >= 0);
        gap = std::max(gap, difference);
    }
    BObjAssert(gap >= 0 && gap <= TwoPi);
    return gap;
}

void CalculateOpeningFeatures(const CRegionFeaturesCalculator& calculator, const IRegion& region,
    const TRequested& requested, TOutput& output)
{
    double histogram[31] = {};
    ForEachPixel(*calculator.GetInnerBorder(), [&](int x, int y) {
        // Every border pixel adds a total weight of 1, split between two neighbouring bins as for
        // the gradient directions. A gap of pi has position 15.5 + 0.5 = 16, which puts all of it
        // into the middle bin 15.
        const double position = CalculateOpeningGap(region, x, y) * 31 / TwoPi + 0.5;
        const int bin = static_cast<int>(std::floor(position));
        const double weight = 1 - (position - bin);
        // A gap is a size and not a direction, so the ends clamp instead of wrapping: a full turn
        // has position 31.5, and both halves go into bin 30.
        histogram[std::max(bin - 1, 0)] += weight;
        histogram[std::min(bin, 30)] += 1 - weight;
    });
    // The total equals the number of border pixels. The inner border is checked to be non-empty
    // beforehand, so the division is defined.
    double total = 0;
    for(const double h : histogram) {
        total += h;
    }
    for(double& h : histogram) {
        h /= total;
    }
    const std::array<double, 6> statistics = Statistics(histogram, 31);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_OpeningMean, statistics[1]);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_OpeningDeviation, statistics[2]);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_OpeningMoment3, statistics[4]);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_OpeningMoment4, statistics[5]);
    CRegionFeaturesCalculator::AddFeatureIfRequested(requested, output, RF_OpeningEntropy, statistics[3]);
}


double CalculatePerimeter(const IRegion& region)
{
    // The erosion loop asks for the perimeter of its last, empty remainder and relies on getting
    // 0.
    if(region.IsEmpty()) {
        return 0.0;
    }
    const BObj::CRect box = region.GetBoundingRect();
    const int width = box.Width();
    const int height = box.Height();
    // The buffer has room for the fullest possible rows, each with its terminator, because the
    // copy loop below writes without checking bounds. Run ends are made relative to the box, so
    // the image is no larger than the region.
    const BObj::CPtr<CRLEImageData> lines(CRLEImageData::Create(height * MaxRLELineWords(width)));
    lines->SetHeight(height);
    lines->SetWidth(width);
    DWORD* out = lines->GetLines();
    for(int y = box.top; y < box.bottom; ++y) {
        for(const DWORD* run = region.GetLine(y); *run != RLETerminator; ++run) {
            *out++ = MakeRunWord(RunStart(*run) - box.left, RunEnd(*run) - box.left);
        }
        *out++ = RLETerminator;
    }
    int a = 0;
    int b = 0;
    int l = 0;
    CalculateRLEContourCounters(lines, a, b, l);
    static const double sqrt2 = std::sqrt(2.0);
    // Of the l counted steps, b are weighted with the square root of 2, a are left out and the
    // rest count 1. With l = 10, a = 1 and b = 2 the result is 7 + 2.83 = 9.83.
    return (l - b - a) + sqrt2 * b;
}

CRunStatistics CalculateRunStatistics(const IRegion& region)
{
    BObjAssert(!region.IsEmpty());
    const BObj::CRect box = region.GetBoundingRect();
    CRunStatistics result;
    long long total = 0;
    for(int y = box.top; y < box.bottom; ++y) {
        for(const DWORD* run = region.GetLine(y); *run != RLETerminator; ++run) {
            const int length = RunEnd(*run) - RunStart(*run);
            ++result.Count;
            total += length;
            // Bins cover the run length relative to the box width. With width 12 the lengths 1, 6
            // and 12 fall into bins 0, 2 and 5; the - 6 keeps a run of full width out of a seventh
            // bin.
            result.Histogram[(6 * length - 6) / box.Width()] += 1;
        }
    }
    BObjAssert(result.Count >= 1);
    result.MeanLength = static_cast<double>(total) / result.Count;
    for(double& bin : result.Histogram) {
        // Dividing by the height and not by the number of runs makes the bins add up to the
        // average number of runs per row.
        bin /= box.Height();
    }
    return result;
}

CProfileStatistics CalculateProfileStatistics(const IRegion& region)
{
    BObjAssert(!region.IsEmpty());
    const BObj::CRect box = region.GetBoundingRect();
    const int n = box.Height();
    BObjAssert(n >= 1);
    BObj::CArray<double> profile;
    double sum = 0;
    for(int y = box.top; y < box.bottom; ++y) {
        int count = 0;
        for(const DWORD* run = region.GetLine(y); *run != RLETerminator; ++run) {
            count += RunEnd(*run) - RunStart(*run);
        }
        // The profile holds the filled share of each row, 0 .. 1; an empty row inside the box
        // counts as 0.
        profile.Add(static_cast<double>(count) / box.Width());
        sum += profile.Last();
    }
    const double mean = sum / n;
    double squares = 0;
    double cubes = 0;
    for(const double p : profile) {
        squares += (p - mean) * (p - mean);
        cubes += (p - mean) * (p - mean) * (p - mean);
    }
    CProfileStatistics result;
    // The root is taken before the division by n, so this is not the usual standard deviation.
    // Shares 1.0 and 0.5 have squares 0.125 and give 0.354 / 2 = 0.177.
    result.Spread = std::sqrt(squares) / n;
    // pow with a negative base and a fractional exponent gives no number, so the cube root is
    // taken of the absolute value and the sign is put back.
    result.Skew = std::pow(std::fabs(cubes), 0.3333333333333333) * (cubes > 0 ? 1 : -1) / n;
    return result;
}

} // namespace RegionFeatures

void CRegionFeaturesCalculator::AddFeatureIfRequested(const BObj::CHashTable<int>& requested,
    BObj::CArray<CRegionFeatureValue>& output, int id, double value)
{
    if(requested.Has(id)) {
        output.Add(CRegionFeatureValue{id, value});
    }
}

void CRegionFeaturesCalculator::SetImage(IImage* newImage)
{
    BObjAssert(newImage != nullptr);
    BObjAssert(newImage->GetKind() == IK_Gray);
    const BObj::CPtr<IImageInfo> info = newImage->GetInfo();
    // Built before any member changes, so an exception from its constructor leaves the previous
    // image and gradient in place.
    BObj::CPtr<CGradientByPixelCalculator> newGradient(new CGradientByPixelCalculator(newImage));
    image = newImage;
    imageWidth = info->GetWidth();
    imageHeight = info->GetHeight();
    imageRect = BObj::CRect(0, 0, imageWidth, imageHeight);
    gradient = std::move(newGradient);
}

void CRegionFeaturesCalculator::prepareRegions(const BObj::CPtr<IRegion>& region)
{
    // The pixel loops index image lines with the region's columns directly, so the region must lie
    // entirely within the image.
    BObjAssert(imageRect.IncludesRect(region->GetBoundingRect()));
    BObj::CPtr<IRegion> grown = Grown(*region, 1);
    grown->ClipToRect(imageRect);
    BObj::CPtr<IRegion> shrunk = Grown(*region, -1);

    // The band straddles the boundary: the region's outermost pixels plus one layer around it, as
    // far as the image reaches. The inner border is just the part within the region.
    boundaryBand = grown->Clone();
    boundaryBand->Subtract(*shrunk);
    innerBorder = region->Clone();
    innerBorder->Subtract(*shrunk);
    BObjAssert(!innerBorder->IsEmpty());
    // A line one pixel wide shrinks to nothing; the whole region then counts as interior, so that
    // the interior means have a divisor.
    interior = !shrunk->IsEmpty() ? shrunk : region->Clone();
    BObjAssert(!interior->IsEmpty());
    convexHull = CalculateRegionConvexHull(region);
    BObjAssert(convexHull != nullptr && !convexHull->IsEmpty());
    // Grown makes a clone here, which matters because the hull of a one-row or one-column region
    // is the region itself. Subtracting the grown region leaves the directly adjacent layer out of
    // the background, while the outer ring keeps it: for a bar in column 10, the background to the
    // right is 12 .. 14 and the ring 11 .. 14.
    hullBackground = Grown(*convexHull, 4);
    hullBackground->ClipToRect(imageRect);
    hullBackground->Subtract(*grown);
    outerRing = Grown(*region, 4);
    outerRing->ClipToRect(imageRect);
    outerRing->Subtract(*region);
}

void CRegionFeaturesCalculator::CalculateFeatures(IRegion* regionObject, const BObj::CArray<int>& ids,
    BObj::CArray<double>& values)
{
    BObjAssert(image != nullptr);
    BObjAssert(regionObject != nullptr);
    const BObj::CPtr<IRegion> region(regionObject);
    const BObj::CRect box = region->GetBoundingRect();
    BObjAssert(box.left < box.right && box.top < box.bottom);

    TRequested requested;
    // Keeps every position of an id, so a repeated id is computed once and written to each of its
    // places: for ids 1010, 1003, 1010 the first has positions 0 and 2.
    BObj::CMap<int, BObj::CArray<int>> places;
    for(int i = 0; i < ids.Size(); ++i) {
        requested.Add(ids[i]);
        places.GetOrCreateValue(ids[i]).Add(i);
    }
    prepareRegions(region);

    TOutput output;
    if(AnyRequestedInRange(requested, RF_Area, RF_BoxFill)) {
        RegionFeatures::CalculateBoxFeatures(*region, requested, output);
    }
    if(AnyRequestedInRange(requested, RF_SubRegionCount, RF_HullPerimeterRatio)
        || AnyRequestedInRange(requested, RF_ErosionsToHalfArea, RF_ErosionsToHalfPerimeter)) {
        RegionFeatures::CalculateTopologyFeatures(*this, *region, requested, output);
    }
    if(AnyRequestedInRange(requested, RF_MinorAxisDeviation, RF_AxisRatio)
        || AnyRequestedInRange(requested, RF_RowRunCount, RF_ColumnRunsPerColumn)
        || AnyRequested(requested, {RF_ColumnProfileSpread, RF_ColumnProfileSkew, RF_RowProfileSpread,
            RF_RowProfileSkew, RF_RowRunHistogram, RF_ColumnRunHistogram})) {
        RegionFeatures::CalculateRunFeatures(*region, requested, output);
    }
    const bool strokes = AnyRequestedInRange(requested, RF_StrokeCoverage, RF_StrokeWidthDeviation);
    // A request for stroke features alone still runs the intensity group, because the polarity
    // comes from there; its own features are then filtered out.
    if(strokes || AnyRequestedInRange(requested, RF_Contrast, RF_InteriorMean)) {
        const bool polarity = RegionFeatures::CalculateIntensityFeatures(*this, *image, requested, output);
        if(strokes) {
            RegionFeatures::CalculateStrokeWidthFeatures(*this, *region, polarity, requested, output);
        }
    }
    if(AnyRequestedInRange(requested, RF_InteriorGradient, RF_BoundaryGradient)
        || AnyRequestedInRange(requested, RF_DirectionLag90, RF_DirectionEntropy)) {
        RegionFeatures::CalculateGradientFeatures(*this, requested, output);
    }
    if(AnyRequestedInRange(requested, RF_OpeningMean, RF_OpeningEntropy)) {
        RegionFeatures::CalculateOpeningFeatures(*this, *region, requested, output);
    }

    values.DeleteAll();
    values.SetSize(ids.Size());
    int writes = 0;
    for(const CRegionFeatureValue& pair : output) {
        const BObj::CArray<int>* indexes = places.Lookup(pair.Id);
        BObjAssert(indexes != nullptr);
        for(const int index : *indexes) {
            values[index] = pair.Value;
            ++writes;
        }
    }
    // Holds when each requested id was produced exactly once. An id that no group produced leaves
    // the count short, and without this check its place would hold no computed value.
    BObjAssert(writes == ids.Size());
}

void CRegionFeaturesCalculator::GetFeatureSetIds(int setNumber, BObj::CArray<int>& ids)
{
    ids.DeleteAll();
    // Both ends are included. Each id listed below must be one that a feature group produces,
    // otherwise the final count in CalculateFeatures fails.
    const auto addRange = [&](int first, int last) {
        for(int id = first; id <= last; ++id) {
            ids.Add(id);
        }
    };
    switch(setNumber) {
        case 0:
            addRange(1001, 1006);
            addRange(1010, 1016);
            addRange(1020, 1022);
            addRange(1030, 1032);
            addRange(1040, 1045);
            addRange(1050, 1053);
            addRange(1060, 1062);
            addRange(1070, 1072);
            addRange(1100, 1105);
            addRange(1110, 1114);
            break;
        case 1:
            for(const int id : {1010, 1013, 1014, 1015, 1016, 1022, 1044, 1045, 1050, 1051, 1052, 1060, 1061, 1062,
                    1100, 1101, 1102, 1120, 1121, 1125, 1126}) {
                ids.Add(id);
            }
            addRange(1200, 1205);
            addRange(1220, 1225);
            break;
        case 2:
            for(const int id : {1010, 1013, 1014, 1015, 1016, 1022, 1040, 1041, 1044, 1045, 1050, 1051, 1052, 1060,
                    1061, 1062, 1100, 1101, 1102}) {
                ids.Add(id);
            }
            break;
        default:
            // An unknown set number is an error of the caller and not an empty set.
            BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

void CRegionFeaturesCalculator::CalculateFeatureSet(IRegion* region, int setNumber,
    BObj::CArray<CRegionFeatureValue>& result)
{
    // Needs SetImage first, as CalculateFeatures does. Ids and values run in parallel until they
    // are paired.
    BObj::CArray<int> ids;
    GetFeatureSetIds(setNumber, ids);
    BObj::CArray<double> values;
    CalculateFeatures(region, ids, values);
    BObjAssert(values.Size() == ids.Size());
    result.DeleteAll();
    for(int i = 0; i < ids.Size(); ++i) {
        result.Add(CRegionFeatureValue{ids[i], values[i]});
    }
    // The result is ordered by id whatever the order in which a set lists its ids.
    BObj::QuickSort(result, [](const CRegionFeatureValue& a, const CRegionFeatureValue& b) { return a.Id < b.Id; });
}

} // namespace Image
