#include "text/TextLetter.h"
#include "regions/RegionConvexHull.h"
#include "image/RunLine.h"
#include "brioobj/Array.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace {

// Calls action(y, start, end) for every run of the region, row by row.
template<class TAction>
void ForEachRun(const IRegion& region, TAction action)
{
    const BObj::CRect box = region.GetBoundingRect();
    for(int y = box.top; y < box.bottom; ++y) {
        for(const DWORD* run = region.GetLine(y); *run != RLETerminator; ++run) {
            action(y, RunStart(*run), RunEnd(*run));
        }
    }
}

// The least-squares fit A[k] - A[0] ≈ b·k + c·k² over the first `count`
// counts, as A ≈ A[0] - beta·t + gamma·t² in the eroded width t = 2k.
struct CErosionFit {
    double Beta = 0.0;
    double Gamma = 0.0;
};

CErosionFit FitErosionCounts(const BObj::CArray<int>& counts, int count)
{
    double s2 = 0.0;
    double s3 = 0.0;
    double s4 = 0.0;
    double t1 = 0.0;
    double t2 = 0.0;
    for(int k = 0; k < count; ++k) {
        const double kk = static_cast<double>(k) * k;
        const double d = static_cast<double>(counts[k]) - counts[0];
        s2 += kk;
        s3 += kk * k;
        s4 += kk * kk;
        t1 += k * d;
        t2 += kk * d;
    }
    const double det = s4 * s2 - s3 * s3;
    BObjAssert(det != 0.0);
    const double b = (t1 * s4 - t2 * s3) / det;
    const double c = (t2 * s2 - t1 * s3) / det;
    return CErosionFit{-b / 2.0, c / 4.0};
}

} // namespace

CTextLetter::CTextLetter(const BObj::CPtr<IRegion>& region, BObj::BYTE polarity) : Region(region), Polarity(polarity) {}

void CompleteTextLetter(CTextLetter& letter)
{
    letter.Centre = CalculateRegionCentre(letter.Region.Ptr());
    letter.Radius = CalculateRegionRadius(letter.Region.Ptr(), letter.Centre);
    CalculateRegionHullPolygon(letter.Region.Ptr(), letter.HullPolygon);
    letter.IsCompleted = 1;
}

CFPoint CalculateRegionCentre(const IRegion* region)
{
    BObjAssert(region != nullptr);
    const int n = region->GetArea();
    BObjAssert(n >= 1);
    BObj::INT64 sx = 0;
    BObj::INT64 sy = 0;
    ForEachRun(*region, [&](int y, int start, int end) {
        const BObj::INT64 length = end - start;
        sx += (static_cast<BObj::INT64>(start) + end - 1) * length / 2;
        sy += y * length;
    });
    return CFPoint(static_cast<double>(sx) / n, static_cast<double>(sy) / n);
}

double CalculateRegionRadius(const IRegion* region, const CFPoint& centre)
{
    BObjAssert(region != nullptr);
    const int n = region->GetArea();
    BObjAssert(n > 0);
    double sum = 0.0;
    ForEachRun(*region, [&](int y, int start, int end) {
        const double dy = y - centre.y;
        for(int x = start; x < end; ++x) {
            const double dx = x - centre.x;
            sum += dx * dx + dy * dy;
        }
    });
    return std::sqrt(sum / n);
}

void CalculateRegionHullPolygon(const IRegion* region, CLetterHullPolygon& polygon)
{
    BObj::CArray<BObj::CPoint> left;
    BObj::CArray<BObj::CPoint> right;
    GetRegionOutlinePoints(region, left, right);
    // Clockwise on the image: down the right side's outer corners, up the left side's.
    BObj::CArray<BObj::CPoint> outline;
    for(const BObj::CPoint& p : right) {
        outline.Add(BObj::CPoint(2 * p.x + 1, 2 * p.y - 1));
        outline.Add(BObj::CPoint(2 * p.x + 1, 2 * p.y + 1));
    }
    for(int i = left.Size() - 1; i >= 0; --i) {
        outline.Add(BObj::CPoint(2 * left[i].x - 1, 2 * left[i].y + 1));
        outline.Add(BObj::CPoint(2 * left[i].x - 1, 2 * left[i].y - 1));
    }
    CalculateConvexHullOfSortedPoints(outline, polygon);
    BObjAssert(!polygon.IsEmpty());
}

double EstimateStrokeWidth(const IRegion* region, double& tolerance)
{
    BObjAssert(region != nullptr);
    BObj::CArray<int> counts;
    for(BObj::CPtr<IRegion> eroded = region->Clone(); !eroded->IsEmpty(); eroded->Grow(-1, -1)) {
        counts.Add(eroded->GetArea());
    }
    BObjAssert(!counts.IsEmpty());
    if(counts.Size() == 1) {
        tolerance = 1.0;
        return 1.0;
    }
    // Fit over fewer counts while the fitted curve stays above zero; a curve
    // that does not open upwards leaves the first two counts alone.
    const double first = counts[0];
    CErosionFit fit{(first - counts[1]) / 2.0, 0.0};
    for(int m = counts.Size(); m >= 3; --m) {
        const CErosionFit trial = FitErosionCounts(counts, m);
        if(trial.Gamma <= 0.0) {
            break;
        }
        if(first - trial.Beta * trial.Beta / (4.0 * trial.Gamma) <= 0.0) {
            fit = trial;
            break;
        }
    }
    BObjAssert(fit.Beta > 0.0);
    double width = 0.0;
    if(std::fabs(fit.Gamma) < 0.01) {
        width = first / fit.Beta;
    } else {
        // The fitted curve's minimum lies at or below zero, so the
        // discriminant is not negative; a rounding below zero is a double root.
        const double discriminant = std::max(fit.Beta * fit.Beta - 4.0 * fit.Gamma * first, 0.0);
        width = (fit.Beta - std::sqrt(discriminant)) / (2.0 * fit.Gamma);
    }
    BObjAssert(width > 0.0);
    tolerance = std::max(0.1 * width, 1.0);
    return width;
}

} // namespace Image
