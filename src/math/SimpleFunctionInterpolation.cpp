#include "math/SimpleFunctionInterpolation.h"

namespace Image {

CSimpleFunctionInterpolation::CSimpleFunctionInterpolation(double start, double samplesStep,
    const BObj::CArray<double>& samples) :
    startArgument(start), step(samplesStep), count(samples.Size()), values(samples)
{
    endArgument = start + (count - 1) * samplesStep;
    BObjAssert(step > 0);
    BObjAssert(count >= 2);
    BObjAssert(endArgument > startArgument);
}

double CSimpleFunctionInterpolation::GetValue(double x) const
{
    BObjAssert(count >= 2); // a default-constructed placeholder has no values
    const double t = (x - startArgument) / step;
    if(t < 0) {
        return values[0];
    }
    // Beyond the last interval (or NaN): the last value.
    if(!(t < count - 1)) {
        return values[count - 1];
    }
    const int i = static_cast<int>(t);
    const double f = t - i;
    return (1 - f) * values[i] + f * values[i + 1];
}

} // namespace Image
