// The geometry of a TARF feature as 60 bits of auxiliary data for the
// inverted LSH index, and the matcher that tells whether two features under
// one key have the same geometry.
//
// Six fields of 10 bits, from the most significant: f0 in bits 50..59 down
// to f5 in bits 0..9 (bits 60..63 clear). f0, f4 and f5 are angles of
// (0, 2 pi] and f1, f2 and f3 ratios of [0, 10], each scaled to 0..1023.
#pragma once
#include "lsh/InvertedLshMatchIndex.h"
#include <array>
#include <cstdint>

namespace Image {

inline constexpr int TarfAuxFieldsCount = 6;
inline constexpr int TarfAuxFieldBits = 10;
inline constexpr int TarfAuxFieldMax = (1 << TarfAuxFieldBits) - 1;

using CTarfAuxFields = std::array<int, TarfAuxFieldsCount>;

// Fields outside 0..1023 are an internal error.
int64_t PackTarfAuxData(const CTarfAuxFields& fields);
CTarfAuxFields UnpackTarfAuxData(int64_t auxData);

// round(value * 1023 / scale), halves away from zero, clamped to 0..1023.
int TarfAuxField(double value, double scale);

// Stateless: two features agree when every angle field differs by less than
// 57 steps around the circle (about 0.35 radians) and every ratio field by
// less than 11 steps (about 0.11).
class CAuxDataTarfMatcher : public IAuxDataMatcherForInvertedLshIndex {
public:
    static constexpr int AngleTolerance = 57;
    static constexpr int RatioTolerance = 11;

    bool AreMatching(const int64_t& first, const int64_t& second) override;
};

} // namespace Image
