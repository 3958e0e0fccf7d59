// The CRAFT network's score maps as gray images, the threshold levels on them
// and the test that a region of the text mask is a text component.
#pragma once
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Errors.h"
#include "brioobj/Ptr.h"
#include "vexml/DnnBlob.h"
#include "frame/SourceAssert.h"

namespace Image {

// The internal errors of the post-processing (score maps, text components
// and text assembly) name this source, under which their callers know them.
constexpr const char* CRAFTPostprocessSource = "CRAFTPostprocess";

struct CCRAFTScoreMaps {
    // Each channel brought to 0..255 by its own minimum and maximum.
    BObj::CPtr<IImage> Region;
    // region * regionWeight + affinity * affinityWeight, both normalised, times 255.
    BObj::CPtr<IImage> Combined;
};

// The maps of a blob of one object with two channels (region, affinity;
// channels innermost), enlarged by the stride to the working size. Another
// batch length or channel count is an internal error.
CCRAFTScoreMaps BuildCRAFTScoreMaps(const VexML::CDnnBlob& blob, double regionWeight, double affinityWeight,
    int stride);

// The byte level of a threshold in 0..1: rounded half away from zero and
// clamped (the mask and peak levels).
BYTE CRAFTRoundedLevel(double threshold);
// The same truncated (the levels of the region-map normalisation).
BYTE CRAFTTruncatedLevel(double threshold);

// Whether the region has at least minArea pixels and some pixel of the map
// under it is above the peak level. A null region is an internal error.
bool IsCRAFTTextComponent(const IRegion* region, IImage* regionMap, int minArea, BYTE peakLevel);

} // namespace Image
