// Gray copies of images for the feature extractors and the detectors.
#pragma once
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include <vector>

namespace Image {

// A new gray image of any image, by "Image.ColorityConversionToGrayTransformer"
// (luminance mode); the callback, when given, gets the conversion's progress.
BObj::CPtr<IImage> ConvertImageToGray(IImage* image, BObj::IObject* callback = nullptr);

// The pixels of a gray image, width x height bytes, rows back to back (each
// row read through the image's gray reader). Another kind is an internal error.
void ReadGrayPixels(IImage* image, std::vector<BYTE>& pixels);

} // namespace Image
