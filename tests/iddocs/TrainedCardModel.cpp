/*
 * Builds card document models in memory from a list of field names and, where asked, trains them
 * on the ink boxes of rendered synthetic cards. Pages are filled in the order of that name list,
 * and training pairs page field i with rendered field i by index alone, so both orders have to
 * agree. A trained model is the untrained one with field locations and classifier data added in
 * place. Saving writes a model through an archive into the patterns folder and then releases the
 * shared patterns manager.
 */
#include "TrainedCardModel.h"
#include "iddocs/HeuristicClassifier.h"
#include "iddocs/IDDocumentBuilder.h"
#include "iddocs/IDReaderLocationProcessor.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include <filesystem>

namespace IDDocsTests {

namespace {

using Zentrope::Geometry::CFPolygon;

// Width and height are taken as doubles, so the divisions keep their fractions: a left edge at 100
// on a card 400 wide becomes 0.25. The corners go round the box from the top left, so the
// polygon's sides don't cross.
CFPolygon normalisedBox(const CRenderedField& field, const CSyntheticCard& card)
{
    const double width = card.Width;
    const double height = card.Height;
    const CFPoint corners[4] = {CFPoint(field.InkBox.left / width, field.InkBox.top / height),
                                CFPoint(field.InkBox.right / width, field.InkBox.top / height),
                                CFPoint(field.InkBox.right / width, field.InkBox.bottom / height),
                                CFPoint(field.InkBox.left / width, field.InkBox.bottom / height)};
    return CFPolygon::FromPoints(corners, 4);
}

} // namespace

// Expects a page 0 and, on each card, at least as many rendered fields as that page has.
void TrainCardFieldLocations(Image::IDReader::CDocumentModel& model, const std::vector<CSyntheticCard>& cards)
{
    const int fieldCount = model.GetPage(0)->GetFieldsCount();
    for(int f = 0; f < fieldCount; ++f) {
        BObj::CArray<CFPolygon> own;
        BObj::CArray<CFPolygon> others;
        for(const CSyntheticCard& card : cards) {
            // With 3 fields and 10 cards, each field gets 10 boxes of its own and 20 of others.
            for(int g = 0; g < fieldCount; ++g) {
                (g == f ? own : others).Add(normalisedBox(card.Fields[static_cast<std::size_t>(g)], card));
            }
        }
        Image::IDReader::TrainFieldLocation(own, others, fieldCount, *model.GetPage(0)->GetField(f));
    }
}

BObj::CPtr<Image::IDReader::CDocumentModel> BuildUntrainedCardModel(const char16_t* name,
                                                                    const std::vector<const char16_t*>& generators)
{
    using namespace Image::IDReader;
    const auto builder = BObj::CreateObject<IDocumentModelBuilder>(u"Image.Analysis.IDReader.DocumentModelBuilder");
    const auto page = builder->AddPage(u"front");
    for(const std::string& field : SyntheticCardFieldNames()) {
        page->AddField(BObj::CUnicodeString(BObj::Utf8ToUtf16(field)), false, field == "names");
    }
    for(const char16_t* generator : generators) {
        builder->AddGenerator(generator);
    }
    return builder->Build(name, DK_Card);
}

BObj::CPtr<Image::IDReader::CDocumentModel> BuildTrainedCardModel(const std::vector<CSyntheticCard>& cards,
                                                                  const char16_t* name,
                                                                  const std::vector<const char16_t*>& generators)
{
    using namespace Image::IDReader;
    const BObj::CPtr<CDocumentModel> model = BuildUntrainedCardModel(name, generators);
    // Locations are trained in place, on the model that is returned.
    TrainCardFieldLocations(*model, cards);
    model->SetClassifierData(BObj::CPtr<CHeuristicClassifierData>(new CHeuristicClassifierData).Ptr());
    return model;
}

void SaveDocumentModel(const std::string& patternsFolder, Image::IDReader::CDocumentModel& model,
                       const std::string& name)
{
    std::filesystem::create_directories(patternsFolder + "/IDReader");
    const std::string path = patternsFolder + "/IDReader/" + name + ".pat";
    BObj::CFile file(BObj::CUnicodeString(BObj::Utf8ToUtf16(path)), BObj::CFile::ModeCreate | BObj::CFile::ModeWrite);
    BObj::CArchive archive(file, BObj::CArchive::Storing);
    archive.WriteObject(&model);
    // Closed here rather than at the end of the scope, so the archive is finished before the
    // manager is released.
    archive.Close();
    Image::ReleaseAnalysisPatternsManager();
}

} // namespace IDDocsTests
