#include "logos/StoredFeatureChecks.h"
#include <cmath>

namespace Image {

namespace {

// The largest value a unit vector's entry takes after rounding to float.
constexpr float UnitValueMaximum = 1.0f + 1e-5f;

} // namespace

bool IsStoredUnitFloatDescriptor(const IPointDescriptor& descriptor, int floats)
{
    if(descriptor.IsBinary() || descriptor.GetFloatsCount() != floats) {
        return false;
    }
    for(const float value : descriptor.GetFloatData()) {
        // Written so that NaN fails too.
        if(!(value >= 0.0f && value <= UnitValueMaximum)) {
            return false;
        }
    }
    return true;
}

bool IsStoredBinaryDescriptor(const IPointDescriptor& descriptor, int bits)
{
    return descriptor.IsBinary() && descriptor.GetBitsCount() == bits;
}

bool IsStoredPointInside(const CFeaturePoint& point, const BObj::CSize& size)
{
    for(const double value : {point.Size, point.Angle, point.Response}) {
        if(!std::isfinite(value)) {
            return false;
        }
    }
    const double x = point.Position.x;
    const double y = point.Position.y;
    return x >= 0 && y >= 0 && x <= size.cx && y <= size.cy;
}

} // namespace Image
