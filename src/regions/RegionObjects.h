// Creation of the image module's regions by their registered name.
#pragma once
#include "image/Region.h"
#include "brioobj/Ptr.h"

namespace Image {

// A new empty "Image.Region"; a failed creation or cast is an internal error.
BObj::CPtr<IRegion> CreateEmptyRegion();

} // namespace Image
