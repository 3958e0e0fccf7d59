// Moving pixels between images and OpenCV matrices.
//   gray image   <-> CV_8UC1 of darkness values
//   colour image <-> CV_8UC3 blue, green, red
//   black-and-white image <-> CV_8UC1 mask, 255 where black
#pragma once
#include "ImageObjects.h"
#include "RunOps.h"
#include "brioobj/Errors.h"
#include <opencv2/core.hpp>
#include <new>

namespace Image::Detail {

// Reads any image through its readers.
cv::Mat ReadPixels(IImage& image);
// The gray or colour pixels to read only, without a copy where the image is
// one of this module's (every line fetched first); ReadPixels otherwise. The
// matrix may share the image's lines: it must not be written, and it lives
// no longer than the image.
cv::Mat ViewPixels(IImage& image);
// A new gray or colour image and a matrix over its lines, every pixel to be
// written in place: they start unset (an operation that reallocates the
// matrix leaves the image's pixels unset).
cv::Mat NewImagePixels(BObj::CPtr<IImage>& image, int kind, int width, int height, int horizontalResolution,
    int verticalResolution);
// A new image of the kind from a matrix of the matching type.
BObj::CPtr<IImage> MakeImage(const cv::Mat& pixels, int kind, int horizontalResolution, int verticalResolution);
// The runs of the non-zero bytes of a mask line (emptied first).
void MaskLineRuns(const BYTE* row, int width, CRunList& runs);
// The mask (255 black) of black-and-white run lines, and back.
cv::Mat RunsToMask(IImage& image);
// Gray darkness of any kind: colour by luminance, black-and-white 255 for black.
cv::Mat ReadAsGray(IImage& image);
// The same to read only: a gray image's lines in place where ViewPixels can.
cv::Mat ViewAsGray(IImage& image);

// Runs pixel work, turning the codec library's failures into the module's:
// exhausted memory into the memory exception, anything else into an internal
// error (the inputs were checked before).
template<class TBody>
void GuardPixelWork(TBody&& body)
{
    try {
        body();
    } catch(const cv::Exception& e) {
        if(e.code == cv::Error::StsNoMem) {
            BObj::ThrowMemoryException();
        }
        BObj::GenerateInternalError(__FILE__, __LINE__);
    } catch(const std::bad_alloc&) {
        BObj::ThrowMemoryException();
    }
}

} // namespace Image::Detail
