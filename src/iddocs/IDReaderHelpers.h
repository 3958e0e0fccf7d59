// The reader's small geometric helpers: sizes of images and quadrangles, the
// rounding of quadrangles and the cut of a quadrangle out of an image into an
// upright image; and the names of a document model's classes.
#pragma once
#include "geometry/FPoint.h"
#include "image/CoordinatesConverter.h"
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include "brioobj/UnicodeString.h"
#include <array>
#include <utility>

namespace Image::IDReader {

class CDocumentModel;

using CIntegerQuadrangle = std::array<BObj::CPoint, 4>;
using CFloatQuadrangle = std::array<CFPoint, 4>;

// The image's width and height.
BObj::CSize GetImageSize(const IImage& image);
// Appends an identity step of the size: the converter's record of an image
// kept as it is.
void AppendIdentityStep(ICompoundCoordinatesConverter& converter, const BObj::CSize& size);
// The mean of the square roots of two squared lengths, rounded half away from zero.
int GetMeanSideLength(double squaredLength1, double squaredLength2);
// Width: the mean of the top (0 to 1) and bottom (3 to 2) sides; height: the
// mean of the left (0 to 3) and right (1 to 2) sides.
BObj::CSize GetQuadrangleSize(const CIntegerQuadrangle& corners);
// The same means unrounded: (width, height).
std::pair<double, double> GetQuadrangleSize(const CFloatQuadrangle& corners);
CIntegerQuadrangle RoundQuadrangle(const CFloatQuadrangle& corners);

// The quadrangle of the image taken onto an upright image of the target size
// (both sides >= 1) by a projective transformation; the converter (may be
// null) receives the mapping.
void CutQuadrangle(BObj::CPtr<IImage>& result, IImage* image, ICompoundCoordinatesConverter* converter,
    const CIntegerQuadrangle& corners, const BObj::CSize& targetSize);
// CutQuadrangle to the quadrangle's own size; a side whose mean rounds to 0
// is an internal error.
void CutQuadrangleNaturalSize(BObj::CPtr<IImage>& result, IImage* image, ICompoundCoordinatesConverter* converter,
    const CIntegerQuadrangle& corners);
void CutQuadrangleNaturalSize(BObj::CPtr<IImage>& result, IImage* image, ICompoundCoordinatesConverter* converter,
    const CFloatQuadrangle& corners);
// The cut image's size for a height: the width keeps the quadrangle's
// proportion (a height below 1 counts as 1), at least 1. `height` >= 1.
BObj::CSize GetCutSizeForHeight(double quadrangleWidth, double quadrangleHeight, int height);

// "NotField" for 0, "Combined" for 1, the field model's name from 2 on; a
// null model or a class outside the model's classes is an internal error.
BObj::CUnicodeString GetClassName(int classIndex, const CDocumentModel* model);

} // namespace Image::IDReader
