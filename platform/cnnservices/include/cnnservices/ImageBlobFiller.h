// A source-blob filler that turns images into a source blob: the runner asks
// it for the descriptor of a batch, creates the blob and lets it fill each
// object from one image.
#pragma once
#include "cnnservices/Export.h"
#include "vexml/BlobDesc.h"
#include "vexml/DnnBlob.h"
#include "vexml/SourceBlobFiller.h"
#include "brioobj/Rect.h"

namespace Image {
class IImage;
}

namespace Image::Cnn {

class CNNSERVICES_EXPORT IImageSourceBlobFiller : public VexML::IDnnSourceBlobFiller {
public:
    // Writes one image into object `index` of the batch blob.
    virtual void FillBlob(IImage* image, int index, VexML::CDnnBlob* blob) = 0;
    // A new blob for a batch of `batchCount` images of that size:
    // VexML::CDnnBlob::CreateBlob on the engine with GetBlobDesc.
    virtual BObj::CPtr<VexML::CDnnBlob> CreateBlob(VexML::IMathEngine& mathEngine, const BObj::CSize& size,
        int batchCount);
    // The descriptor, data type included, of a batch of `batchCount` images
    // of that size (cx the width, cy the height).
    virtual VexML::CBlobDesc GetBlobDesc(const BObj::CSize& size, int batchCount) const = 0;
};

} // namespace Image::Cnn
