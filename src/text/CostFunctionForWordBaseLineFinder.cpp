#include "text/CostFunctionForWordBaseLineFinder.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace Image {

namespace {

constexpr double Degree = std::numbers::pi / 180.0;

// 1 below 0.3, falling linearly to 0 at 1.3.
double Ramp(double t)
{
    if(t < 0.3) {
        return 1.0;
    }
    return t < 1.3 ? 1.3 - t : 0.0;
}

// The weight of the weaker of two lines: none while the lines are closer
// than 1.8 pixels (they count as one), full from 7.8 pixels apart.
double WeakerLineWeight(double p1, double p2)
{
    return 1.0 - Ramp(std::fabs(p1 - p2) / 6.0);
}

// The profile at x: interpolated in the final fit, else the nearest sample.
double ProfileAt(const CSimpleFunctionInterpolation& profile, double x, bool final)
{
    if(final) {
        return profile.GetValue(x);
    }
    const BObj::CArray<double>& samples = profile.GetValues();
    const double start = profile.GetMinArgument();
    if(x < start) {
        return samples[0];
    }
    const double t = (x - start) / profile.GetStep() + 0.5;
    const int last = samples.Size() - 1;
    const int index = !(t < last) ? last : static_cast<int>(t);
    return samples[index];
}

} // namespace

CCostFunctionForWordBaseLineFinder::CCostFunctionForWordBaseLineFinder(const BObj::CArray<CLetterProfileEntry>& entries,
                                                                       int sideOfWord)
    : records(&entries), minLo(DBL_MAX), maxHi(-DBL_MAX), side(sideOfWord)
{
    BObjAssert(entries.Size() >= 2);
    BObjAssert(side == LowerSide || side == UpperSide);
    double smallestHi = DBL_MAX;
    double largestLo = -DBL_MAX;
    for(const CLetterProfileEntry& entry : entries) {
        minLo = std::min(minLo, entry.Lo);
        maxHi = std::max(maxHi, entry.Hi);
        smallestHi = std::min(smallestHi, entry.Hi);
        largestLo = std::max(largestLo, entry.Lo);
    }
    highestBottom = std::max(smallestHi, 0.0);
    lowestTop = std::min(largestLo, 0.0);
}

double CCostFunctionForWordBaseLineFinder::GetValue(const BObj::CArray<double>& point) const
{
    BObjAssert(point.Size() == 2);
    return Evaluate(point[0], point[1], DBL_MAX, isFinal);
}

double CCostFunctionForWordBaseLineFinder::Evaluate(double p1, double p2, double bound, bool final) const
{
    const bool lower = side == LowerSide;
    const BObj::CArray<CLetterProfileEntry>& entries = *records;
    const double n = entries.Size();

    // Pull to the extreme edge of the letters.
    const double u1 = lower ? maxHi - p1 : p1 - minLo;
    const double u2 = lower ? maxHi - p2 : p2 - minLo;
    double cost = 0.5 * (std::fabs(u1) + std::fabs(u2));
    if(cost > bound) {
        return cost;
    }
    // The outer line lies farther from the axis than the inner one.
    if(std::fabs(p2) < std::fabs(p1)) {
        cost += 10.0 * (std::fabs(p2) - std::fabs(p1)) * (std::fabs(p2) - std::fabs(p1));
        if(cost > bound) {
            return cost;
        }
    }
    // Both lines on their side of the axis.
    if(lower) {
        cost += 10.0 * (std::pow(std::min(p1, 0.0), 2) + std::pow(std::min(p2, 0.0), 2));
    } else {
        cost += 10.0 * (std::pow(std::max(p1, 0.0), 2) + std::pow(std::max(p2, 0.0), 2));
    }
    if(cost > bound) {
        return cost;
    }
    // The inner line near the nearest letter edge.
    const double w = lower ? p1 - highestBottom : lowestTop - p1;
    cost += n * (w >= 0 ? 0.5 * std::fabs(w) : std::fabs(w));
    if(cost > bound) {
        return cost;
    }
    // Letters crossing the outer line.
    double sum = 0.0;
    for(const CLetterProfileEntry& e : entries) {
        sum += lower ? std::max(0.0, e.Hi - p2) : std::max(0.0, p2 - e.Lo);
    }
    cost += 5.0 * sum;
    if(cost > bound) {
        return cost;
    }
    // Letters crossing the inner line.
    sum = 0.0;
    for(const CLetterProfileEntry& e : entries) {
        sum += lower ? std::max(0.0, e.Hi - p1) : std::max(0.0, p1 - e.Lo);
    }
    cost += sum;
    if(cost > bound) {
        return cost;
    }
    // Every letter edge near one of the lines.
    sum = 0.0;
    for(const CLetterProfileEntry& e : entries) {
        const double edge = lower ? e.Hi : e.Lo;
        sum += std::min(std::fabs(edge - p1), std::fabs(edge - p2));
    }
    cost += 3.0 * sum;
    if(cost > bound) {
        return cost;
    }
    // Strong edges of the side under the lines.
    const double weight = WeakerLineWeight(p1, p2);
    sum = 0.0;
    for(const CLetterProfileEntry& e : entries) {
        const CSimpleFunctionInterpolation& profile = lower ? e.Profile->LowerProfile : e.Profile->UpperProfile;
        const double g1 = ProfileAt(profile, p1 - e.D, final);
        const double g2 = 0.5 * ProfileAt(profile, p2 - e.D, final);
        sum += 2.0 * e.Profile->BoundaryPixelCount - (weight * std::min(g1, g2) + std::max(g1, g2));
    }
    cost += sum;
    if(cost > bound) {
        return cost;
    }
    // The inner line at least 30 % of each letter's height inside it from its far edge.
    sum = 0.0;
    for(const CLetterProfileEntry& e : entries) {
        const double inside = lower ? p1 - e.Lo : e.Hi - p1;
        sum += std::max(0.3 * (e.Hi - e.Lo) - inside, 0.0) + (inside < 0 ? 10.0 * inside * inside : 0.0);
    }
    cost += sum;
    if(cost > bound) {
        return cost;
    }
    // Letters touching the lines.
    sum = 0.0;
    for(const CLetterProfileEntry& e : entries) {
        const double t1 = lower ? (p1 - e.Hi) / 1.5 : (e.Lo - p1) / 1.5;
        const double t2 = lower ? (p2 - e.Hi) / 1.5 : (e.Lo - p2) / 1.5;
        const double a = Ramp(t1);
        const double b = 0.5 * Ramp(t2);
        sum += 2.0 * (2.0 - (weight * std::min(a, b) + std::max(a, b)));
    }
    return cost + sum;
}

CAnglesPairCostFunction::CAnglesPairCostFunction(const CSimpleFunctionInterpolation& lowerCost,
                                                 const CSimpleFunctionInterpolation& upperCost)
    : lower(&lowerCost), upper(&upperCost)
{
}

double CAnglesPairCostFunction::GetValue(const BObj::CArray<double>& point) const
{
    BObjAssert(point.Size() == 2);
    return Evaluate(point[0], point[1]);
}

double CAnglesPairCostFunction::Evaluate(double lowerAngle, double upperAngle) const
{
    const double difference = std::fabs(upperAngle - lowerAngle);
    return lower->GetValue(lowerAngle) + upper->GetValue(upperAngle) + std::pow(5.0 * difference / (10.0 * Degree), 4) +
           difference / (0.2 * Degree);
}

} // namespace Image
