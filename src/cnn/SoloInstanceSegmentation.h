// Instance segmentation with a decoupled SOLO network: the image is divided
// into an S x S grid; the network scores every class for every cell
// ("pred_classes", cells x classes) and predicts one mask per grid column
// ("pred_mask_x") and one per grid row ("pred_mask_y"); the product of the
// column and row masks of a cell is the mask of the object centred there.
#pragma once
#include "cnnservices/Storage.h"
#include "vexml/DnnBlob.h"
#include "brioobj/Array.h"
#include "brioobj/Rect.h"
#include "brioobj/String.h"

namespace Image {
class IImage;
}

namespace Image::Cnn {

// One instance: its class, its soft mask (H rows of W values, pixel (x, y)
// at y * W + x, not thresholded) and its score.
class CInstance : public BObj::IObject {
public:
    CInstance(int classIndex, BObj::CArray<float> mask, float score);
    int GetClass() const { return classIndex; }
    const BObj::CArray<float>& GetMask() const { return mask; }
    float GetScore() const { return score; }

private:
    int classIndex;
    BObj::CArray<float> mask;
    float score;
};

// Instances in decreasing order of score; every mask is of the result's size.
class CInstanceSegmentationResult : public BObj::IObject {
public:
    // Class count at least 1, instance count at least 0, both sides at
    // least 1 (internal errors otherwise).
    CInstanceSegmentationResult(const BObj::CSize& size, int classesCount, int instancesCount);

    const BObj::CSize& GetSize() const { return size; }
    int GetClassesCount() const { return classesCount; }
    int GetInstancesCount() const { return instancesCount; }
    // A new reference; internal error outside [0, instances held).
    BObj::CPtr<CInstance> GetInstance(int index) const;
    // Appends an instance (at most the instance count).
    void AddInstance(CInstance* instance);

private:
    BObj::CSize size;
    int classesCount;
    int instancesCount;
    BObj::CArray<BObj::CPtr<CInstance>> instances;
};

// Decodes the three outputs into instances; all blob work on the engine,
// decisions on the host. One is made for each image.
class CSoloInstanceSegmentationPostprocessor {
public:
    CSoloInstanceSegmentationPostprocessor(VexML::IMathEngine& mathEngine, const BObj::CSize& targetSize);

    VexML::IMathEngine& MathEngine;
    // The size of the output masks (the network's input size).
    BObj::CSize TargetSize;
    // A class score must be greater.
    float ScoreThreshold = 0.1f;
    // A soft mask value must be greater to be inside; also the IoU limit of the suppression.
    float MaskThreshold = 0.5f;
    // A binary mask must have more pixels.
    int MinMaskArea = 32;
    // Candidates kept, by score, before the suppression.
    int MaxCandidates = 500;
    // Instances kept, by score, after the suppression.
    int MaxInstances = 100;

    // The blobs are the caller's copies: their descriptors change.
    BObj::CPtr<CInstanceSegmentationResult> Decode(VexML::CDnnBlob* classScores, VexML::CDnnBlob* xMasks,
        VexML::CDnnBlob* yMasks) const;
};

class CSoloInstanceSegmentator {
public:
    // Internal error for a null storage.
    explicit CSoloInstanceSegmentator(IStorage* storage);
    CSoloInstanceSegmentator(const CSoloInstanceSegmentator&) = delete;
    CSoloInstanceSegmentator& operator=(const CSoloInstanceSegmentator&) = delete;

    // Masks are in the coordinates of the network's input image (the image
    // resized by the source layer's colour filler).
    BObj::CPtr<CInstanceSegmentationResult> Segment(IImage* image) const;

private:
    BObj::CPtr<IStorage> storage;
    const BObj::CString inputBlobName;
    const BObj::CString classesBlobName;
    const BObj::CString maskXBlobName;
    const BObj::CString maskYBlobName;
};

} // namespace Image::Cnn
