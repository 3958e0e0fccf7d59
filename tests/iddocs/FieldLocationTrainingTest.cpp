#include "ModelComparison.h"
#include "TrainedCardModel.h"
#include "QuadrangleHypothesis.h"
#include "SyntheticCard.h"
#include "iddocs/IDDocumentBuilder.h"
#include "iddocs/IDReaderLocationProcessor.h"
#include "modelstore/PatternsManager.h"
#include "support/FreeTypeFont.h"
#include "support/ModelFolder.h"
#include "support/TestImages.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include <gtest/gtest.h>
#include <filesystem>

namespace {

using namespace Image::IDReader;
using namespace IDDocsTests;
using Zentrope::Geometry::CFPolygon;

constexpr int TrainingCards = 10;

class FieldLocationTrainingTest : public testing::Test {
protected:
    void SetUp() override
    {
        font = TestSupport::FindDejaVuFont();
        if(font.empty()) {
            GTEST_SKIP() << "no DejaVu font";
        }
        for(int i = 0; i < TrainingCards; ++i) {
            cards.push_back(RenderSyntheticCard(i, font));
        }
    }

    std::string font;
    std::vector<CSyntheticCard> cards;
};

TEST_F(FieldLocationTrainingTest, TrainedModelIsStoredAsAPatternAndLoadsBackEqual)
{
    const auto model = BuildUntrainedCardModel(u"synthetic card");
    TrainCardFieldLocations(*model, cards);
    const TestSupport::CModelFolder folder("iddocs_training");
    SaveDocumentModel(folder.Root() + "/Image.Patterns", *model, "synthetic card");

    const auto loaded =
        Image::GetAnalysisPatternsManager()->GetIDReaderDocumentModel<CDocumentModel>(u"synthetic card");
    ASSERT_NE(loaded, nullptr);
    ExpectSameModel(*model, *loaded);
    EXPECT_EQ(loaded->GetField(2)->GetPolygon().GetCount(), 4 * TrainingCards);
}

TEST_F(FieldLocationTrainingTest, TrainedLocationsTellTheFieldsApartOnANewCard)
{
    const auto model = BuildUntrainedCardModel(u"synthetic card");
    TrainCardFieldLocations(*model, cards);
    const CSyntheticCard card = RenderSyntheticCard(TrainingCards + 3, font);
    const std::vector<BObj::BYTE> darkness(card.Darkness.begin(), card.Darkness.end());
    const auto image = TestSupport::MakeGrayImage(card.Width, card.Height, darkness);
    const BObj::CPtr<CContext> context = OnePageContext(image.Ptr());

    // A hypothesis over every field's ink box; each matches its own field
    // best, by overlap and by the learned location.
    const int fieldCount = static_cast<int>(card.Fields.size());
    for(int h = 0; h < fieldCount; ++h) {
        const BObj::CRect& box = card.Fields[static_cast<std::size_t>(h)].InkBox;
        const CQuadrangleHypothesis hypothesis(0, RectQuadrangle(box.left, box.top, box.right, box.bottom));
        int bestByIoU = -1;
        int bestByLocation = -1;
        double bestIoU = -1;
        double bestLocation = -1e9;
        for(int f = 0; f < fieldCount; ++f) {
            const CLocationFeatures features = hypothesis.CalculateLocationFeatures(model->GetField(GetFieldClass(f)), context.Ptr());
            if(features.IoU > bestIoU) {
                bestIoU = features.IoU;
                bestByIoU = f;
            }
            if(features.LocationScore > bestLocation) {
                bestLocation = features.LocationScore;
                bestByLocation = f;
            }
        }
        EXPECT_EQ(bestByIoU, h) << card.Fields[static_cast<std::size_t>(h)].Name;
        EXPECT_EQ(bestByLocation, h) << card.Fields[static_cast<std::size_t>(h)].Name;
        // The texts differ in length from card to card: the field's region
        // spans them all and holds the new card's box.
        const CLocationFeatures own = hypothesis.CalculateLocationFeatures(model->GetField(GetFieldClass(h)), context.Ptr());
        EXPECT_GT(own.CoveredShare, 0.9) << card.Fields[static_cast<std::size_t>(h)].Name;
        EXPECT_GT(own.AgreementShare, 0.95) << card.Fields[static_cast<std::size_t>(h)].Name;
    }
}

} // namespace
