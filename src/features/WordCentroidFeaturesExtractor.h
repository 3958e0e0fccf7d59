// The working size of the word centroid extractor (see
// WordCentroidDetectorParams.h), as its SetImage fixes it.
#pragma once
#include "image/Image.h"

namespace Image {

// The filter size, or for -1 the estimate from the image: the square root
// (truncated) of the mean pixel count of the typical connected area of the
// binarised image, 1 for a blank one; an odd size is increased by 1.
int WordCentroidWorkingSize(IImage* image, int filterSize);

} // namespace Image
