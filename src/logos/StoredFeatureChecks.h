// What the finders need of the feature points a loaded pattern holds: SIFT
// descriptors as the extraction makes them (128 non-negative values of a
// vector of unit length, so none above 1), binary descriptors of the
// extractor's bit count, and points that lie in the pattern's picture.
// Values outside these ranges load as numbers but break the matching (a
// distance that overflows, a point id that cannot be packed), so loading
// refuses them.
#pragma once
#include "image/Features.h"
#include "brioobj/Rect.h"

namespace Image {

// A float descriptor of `floats` values, each finite and within [0, 1] (a
// rounding margin above 1 is allowed).
bool IsStoredUnitFloatDescriptor(const IPointDescriptor& descriptor, int floats);
// A binary descriptor of `bits` bits.
bool IsStoredBinaryDescriptor(const IPointDescriptor& descriptor, int bits);
// The point's position, size, angle and response are finite and its
// position lies within (0, 0) .. (width, height), borders included.
bool IsStoredPointInside(const CFeaturePoint& point, const BObj::CSize& size);

} // namespace Image
