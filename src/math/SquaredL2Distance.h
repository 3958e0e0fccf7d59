// The squared Euclidean distance of two float vectors.
//
// Every group of four elements is summed in single precision as
// (d0^2 + d1^2) + (d2^2 + d3^2) and added to a double accumulator; the
// remaining elements add their squares one by one. A length of 0 or less gives 0.
#pragma once

namespace Image {

// The SSE4.1 form when the processor has it, the SSE form otherwise.
float CalculateSquaredL2Distance(const float* a, const float* b, int length);
float CalculateSquaredL2DistanceSse(const float* a, const float* b, int length);
// Needs SSE4.1 (Image::HasSse41).
float CalculateSquaredL2DistanceSse41(const float* a, const float* b, int length);
// The plain form, the reference of the others.
float CalculateSquaredL2DistancePlain(const float* a, const float* b, int length);

} // namespace Image
