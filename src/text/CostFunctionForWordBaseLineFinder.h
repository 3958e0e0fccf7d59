// The costs the word base-line finder minimises: the cost of a pair of line
// offsets on one side of a word, and the cost of a pair of side angles.
#pragma once
#include "text/LettersProfilesCache.h"
#include "math/SimpleFunctionInterpolation.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace Image {

// One letter measured from a trial line L: its profile, the signed distance
// d of its centre from L, and its top and bottom as offsets from L.
struct CLetterProfileEntry {
    BObj::CPtr<CLetterProfileAtGivenDirection> Profile;
    double D = 0.0;
    double Lo = 0.0;
    double Hi = 0.0;
};

// The cost of an inner offset p1 and an outer offset p2 (signed distances
// along L's normal) of the lower side (base and descender lines, side 0) or
// the upper side (mean and ascender lines, side 1).
class CCostFunctionForWordBaseLineFinder {
public:
    static constexpr int LowerSide = 0;
    static constexpr int UpperSide = 1;

    // The records are not owned and must outlive the function; fewer than 2
    // records are an internal error.
    CCostFunctionForWordBaseLineFinder(const BObj::CArray<CLetterProfileEntry>& records, int side);

    int GetDimension() const { return 2; }
    // Evaluate(point[0], point[1], DBL_MAX, final flag); a point of other
    // than 2 coordinates is an internal error.
    double GetValue(const BObj::CArray<double>& point) const;
    // The cost; returns the partial sum as soon as it exceeds the bound.
    // The final flag reads the edge profiles by linear interpolation instead
    // of the nearest sample.
    double Evaluate(double p1, double p2, double bound, bool final) const;
    void SetFinalMode(bool flag) { isFinal = flag; }

private:
    const BObj::CArray<CLetterProfileEntry>* records;
    double minLo;
    double maxHi;
    double highestBottom;
    double lowestTop;
    int side;
    bool isFinal = false;
};

// The cost of a lower-side angle and an upper-side angle: the sides' fit
// costs by angle plus a steep penalty on their difference.
class CAnglesPairCostFunction {
public:
    // The functions are not owned and must outlive this one.
    CAnglesPairCostFunction(const CSimpleFunctionInterpolation& lowerCost,
                            const CSimpleFunctionInterpolation& upperCost);

    int GetDimension() const { return 2; }
    double GetValue(const BObj::CArray<double>& point) const;
    double Evaluate(double lowerAngle, double upperAngle) const;

private:
    const CSimpleFunctionInterpolation* lower;
    const CSimpleFunctionInterpolation* upper;
};

} // namespace Image
