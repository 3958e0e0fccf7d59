#include "text/AdvancedWordBaseLineFinder.h"
#include "geometry/Numeric.h"
#include "math/DownhillSimplexMinimumFinder.h"
#include "math/OrthogonalRegression.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace Image {

namespace {

constexpr double Degree = std::numbers::pi / 180.0;
constexpr int MaxSimplexIterations = 1000;

// The offsets of one side's two lines, in units of the step, with the sign
// of the side; the inner and outer offsets come back in place.
void SearchOffsetGrid(const CCostFunctionForWordBaseLineFinder& cost, double sign, double range, double step,
                      double& inner, double& outer)
{
    BObjAssert(std::fabs(outer) >= std::fabs(inner));
    BObjAssert(range > 0.0);
    const int top = Zentrope::CeilToInt(range / step);
    const int bottom = 0;
    BObjAssert(top >= 1);
    const auto offset = [&](int index) { return index * sign * step; };
    const int i1 = std::clamp(Zentrope::Round(std::fabs(inner) / step), bottom, top - 1);
    const int i2 = std::clamp(Zentrope::Round(std::fabs(outer) / step), bottom, top - 1);
    BObjAssert(i1 <= i2);
    double best = cost.Evaluate(offset(i1), offset(i2), DBL_MAX, false);
    int partner = i1;
    int fixed = i2;
    for(;;) {
        int candidate = -1;
        for(int j = bottom; j < fixed; ++j) {
            const double c = cost.Evaluate(offset(j), offset(fixed), best, false);
            if(c < best) {
                best = c;
                candidate = j;
            }
        }
        for(int j = fixed; j < top; ++j) {
            const double c = cost.Evaluate(offset(fixed), offset(j), best, false);
            if(c < best) {
                best = c;
                candidate = j;
            }
        }
        if(candidate < 0) {
            break;
        }
        partner = fixed;
        fixed = candidate;
    }
    inner = offset(std::min(partner, fixed));
    outer = offset(std::max(partner, fixed));
}

BObj::CArray<double> Point(double x, double y)
{
    BObj::CArray<double> point;
    point.Add(x);
    point.Add(y);
    return point;
}

BObj::CArray<BObj::CArray<double>> StartSimplex(double x, double y, double delta)
{
    BObj::CArray<BObj::CArray<double>> start;
    start.Add(Point(x, y));
    start.Add(Point(x + delta, y));
    start.Add(Point(x, y + delta));
    return start;
}

// The line (a, b, c - offset): the parallel at that offset.
Zentrope::CLine2D ParallelAt(const Zentrope::CLine2D& line, double offset)
{
    Zentrope::CLine2D parallel = line;
    parallel.c -= offset;
    parallel.Normalize(false);
    return parallel;
}

// The lower-side and upper-side angles of least joint cost: the first
// smallest on the whole-degree grid, refined by the simplex.
void FindBestAnglePair(const CSimpleFunctionInterpolation& lower, const CSimpleFunctionInterpolation& upper,
                       double& lowerAngle, double& upperAngle)
{
    const CAnglesPairCostFunction cost(lower, upper);
    const double start = lower.GetMinArgument();
    const double end = lower.GetMaxArgument() + 1e-10;
    double best = DBL_MAX;
    lowerAngle = start;
    upperAngle = start;
    for(int i = 0; start + i * Degree <= end; ++i) {
        const double a0 = start + i * Degree;
        for(int j = 0; start + j * Degree <= end; ++j) {
            const double a1 = start + j * Degree;
            const double c = cost.Evaluate(a0, a1);
            if(c < best) {
                best = c;
                lowerAngle = a0;
                upperAngle = a1;
            }
        }
    }
    CDownhillSimplexMinimumFinder<CAnglesPairCostFunction> simplex(cost);
    BObj::CArray<double> found;
    simplex.FindMinimum(StartSimplex(lowerAngle, upperAngle, Degree), MaxSimplexIterations, 0.01 * Degree, found);
    lowerAngle = found[0];
    upperAngle = found[1];
}

} // namespace

struct CAdvancedWordBaseLineFinder::CSideFit {
    double Cost = 0.0;
    Zentrope::CLine2D Inner;
    Zentrope::CLine2D Outer;
};

void CAdvancedWordBaseLineFinder::FindMainLine(const BObj::CPtr<CTextWordFragment>& wordFragment)
{
    BObjAssert(wordFragment != nullptr);
    BObjAssert(wordFragment->Letters.Size() >= 2);
    fragment = wordFragment;
    letterCount = wordFragment->Letters.Size();
    BObj::CArray<CFPoint> centres;
    for(const BObj::CPtr<CTextLetter>& letter : wordFragment->Letters) {
        BObjAssert(letter->IsCompleted != 0);
        centres.Add(letter->Centre);
    }
    mainLine = FindOrthogonalRegressionLineAndCenter(centres, centre);
    mainLine.Normalize(true);
}

void CAdvancedWordBaseLineFinder::FindBaseLines(const BObj::CPtr<CTextWordFragment>& wordFragment,
                                                const BObj::CPtr<CLettersBoundariesCache>& boundaries,
                                                const BObj::CPtr<CLettersProfilesCache>& profiles)
{
    FindMainLine(wordFragment);
    BObjAssert(boundaries != nullptr);
    boundariesCache = boundaries;
    profilesCache = profiles != nullptr ? profiles : BObj::CPtr<CLettersProfilesCache>(new CLettersProfilesCache);

    const double range = std::clamp(findAngleRange(), 3.0 * Degree, 20.0 * Degree);
    const int m = Zentrope::FloorToInt((range + 1e-10) / Degree);
    BObj::CArray<double> lowerCosts;
    BObj::CArray<double> upperCosts;
    BObj::CArray<CLetterProfileEntry> records;
    for(int i = 0; i <= 2 * m; ++i) {
        const double angle = (i - m) * Degree;
        const Zentrope::CLine2D line = lineAt(angle);
        makeRecords(angle, line, records);
        lowerCosts.Add(fitSide(records, line, CCostFunctionForWordBaseLineFinder::LowerSide, false).Cost);
        upperCosts.Add(fitSide(records, line, CCostFunctionForWordBaseLineFinder::UpperSide, false).Cost);
    }
    const CSimpleFunctionInterpolation lowerByAngle(-m * Degree, Degree, lowerCosts);
    const CSimpleFunctionInterpolation upperByAngle(-m * Degree, Degree, upperCosts);
    double lowerAngle = 0.0;
    double upperAngle = 0.0;
    FindBestAnglePair(lowerByAngle, upperByAngle, lowerAngle, upperAngle);

    const Zentrope::CLine2D lowerLine = lineAt(lowerAngle);
    makeRecords(lowerAngle, lowerLine, records);
    const CSideFit lowerFit = fitSide(records, lowerLine, CCostFunctionForWordBaseLineFinder::LowerSide, true);
    baseLine = lowerFit.Inner;
    descenderLine = lowerFit.Outer;
    const Zentrope::CLine2D upperLine = lineAt(upperAngle);
    makeRecords(upperAngle, upperLine, records);
    const CSideFit upperFit = fitSide(records, upperLine, CCostFunctionForWordBaseLineFinder::UpperSide, true);
    meanLine = upperFit.Inner;
    ascenderLine = upperFit.Outer;
    profilesCache = nullptr;
}

double CAdvancedWordBaseLineFinder::findAngleRange() const
{
    BObjAssert(letterCount >= 2);
    const Zentrope::CRigidTransform2D frame(-mainLine.a, mainLine.b, centre);
    double minU = DBL_MAX;
    double maxU = -DBL_MAX;
    double minV = DBL_MAX;
    double maxV = -DBL_MAX;
    for(const BObj::CPtr<CTextLetter>& letter : fragment->Letters) {
        for(const CLetterBoundaryRecord& record : boundariesCache->GetBoundaries(letter.Ptr())) {
            const CFPoint p = frame.Transform(CFPoint(record.Pixel));
            minU = std::min(minU, p.x);
            maxU = std::max(maxU, p.x);
            minV = std::min(minV, p.y);
            maxV = std::max(maxV, p.y);
        }
    }
    const double width = maxU - minU;
    if(letterCount == 2) {
        return std::atan2(maxV - minV, width / 2);
    }
    if(letterCount == 3) {
        return std::atan2(maxV - minV, width);
    }
    return std::atan2(std::max(std::fabs(minV), std::fabs(maxV)), width);
}

Zentrope::CLine2D CAdvancedWordBaseLineFinder::lineAt(double angle) const
{
    BObjAssert(mainLine.IsNormalized());
    Zentrope::CLine2D line;
    line.a = std::cos(angle) * mainLine.a - std::sin(angle) * mainLine.b;
    line.b = std::sin(angle) * mainLine.a + std::cos(angle) * mainLine.b;
    line.c = -(line.a * centre.x + line.b * centre.y);
    return line;
}

void CAdvancedWordBaseLineFinder::makeRecords(double angle, const Zentrope::CLine2D& line,
                                              BObj::CArray<CLetterProfileEntry>& records)
{
    records.DeleteAll();
    for(const BObj::CPtr<CTextLetter>& letter : fragment->Letters) {
        CLetterProfileEntry entry;
        entry.Profile = GetLetterProfile(letter, angle);
        entry.D = Zentrope::SignedDistance(letter->Centre, line);
        entry.Lo = entry.D + entry.Profile->NearExtent;
        entry.Hi = entry.D + entry.Profile->FarExtent;
        records.Add(entry);
    }
}

CAdvancedWordBaseLineFinder::CSideFit
CAdvancedWordBaseLineFinder::fitSide(const BObj::CArray<CLetterProfileEntry>& records, const Zentrope::CLine2D& line,
                                     int side, bool final) const
{
    const bool lower = side == CCostFunctionForWordBaseLineFinder::LowerSide;
    double extreme = -DBL_MAX;
    double tallest = -DBL_MAX;
    for(const CLetterProfileEntry& record : records) {
        BObjAssert(record.Hi - record.Lo >= 0.0);
        extreme = std::max(extreme, lower ? record.Hi : -record.Lo);
        tallest = std::max(tallest, record.Hi - record.Lo);
    }
    BObjAssert(tallest >= 0.0 && extreme >= 0.0);
    CCostFunctionForWordBaseLineFinder cost(records, side);
    const double step = std::max(tallest / 30.0, 1.0);
    extreme += step;

    const double sign = lower ? 1.0 : -1.0;
    double outer = sign * extreme;
    double inner = outer / 2;
    SearchOffsetGrid(cost, sign, extreme, step, inner, outer);

    cost.SetFinalMode(final);
    CDownhillSimplexMinimumFinder<CCostFunctionForWordBaseLineFinder> simplex(cost);
    BObj::CArray<double> found;
    simplex.FindMinimum(StartSimplex(inner, outer, 1.5 * step), MaxSimplexIterations, final ? 0.1 : 1.0, found);
    CSideFit fit;
    fit.Cost = simplex.GetBestValue();
    fit.Inner = ParallelAt(line, found[0]);
    fit.Outer = ParallelAt(line, found[1]);
    return fit;
}

BObj::CPtr<CLetterProfileAtGivenDirection>
CAdvancedWordBaseLineFinder::GetLetterProfile(const BObj::CPtr<CTextLetter>& letter, double offset)
{
    BObjAssert(letter != nullptr && profilesCache != nullptr && boundariesCache != nullptr);
    BObjAssert(mainLine.IsNormalized());
    double angle = std::atan2(-mainLine.a, mainLine.b) + offset;
    if(angle < 0) {
        angle += std::numbers::pi;
    }
    if(angle > std::numbers::pi) {
        angle -= std::numbers::pi;
    }
    const int orientation = AngleToOrientationIndex(angle);
    if(profilesCache->HasProfile(letter.Ptr(), orientation)) {
        return profilesCache->GetProfile(letter.Ptr(), orientation);
    }
    const BObj::CArray<CLetterBoundaryRecord>& boundaries = boundariesCache->GetBoundaries(letter.Ptr());
    BObjAssert(!boundaries.IsEmpty());

    const double phi = OrientationIndexToAngle(orientation);
    double nx = -std::sin(phi);
    double ny = std::cos(phi);
    if(nx * mainLine.a + ny * mainLine.b < 0) {
        nx = -nx;
        ny = -ny;
    }
    const double c0 = -(nx * letter->Centre.x + ny * letter->Centre.y);
    const BObj::CRect box = letter->Region->GetBoundingRect();
    const long long w = box.Width();
    const long long h = box.Height();
    const double radius = std::sqrt(static_cast<double>(w * w + h * h));
    constexpr double binStep = 1.5;
    const int samples = std::max(Zentrope::CeilToInt(2 * radius / binStep) + 1, 2);
    BObj::CArray<double> lowerSamples;
    BObj::CArray<double> upperSamples;
    lowerSamples.Add(0.0, samples);
    upperSamples.Add(0.0, samples);

    double nearExtent = DBL_MAX;
    double farExtent = -DBL_MAX;
    for(const CLetterBoundaryRecord& record : boundaries) {
        const double t = nx * record.Pixel.x + ny * record.Pixel.y + c0;
        nearExtent = std::min(nearExtent, t);
        farExtent = std::max(farExtent, t);
        const double s = record.Dx * nx + record.Dy * ny;
        const int bin = Zentrope::Round((t + radius) / binStep);
        BObjAssert(bin >= 0 && bin < samples);
        (s <= 0 ? lowerSamples : upperSamples)[bin] += s * s;
    }
    const BObj::CPtr<CLetterProfileAtGivenDirection> profile(new CLetterProfileAtGivenDirection);
    profile->NearExtent = nearExtent;
    profile->FarExtent = farExtent;
    profile->LowerProfile = CSimpleFunctionInterpolation(-radius, binStep, lowerSamples);
    profile->UpperProfile = CSimpleFunctionInterpolation(-radius, binStep, upperSamples);
    profile->BoundaryPixelCount = boundaries.Size();
    profilesCache->SetProfile(letter, orientation, profile);
    return profile;
}

} // namespace Image
