// The CNN features extractor ("Image.Analysis.CnnFeaturesExtractorClass"):
// the output of one of five backbone networks, which the patterns manager
// supplies by display name, for an image. The values of the network's single
// output blob are handed out unchanged: no normalisation and no pooling.
//
// Crop modes: 1 (the default) runs the whole image stretched to the
// network's input size; 0 enlarges the image by 1 / 0.75 (shorter side) and
// runs fourteen crops of the input size as one batch (seven positions, each
// on the image and on its left-to-right mirror), their outputs concatenated.
//
// Stored form, version 2 (version 1 still read): the backbone display name,
// [version 1 only: input and enlarged sizes, four int32], the crop mode as a
// compact integer. Loading initialises the extractor with the stored name,
// so it needs the backbone.
#pragma once
#include "classifiers/CnnFeaturesClassifierInterfaces.h"
#include "cnnservices/Storage.h"
#include "image/Image.h"
#include "vexml/Problem.h"
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include "brioobj/UnicodeString.h"

namespace Image {

// The backbones by value; BackboneDisplayName gives the name the patterns manager knows.
enum TCnnBackbone : int {
    CB_FastConvNet = 0,
    CB_ResNet50Compressed = 1,
    CB_ResNet18 = 2,
    CB_MobileNetV3ImageNet = 3,
    CB_MobileNetV3Docs = 4,
};
inline constexpr int CnnBackbonesCount = 5;
// The display name of a backbone; a value outside the enumeration is an internal error.
BObj::CUnicodeString BackboneDisplayName(TCnnBackbone backbone);

// The nominal input of a backbone.
struct CCnnBackboneInput {
    int Width = 0;
    int Height = 0;
    int Channels = 0;
};
// The input of the backbone of that display name; an unknown name is an internal error.
CCnnBackboneInput BackboneInput(const BObj::CUnicodeString& displayName);

using TCnnFeatures = BObj::CFastArray<float, 1>;

class ICnnFeaturesExtractor : public virtual BObj::IObject {
public:
    virtual void InitializeByType(TCnnBackbone backbone) = 0;
    virtual void InitializeByName(const BObj::CUnicodeString& displayName) = 0;
    virtual int GetFeaturesCount() const = 0;
    // Replaces the array's contents with the values of the output blob, in blob order.
    virtual void CalculateFeatures(IImage* image, TCnnFeatures& features) = 0;
    // Modes other than 0 and 1 are taken here and refused by the next calculation.
    virtual void SetCropMode(int mode) = 0;
};

inline constexpr const char16_t* CnnFeaturesExtractorClassName = u"Image.Analysis.CnnFeaturesExtractorClass";

// Crop mode values.
inline constexpr int CnnFourteenCropsMode = 0;
inline constexpr int CnnWholeImageMode = 1;

// The size the fourteen-crops mode stretches a width x height image to: the
// shorter side becomes the enlarged size, the aspect ratio kept (integer
// arithmetic, truncating).
BObj::CSize FourteenCropsImageSize(const BObj::CSize& imageSize, const BObj::CSize& enlargedSize);
// The seven top-left corners of crops of cropSize in an image of imageSize:
// the four corners, the centre, the middle of the left and of the right side.
void FourteenCropsPositions(const BObj::CSize& imageSize, const BObj::CSize& cropSize,
                            BObj::CArray<BObj::CPoint>& positions);

// Features computed elsewhere as a sparse vector holding every index 0 ..
// size - 1 (zeros included), as the extractor's own.
VexML::CSparseFloatVector SparseFeaturesOf(const BObj::CArray<double>& features);

class CCnnFeaturesExtractor : public ICnnFeaturesExtractor {
public:
    static constexpr float CropScale = 0.75f;

    void InitializeByType(TCnnBackbone backbone) override;
    void InitializeByName(const BObj::CUnicodeString& displayName) override;
    int GetFeaturesCount() const override;
    void CalculateFeatures(IImage* image, TCnnFeatures& features) override;
    void SetCropMode(int mode) override;
    void Serialize(BObj::CArchive& archive) override;

    // The features as a sparse vector holding every index 0 .. count - 1 (zeros included).
    VexML::CSparseFloatVector CalculateSparseFeatures(IImage* image);
    // Appends the sparse features of the image turned by 90, 180 and 270 degrees, in that order.
    static void CalculateRotatedFeatures(IImage* image, CCnnFeaturesExtractor& extractor,
                                         BObj::CArray<VexML::CSparseFloatVector>& features);

    const BObj::CUnicodeString& GetBackboneName() const { return backboneName; }
    int GetCropMode() const { return cropMode; }
    BObj::CSize GetInputSize() const { return inputSize; }
    BObj::CSize GetEnlargedSize() const { return enlargedSize; }
    bool IsInitialized() const { return initialized; }

    // The images the network runs on for the current crop mode: one image
    // stretched to the input size, or the fourteen crops in run order.
    void PrepareImages(IImage* image, BObj::CArray<BObj::CPtr<IImage>>& images) const;

private:
    BObj::CUnicodeString backboneName;
    BObj::CPtr<Cnn::IStorage> storage;
    BObj::CSize inputSize{-1, -1};
    BObj::CSize enlargedSize{-1, -1};
    int featuresCount = 0;
    int objectSize = 0;
    // Three channels take colour images, any other count gray ones.
    int inputChannels = 0;
    bool initialized = false;
    int cropMode = CnnWholeImageMode;

    void computeFeaturesCount();
    BObj::CPtr<IImage> prepareForNetwork(IImage* image, const BObj::CSize& size) const;
    void runNetwork(IImage* image, TCnnFeatures& values);
};

// The calculator over an extractor (never null); not registered, not stored.
class CCnnFeaturesExtractorWrapper : public IImageCnnFeaturesCalculator {
public:
    explicit CCnnFeaturesExtractorWrapper(const BObj::CPtr<CCnnFeaturesExtractor>& extractor);

    int GetFeaturesCount() const override;
    void CalculateFeatures(IImage* image, BObj::CArray<double>& features) override;
    void CalculateFeaturesWithRotations(IImage* image, BObj::CArray<BObj::CArray<double>>& features) override;

private:
    const BObj::CPtr<CCnnFeaturesExtractor> extractor;
};

} // namespace Image
