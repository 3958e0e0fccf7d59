// The working form of images for logo feature extraction, shared by the logo
// finder (the searched image) and the logo pattern builder (samples and their
// variants): gray, scaled to a working size, optionally rotated, lightly
// smoothed and surrounded by a border filled from the image, so that points
// near the edges can still be found. Every geometric step is appended to the
// caller's compound converter (input towards prepared image), through which
// points of the prepared image map back to the input.
#pragma once
#include "image/CoordinatesConverter.h"
#include "image/Image.h"
#include "image/ImageServices.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rational.h"

namespace Image {

// The largest width and height of a prepared image: its coordinates are
// packed into 12-bit fields.
constexpr int MaxPreparedLogoImageSide = 4096;

// The target length of the longer side of size classes 0, 1 and 2 (640, 960,
// 1280); another class is an internal error.
int LogoImageTargetSize(int sizeClass);

// The fill of rotated corners and of the border: white.
CImageCreationParams LogoImageBackground();

// Gray, scaled to the size class's target, turned by the angle in degrees (0
// turns nothing), smoothed with sigma 1 and bordered by max(shorter side / 10,
// 50) pixels on each side (the scaled image's shorter side). A prepared
// image beyond MaxPreparedLogoImageSide is an internal error.
BObj::CPtr<IImage> PrepareLogoImage(IImage* image, int sizeClass, const BObj::rational& angle,
                                    ICompoundCoordinatesConverter* converter);

// The image resized so that its longer side becomes targetSize (at least 1),
// unless that side is already within a factor 1.2 of it: then the same image
// and an identity step.
BObj::CPtr<IImage> ScaleLogoImage(IImage* image, int targetSize, ICompoundCoordinatesConverter* converter);

// A gray image larger by the borders on each side, holding the pixels of the
// mask's runs (a black-and-white image of the gray image's size) at the
// borders' offset; with fillBorder every other pixel is filled from the copied
// ones. Negative borders, another image kind, a mask run outside its row and
// unequal resolutions are internal errors.
BObj::CPtr<IImage> AddLogoImageBorder(IImage* grayImage, int borderX, int borderY,
                                      const CImageCreationParams& background, IImage* mask, bool fillBorder,
                                      ICompoundCoordinatesConverter* converter);

} // namespace Image
