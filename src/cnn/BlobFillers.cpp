#include "cnn/BlobFillers.h"
#include "vexml/Errors.h"
#include "vexml/SettingsReader.h"
#include "image/Image.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include "frame/StaticObjects.h"
#include "vexml/StoredLimits.h"
#include <algorithm>
#include <climits>
#include <vector>

namespace Image {

BOBJ_ERROR(BICYCLE_GAN_ERROR_NOISE_DIMENSION_REQUIRED,
    u"The image generator network's settings lack the global parameter \"NoiseDimension\".");
BOBJ_ERROR(ERR_IMAGE_BLOBFILLER_WRONG_CONFIGURATION,
    u"The blob filler of the layer '%1' needs \"Coordinate\", \"Scale\" and \"MaxCooridnate\" in \"BlobFillerParams\".");

namespace {

BObj::CSize imageSize(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

bool sizeDiffers(const BObj::CPtr<VexML::CDnnBlob>& blob, const BObj::CSize& size)
{
    return blob == nullptr || blob->GetWidth() != size.cx || blob->GetHeight() != size.cy;
}

} // namespace

CBicycleGanDataFiller::CBicycleGanDataFiller() : random(0)
{
    innerFiller = BObj::CreateObject<Cnn::IColorImageResizeAndNormalizeDataFiller>(
        Cnn::ColorImageResizeAndNormalizeDataFillerName);
    BObjAssert(innerFiller != nullptr);
}

CBicycleGanDataFiller::~CBicycleGanDataFiller() = default;

void CBicycleGanDataFiller::ReadSettings(const VexML::CDnnSettingsReader& settings, const BObj::CString& layerName)
{
    innerFiller->ReadSettings(settings, layerName);
    if(!settings.HasNetworkGlobalParam("NoiseDimension")) {
        BObj::GenerateCheck(BICYCLE_GAN_ERROR_NOISE_DIMENSION_REQUIRED);
    }
    noiseDimension = VexML::ParseIntSetting(settings.GetNetworkGlobalParamString("NoiseDimension", ""));
    BObjAssert(noiseDimension != -1);
}

VexML::CBlobDesc CBicycleGanDataFiller::GetBlobDesc(const BObj::CSize& size, int batchCount) const
{
    // The dimension comes from the model's settings or file: no overflow.
    BObjAssert(noiseDimension <= INT_MAX - 3);
    VexML::CBlobDesc desc(VexML::CT_Float);
    desc.SetDimSize(VexML::BD_BatchWidth, batchCount);
    desc.SetDimSize(VexML::BD_Height, size.cy);
    desc.SetDimSize(VexML::BD_Width, size.cx);
    desc.SetDimSize(VexML::BD_Channels, noiseDimension + 3);
    return desc;
}

void CBicycleGanDataFiller::FillNoise()
{
    std::vector<float> noise(static_cast<std::size_t>(noiseDimension));
    for(float& value : noise) {
        value = static_cast<float>(random.Normal(0.0, 1.0));
    }
    VexML::IMathEngine& engine = noiseBlob->GetMathEngine();
    const BObj::CPtr<VexML::CDnnBlob> vector = VexML::CDnnBlob::CreateVector(engine, VexML::CT_Float, noiseDimension);
    vector->CopyFrom(noise.data());
    engine.SetVectorToMatrixRows(noiseBlob->GetData<float>(), noiseBlob->GetGeometricalSize(),
        noiseBlob->GetChannelsCount(), vector->GetData<float>());
}

void CBicycleGanDataFiller::FillBlob(IImage* image, int index, VexML::CDnnBlob* blob)
{
    BObjAssert(image != nullptr && blob != nullptr);
    BObjAssert(noiseDimension >= 1);
    const BObj::CSize target = innerFiller->GetResizeParams().Size;
    VexML::IMathEngine& engine = blob->GetMathEngine();
    if(sizeDiffers(imageBlob, target)) {
        imageBlob = innerFiller->CreateBlob(engine, imageSize(*image), 1);
    }
    innerFiller->FillBlob(image, 0, imageBlob.Ptr());
    if(sizeDiffers(noiseBlob, target)) {
        noiseBlob = VexML::CDnnBlob::Create2DImageBlob(engine, VexML::CT_Float, 1, 1, target.cy, target.cx, noiseDimension);
    }
    FillNoise();
    if(sizeDiffers(mergedBlob, target)) {
        mergedBlob = CreateBlob(engine, target, 1);
    }
    BObj::CArray<BObj::CPtr<VexML::CDnnBlob>> parts;
    parts.Add(imageBlob);
    parts.Add(noiseBlob);
    VexML::CDnnBlob::MergeByChannels(engine, parts, mergedBlob);
    // An image of another size than the target gives a destination object of
    // another size than the merged blob: refused.
    BObjAssert(blob->GetObjectSize() == mergedBlob->GetDataSize());
    engine.VectorCopy(blob->GetObjectData<float>(index), mergedBlob->GetData<float>(), blob->GetObjectSize());
}

const Cnn::CColorNormalizationParams& CBicycleGanDataFiller::GetNormalizationParams() const
{
    return innerFiller->GetNormalizationParams();
}

void CBicycleGanDataFiller::SetNormalizationParams(const Cnn::CColorNormalizationParams& params)
{
    innerFiller->SetNormalizationParams(params);
}

Cnn::TColorChannelOrder CBicycleGanDataFiller::GetChannelOrder() const
{
    return innerFiller->GetChannelOrder();
}

void CBicycleGanDataFiller::SetChannelOrder(Cnn::TColorChannelOrder order)
{
    innerFiller->SetChannelOrder(order);
}

void CBicycleGanDataFiller::FillNormalizedData(IImage* image, float* data) const
{
    innerFiller->FillNormalizedData(image, data);
}

const Cnn::CColorImageResizeParams& CBicycleGanDataFiller::GetResizeParams() const
{
    return innerFiller->GetResizeParams();
}

void CBicycleGanDataFiller::SetResizeParams(const Cnn::CColorImageResizeParams& params)
{
    innerFiller->SetResizeParams(params);
}

void CBicycleGanDataFiller::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    archive.Serialize(noiseDimension);
    if(archive.IsLoading()) {
        // -1 until the settings are read; otherwise a channel count.
        VexML::CheckStoredValue(archive, noiseDimension, -1, VexML::MaxStoredCount);
    }
    innerFiller->Serialize(archive);
}

void CCnnCoordinatesBlobFiller::ReadSettings(const VexML::CDnnSettingsReader& settings, const BObj::CString& layerName)
{
    static const char* const group = "BlobFillerParams";
    auto read = [&](const char* key) {
        if(!settings.HasNetworkLayerParam(layerName, group, key)) {
            BObj::GenerateCheck(ERR_IMAGE_BLOBFILLER_WRONG_CONFIGURATION, layerName.CreateUnicodeString());
        }
        return settings.GetNetworkLayerParamString(layerName, group, key, "");
    };
    const BObj::CUnicodeString name = read("Coordinate").CreateUnicodeString();
    if(name.CompareNoCase(u"X") == 0) {
        coordinate = C_X;
    } else if(name.CompareNoCase(u"Y") == 0) {
        coordinate = C_Y;
    } else {
        BObj::GenerateCheck(VexML::ERR_INVALID_STRING_VALUE, name);
    }
    scale = VexML::ParseIntSetting(read("Scale"));
    maxCoordinate = VexML::ParseIntSetting(read("MaxCooridnate"));
}

VexML::CBlobDesc CCnnCoordinatesBlobFiller::GetBlobDesc(const BObj::CSize& size, int batchCount) const
{
    BObjAssert(scale >= 1 && size.cx % scale == 0 && size.cy % scale == 0);
    VexML::CBlobDesc desc(VexML::CT_Int);
    desc.SetDimSize(VexML::BD_BatchWidth, batchCount);
    desc.SetDimSize(VexML::BD_Height, size.cy / scale);
    desc.SetDimSize(VexML::BD_Width, size.cx / scale);
    return desc;
}

void CCnnCoordinatesBlobFiller::FillBlob(IImage* image, int index, VexML::CDnnBlob* blob)
{
    BObjAssert(blob != nullptr);
    BObjAssert(scale >= 1 && maxCoordinate >= 1);
    BObjAssert(blob->GetChannelsCount() == 1);
    BObjAssert(index < blob->GetObjectCount());
    BObjAssert(blob->GetDepth() == 1);
    BObjAssert(image != nullptr);
    const BObj::CSize size = imageSize(*image);
    BObjAssert(static_cast<long long>(blob->GetWidth()) * scale == size.cx);
    BObjAssert(static_cast<long long>(blob->GetHeight()) * scale == size.cy);

    std::vector<int> values(static_cast<std::size_t>(blob->GetObjectSize()));
    for(int y = 0; y < blob->GetHeight(); ++y) {
        for(int x = 0; x < blob->GetWidth(); ++x) {
            values[static_cast<std::size_t>(y) * blob->GetWidth() + x] =
                std::min(maxCoordinate, coordinate == C_X ? x : y);
        }
    }
    blob->GetMathEngine().DataExchangeTyped(blob->GetObjectData<int>(index), values.data(), values.size());
}

void CCnnCoordinatesBlobFiller::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << scale << maxCoordinate;
        archive.WriteSmallValue(static_cast<int>(coordinate));
        return;
    }
    int loadedScale = 0;
    int loadedMaximum = 0;
    archive >> loadedScale >> loadedMaximum;
    const int loadedCoordinate = archive.ReadSmallValue();
    if(loadedCoordinate != C_X && loadedCoordinate != C_Y) {
        archive.GenerateBadArchive();
    }
    scale = loadedScale;
    maxCoordinate = loadedMaximum;
    coordinate = static_cast<TCoordinate>(loadedCoordinate);
}

BOBJ_REGISTER_CLASS(CBicycleGanDataFiller, u"Image.Analysis.BicycleGanDataFiller");
BOBJ_REGISTER_CLASS(CCnnCoordinatesBlobFiller, u"CoordinatesBlobFiller");

} // namespace Image
