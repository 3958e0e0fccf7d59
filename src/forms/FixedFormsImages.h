// What the fixed-form network filters share: the working size a region is
// shown to a network at, images fitted to a size, masks made from network
// outputs and the masked colour copy of an image.
#pragma once
#include "image/Image.h"
#include "vexml/DnnBlob.h"
#include "brioobj/Archive.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <functional>
#include <vector>

namespace Image::FixedForms {

// Working sizes are multiples of SizeMultiple (at least one multiple); an
// area above SizeLimit1 x SizeLimit2 is scaled to fit the box of those sides.
struct CWorkingSizeRules {
    int SizeMultiple = 0;
    int SizeLimit1 = 0;
    int SizeLimit2 = 0;
};

// v rounded to the nearest multiple, halves away from zero.
long long RoundToMultiple(long long v, int multiple);

// The working size of a w x h image shown at the height: the width follows
// the aspect ratio, rounded to a multiple; a size above the area limit is
// scaled by the smaller of (shorter limit / shorter side) and (longer limit
// / longer side). Exact integer arithmetic throughout.
BObj::CSize WorkingSizeAtHeight(int width, int height, int workingHeight, const CWorkingSizeRules& rules);

// The image stretched to the size, its resolutions scaled alike (integer
// products divided with truncation); with `always` false, an image of that
// size already is returned itself.
BObj::CPtr<IImage> StretchKeepingResolution(IImage* image, const BObj::CSize& size, bool always);

// The working result brought back to the original's width and height with
// the original's horizontal and vertical resolutions (a working image has
// resolutions of its own, or none).
BObj::CPtr<IImage> StretchBack(IImage* result, IImage* original);

// The blob's values on the host (float data required).
std::vector<float> BlobValues(const VexML::CDnnBlob& blob);

// A new gray image of the size whose byte at (x, y) is value(x, y).
BObj::CPtr<IImage> MakeMask(const BObj::CSize& size, const std::function<BYTE(int x, int y)>& value);

// The value the filters write for a network output v: trunc(min(255,
// max(0, 255 v))) in single precision, 0 for a product that is not a number.
BYTE ScaledOutput(float v);

// A new white colour image of the mask's size holding the pixels of the
// image (converted to colour) whose mask byte `keep` accepts. The two must
// have one size (internal error otherwise).
BObj::CPtr<IImage> MaskedCopy(IImage* image, IImage* mask, const std::function<bool(BYTE)>& keep);

BObj::CSize SizeOf(IImage* image);

// Loaded metaparameters of the fixed-form networks must all be above 0
// (they size working images): ERR_BAD_ARCHIVE otherwise.
template<std::size_t N>
void RequirePositive(BObj::CArchive& archive, const int (&values)[N])
{
    for(int value : values) {
        if(value < 1) {
            archive.GenerateBadArchive();
        }
    }
}

} // namespace Image::FixedForms
