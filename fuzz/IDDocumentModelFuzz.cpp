// An identity-document model file ("IDReader/<name>.pat") holds one object
// stored by class name, cast to the document model as the patterns manager
// does. What loads must store and load again; its field list must hold the
// pages' fields in page order, and the location features of hypotheses over
// the whole page, a box and a line must come out finite for every field.
#include "FuzzSupport.h"
#include "QuadrangleHypothesis.h"
#include "iddocs/IDDocumentModel.h"
#include "iddocs/IDReaderLocationProcessor.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include "image/ImageServices.h"
#include <climits>
#include <cmath>

namespace {

using namespace Image::IDReader;

[[noreturn]] void Finding(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

// A context with one blank page of 64 x 40 pixels.
BObj::CPtr<CContext> PageContext()
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> image;
    services->CreateGrayImageWithResolution(image, 64, 40, 0, 0, 0, Image::ICF_Writable);
    return IDDocsTests::OnePageContext(image.Ptr());
}

void CheckFieldList(const CDocumentModel& model)
{
    int classIndex = DC_FirstField;
    for(int p = 0; p < model.GetPagesCount(); ++p) {
        const CPageModel& page = *model.GetPage(p);
        for(int f = 0; f < page.GetFieldsCount(); ++f, ++classIndex) {
            if(classIndex >= model.GetClassCount() || model.GetField(classIndex) != page.GetField(f)) {
                Finding("the field list does not follow the pages");
            }
        }
    }
    if(classIndex != model.GetClassCount()) {
        Finding("the field list holds more than the pages' fields");
    }
}

void CheckLocationFeatures(const CDocumentModel& model)
{
    const BObj::CPtr<CContext> context = PageContext();
    const IDDocsTests::CQuadrangleHypothesis hypotheses[] = {
        {0, IDDocsTests::RectQuadrangle(0, 0, 64, 40)},
        {0, IDDocsTests::RectQuadrangle(10, 5, 30, 15)},
        {0, IDDocsTests::RectQuadrangle(10, 20, 50, 20)},
    };
    for(int c = DC_FirstField; c < model.GetClassCount(); ++c) {
        for(const auto& hypothesis : hypotheses) {
            const CLocationFeatures f = hypothesis.CalculateLocationFeatures(model.GetField(c), context.Ptr());
            for(const double value :
                {f.IoU, f.CoveredShare, f.LocationScore, f.NeighbourScore, f.AgreementShare, f.DisagreementShare}) {
                if(!std::isfinite(value)) {
                    Finding("a location feature is not finite");
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::UseStoredObject<CDocumentModel>(data, size, u"fuzz.pat", [](CDocumentModel& model) {
        Fuzz::CheckStoresAndReloads(model);
        CheckFieldList(model);
        CheckLocationFeatures(model);
    });
    return 0;
}
