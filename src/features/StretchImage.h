// Images resized by a factor through the image module.
#pragma once
#include "image/Image.h"
#include "brioobj/Ptr.h"

namespace Image {

// A new image resized by the factor in both directions (each side the old
// one times the factor, rounded, at least 1) by "Image.StretchTransformer"
// with "Image.StretchParams" of the factor and the mode.
BObj::CPtr<IImage> StretchImage(IImage* image, double factor, int mode, BObj::IObject* callback = nullptr);

} // namespace Image
