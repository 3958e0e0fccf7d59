// A passport spread read end to end: the reader of a two-page model locates
// the pages with the passport crop's keypoint network, whose fixed answer is
// the outline of the drawn spread, and reads the fields of page 0 (a
// synthetic card's fields, trained on rendered cards) from the source image.
#include "PassportSpreads.h"
#include "TrainedCardModel.h"
#include "SyntheticCard.h"
#include "iddocs/HeuristicClassifier.h"
#include "iddocs/IDDocumentBuilder.h"
#include "iddocs/IDReader.h"
#include "iddocs/IDReaderLocationProcessor.h"
#include "modelstore/PatternsManager.h"
#include "support/FreeTypeFont.h"
#include "CardNetworks.h"
#include "textdetect/SegLinksTestNetwork.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace Image::IDReader;
using namespace IDDocsTests;
using Zentrope::Geometry::CFPolygon;

// The spread on a 512 x 640 image: page 0 of the card's 428 x 270 at (42, 50),
// page 1 as large below it. Every keypoint coordinate is exact in binary,
// so that the crop's corners are exactly these.
const BObj::CSize SpreadImageSize(512, 640);
const BObj::CRect Page0(42, 50, 470, 320);
const BObj::CRect Page1(42, 320, 470, 590);

// x = 2 * px / 512 - 1, y = 2 * py / 640 - 1 of the keypoints 0 (page 0's
// top-left) to 5, as the crop numbers them.
const PassportTest::TKeypoints SpreadKeypoints = {
    -0.8359375f, -0.84375f, // (42, 50)
    -0.8359375f, 0.0f,      // (42, 320)
    -0.8359375f, 0.84375f,  // (42, 590)
    0.8359375f, 0.84375f,   // (470, 590)
    0.8359375f, 0.0f,       // (470, 320)
    0.8359375f, -0.84375f,  // (470, 50)
};

// Page 0 holds the synthetic card's fields, trained on the cards; page 1 none.
BObj::CPtr<CDocumentModel> buildPassportModel(const std::vector<CSyntheticCard>& cards)
{
    const auto builder = BObj::CreateObject<IDocumentModelBuilder>(u"Image.Analysis.IDReader.DocumentModelBuilder");
    const auto data = builder->AddPage(u"data");
    for(const std::string& field : SyntheticCardFieldNames()) {
        data->AddField(BObj::CUnicodeString(BObj::Utf8ToUtf16(field)), false, field == "names");
    }
    builder->AddPage(u"visa");
    builder->AddGenerator(u"Image.Analysis.IDReader.FindTextGenerator");
    const BObj::CPtr<CDocumentModel> model = builder->Build(u"synthetic passport", DK_PassportSpread);
    IDDocsTests::TrainCardFieldLocations(*model, cards);
    model->SetClassifierData(BObj::CPtr<CHeuristicClassifierData>(new CHeuristicClassifierData).Ptr());
    return model;
}

TEST(PassportCropReadingTest, ReadsTheFieldsOfTheSpreadsUpperPage)
{
    const std::string font = TestSupport::FindDejaVuFont();
    if(font.empty()) {
        GTEST_SKIP() << "no DejaVu font";
    }
    TextDetectTest::CDetectorModelFolder folder;
    IDDocsTests::SaveCardSegLinksNetworks(folder, {5, 6, 7});
    PassportTest::SaveKeypointNetwork(folder, SpreadKeypoints);
    std::vector<CSyntheticCard> cards;
    for(int i = 0; i < 10; ++i) {
        cards.push_back(RenderSyntheticCard(i, font));
    }
    IDDocsTests::SaveDocumentModel(folder.Root() + "/Image.Patterns", *buildPassportModel(cards), "synthetic passport");

    // The held-out card as page 0, a blank page 1 framed by a light edge.
    const CSyntheticCard card = RenderSyntheticCard(13, font);
    const auto image = TestSupport::MakeGrayImage(SpreadImageSize.cx, SpreadImageSize.cy, [&](int x, int y) {
        if(x >= Page0.left && x < Page0.right && y >= Page0.top && y < Page0.bottom) {
            return static_cast<int>(
                card.Darkness[static_cast<std::size_t>((y - Page0.top) * card.Width + (x - Page0.left))]);
        }
        const bool onPage1 = x >= Page1.left && x < Page1.right && y >= Page1.top && y < Page1.bottom;
        return onPage1 ? 0 : 60;
    });

    const auto reader = BObj::CreateObject<Image::IIDReader>(u"Image.Analysis.IDReader");
    reader->LoadModel(u"synthetic passport");
    const BObj::CPtr<Image::IIDReaderResult> result = reader->Read(image.Ptr());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetDocumentName(), u"synthetic passport");

    // Every field is found once or more, its corners in the source image
    // near its ink (within two cells of the network on the page cut at 272
    // pixels across the card's 428).
    const double tolerance = 2.0 * 8.0 * card.Width / 272.0;
    std::map<std::string, BObj::CRect> inkByName;
    for(const CRenderedField& field : card.Fields) {
        inkByName[field.Name] = field.InkBox;
    }
    std::map<std::string, int> seen;
    for(int i = 0; i < result->GetFieldCount(); ++i) {
        const BObj::CPtr<Image::IFieldInformation> field = result->GetField(i);
        const std::string name = BObj::Utf16ToUtf8(field->GetName().Str());
        ASSERT_TRUE(inkByName.contains(name)) << name;
        ++seen[name];
        const BObj::CRect& ink = inkByName[name];
        EXPECT_NEAR(field->GetCorner(0).x, Page0.left + ink.left, tolerance) << name;
        EXPECT_NEAR(field->GetCorner(0).y, Page0.top + ink.top, tolerance) << name;
        EXPECT_NEAR(field->GetCorner(2).x, Page0.left + ink.right, tolerance) << name;
        EXPECT_NEAR(field->GetCorner(2).y, Page0.top + ink.bottom, tolerance) << name;
    }
    for(const std::string& name : SyntheticCardFieldNames()) {
        EXPECT_TRUE(seen.contains(name)) << name;
    }
}

} // namespace
