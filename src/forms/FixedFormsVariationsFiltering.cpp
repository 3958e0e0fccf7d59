#include "forms/FixedFormsVariationsFiltering.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include "toolset/ModuleServices.h"
#include "image/Morphology.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

using namespace FixedForms;

constexpr int WorkingHeight = 64;
constexpr int NetworkImages = 4;
const char* const InputNames[NetworkImages] = {"input_target", "var1", "var2", "var3"};

// The mask of the output's third channel: 255 - the scaled output, so a high
// output gives a low byte; a byte below 128 keeps its pixel.
BObj::CPtr<IImage> maskOf(const VexML::CDnnBlob& blob, const BObj::CSize& working)
{
    BObjAssert(blob.GetChannelsCount() == 3);
    BObjAssert(blob.GetDataSize() == working.cx * working.cy * 3);
    const std::vector<float> values = BlobValues(blob);
    const BObj::CSize size(blob.GetWidth(), blob.GetHeight());
    return MakeMask(size, [&values, &size](int x, int y) {
        return static_cast<BYTE>(255 - ScaledOutput(values[(static_cast<std::size_t>(y) * size.cx + x) * 3 + 2]));
    });
}

BObj::CPtr<IImage> smoothed(IImage* mask)
{
    const BObj::CPtr<IGrayMorphologyParams> params =
        BObj::CreateObject<IGrayMorphologyParams>(u"Image.GrayMorphologyParams");
    BObjAssert(params != nullptr);
    params->SetOperation(1);
    params->SetRadius(2);
    params->SetShape(0);
    BObj::CPtr<IImage> result;
    ApplyTransformer(result, mask, u"Image.GrayMorphologyTransformer", params.Ptr(), nullptr);
    return result;
}

class CFixedFormsVariationsFiltering : public IFixedFormsVariationsFiltering {
public:
    BObj::CPtr<IImage> Filter(const BObj::CArray<BObj::CPtr<IImage>>& images) override;
};

BObj::CPtr<IImage> CFixedFormsVariationsFiltering::Filter(const BObj::CArray<BObj::CPtr<IImage>>& images)
{
    BObjAssert(!images.IsEmpty());
    for(const BObj::CPtr<IImage>& image : images) {
        BObjAssert(image != nullptr);
    }
    const BObj::CPtr<Cnn::IStorage> storage =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(FixedFormsVariationsModelName);
    Cnn::CImageRunner runner(storage.Ptr());
    const auto* params = dynamic_cast<const CFixedFormsVariationsMetaparams*>(storage->GetMetaparameters());
    BObjAssert(params != nullptr);
    BObjAssert(params->ImageCount == images.Size());
    BObjAssert(images.Size() >= NetworkImages);
    const BObj::CSize size = SizeOf(images[0].Ptr());
    for(const BObj::CPtr<IImage>& image : images) {
        BObjAssert(SizeOf(image.Ptr()) == size);
    }
    const BObj::CSize working = VariationsWorkingSize(size.cx, size.cy, *params);
    BObj::CArray<BObj::CPtr<IImage>> workingImages;
    for(const BObj::CPtr<IImage>& image : images) {
        workingImages.Add(StretchKeepingResolution(image.Ptr(), working, true));
    }
    for(int i = 0; i < NetworkImages; ++i) {
        runner.SetInputImage(workingImages[i].Ptr(), InputNames[i]);
    }
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    BObjAssert(output != nullptr);
    const BObj::CPtr<IImage> mask = smoothed(maskOf(*output, working).Ptr());
    const BObj::CPtr<IImage> masked =
        MaskedCopy(workingImages[0].Ptr(), mask.Ptr(), [](BYTE byte) { return 255 - byte > 127; });
    return StretchBack(masked.Ptr(), images[0].Ptr());
}

} // namespace

void CFixedFormsVariationsMetaparams::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << SizeMultiple << SizeLimit1 << SizeLimit2 << ImageCount;
        return;
    }
    int values[4] = {};
    archive >> values[0] >> values[1] >> values[2] >> values[3];
    RequirePositive(archive, values);
    SizeMultiple = values[0];
    SizeLimit1 = values[1];
    SizeLimit2 = values[2];
    ImageCount = values[3];
}

namespace FixedForms {

BObj::CSize VariationsWorkingSize(int width, int height, const CFixedFormsVariationsMetaparams& params)
{
    return WorkingSizeAtHeight(width, height, WorkingHeight,
        CWorkingSizeRules{params.SizeMultiple, params.SizeLimit1, params.SizeLimit2});
}

} // namespace FixedForms

BOBJ_REGISTER_CLASS(CFixedFormsVariationsFiltering, FixedFormsVariationsFilteringClassName);
BOBJ_REGISTER_CLASS(CFixedFormsVariationsMetaparams, FixedFormsVariationsMetaparamsClassName);

} // namespace Image
