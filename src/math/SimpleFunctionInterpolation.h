// A function sampled on a uniform grid, evaluated by linear interpolation.
#pragma once
#include "brioobj/Array.h"

namespace Image {

class CSimpleFunctionInterpolation {
public:
    // Every number zero, no values: a placeholder to be assigned later.
    CSimpleFunctionInterpolation() = default;
    // Copies the values; the end argument is start + (count - 1) * step.
    // Internal errors: step <= 0, fewer than 2 values, end <= start.
    CSimpleFunctionInterpolation(double start, double step, const BObj::CArray<double>& values);

    // The first value left of the start, the last value from the last sample
    // on, linear in between.
    double GetValue(double x) const;
    double GetMinArgument() const { return startArgument; }
    double GetMaxArgument() const { return endArgument; }
    double GetStep() const { return step; }
    // The sample values, one per step from the start argument.
    const BObj::CArray<double>& GetValues() const { return values; }

private:
    double startArgument = 0;
    double endArgument = 0;
    double step = 0;
    int count = 0;
    BObj::CArray<double> values;
};

} // namespace Image
