// The preprocessing of the language-group detector: the gray working image
// and, one scale at a time, the square patches the classifier looks at.
// Patches lie on a grid that overlaps by 30 %, are kept where the search
// region covers more than 30 % of them, and are resized to 256 x 256.
#pragma once
#include "pageclass/LanguageGroupPatch.h"
#include "image/CoordinatesConverter.h"

namespace Image::LanguageGroup {

// The classifier's input; also the base of the detector's size check and grids.
inline constexpr int PatchSide = 256;
// The longest side of a working image.
inline constexpr int MaxWorkingSide = 3840;

class CPreprocessor {
public:
    const BObj::CSize PatchSize{PatchSide, PatchSide};
    // Scales MinScale to MaxScale - 1 (-1 ... 3): a patch of scale s is
    // 2^s x 256 working-image pixels on each side.
    const int MinScale = -1;
    const int MaxScale = 4;
    // The grid step as a share of the patch side.
    const double StepRatio = 0.7;

    // The gray working image: at most 3840 pixels on the longer side, each
    // side rounded up to a multiple of 256. A given converter records the
    // change of scale. A null source is an internal error.
    BObj::CPtr<IImage> Prepare(IImage* source, BObj::IObject* converter) const;
    // The gray image scaled so that text of that height becomes 20 pixels
    // high (a height of -1 or below keeps the size), at most 3840 pixels on
    // either side; no rounding to a multiple of the patch. A null source or
    // a text height of 0 is an internal error.
    BObj::CPtr<IImage> PrepareForTextHeight(IImage* source, int textHeight, BObj::IObject* converter) const;

    // Fills the entry's sizes and patches of scale s from the gray working
    // image. An entry without search region gets the whole image; the two
    // largest scales always search the whole image unless restricted to the
    // region's box.
    void CutScalePatches(int scale, IImage* image, CScalePatches& entry, bool restrictToBox) const;

    void SetUpScale(int scale, CScalePatches& entry, IImage* image) const;
    void TilePatches(IImage* image, CScalePatches& entry, bool restrictToBox) const;
    // The rectangle's pixels at the patch size; a rectangle reaching past
    // the right or bottom edge gives the image's part at the patch's own
    // magnification in the top-left corner of a white patch.
    BObj::CPtr<IImage> CutPatch(IImage* image, const BObj::CRect& rect, const BObj::CSize& patchSize) const;
};

// v rounded up to a multiple of m (v <= 0 rounds toward the multiple above as well).
int RoundUpToMultiple(int v, int m);

} // namespace Image::LanguageGroup
