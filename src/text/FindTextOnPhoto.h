// The front end of the scene-text finder ("Image.Analysis.FindTextOnPhoto"):
// the words of a photo, each as a text area with its geometry in the
// caller's image, the projective transformation that straightens it and the
// straightened crop cut from the caller's image. The photo is first made
// gray and reduced by the parameters' zoom-out factor; a photo without any
// contrast gives no words at once. The object keeps no state: every call
// makes and releases its own finder and working objects.
#pragma once
#include "text/TextOnNaturalScenesFinderParams.h"
#include "geometry/FPoint.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/MemoryBudget.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

inline constexpr const char16_t* FindTextOnPhotoClassName = u"Image.Analysis.FindTextOnPhoto";

// What a search for words takes beside the caller's photo, for a photo of
// width x height pixels and a zoom-out factor: the gray copy of the photo and
// 27 bytes a pixel of the working image (24 measured on photo-like images of
// 12 and 24 megapixels, with a margin of a tenth). `Find` refuses a photo
// beyond the memory budget with BObj::ERR_MEMORY_BUDGET before it starts.
inline BObj::CMemoryCost TextOnPhotoMemoryCost(int zoomOutFactor)
{
    const double zoom = zoomOutFactor;
    return BObj::CMemoryCost{1.0 + 27.0 / (zoom * zoom), 16.0 * (1 << 20)};
}

// One word found on a photo, in the caller's image coordinates.
struct CTextAreaOnPhoto {
    // The word's quadrilateral, consecutive corners sharing a side.
    CFPoint Corners[4];
    // The parts of the base line and of the mean line inside the quadrilateral.
    CFPoint BaseLine[2];
    CFPoint MeanLine[2];
    // A unit vector along the middle line between mean and base line, dx >= 0.
    CFPoint Direction;
    // Found on the inverted gray image: light letters on a dark ground.
    bool IsInverted = false;
    // The middle line is closer to vertical than to horizontal.
    bool IsVertical = false;
    double LetterHeight = 0.0;
    // Row by row, maps the caller's image onto the straightened word image.
    double Transform[9] = {};
    double InverseTransform[9] = {};
    BObj::CSize StraightenedSize;
    // The straightened word, of the caller's image kind; null for geometry only.
    BObj::CPtr<IImage> StraightenedImage;
};

class IFindTextOnPhoto : public virtual BObj::IObject {
public:
    // Empties the results, then appends one area per word found and writes
    // the text size class (TTextSizeClass of TextSizeEstimate.h: 0 small,
    // 1 normal, 2 unknown, 3 large), measured on the reduced image. A photo
    // without contrast leaves the results empty and the class as it was.
    // Internal errors: no image or one not gray or colour, no
    // parameters, a zoom-out factor above the smaller side of the image.
    virtual void Find(IImage* image, ITextOnNaturalScenesFinderParams* params,
        BObj::CArray<CTextAreaOnPhoto>& results, int* textSizeClass) = 0;
    // The rectangle of the text around the centred window of the image's
    // sides times the scale (in [0, 1]); (0, 0, 0, 0) when fewer than two
    // letters meet the window.
    virtual BObj::CRect FindCentralTextRect(IImage* image, double scale) = 0;
};

} // namespace Image
