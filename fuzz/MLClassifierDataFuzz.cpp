// The machine-learning hypotheses classifier's data, stored by class name
// inside document models. What loads must hold known feature kinds, store
// and load again; its model, when there is one, is set into a classifier for
// a card of as many classes and classifies three hypotheses on a blank page.
// The classification's own precondition (a model that gives no probability
// above 0) is an internal error by contract and accepted there.
#include "FuzzSupport.h"
#include "QuadrangleHypothesis.h"
#include "iddocs/HypothesisFeatures.h"
#include "iddocs/IDDocumentBuilder.h"
#include "iddocs/IDDocumentModel.h"
#include "iddocs/MLClassifierData.h"
#include "iddocs/MLHypothesesClassifier.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include "image/ImageServices.h"
#include <climits>
#include <string>

namespace {

using namespace Image::IDReader;

// More classes make a document the classifier is not worth running for.
constexpr int MaxClassCount = 40;

[[noreturn]] void Finding(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

void CheckKinds(const CMLHypothesesClassifierData& data)
{
    for(const int kind : data.LocationFeatureKinds) {
        if(kind < 0 || kind >= LFK_Count) {
            Finding("a location feature kind out of range loaded");
        }
    }
    for(const int kind : data.GeometryFeatureKinds) {
        if(kind < 0 || kind >= GFK_Count) {
            Finding("a geometry feature kind out of range loaded");
        }
    }
    if(data.ClassScoreCount < -1) {
        Finding("a class score count below -1 loaded");
    }
}

// A one-page card of `classCount` classes.
BObj::CPtr<CDocumentModel> Card(int classCount)
{
    const auto builder = BObj::CreateObject<IDocumentModelBuilder>(u"Image.Analysis.IDReader.DocumentModelBuilder");
    const auto page = builder->AddPage(u"front");
    for(int f = 0; f < classCount - DC_FirstField; ++f) {
        page->AddField(BObj::CString("field " + std::to_string(f)).CreateUnicodeString(), false, false);
    }
    builder->AddGenerator(u"Image.Analysis.IDReader.FindTextGenerator");
    return builder->Build(u"card", DK_Card);
}

// A context with one blank page of 64 x 40 pixels.
BObj::CPtr<CContext> PageContext()
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> image;
    services->CreateGrayImageWithResolution(image, 64, 40, 0, 0, 0, Image::ICF_Writable);
    return IDDocsTests::OnePageContext(image.Ptr());
}

void Classify(CMLHypothesesClassifierData& data)
{
    const int classCount = data.Model->GetClassCount();
    // Without generators no class scores are counted: data that reads some
    // is refused by SetData.
    if(classCount < DC_FirstField || classCount > MaxClassCount) {
        return;
    }
    const BObj::CPtr<CDocumentModel> model = Card(classCount);
    const BObj::CPtr<CContext> context = PageContext();
    CMLHypothesesClassifier classifier;
    classifier.Initialize(CClassifierConfiguration(model.Ptr(), {}), context.Ptr());
    classifier.SetData(&data);
    CFieldHypotheses hypotheses;
    hypotheses.Add(BObj::CPtr<IFieldHypothesis>(
        new IDDocsTests::CQuadrangleHypothesis(0, IDDocsTests::RectQuadrangle(0, 0, 64, 40))));
    hypotheses.Add(BObj::CPtr<IFieldHypothesis>(
        new IDDocsTests::CQuadrangleHypothesis(0, IDDocsTests::RectQuadrangle(10, 5, 30, 15))));
    hypotheses.Add(BObj::CPtr<IFieldHypothesis>(
        new IDDocsTests::CQuadrangleHypothesis(0, IDDocsTests::RectQuadrangle(40, 20, 60, 38))));
    BObj::CArray<CClassification> results;
    try {
        classifier.Classify(hypotheses, results);
    } catch(const BObj::CInternalError& e) {
        if(e.Source() != "IDReaderClassification") {
            throw;
        }
        return;
    }
    if(results.Size() != hypotheses.Size()) {
        Finding("a classification is missing");
    }
    for(const CClassification& result : results) {
        if(result.GetClassCount() != classCount || result.BestClass < 0 || result.BestClass >= classCount) {
            Finding("a classification does not fit the document's classes");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::UseStoredObject<CMLHypothesesClassifierData>(data, size, u"fuzz.pat",
                                                       [](CMLHypothesesClassifierData& classifierData) {
                                                           CheckKinds(classifierData);
                                                           Fuzz::CheckStoresAndReloads(classifierData);
                                                           if(classifierData.Model != nullptr) {
                                                               Classify(classifierData);
                                                           }
                                                       });
    return 0;
}
