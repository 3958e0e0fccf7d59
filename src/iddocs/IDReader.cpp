#include "iddocs/IDReader.h"
#include "frame/RequiredObject.h"
#include "iddocs/IDReaderHelpers.h"
#include "iddocs/IDReaderLineBuilder.h"
#include "iddocs/IDReaderModelMatcher.h"
#include "iddocs/IDReaderResultBuilder.h"
#include "iddocs/PassportCrop.h"
#include "modelstore/PatternsManager.h"
#include "textdetect/CRAFTDetector.h"
#include "image/Crops.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"

namespace Image::IDReader {

BOBJ_ERROR(ERR_IDREADER_MODEL_NAME, u"The document model name '%1' is not a plain file name");

namespace {

// The aspect ratio of an identity card.
constexpr double CardAspectRatio = 1.585772508336421;

CIntegerQuadrangle quadrangleOf(const CPageLocation& location)
{
    return {location.Corners[0], location.Corners[1], location.Corners[2], location.Corners[3]};
}

// A name with a path separator would reach a file outside the models'
// folder; an empty one names no model.
bool isPlainFileName(const BObj::CUnicodeString& name)
{
    const std::u16string& text = name.Str();
    return !text.empty() && text.find_first_of(u"/\\") == std::u16string::npos;
}

} // namespace

void CProcessor::LoadModel(const BObj::CUnicodeString& name)
{
    if(!isPlainFileName(name)) {
        BObj::GenerateCheck(ERR_IDREADER_MODEL_NAME, name);
    }
    const BObj::CPtr<BObj::IObject> loaded =
        GetAnalysisPatternsManager()->GetIDReaderDocumentModel<BObj::IObject>(name);
    CDocumentModel* documentModel = dynamic_cast<CDocumentModel*>(loaded.Ptr());
    BObjAssert(documentModel != nullptr);
    SetModel(documentModel);
}

void CProcessor::SetModel(CDocumentModel* newModel)
{
    BObjAssert(newModel != nullptr);
    isLoaded = false;
    model = newModel;
    context = new CContext;
    generators.DeleteAll();
    fixedPageSize = BObj::CSize(0, 0);
    for(int i = 0; i < model->GetGeneratorsCount(); ++i) {
        const BObj::CPtr<IFieldHypothesesGenerator> generator =
            CreateRequiredObject<IFieldHypothesesGenerator>(model->GetGeneratorName(i));
        generators.Add(generator);
        generator->Initialize(context.Ptr(), model.Ptr());
        const BObj::CSize size = generator->GetWorkingPageSize();
        if(i == 0) {
            fixedPageSize = size;
        } else if(size != fixedPageSize) {
            fixedPageSize = BObj::CSize(0, 0);
        }
    }
    BObjAssert(!HasFixedPageSize() || (fixedPageSize.cx >= 1 && fixedPageSize.cy >= 1));
    BObjAssert(model->HasClassifierData());
    IHypothesesClassifierData* data = model->GetClassifierData();
    classifier = CreateRequiredObject<IHypothesesClassifier>(data->GetClassifierName());
    classifier->Initialize(GetClassifierConfiguration(), context.Ptr());
    classifier->SetData(data);
    isLoaded = true;
}

CClassifierConfiguration CProcessor::GetClassifierConfiguration() const
{
    return CClassifierConfiguration(model.Ptr(), generators);
}

void CProcessor::checkReadable(IImage* image) const
{
    BObjAssert(isLoaded);
    BObjAssert(image != nullptr);
}

BObj::CPtr<IIDReaderResult> CProcessor::ReadPages(IImage* image, const BObj::CArray<CPageLocation>& locations)
{
    checkReadable(image);
    BObjAssert(locations.Size() == model->GetPagesCount());
    const BObj::CPtr<CImageContext> imageContext(new CImageContext(image));
    context->SetImageContext(imageContext.Ptr());
    for(const CPageLocation& location : locations) {
        addPage(*imageContext, location);
    }
    return readCurrentImage();
}

BObj::CPtr<IIDReaderResult> CProcessor::Read(IImage* image)
{
    checkReadable(image);
    const BObj::CPtr<CImageContext> imageContext(new CImageContext(image));
    context->SetImageContext(imageContext.Ptr());
    if(!locatePages(*imageContext)) {
        return nullptr;
    }
    return readCurrentImage();
}

BObj::CPtr<IIDReaderResult> CProcessor::LoadResult(BObj::CArchive& archive, IImage* image, IImage* resultImage)
{
    return IDReader::LoadResult(archive, image, resultImage);
}

bool CProcessor::locatePages(CImageContext& imageContext) const
{
    switch(model->GetDocumentKind()) {
        case DK_Card: {
            BObjAssert(model->GetPagesCount() == 1);
            const BObj::CPtr<ICropParams> params = CreateRequiredObject<ICropParams>(u"Image.CropParams");
            params->SetFitCutToAspectRatio(true);
            params->SetCutMargin(0);
            params->SetMinAreaFraction(0);
            params->SetAspectRatio(CardAspectRatio);
            params->SetEdgeLevels(3);
            const BObj::CPtr<ICrop> crop = CreateRequiredObject<ICrop>(u"Image.Crop");
            const BObj::CPtr<ICropHypothesis> hypothesis = crop->FindHypothesis(imageContext.GetImage().Ptr(), params.Ptr());
            addPage(imageContext, hypothesis.Ptr(), crop.Ptr());
            return true;
        }
        case DK_PassportSpread: {
            BObjAssert(model->GetPagesCount() == 2);
            const BObj::CPtr<IPassportCrop> crop = CreateRequiredObject<IPassportCrop>(u"Image.Analysis.PassportCrop");
            const BObj::CPtr<const IPassportCropHypothesis> spread = crop->Crop(imageContext.GetImage().Ptr(), 0);
            if(spread == nullptr) {
                return false;
            }
            for(int page = 0; page < 2; ++page) {
                const BObj::CPtr<const ICropHypothesis> pageCrop = spread->GetPageCrop(page);
                addPage(imageContext, const_cast<ICropHypothesis*>(pageCrop.Ptr()), nullptr);
            }
            return true;
        }
        default:
            BObjAssert(false);
            return false;
    }
}

void CProcessor::addPage(CImageContext& imageContext, const CPageLocation& location, ICropHypothesis* hypothesis,
    ICrop* cutter) const
{
    BObjAssert(cutter == nullptr || hypothesis != nullptr);
    const BObj::CPtr<ICompoundCoordinatesConverter> converter = CreateCompoundCoordinatesConverter();
    IImage* source = imageContext.GetImage().Ptr();
    BObj::CPtr<IImage> pageImage;
    if(HasFixedPageSize()) {
        CutQuadrangle(pageImage, source, converter.Ptr(), quadrangleOf(location), fixedPageSize);
    } else if(cutter != nullptr) {
        pageImage = cutter->CutPage(source, hypothesis, converter.Ptr());
    } else {
        CutQuadrangleNaturalSize(pageImage, source, converter.Ptr(), quadrangleOf(location));
    }
    imageContext.AddPage(
        BObj::CPtr<CPageContext>(new CPageContext(location, hypothesis, pageImage.Ptr(), converter.Ptr())).Ptr());
}

void CProcessor::addPage(CImageContext& imageContext, ICropHypothesis* hypothesis, ICrop* cutter) const
{
    BObjAssert(hypothesis != nullptr);
    CPageLocation location;
    for(int i = 0; i < 4; ++i) {
        location.Corners[i] = hypothesis->GetCorner(i);
    }
    addPage(imageContext, location, hypothesis, cutter);
}

CFieldHypotheses CProcessor::collectHypotheses() const
{
    CFieldHypotheses hypotheses;
    for(const BObj::CPtr<IFieldHypothesesGenerator>& generator : generators) {
        generator->GenerateHypotheses(hypotheses);
    }
    return hypotheses;
}

BObj::CPtr<IIDReaderResult> CProcessor::readCurrentImage()
{
    const CFieldHypotheses hypotheses = collectHypotheses();
    BObj::CArray<CClassification> classifications;
    classifier->Classify(hypotheses, classifications);
    BObjAssert(classifications.Size() == hypotheses.Size());
    BObj::CFastArray<int, 20> matches;
    CModelMatcher(model.Ptr()).Match(classifications, hypotheses, matches);
    CResultBuilder resultBuilder(context.Ptr());
    CLineBuilder lineBuilder(model.Ptr(), context.Ptr());
    const int status = lineBuilder.BuildFieldLines(hypotheses, classifications, matches, resultBuilder);
    BObjAssert(status != LBS_SeveralHypothesesForSingleField);
    return resultBuilder.CreateResult(model->GetName(), status == LBS_InconsistentOrientation ? 1 : 0);
}

BObj::CPtr<CContext> CProcessor::createDumpContext(IImage* image)
{
    BObjAssert(image != nullptr);
    BObjAssert(model != nullptr);
    const BObj::CPtr<CContext> dumpContext(new CContext);
    dumpContext->SetImageContext(BObj::CPtr<CImageContext>(new CImageContext(image)).Ptr());
    for(const BObj::CPtr<IFieldHypothesesGenerator>& generator : generators) {
        generator->Initialize(dumpContext.Ptr(), model.Ptr());
    }
    return dumpContext;
}

BObj::CPtr<CImageHypothesesDump> CProcessor::CreateHypothesesDump(IImage* image,
    const BObj::CFastArray<CPageLocation, 2>& locations)
{
    const BObj::CPtr<CContext> dumpContext = createDumpContext(image);
    for(const CPageLocation& location : locations) {
        addPage(*dumpContext->GetImageContext(), location);
    }
    return BObj::CPtr<CImageHypothesesDump>(new CImageHypothesesDump(collectHypotheses(), dumpContext.Ptr()));
}

BObj::CPtr<CImageHypothesesDump> CProcessor::CreateHypothesesDumpWithLocation(IImage* image,
    BObj::CFastArray<CPageLocation, 2>& foundLocations)
{
    BObjAssert(foundLocations.Size() == 0);
    const BObj::CPtr<CContext> dumpContext = createDumpContext(image);
    CImageContext& imageContext = *dumpContext->GetImageContext();
    if(!locatePages(imageContext)) {
        return nullptr;
    }
    for(int page = 0; page < imageContext.GetPagesCount(); ++page) {
        foundLocations.Add(imageContext.GetPage(page)->GetLocation());
    }
    return BObj::CPtr<CImageHypothesesDump>(new CImageHypothesesDump(collectHypotheses(), dumpContext.Ptr()));
}

BOBJ_REGISTER_CLASS(CProcessor, u"Image.Analysis.IDReader");

} // namespace Image::IDReader
