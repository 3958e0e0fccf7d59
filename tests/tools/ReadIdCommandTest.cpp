// The host's read-id command: its arguments, its errors and a run on a
// rendered card photographed on a texture, with a card model and the
// SegLinks test network made by the test.
#include "HostRun.h"
#include "CardScene.h"
#include "SyntheticCard.h"
#include "TrainedCardModel.h"
#include "support/FreeTypeFont.h"
#include "support/TempFolder.h"
#include "iddocs/CardNetworks.h"
#include "textdetect/SegLinksTestNetwork.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

TEST(ReadId, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    // In turn: neither image nor model, no model, --model without its value, no image, two images,
    // and an option the command does not know.
    for(const char* arguments : {"read-id", "read-id a.png", "read-id a.png --model", "read-id --model card",
                                 "read-id a.png b.png --model card", "read-id a.png --model card --quick"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis read-id IMAGE --model NAME");
    }
}

// GoogleTest makes a new object of this class for each test and runs SetUp before its body, so
// each test has its own folders, networks and card.png and cannot see what another test wrote.
class ReadIdTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the bodies and saveModel may
        // rely on a font that was found.
        font = TestSupport::FindDejaVuFont();
        if(font.empty()) {
            GTEST_SKIP() << "no DejaVu font";
        }
        IDDocsTests::SaveCardSegLinksNetworks(networks, {7});
        const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        // Card 13 is not among the cards 0 to 9 that saveModel trains on, so the model has to read
        // a card it has not seen.
        const IDDocsTests::CCardScene scene =
            IDDocsTests::PasteCardOnTexture(IDDocsTests::RenderSyntheticCard(13, font), 70, 0.03, 5);
        services->SaveImage(*scene.Image, temp.UPath("card.png"));
    }

    // A card model trained on rendered cards, "IDReader/card.pat" under the root.
    void saveModel(const std::string& root) const
    {
        std::vector<IDDocsTests::CSyntheticCard> cards;
        for(int i = 0; i < 10; ++i) {
            cards.push_back(IDDocsTests::RenderSyntheticCard(i, font));
        }
        // "Image.Patterns" is added here. A caller passes the plain root, the same folder it then
        // gives to --models.
        IDDocsTests::SaveDocumentModel(root + "/Image.Patterns", *IDDocsTests::BuildTrainedCardModel(cards, u"card"),
                                       "card");
    }

    // The members are built before SetUp fills them and live until the test ends, so the paths put
    // in the command lines stay valid while the host runs.
    TextDetectTest::CDetectorModelFolder networks;
    TestSupport::CTempFolder temp{"read-id"};
    // Empty when no font was found; SetUp then skips the test.
    std::string font;
};

TEST_F(ReadIdTest, FailuresGiveOneLineNamingTheirCause)
{
    const std::string image = "'" + temp.Path("card.png") + "'";
    // The name ends in .png and the file exists, so only the decoding of its content can fail.
    temp.Write("broken.png", "no image");
    struct CCase {
        std::string Arguments;
        std::string Part;
    };
    // No card model is saved in this test, though the last four cases name "card". Their errors
    // are about the models folder, the result's name and the image, so these have to be checked
    // before the model is missed. The name "../card" would lead out of the folder IDReader and is
    // refused for its form, not looked up.
    const CCase cases[] = {
        {"read-id " + image + " --model nothere", "'IDReader/nothere.pat' is not in"},
        {"read-id " + image + " --model ../card", "'../card' is not a plain file name"},
        {"read-id " + image + " --model card --models '" + temp.Path("none") + "'", "is not a folder"},
        {"read-id " + image + " --model card --result '" + temp.Path("out.bmp") + "'", "does not end in .png"},
        {"read-id '" + temp.Path("broken.png") + "' --model card", "broken.png"},
        {"read-id '" + temp.Path("missing.png") + "' --model card", "missing.png"},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Arguments);
        ExpectOneErrorLine(RunHost(c.Arguments), 1, c.Part);
    }
}

TEST_F(ReadIdTest, PrintsTheFieldsOfACardAndSavesTheResultImage)
{
    // The model in a root of its own, given with --models; the network in the environment's root.
    const TestSupport::CTempFolder models("read-id-models");
    saveModel(models.Path());
    // The run needs files from two roots. If --models took the place of the environment's root
    // instead of joining it, the detector network would not be found and the status would not be
    // 0.
    const CRun run = RunHost("read-id '" + temp.Path("card.png") + "' --model card --models '" + models.Path() +
                             "' --result '" + temp.Path("result.png") + "'");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(run.Errors, "");
    std::istringstream lines(run.Output);
    std::string line;
    // Fatal, since the next check would otherwise compare an old or empty line.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "document card");
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "status 0");
    std::set<std::string> fields;
    // Each remaining line has the form "field NAME x,y x,y x,y x,y". A line of another form fails
    // at its first word or at its corners.
    while(std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        std::string name;
        words >> word >> name;
        EXPECT_EQ(word, "field") << line;
        fields.insert(name);
        // Four corners "x,y" inside the photo.
        for(int i = 0; i < 4; ++i) {
            // The start values make a missing corner fail: a number that cannot be parsed is
            // stored as 0, and a stream that has already failed or ended leaves -1, and neither is
            // greater than 0.
            double x = -1;
            double y = -1;
            char comma = 0;
            words >> x >> comma >> y;
            EXPECT_EQ(comma, ',') << line;
            EXPECT_GT(x, 0) << line;
            // The bounds agree with the card's 428 x 270 pixels and the 70 given to
            // PasteCardOnTexture on each side: 428 + 2 * 70 = 568 and 270 + 2 * 70 = 410.
            EXPECT_LT(x, 568) << line;
            EXPECT_GT(y, 0) << line;
            EXPECT_LT(y, 410) << line;
        }
        // Reading the last number sets eof only when the line stops right behind it, so a fifth
        // corner or a trailing blank fails here.
        EXPECT_TRUE(words.eof()) << line;
    }
    // Compared as sets, so the order of the lines is free, while a missing or an unknown field
    // fails.
    EXPECT_EQ(fields, std::set<std::string>(IDDocsTests::SyntheticCardFieldNames().begin(),
                                            IDDocsTests::SyntheticCardFieldNames().end()));
    // The result image is the located card upright, about the 428 x 270 pixels it has in the photo.
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> result;
    services->LoadImage(result, temp.UPath("result.png"));
    const BObj::CPtr<Image::IImageInfo> info = result->GetInfo();
    // Four pixels of play, because the size follows from corners that were detected in the photo
    // and not from the known place of the card.
    EXPECT_NEAR(info->GetWidth(), 428, 4);
    EXPECT_NEAR(info->GetHeight(), 270, 4);
}

} // namespace
