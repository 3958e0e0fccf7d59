// The module's own source-blob fillers, created by name by the network
// models that name them.
//   "Image.Analysis.BicycleGanDataFiller": the colour image of an inner
//     colour filler followed by NoiseDimension channels of Gaussian noise
//     (one noise vector per image, the same at every pixel).
//   "CoordinatesBlobFiller": an int map whose cells hold their own column
//     (or row) number, clipped to a maximum.
#pragma once
#include "cnnservices/ColorImageFiller.h"
#include "vexml/DnnBlob.h"
#include "vexml/Random.h"
#include "brioobj/Errors.h"

namespace Image {

// The generator's settings lack "NoiseDimension" (no parameters); a filler's
// layer lacks a parameter (%1 the layer name).
extern const BObj::CError BICYCLE_GAN_ERROR_NOISE_DIMENSION_REQUIRED;
extern const BObj::CError ERR_IMAGE_BLOBFILLER_WRONG_CONFIGURATION;

class CBicycleGanDataFiller : public Cnn::IColorImageResizeAndNormalizeDataFiller {
public:
    // Internal error when the inner colour filler cannot be created.
    CBicycleGanDataFiller();
    ~CBicycleGanDataFiller() override;

    // The inner filler's settings, then the network-global "NoiseDimension".
    void ReadSettings(const VexML::CDnnSettingsReader& settings, const BObj::CString& layerName) override;
    void FillBlob(IImage* image, int index, VexML::CDnnBlob* blob) override;
    // Float; NoiseDimension + 3 channels of that size.
    VexML::CBlobDesc GetBlobDesc(const BObj::CSize& size, int batchCount) const override;

    const Cnn::CColorNormalizationParams& GetNormalizationParams() const override;
    void SetNormalizationParams(const Cnn::CColorNormalizationParams& params) override;
    Cnn::TColorChannelOrder GetChannelOrder() const override;
    void SetChannelOrder(Cnn::TColorChannelOrder order) override;
    void FillNormalizedData(IImage* image, float* data) const override;
    const Cnn::CColorImageResizeParams& GetResizeParams() const override;
    void SetResizeParams(const Cnn::CColorImageResizeParams& params) override;

    // Version 0: int32 NoiseDimension, then the inner filler's own form.
    void Serialize(BObj::CArchive& archive) override;

    int GetNoiseDimension() const { return noiseDimension; }

private:
    BObj::CPtr<Cnn::IColorImageResizeAndNormalizeDataFiller> innerFiller;
    int noiseDimension = -1;
    VexML::CRandom random;
    BObj::CPtr<VexML::CDnnBlob> imageBlob;
    BObj::CPtr<VexML::CDnnBlob> noiseBlob;
    BObj::CPtr<VexML::CDnnBlob> mergedBlob;

    void FillNoise();
};

class CCnnCoordinatesBlobFiller : public Cnn::IImageSourceBlobFiller {
public:
    enum TCoordinate {
        C_X = 0,
        C_Y = 1,
    };

    // "Coordinate", "Scale", "MaxCooridnate" of the layer's "BlobFillerParams".
    void ReadSettings(const VexML::CDnnSettingsReader& settings, const BObj::CString& layerName) override;
    void FillBlob(IImage* image, int index, VexML::CDnnBlob* blob) override;
    // Int; (height / Scale) x (width / Scale); both sides must be multiples of Scale.
    VexML::CBlobDesc GetBlobDesc(const BObj::CSize& size, int batchCount) const override;

    // Version 0: int32 Scale, int32 MaxCooridnate, Coordinate as a small value.
    void Serialize(BObj::CArchive& archive) override;

    int GetScale() const { return scale; }
    int GetMaxCoordinate() const { return maxCoordinate; }
    TCoordinate GetCoordinate() const { return coordinate; }

private:
    int scale = -1;
    int maxCoordinate = -1;
    TCoordinate coordinate = C_X;
};

} // namespace Image
