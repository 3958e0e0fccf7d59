// The stroke width transform: for the pixels of a candidate letter, the
// width of the stroke they belong to. From every pixel of a border region,
// rays are cast across the stroke along (or against) the image gradient; a
// ray stops at the first border pixel on the other side and is kept when the
// gradient there is roughly opposite. Every pixel on a kept ray gets the
// smallest ray length through it, then the smallest per-ray median.
#pragma once
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

class CStrokeWidthTransform {
public:
    // The mark of a pixel crossed by no kept ray: the largest finite float.
    static constexpr float NoWidth = 3.4028235e38f;

    // Replaces `result` with one entry per pixel of the working rectangle,
    // row by row: the entry of (x, y) is at (y - top) * width + (x - left).
    // The image must be gray with equal resolutions; the rectangle must lie
    // inside the image and the border region (present, not empty) inside the
    // rectangle. Bright strokes: the rays follow the gradient, else oppose it.
    void Calculate(IImage* image, const BObj::CRect& workingRect, const IRegion* borderRegion,
        bool strokesAreBright, BObj::CArray<float>& result);

private:
    struct CRay {
        BObj::CPoint Start;
        BObj::CPoint End;
    };

    BObj::CPtr<IImage> image;
    int imageWidth = 0;
    int imageHeight = 0;
    BObj::CRect rect;
    BObj::CPtr<IImage> borderMask;

    void collectRays(int polarity, BObj::CArray<CRay>& rays);
    bool castRay(const BObj::CPoint& start, double direction, double startGradient, int polarity,
        IRLEImageReader& mask, IGrayImageReader& gray, BObj::CPoint& end);
    double gradientDirection(IGrayImageReader& reader, int x, int y) const;
    void calculateWidths(const BObj::CArray<CRay>& rays, BObj::CArray<float>& widths) const;
    void release() noexcept;
};

} // namespace Image
