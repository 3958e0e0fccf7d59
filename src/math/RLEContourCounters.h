// Boundary counts of a run-length black-and-white image, from which the
// region shape features estimate perimeters.
#pragma once
#include "toolset/RLEImageData.h"

namespace Image {

// Over every pair of vertically adjacent lines (an empty line above the first
// and below the last), with X(k) = (upper covers column k) xor (lower covers k):
// L counts the columns with X = 1; where X changes between two columns, the
// side with X = 0 adds 1 to B when both lines cover it and 1 to A when neither
// does; where X = 1 on both sides but the covering line changes, B grows by 2.
// Finally L grows by 2 for every run. A null image is an internal error.
void CalculateRLEContourCounters(const BObj::CPtr<CRLEImageData>& image, int& a, int& b, int& l);

} // namespace Image
