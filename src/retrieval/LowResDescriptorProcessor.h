// "Image.Analysis.LowResDescriptorProcessor": low-resolution descriptors of
// an image. The image is converted to gray and stretched to exactly the
// thumbnail size; a pixel's brightness v (255 less the gray image's
// darkness), or with centring v + 128 - mean limited to 0..255, becomes the
// level (v x levels) / 256.
#pragma once
#include "retrieval/LowResImageDescriptor.h"
#include "image/Image.h"
#include "brioobj/Object.h"

namespace Image {

// A null image, a thumbnail size below 1 x 1, a level count outside 2..256
// or a rectangle of no area or not inside the thumbnail is an internal error.
class ILowResDescriptorProcessor : public virtual BObj::IObject {
public:
    // One descriptor of the whole thumbnail.
    virtual CLowResImageDescriptor CreateDescriptor(IImage* image, const BObj::CSize& size, int levels,
                                                    bool centred) = 0;
    // Empties `descriptors`, then one descriptor per rectangle (outer), level
    // count and centring flag (inner): index (i x levels + j) x flags + k.
    virtual void CreateDescriptors(IImage* image, const BObj::CSize& size, const BObj::CArray<BObj::CRect>& rects,
                                   const BObj::CArray<int>& levels, const BObj::CArray<std::int32_t>& centred,
                                   BObj::CArray<CLowResImageDescriptor>& descriptors) = 0;
};

class CLowResDescriptorProcessor : public ILowResDescriptorProcessor {
public:
    CLowResImageDescriptor CreateDescriptor(IImage* image, const BObj::CSize& size, int levels,
                                            bool centred) override;
    void CreateDescriptors(IImage* image, const BObj::CSize& size, const BObj::CArray<BObj::CRect>& rects,
                           const BObj::CArray<int>& levels, const BObj::CArray<std::int32_t>& centred,
                           BObj::CArray<CLowResImageDescriptor>& descriptors) override;
};

} // namespace Image
