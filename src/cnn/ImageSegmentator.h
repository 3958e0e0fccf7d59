// Semantic segmentation: one image through a segmentation network gives, for
// every pixel of the output grid, a main value in [0, 1] (the logistic
// sigmoid of channel 0) and one value per class (the softmax over channels
// 1 .. C - 1 of that pixel). Maps are stored row by row: pixel (x, y) at y * W + x.
#pragma once
#include "cnn/ImagePreprocessors.h"
#include "cnnservices/Storage.h"
#include "vexml/DnnBlob.h"
#include "brioobj/Array.h"
#include "brioobj/Rect.h"

namespace Image::Cnn {

class ISegmentationResult : public virtual BObj::IObject {
public:
    virtual const BObj::CSize& GetSize() const = 0;
    virtual const BObj::CArray<float>& GetMainMap() const = 0;
    // Internal error for an index outside [0, count).
    virtual const BObj::CArray<float>& GetClassMap(int index) const = 0;
    virtual int GetClassMapsCount() const = 0;
};

class CSegmentationResult : public ISegmentationResult {
public:
    // Both sides at least 1 and the count at least 0 (internal errors otherwise).
    CSegmentationResult(const BObj::CSize& size, int classMapsCount);

    const BObj::CSize& GetSize() const override { return size; }
    const BObj::CArray<float>& GetMainMap() const override { return mainMap; }
    const BObj::CArray<float>& GetClassMap(int index) const override { return classMaps[index]; }
    int GetClassMapsCount() const override { return classMaps.Size(); }

    BObj::CArray<float>& MainMap() { return mainMap; }
    BObj::CArray<float>& ClassMap(int index) { return classMaps[index]; }

private:
    BObj::CSize size;
    BObj::CArray<float> mainMap;
    BObj::CArray<BObj::CArray<float>> classMaps;
};

// The result of one output blob of a single object: H x W pixels, C >= 1 channels.
BObj::CPtr<ISegmentationResult> BuildSegmentationResult(const VexML::CDnnBlob* blob);

class CImageSegmentator : public virtual BObj::IObject {
public:
    // Optional: brings the image to the network's size.
    BObj::CPtr<IImagePreprocessor> Preprocessor;
    BObj::CPtr<IStorage> Storage;

    // Segments one image (internal error for a null image or no storage).
    BObj::CPtr<ISegmentationResult> Segment(IImage* image, bool releaseMemory) const;
};

} // namespace Image::Cnn
