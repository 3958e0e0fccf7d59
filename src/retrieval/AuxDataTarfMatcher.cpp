/*
 * Packs six 10-bit fields into one 64-bit value, unpacks them again and compares two such values
 * field by field. Packing and unpacking both take their bit positions from ShiftOf, so the layout
 * is decided in one place.
 */
#include "retrieval/AuxDataTarfMatcher.h"
#include <cmath>
#include <cstdlib>
#include <algorithm>

namespace Image {

namespace {

// The angle fields; the others are ratios.
constexpr bool IsAngleField[TarfAuxFieldsCount] = {true, false, false, false, true, true};

int ShiftOf(int field)
{
    return TarfAuxFieldBits * (TarfAuxFieldsCount - 1 - field);
}

} // namespace

int64_t PackTarfAuxData(const CTarfAuxFields& fields)
{
    uint64_t packed = 0;
    for(int i = 0; i < TarfAuxFieldsCount; ++i) {
        BObjAssert(fields[i] >= 0 && fields[i] <= TarfAuxFieldMax);
        packed |= static_cast<uint64_t>(fields[i]) << ShiftOf(i);
    }
    return static_cast<int64_t>(packed);
}

CTarfAuxFields UnpackTarfAuxData(int64_t auxData)
{
    CTarfAuxFields fields{};
    for(int i = 0; i < TarfAuxFieldsCount; ++i) {
        fields[i] = static_cast<int>((static_cast<uint64_t>(auxData) >> ShiftOf(i)) & TarfAuxFieldMax);
    }
    return fields;
}

int TarfAuxField(double value, double scale)
{
    const double scaled = value * TarfAuxFieldMax / scale;
    // Compared so that NaN ends at 0.
    if(!(scaled > 0)) {
        return 0;
    }
    // Clamped while still a double, because casting an infinite or very large value to int is
    // undefined.
    return static_cast<int>(std::min(std::round(scaled), static_cast<double>(TarfAuxFieldMax)));
}

bool CAuxDataTarfMatcher::AreMatching(const int64_t& first, const int64_t& second)
{
    const CTarfAuxFields a = UnpackTarfAuxData(first);
    const CTarfAuxFields b = UnpackTarfAuxData(second);
    for(int i = 0; i < TarfAuxFieldsCount; ++i) {
        const int difference = std::abs(a[i] - b[i]);
        if(IsAngleField[i]) {
            // Angles wrap at 1023: fields 1020 and 5 differ by 1015 directly but by 8 around the
            // circle, so they agree. Ratios are compared without wrapping.
            if(std::min(difference, TarfAuxFieldMax - difference) >= AngleTolerance) {
                return false;
            }
        } else if(difference >= RatioTolerance) {
            return false;
        }
    }
    return true;
}

} // namespace Image
