#include "forms/FixedFormsFieldFiltering.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include "image/ImageServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace {

using namespace FixedForms;

constexpr int TemplateRequestHeight = 64;
constexpr int FeatureChannels = 256;

BObj::CPtr<Cnn::IStorage> storageOf(const char16_t* modelName)
{
    const BObj::CPtr<Cnn::IStorage> storage = GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(modelName);
    BObjAssert(storage != nullptr);
    return storage;
}

BObj::CPtr<VexML::CDnnBlob> mainOutput(Cnn::CRunner& runner)
{
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    BObjAssert(output != nullptr);
    return output;
}

// Channel 1 where it is at least both others: its scaled value; 0 elsewhere
// (and where a value is not a number). A byte of 127 or more keeps its pixel.
BObj::CPtr<IImage> templateMaskOf(const VexML::CDnnBlob& blob, const BObj::CSize& working)
{
    BObjAssert(blob.GetChannelsCount() == 3);
    BObjAssert(blob.GetDataSize() == working.cx * working.cy * 3);
    const std::vector<float> values = BlobValues(blob);
    const BObj::CSize size(blob.GetWidth(), blob.GetHeight());
    return MakeMask(size, [&values, &size](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * size.cx + x) * 3;
        const double c0 = values[at];
        const double c1 = values[at + 1];
        const double c2 = values[at + 2];
        if(!(c1 >= c0 && c1 >= c2)) {
            return BYTE{0};
        }
        return static_cast<BYTE>(std::trunc(std::min(255.0, std::max(0.0, 255.0 * c1))));
    });
}

// Darkness of the output at each working pixel: a high output is dark.
BObj::CPtr<IImage> variantsMaskOf(const VexML::CDnnBlob& blob, const BObj::CSize& working)
{
    BObjAssert(blob.GetDataSize() >= working.cx * working.cy);
    const std::vector<float> values = BlobValues(blob);
    return MakeMask(working, [&values, &working](int x, int y) {
        return ScaledOutput(values[static_cast<std::size_t>(y) * working.cx + x]);
    });
}

VexML::CFloatVector featuresOf(IImage* fitted)
{
    BObjAssert(fitted != nullptr);
    Cnn::CImageRunner runner(storageOf(FixedFormsFieldFeatureExtractorModelName).Ptr());
    runner.SetDefaultInputImage(fitted);
    const BObj::CPtr<VexML::CDnnBlob> output = mainOutput(runner);
    const std::vector<float> values = BlobValues(*output);
    VexML::CFloatVector vector(static_cast<int>(values.size()));
    for(int i = 0; i < vector.Size(); ++i) {
        vector.SetAt(i, values[static_cast<std::size_t>(i)]);
    }
    return vector;
}

class CFixedFormsFieldFiltering : public IFixedFormsFieldFiltering {
public:
    BObj::CPtr<IImage> FilterByVariants(IImage* image, IFixedFormsFieldFeature* features) override;
    BObj::CPtr<IImage> FilterByTemplate(IImage* target, IImage* templateImage) override;
    BObj::CPtr<IFixedFormsFieldFeature> CalculateFieldFeatures(const BObj::CArray<BObj::CPtr<IImage>>& images) override;
    BObj::CPtr<IFixedFormsFieldFeature> LoadFieldFeatures(BObj::CArchive& archive) override;
    void SaveFieldFeatures(BObj::CArchive& archive, IFixedFormsFieldFeature* features) override;
};

BObj::CPtr<IImage> CFixedFormsFieldFiltering::FilterByTemplate(IImage* target, IImage* templateImage)
{
    BObjAssert(target != nullptr);
    BObjAssert(templateImage != nullptr);
    Cnn::CImageRunner runner(storageOf(FixedFormsTemplateFilteringModelName).Ptr());
    const CFixedFormsMetaparams& params = GetFixedFormsMetaparams(*runner.GetStorage());
    const BObj::CSize size = SizeOf(target);
    const BObj::CSize working = CalculateFieldWorkingSize(size.cx, size.cy, TemplateRequestHeight, params);
    const BObj::CPtr<IImage> fittedTarget = StretchKeepingResolution(target, working, false);
    const BObj::CPtr<IImage> fittedTemplate = StretchKeepingResolution(templateImage, working, false);
    runner.SetInputImage(fittedTarget.Ptr(), "target");
    runner.SetInputImage(fittedTemplate.Ptr(), "template");
    const BObj::CPtr<IImage> mask = templateMaskOf(*mainOutput(runner), working);
    const BObj::CPtr<IImage> masked =
        MaskedCopy(fittedTarget.Ptr(), mask.Ptr(), [](BYTE byte) { return byte >= 127; });
    return StretchBack(masked.Ptr(), target);
}

BObj::CPtr<IImage> CFixedFormsFieldFiltering::FilterByVariants(IImage* image, IFixedFormsFieldFeature* features)
{
    BObjAssert(image != nullptr);
    BObjAssert(features != nullptr);
    const BObj::CPtr<Cnn::IStorage> storage = storageOf(FixedFormsFilteringByVariantsModelName);
    const CFixedFormsMetaparams& params = GetFixedFormsMetaparams(*storage);
    const VexML::CFloatVector vector = features->GetFeatureVector();
    const BObj::CSize working = features->GetWorkingSize();
    const BObj::CSize map = FeatureMapSize(working, params.SizeMultiple);
    BObjAssert(static_cast<long long>(vector.Size()) == static_cast<long long>(map.cx) * map.cy * FeatureChannels);
    BObj::CArray<float> data;
    for(int i = 0; i < vector.Size(); ++i) {
        data.Add(vector[i]);
    }
    const BObj::CPtr<IImage> fitted = StretchKeepingResolution(image, working, false);
    Cnn::CImageRunner runner(storage.Ptr());
    runner.SetInputImage(fitted.Ptr(), "image");
    runner.SetInputData(data, Cnn::CInputDataShape{1, map.cy, map.cx, FeatureChannels}, "features");
    const BObj::CPtr<IImage> mask = variantsMaskOf(*mainOutput(runner), working);
    return StretchBack(mask.Ptr(), image);
}

BObj::CPtr<IFixedFormsFieldFeature> CFixedFormsFieldFiltering::CalculateFieldFeatures(
    const BObj::CArray<BObj::CPtr<IImage>>& images)
{
    BObj::CArray<BObj::CSize> sizes;
    for(const BObj::CPtr<IImage>& image : images) {
        BObjAssert(image != nullptr);
        sizes.Add(SizeOf(image.Ptr()));
    }
    const BObj::CSize working = CalculateFeaturesWorkingSize(sizes);
    std::vector<double> sum;
    for(const BObj::CPtr<IImage>& image : images) {
        const VexML::CFloatVector features = featuresOf(StretchKeepingResolution(image.Ptr(), working, false).Ptr());
        if(sum.empty()) {
            sum.assign(static_cast<std::size_t>(features.Size()), 0.0);
        }
        BObjAssert(static_cast<std::size_t>(features.Size()) == sum.size());
        for(int i = 0; i < features.Size(); ++i) {
            sum[static_cast<std::size_t>(i)] += features[i];
        }
    }
    const double factor = 1.0 / images.Size();
    VexML::CFloatVector mean(static_cast<int>(sum.size()));
    for(int i = 0; i < mean.Size(); ++i) {
        mean.SetAt(i, static_cast<float>(sum[static_cast<std::size_t>(i)] * factor));
    }
    return BObj::CPtr<IFixedFormsFieldFeature>(new CFixedFormsFieldFeatures(std::move(mean), working));
}

BObj::CPtr<IFixedFormsFieldFeature> CFixedFormsFieldFiltering::LoadFieldFeatures(BObj::CArchive& archive)
{
    BObjAssert(archive.IsLoading());
    const BObj::CPtr<CFixedFormsFieldFeatures> features(new CFixedFormsFieldFeatures);
    features->Serialize(archive);
    return features.Ptr();
}

void CFixedFormsFieldFiltering::SaveFieldFeatures(BObj::CArchive& archive, IFixedFormsFieldFeature* features)
{
    BObjAssert(archive.IsStoring());
    BObjAssert(features != nullptr);
    features->Serialize(archive);
}

} // namespace

void CFixedFormsMetaparams::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << SizeMultiple << SizeLimit1 << SizeLimit2;
        return;
    }
    int values[3] = {};
    archive >> values[0] >> values[1] >> values[2];
    RequirePositive(archive, values);
    SizeMultiple = values[0];
    SizeLimit1 = values[1];
    SizeLimit2 = values[2];
    MinHeight = 64;
}

void CFixedFormsFieldFeatures::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << vector.Size();
        for(int i = 0; i < vector.Size(); ++i) {
            archive << vector[i];
        }
        archive << workingSize.cx << workingSize.cy;
        return;
    }
    int count = 0;
    archive >> count;
    archive.CheckStoredCount(count, static_cast<int>(sizeof(float)));
    VexML::CFloatVector loaded(count);
    for(int i = 0; i < count; ++i) {
        float value = 0;
        archive >> value;
        if(!std::isfinite(value)) {
            archive.GenerateBadArchive();
        }
        loaded.SetAt(i, value);
    }
    BObj::CSize size;
    archive >> size.cx >> size.cy;
    if(size.cx < 1 || size.cy < 1) {
        archive.GenerateBadArchive();
    }
    vector = std::move(loaded);
    workingSize = size;
}

namespace FixedForms {

const CFixedFormsMetaparams& GetFixedFormsMetaparams(const Cnn::IStorage& storage)
{
    const auto* params = dynamic_cast<const CFixedFormsMetaparams*>(storage.GetMetaparameters());
    BObjAssert(params != nullptr);
    return *params;
}

BObj::CSize CalculateFieldWorkingSize(int width, int height, int requestedHeight, const CFixedFormsMetaparams& params)
{
    return WorkingSizeAtHeight(width, height, std::max(params.MinHeight, requestedHeight),
        CWorkingSizeRules{params.SizeMultiple, params.SizeLimit1, params.SizeLimit2});
}

BObj::CSize CalculateFeaturesWorkingSize(const BObj::CArray<BObj::CSize>& sizes)
{
    BObjAssert(!sizes.IsEmpty());
    int widest = 0;
    int highest = 0;
    for(const BObj::CSize& size : sizes) {
        widest = std::max(widest, size.cx);
        highest = std::max(highest, size.cy);
    }
    const CFixedFormsMetaparams& params = GetFixedFormsMetaparams(*storageOf(FixedFormsFilteringByVariantsModelName));
    const int requested = static_cast<int>(RoundToMultiple(highest, params.SizeMultiple));
    return CalculateFieldWorkingSize(widest, highest, requested, params);
}

BObj::CSize FeatureMapSize(const BObj::CSize& workingSize, int sizeMultiple)
{
    BObjAssert(sizeMultiple >= 1);
    const auto side = [sizeMultiple](int v) {
        return static_cast<int>(std::max<long long>(1, RoundToMultiple(v, sizeMultiple) / sizeMultiple));
    };
    return BObj::CSize(side(workingSize.cx), side(workingSize.cy));
}

} // namespace FixedForms

BOBJ_REGISTER_CLASS(CFixedFormsFieldFiltering, FixedFormsFieldFilteringClassName);
BOBJ_REGISTER_CLASS(CFixedFormsMetaparams, FixedFormsMetaparamsClassName);

} // namespace Image
