// Gray copies of images for the feature extractors and the detectors.
#pragma once
#include "image/Image.h"
#include "brioobj/Ptr.h"

namespace Image {

// A new gray image of any image, by "Image.ColorityConversionToGrayTransformer"
// (luminance mode); the callback, when given, gets the conversion's progress.
BObj::CPtr<IImage> ConvertImageToGray(IImage* image, BObj::IObject* callback = nullptr);

} // namespace Image
