// The host's train-id command: its arguments, its markup files and their
// errors, and a training run on rendered cards photographed on textures
// whose model read-id then reads a held-out card with. The untrained card
// model and the SegLinks test network are made by the test.
#include "HostRun.h"
#include "CardNetworks.h"
#include "CardScene.h"
#include "SyntheticCard.h"
#include "TrainedCardModel.h"
#include "SafeFiles.h"
#include "support/FreeTypeFont.h"
#include "support/TempFolder.h"
#include "textdetect/SegLinksTestNetwork.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <system_error>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;
using namespace IDDocsTests;

// Cards 0 to 9 are the ordinary training cards; the first training test adds cards 10 and 11 for
// its special cases. The held-out index must stay outside all of these, or reading it would prove
// nothing about unseen cards.
constexpr int TrainingCards = 10;
constexpr int HeldOutCard = 41;
// The failure cases below hold literal coordinates that fit this margin: an image of 508 x 350
// pixels with a page from 40 40 to 468 310. A change here means changing those too.
constexpr int SceneMargin = 40;
constexpr double SceneJitter = 0.03;
// Relative to the models root; it is the file that "--model card" names.
const char* const ModelFile = "Image.Patterns/IDReader/card.pat";

// No file written larger than the limit, for the runs started in the life
// of the object; an oversized write fails rather than ending the run.
class CFileSizeLimit {
public:
    // Limits belong to the process and are inherited by the children it starts, which is how the
    // limit reaches the host. It binds the test's own writes as well, so the object should live
    // only around the run.
    explicit CFileSizeLimit(std::size_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit limit = old;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
        // By default this signal ends the process. An ignored signal stays ignored across exec,
        // while a handler function would be reset to the default, so SIG_IGN is what carries over
        // to the host; its write then fails with EFBIG.
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~CFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    // A copy's destructor would lift the limit while the first object still stands for it.
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    struct rlimit old {};
    void (*oldHandler)(int) = SIG_DFL;
};

TEST(TrainId, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    // The kinds 6, -1 and "linear" are refused as arguments, with status 2. Kind 5 passes this
    // stage and is refused only against the model, with status 1, in the failure test below.
    for(const char* arguments : {"train-id", "train-id cards", "train-id cards --model", "train-id --model card",
                                 "train-id cards more --model card", "train-id cards --model card --kind 6",
                                 "train-id cards --model card --kind -1", "train-id cards --model card --kind linear",
                                 "train-id cards --model card --quick"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis train-id MARKUP_FOLDER --model NAME");
    }
}

// The markup of a card scene: the card's corners as page 0 and every
// field's ink box as the scene's pixel rectangle around it.
std::string sceneMarkup(const CSyntheticCard& card, const CCardScene& scene)
{
    std::string text = "# a card on a texture\n\npage 0";
    for(const BObj::CPoint& corner : scene.CardLocation().Corners) {
        text += " " + std::to_string(corner.x) + " " + std::to_string(corner.y);
    }
    text += "\n";
    for(const CRenderedField& field : card.Fields) {
        // The scene may distort the card, so a box maps to four separate corners. Markup takes
        // only upright rectangles, hence the smallest one around all four.
        const std::array<CFPoint, 4> corners = scene.MapCardBox(field.InkBox);
        double left = corners[0].x;
        double top = corners[0].y;
        double right = left;
        double bottom = top;
        for(const CFPoint& corner : corners) {
            left = std::min(left, corner.x);
            top = std::min(top, corner.y);
            right = std::max(right, corner.x);
            bottom = std::max(bottom, corner.y);
        }
        // Rounding goes outward so that no ink is cut off: a box from 12.7 to 30.2 is written as
        // 12 to 31. Rounding to the nearest would give 30 and lose the last part.
        text += "field " + field.Name + " 0 " + std::to_string(static_cast<int>(std::floor(left))) + " " +
                std::to_string(static_cast<int>(std::floor(top))) + " " +
                std::to_string(static_cast<int>(std::ceil(right))) + " " +
                std::to_string(static_cast<int>(std::ceil(bottom))) + "\n";
    }
    return text;
}

// Each test gets its own object and so its own folders and a newly made untrained model. A test
// saves cards with their markup, runs the host on them, and then checks the model file against the
// bytes kept from SetUp or reads a new card with the trained model.
class TrainIdTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The cards are rendered with this font. Without it the whole test is skipped, as a skip
        // in SetUp also keeps the test body from running.
        font = TestSupport::FindDejaVuFont();
        if(font.empty()) {
            GTEST_SKIP() << "no DejaVu font";
        }
        SaveCardSegLinksNetworks(networks, {7});
        SaveDocumentModel(models.Path("Image.Patterns"), *BuildUntrainedCardModel(u"card"), "card");
        // These bytes are the baseline for every later "unchanged" or "changed" check, and their
        // number is the size limit of the failed-save test. An empty baseline would make both
        // pointless, so it ends the test here.
        untrainedModel = models.Read(ModelFile);
        ASSERT_NE(untrainedModel, "");
    }

    // Card `index` on a texture saved as "<name>.png" in the folder, with
    // its markup as "<name>.markup" unless that is null; the markup is the
    // scene's own when empty.
    void saveCard(const std::string& folder, const std::string& name, int index, const char* markup = "") const
    {
        // The index picks the card and is also passed on as the scene's last argument. cardMarkup
        // makes the same two calls with the same arguments, so the markup it returns fits the
        // image saved here; change both together.
        const CSyntheticCard card = RenderSyntheticCard(index, font);
        const CCardScene scene = PasteCardOnTexture(card, SceneMargin, SceneJitter, static_cast<unsigned>(index));
        temp.MakeFolder(folder);
        const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        services->SaveImage(*scene.Image, temp.UPath(folder + "/" + name + ".png"));
        // Null leaves the image unmarked, either as the case to test or because the caller writes
        // the markup itself. Text holding a NUL byte has to take that second way, since a const
        // char* would end at the NUL.
        if(markup != nullptr) {
            temp.Write(folder + "/" + name + ".markup", *markup == '\0' ? sceneMarkup(card, scene) : markup);
        }
    }

    // Gives the markup that saveCard would write for this index, without saving anything, so that
    // tests can alter it before it goes to disk.
    std::string cardMarkup(int index) const
    {
        const CSyntheticCard card = RenderSyntheticCard(index, font);
        return sceneMarkup(card, PasteCardOnTexture(card, SceneMargin, SceneJitter, static_cast<unsigned>(index)));
    }

    // The card's markup with its names field moved into the texture, far
    // off its page.
    std::string offPageMarkup(int index) const
    {
        // The result stays well formed and its rectangle lies inside the image, so it passes the
        // parser and fails only the comparison with the page. That makes it a refused image rather
        // than a markup error.
        std::string markup = cardMarkup(index);
        const std::size_t names = markup.find("field names 0 ");
        // Without the field line the replace below would start at npos and throw.
        EXPECT_NE(names, std::string::npos) << markup;
        // The new rectangle ends at x 30 and y 12, inside the margin of 40 pixels and so outside
        // the page. The replaced stretch stops before the line break, which keeps the next field
        // on its own line.
        markup.replace(names, markup.find('\n', names) - names, "field names 0 2 2 30 12");
        return markup;
    }

    // The options replace the default as a whole: a caller that passes another model must give the
    // kind again. The paths are in single quotes because the folder names of some cases contain
    // blanks.
    CRun trainId(const std::string& folder, const std::string& options = "--model card --kind 2") const
    {
        return RunHost("train-id '" + temp.Path(folder) + "' " + options + " --models '" + models.Path() + "'");
    }

    // The model file holds its old bytes, and no file of a run was left in
    // its folder (beside the junk a test may put there).
    void expectModelAsItWas() const
    {
        // Compared inside EXPECT_TRUE so that a failure does not print the bytes of two model
        // files.
        EXPECT_TRUE(models.Read(ModelFile) == untrainedModel);
        // The whole listing is compared, so a temporary file left behind by a failed run is found
        // even when the model itself is intact.
        std::set<std::string> names;
        for(const auto& entry : std::filesystem::directory_iterator(models.Path("Image.Patterns/IDReader"))) {
            names.insert(entry.path().filename().string());
        }
        // Does nothing in the tests that put no junk file there.
        names.erase("junk.pat");
        EXPECT_EQ(names, std::set<std::string>{"card.pat"});
    }

    // read-id reads every field of a held-out card with the trained model
    // "IDReader/NAME.pat".
    void expectHeldOutCardRead(const std::string& modelName) const
    {
        // The scene is made with the same margin and jitter as the training scenes, so only the
        // card and the scene's index are new to the model.
        const CSyntheticCard card = RenderSyntheticCard(HeldOutCard, font);
        const CCardScene scene = PasteCardOnTexture(card, SceneMargin, SceneJitter, HeldOutCard);
        const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        services->SaveImage(*scene.Image, temp.UPath("held-out.png"));
        const CRun read = RunHost("read-id '" + temp.Path("held-out.png") + "' --model " + modelName + " --models '" +
                                  models.Path() + "'");
        ASSERT_EQ(read.Status, 0) << read.Errors;
        std::istringstream lines(read.Output);
        std::string line;
        std::set<std::string> fields;
        // Only the names after the word "field" are gathered; the values read are not compared.
        // Other kinds of output lines are passed over.
        while(std::getline(lines, line)) {
            std::istringstream words(line);
            std::string word;
            std::string name;
            words >> word >> name;
            if(word == "field") {
                fields.insert(name);
            }
        }
        // Equality of the sets fails on a field that was not read as well as on a name the card
        // does not have.
        EXPECT_EQ(fields, std::set<std::string>(SyntheticCardFieldNames().begin(), SyntheticCardFieldNames().end()))
            << read.Output;
    }

    // The models root is kept apart from the folder of cards, so nothing the tests write for
    // training lands beside the model.
    TextDetectTest::CDetectorModelFolder networks;
    TestSupport::CTempFolder models{"train-id-models"};
    TestSupport::CTempFolder temp{"train-id"};
    std::string font;
    std::string untrainedModel;
};

TEST_F(TrainIdTest, TrainsTheModelThatReadIdReadsWith)
{
    for(int i = 0; i < TrainingCards; ++i) {
        saveCard("cards", "card" + std::to_string(i), i);
    }
    // A card photographed without texture and marked up without a page
    // line: the whole image is its page.
    {
        // With no margin and no jitter the card fills the image, so leaving out the page line
        // describes it correctly.
        const CSyntheticCard card = RenderSyntheticCard(TrainingCards, font);
        const CCardScene scene = PasteCardOnTexture(card, 0, 0.0, TrainingCards);
        const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        services->SaveImage(*scene.Image, temp.UPath("cards/whole.png"));
        std::string markup = sceneMarkup(card, scene);
        // The erased stretch ends before the line break. A blank line remains, which the parser
        // has to accept as it does the one in the heading.
        markup.erase(markup.find("page 0"), markup.find('\n', markup.find("page 0")) - markup.find("page 0"));
        temp.Write("cards/whole.markup", markup);
    }
    // A card whose markup has a field in the texture, far off its page.
    saveCard("cards", "off-page", TrainingCards + 1, nullptr);
    // The index must be the one the image was saved with, as the other fields' rectangles still
    // have to fit it.
    temp.Write("cards/off-page.markup", offPageMarkup(TrainingCards + 1));

    const CRun run = trainId("cards");
    ASSERT_EQ(run.Status, 0) << run.Errors << run.Output;
    // One refused image does not fail a run in which others were accepted: the status is 0 and the
    // refusal is the only error line left once progress is removed.
    EXPECT_EQ(HostTest::WithoutProgress(run.Errors), "imganalysis: refused " + temp.Path("cards/off-page.png") +
                              ": its markup leaves its page by more than 5 %\n");
    for(const char* report : {"Calculating features", "Training", "Quality report for: "}) {
        EXPECT_NE(run.Output.find(report), std::string::npos) << report << " in\n" << run.Output;
    }
    // The count is the ten cards plus the whole-image one, 11; the off-page card is not in it. The
    // path is made canonical because the command prints the resolved one, which differs if the
    // temporary folder is reached through a link.
    const std::string summary = "model " + std::filesystem::canonical(models.Path(ModelFile)).string() + "\nimages " +
                                std::to_string(TrainingCards + 1) + "\nquality ";
    ASSERT_NE(run.Output.find(summary), std::string::npos) << run.Output;
    std::istringstream quality(run.Output.substr(run.Output.find(summary) + summary.size()));
    // If no number follows, the value stays at -1 or is set to 0 by the failed extraction. Both
    // fail the check below.
    double value = -1.0;
    quality >> value;
    EXPECT_GT(value, 0.5);
    // read-id reads a held-out card with the trained model.
    expectHeldOutCardRead("card");
}

TEST_F(TrainIdTest, FailuresGiveOneLineAndLeaveTheModelAsItWas)
{
    // The markup of card 0, the same index the cases below save their image with.
    const std::string good = cardMarkup(0);
    // The line after the scene's markup.
    const std::string next = ":" + std::to_string(HostTest::LinesOf(good) + 1) + ": ";
    // What is also part of the case's folder name, so it must be unique within the test, fit in a
    // path and hold no single quote.
    struct CCase {
        const char* What;
        // The markup line appended or put in place; for the command cases
        // the command line.
        std::string Input;
        std::string Part;
    };
    // Each line follows a complete valid markup, so the fault is on the line counted above. That
    // markup already has a field "names", so the empty and the out-of-image rectangles also show
    // that these faults are reported before the duplicate. The value 509 is one past the image's
    // width of 508. The strings with a NUL give their length, as they would otherwise end at it; a
    // change to such a text needs its length recounted.
    const CCase markupCases[] = {
        {"an unknown kind of line", "box 0 1 2 3 4", next + "a line is 'page ...' or 'field ...'"},
        {"a short field line", "field names 0 10 20 30", next + "a field line is 'field NAME PAGE"},
        {"a coordinate that is no number", "field names 0 10 20 3x 40", next + "'3x' is no whole number"},
        {"a coordinate beyond int", "field names 0 10 20 99999999999 40", next + "'99999999999' is no whole"},
        {"an unknown field", "field nickname 0 10 20 30 40", next + "the model has no field 'nickname' on page 0"},
        {"a field name of several words", "field family  names 0 10 20 30 40",
         next + "the model has no field 'family  names' on page 0"},
        {"a field name of another case", "field Names 0 10 20 30 40",
         next + "the model has no field 'Names' on page 0"},
        {"a field on a page the model lacks", "field names 1 10 20 30 40", next + "the model has no page 1"},
        {"an empty field rectangle", "field names 0 30 20 30 40", next + "the field's rectangle is empty"},
        {"a field leaving the image", "field names 0 10 20 509 40",
         next + "the field's rectangle leaves the image of 508 x 350 pixels"},
        {"a field at a negative position", "field names 0 -1 20 30 40",
         next + "the field's rectangle leaves the image"},
        {"a short page line", "page 0 1 2 3 4 5 6 7", next + "a page line is 'page INDEX"},
        {"page 0 twice", "page 0 40 40 468 40 468 310 40 310", next + "page 0 is given twice"},
        {"page 1 of a one-page model", "page 1 40 40 468 40 468 310 40 310", next + "the model has no page 1"},
        {"a field given twice", "field names 0 10 20 30 40", next + "the field 'names' on page 0 is given twice"},
        {"a NUL byte in a field name", std::string("field na\0mes 0 10 20 30 40", 26),
         next + "the model has no field 'na\\0mes' on page 0"},
        {"a NUL byte in a number", std::string("field names 0 10 20 3\0 40", 25),
         next + "'3\\0' is no whole number"},
        {"a NUL byte in an unknown line", std::string("bo\0x 0 1 2 3", 12),
         next + "a line is 'page ...' or 'field ...', not 'bo\\0x ...'"},
    };
    for(const CCase& c : markupCases) {
        SCOPED_TRACE(c.What);
        // A folder of its own keeps the faulty markup of one case out of the next run.
        const std::string folder = std::string("case ") + c.What;
        // Written as bytes: an input may hold a NUL.
        saveCard(folder, "card", 0, nullptr);
        temp.Write(folder + "/card.markup", good + c.Input + "\n");
        ExpectOneErrorLine(trainId(folder), 1, temp.Path(folder + "/card.markup") + c.Part);
        expectModelAsItWas();
    }
    // Page lines that replace the scene's.
    const CCase pageCases[] = {
        {"corners in the wrong turn", "page 0 40 40 40 310 468 310 468 40", ":3: the page corners make no convex"},
        {"crossed corners", "page 0 40 40 468 310 468 40 40 310", ":3: the page corners make no convex"},
        {"collinear corners", "page 0 40 40 200 40 468 40 40 310", ":3: the page corners make no convex"},
        {"a corner off the image", "page 0 40 40 509 40 468 310 40 310", ":3: the page corners leave the image"},
    };
    for(const CCase& c : pageCases) {
        SCOPED_TRACE(c.What);
        const std::string folder = std::string("case ") + c.What;
        // The good page line runs top left, top right, bottom right, bottom left. The cases go
        // round the other way, swap two corners so that the sides cross, put three corners on y
        // 40, or set one x to 509 in an image 508 wide.
        std::string markup = good;
        const std::size_t page = markup.find("page 0");
        // Replaced in place, so the line stays number 3 and the fields after it are unchanged.
        markup.replace(page, markup.find('\n', page) - page, c.Input);
        saveCard(folder, "card", 0, markup.c_str());
        ExpectOneErrorLine(trainId(folder), 1, temp.Path(folder + "/card.markup") + c.Part);
        expectModelAsItWas();
    }

    // An image without markup, beside a good one; a folder of markup alone.
    saveCard("unmarked", "a", 0);
    // The good image beside it does not save the run: a missing markup file is an error of the
    // whole folder, unlike a refused image.
    saveCard("unmarked", "b", 1, nullptr);
    // Markup without an image does not count as an image, so this folder must be reported as
    // having none.
    temp.Write("empty/notes.markup", good);
    // Stands in the folder that expectModelAsItWas lists, which is why that check leaves this name
    // out.
    models.Write("Image.Patterns/IDReader/junk.pat", "no model");
    saveCard("cards", "card", 0);
    // Kept apart from the rest of the command because one case gives another models root.
    const std::string withModels = " --models '" + models.Path() + "'";
    const std::string cards = "train-id '" + temp.Path("cards") + "'";
    const CCase commandCases[] = {
        {"an image without markup", "train-id '" + temp.Path("unmarked") + "' --model card" + withModels,
         "the image '" + temp.Path("unmarked/b.png") + "' has no markup file 'b.markup'"},
        {"no images", "train-id '" + temp.Path("empty") + "' --model card" + withModels, "has no images"},
        {"a missing folder", "train-id '" + temp.Path("missing") + "' --model card" + withModels, "is not a folder"},
        {"a model name with a path", cards + " --model ../card" + withModels, "'../card' is not a plain file name"},
        {"an empty model name", cards + " --model ''" + withModels, "the document model needs a name"},
        {"a model that is not there", cards + " --model nothere" + withModels, "'IDReader/nothere.pat' is not in"},
        {"a file that holds no model", cards + " --model junk" + withModels, "junk.pat"},
        {"a models root that is no folder", cards + " --model card --models '" + temp.Path("none") + "'",
         "is not a folder"},
        {"the naive kind over generators that do not classify", cards + " --model card --kind 5" + withModels,
         "needs one text score per field class"},
    };
    // The cases can share the folder "cards" because each run must fail and leave the model as it
    // was.
    for(const CCase& c : commandCases) {
        SCOPED_TRACE(c.What);
        ExpectOneErrorLine(RunHost(c.Input), 1, c.Part);
        expectModelAsItWas();
    }
}

TEST_F(TrainIdTest, NoImageAcceptedAndAFailedSaveLeaveTheModelAsItWas)
{
    // The same refusal as in the training test, but here it is the folder's only image. Nothing is
    // left to train on, so the run fails with a second line and prints no report.
    saveCard("refused", "card", 0, nullptr);
    temp.Write("refused/card.markup", offPageMarkup(0));
    const CRun refused = trainId("refused");
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Output, "");
    EXPECT_EQ(HostTest::WithoutProgress(refused.Errors), "imganalysis: refused " + temp.Path("refused/card.png") +
                                  ": its markup leaves its page by more than 5 %\n"
                                  "imganalysis: no image of '" +
                                  temp.Path("refused") + "' was accepted for training\n");
    expectModelAsItWas();

    // The model is trained, but its new file cannot be written whole: the
    // run may write no file larger than the old model (the signal of an
    // oversized write ignored, so that the write fails instead).
    saveCard("cards", "card", 0);
    // Declared outside the block so that the result outlives the limit, which is lifted before the
    // checks.
    CRun failed;
    {
        // The case relies on the trained model being larger than the untrained one. A file of
        // exactly the limit's size could still be written, and the run would then succeed.
        const CFileSizeLimit limit(untrainedModel.size());
        failed = trainId("cards");
    }
    EXPECT_EQ(failed.Status, 1) << failed.Output;
    EXPECT_EQ(HostTest::LinesOf(HostTest::WithoutProgress(failed.Errors)), 1) << failed.Errors;
    // The text for EFBIG comes from the system's own messages, so the test does not depend on
    // their wording. It also tells this failure from another reason for not writing.
    const std::string target = "cannot write the file '" + std::filesystem::canonical(models.Path(ModelFile)).string() +
                               "': " + std::generic_category().message(EFBIG);
    EXPECT_NE(failed.Errors.find(target), std::string::npos) << failed.Errors;
    // The training reports may already be in the output, but the summary that starts with "model "
    // must not claim a file that was not saved.
    EXPECT_EQ(failed.Output.find("model "), std::string::npos) << failed.Output;
    expectModelAsItWas();
}

// Another run's lock on the model: the run is refused before it trains.
TEST_F(TrainIdTest, AModelBeingTrainedByAnotherRunIsRefused)
{
    saveCard("cards", "card", 0);
    // The resolved path, as the refusal names the model by it.
    const std::string model = std::filesystem::canonical(models.Path(ModelFile)).string();
    {
        // The block ends the lock before the second run below. That run's success shows that the
        // lock alone caused the refusal and that the refused run left nothing in the way.
        const Host::CFileLock other(model, "held by the test");
        ExpectOneErrorLine(trainId("cards"), 1,
                           "the document model '" + model +
                               "' is being trained by another run of train-id; run again when it ends");
        // Checked while the lock is still held, so the lock itself must not leave another file
        // beside the model.
        expectModelAsItWas();
    }
    const CRun run = trainId("cards");
    EXPECT_EQ(run.Status, 0) << run.Errors;
    EXPECT_NE(models.Read(ModelFile), untrainedModel);
}

TEST_F(TrainIdTest, LinkLoopsAndLinksToNothingAreSkippedWithOneLineEach)
{
    saveCard("cards", "card", 0);
    // A relative target is resolved from the link's own folder, so this link points to itself. The
    // second link has an absolute target that is never created.
    std::filesystem::create_symlink("loop.png", temp.Path("cards/loop.png"));
    std::filesystem::create_symlink(temp.Path("gone.png"), temp.Path("cards/dangling.png"));
    const CRun run = trainId("cards");
    // Neither link has a markup file, which for a real image would fail the run. Status 0 shows
    // that the links are dropped before markup is asked for.
    ASSERT_EQ(run.Status, 0) << run.Errors;
    // One line each, in the order the folder lists them.
    const std::string dangling = "skipped: dangling.png: a link to nothing\n";
    const std::string loop = "skipped: loop.png: " + std::generic_category().message(ELOOP) + "\n";
    const std::string errors = HostTest::WithoutProgress(run.Errors);
    // The order of a directory listing is not specified, so both orders are accepted.
    EXPECT_TRUE(errors == dangling + loop || errors == loop + dangling) << run.Errors;
    EXPECT_NE(run.Output.find("\nimages 1\n"), std::string::npos) << run.Output;
}

// The description of the synthetic cards' model: their fields on one page,
// "names" read from several hypotheses, one find-text generator.
std::string cardDescription(const std::string& documentName)
{
    // The indentation is part of the YAML: the field items have six blanks, and a key that belongs
    // to a field needs eight to line up with its name.
    std::string text = "# the synthetic cards\ndocument: " + documentName +
                       "\nkind: card\ngenerators:\n  - Image.Analysis.IDReader.FindTextGenerator\n"
                       "pages:\n  - name: front\n    fields:\n";
    for(const std::string& field : SyntheticCardFieldNames()) {
        text += "      - name: " + field + "\n" + (field == "names" ? "        kind: words\n" : "");
    }
    return text;
}

// make-id-model makes from the description the same model the builder makes
// from the same pages, fields and generators; train-id trains it and read-id
// reads a held-out card with it.
TEST_F(TrainIdTest, AModelMadeFromItsDescriptionIsTrainedAndRead)
{
    // The document name must be the "card" that SetUp gives the builder, or the bytes could not be
    // compared below. The file name "made" is different on purpose of the comparison: it must not
    // enter the content.
    temp.Write("card.yaml", cardDescription("card"));
    const std::string made = "Image.Patterns/IDReader/made.pat";
    const CRun make = RunHost("make-id-model '" + temp.Path("card.yaml") + "' --model made --models '" +
                              models.Path() + "'");
    ASSERT_EQ(make.Status, 0) << make.Errors;
    EXPECT_EQ(make.Errors, "");
    // The path is expected as it was given with --models, not resolved as in the output of
    // train-id.
    EXPECT_EQ(make.Output, "model " + models.Path(made) + "\npages 1\nfields " +
                               std::to_string(SyntheticCardFieldNames().size()) + "\n");
    EXPECT_TRUE(models.Read(made) == untrainedModel);

    // A second make would replace what may be a trained model: refused.
    ExpectOneErrorLine(RunHost("make-id-model '" + temp.Path("card.yaml") + "' --model made --models '" +
                               models.Path() + "'"),
                       1, "the document model '" + models.Path(made) + "' exists already");
    EXPECT_TRUE(models.Read(made) == untrainedModel);

    for(int i = 0; i < TrainingCards; ++i) {
        saveCard("cards", "card" + std::to_string(i), i);
    }
    // Replaces the default options, so the kind is repeated to train as the other tests do.
    const CRun run = trainId("cards", "--model made --kind 2");
    ASSERT_EQ(run.Status, 0) << run.Errors << run.Output;
    EXPECT_NE(models.Read(made), untrainedModel);
    expectHeldOutCardRead("made");
}

TEST(MakeIdModel, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    for(const char* arguments : {"make-id-model", "make-id-model card.yaml", "make-id-model --model card",
                                 "make-id-model a.yaml b.yaml --model card", "make-id-model a.yaml --model"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis make-id-model DESCRIPTION --model NAME");
    }
}

// Each fault of a description is one line naming the file (and the line
// where the YAML places the fault), and nothing is written.
TEST(MakeIdModel, BadDescriptionsGiveOneLineAndWriteNothing)
{
    const TestSupport::CTempFolder temp{"make-id-model"};
    // Created empty, so that any file or folder a failed run leaves there shows in the is_empty
    // checks.
    temp.MakeFolder("models");
    const std::string head = "document: card\nkind: card\ngenerators: [Image.Analysis.IDReader.FindTextGenerator]\n";
    const std::string page = "pages:\n  - name: front\n    fields:\n      - name: surname\n";
    struct CCase {
        std::string Text;
        std::string Part;
    };
    // Most cases have a single fault. Those with the generator "a" have a second one, and the
    // wrong document kind must be reported first. For the unclosed list only the file name is
    // expected, so the parser's own wording stays out of the test.
    const std::vector<CCase> cases = {
        {"- document\n- kind\n", "the description is not a mapping of keys"},
        {"kind: card\ngenerators: [Image.Analysis.IDReader.FindTextGenerator]\n" + page, "it has no document"},
        {"document: card\nkind: booklet\ngenerators: [a]\n" + page,
         "line 2: the document kind 'booklet' is not card or passport"},
        {head, "it has no pages"},
        {head + "pages: []\n", "line 4: pages is not a list of at least one item"},
        {"document: card\nkind: card\ngenerators: []\n" + page,
         "line 3: generators is not a list of at least one item"},
        {"document: card\nkind: card\ngenerators: [Image.Analysis.NoSuchGenerator]\n" + page,
         "line 3: 'Image.Analysis.NoSuchGenerator' is no field-hypothesis generator"},
        {"document: card\nkind: card\ngenerators: [Image.Analysis.IDReader.DocumentModelBuilder]\n" + page,
         "'Image.Analysis.IDReader.DocumentModelBuilder' is no field-hypothesis generator"},
        {head + page + "  - name: back\n    fields:\n      - name: number\n", "line 5: a card has 1 page, not 2"},
        {"document: pass\nkind: passport\ngenerators: [Image.Analysis.IDReader.FindTextGenerator]\n" + page,
         "line 5: a passport has 2 pages, not 1"},
        {head + page + "      - name: surname\n", "line 8: the field name 'surname' is given twice on its page"},
        {head + page + "        kind: many\n", "line 8: the field kind 'many' is not line, lines or words"},
        {head + page + "      - name: given names\n", "line 8: the field name 'given names' holds a blank"},
        // A plain scalar folded over lines keeps its line break: the message writes it out.
        {std::string("document: card\nkind: card\n\n  x\ngenerators: [a]\n") + page,
         "line 2: the document kind 'card\\x0ax' is not card or passport"},
        {head + page + "      - name: \"given\\tname\"\n", "line 8: the field name 'given\\x09name' holds a blank"},
        {head + "pages:\n  - name: front\n    size: 1000\n    fields:\n      - name: surname\n",
         "line 6: unknown key 'size'"},
        {head + "pages:\n  - name: front\n", "line 5: it has no fields"},
        {head + page + "colour: red\n", "line 8: unknown key 'colour'"},
        {"document: [card\n", "card.yaml"},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Text);
        temp.Write("card.yaml", c.Text);
        ExpectOneErrorLine(RunHost("make-id-model '" + temp.Path("card.yaml") + "' --model card --models '" +
                                   temp.Path("models") + "'"),
                           1, c.Part);
        EXPECT_TRUE(std::filesystem::is_empty(temp.Path("models")));
    }
    // The file card.yaml still holds the last case's broken YAML here. The missing models folder
    // and the name with a slash must nevertheless be the faults reported, so both are checked
    // before the description is parsed.
    for(const auto& [arguments, part] : std::vector<std::pair<std::string, std::string>>{
            {"'" + temp.Path("none.yaml") + "' --model card --models '" + temp.Path("models") + "'", "none.yaml"},
            {"'" + temp.Path("models") + "' --model card --models '" + temp.Path("models") + "'", "is a folder"},
            {"'" + temp.Path("card.yaml") + "' --model card --models '" + temp.Path("gone") + "'",
             "the models folder '" + temp.Path("gone") + "' is not a folder"},
            {"'" + temp.Path("card.yaml") + "' --model a/b --models '" + temp.Path("models") + "'",
             "is not a plain file name"}}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost("make-id-model " + arguments), 1, part);
        EXPECT_TRUE(std::filesystem::is_empty(temp.Path("models")));
    }
    // Without --models the model goes under the first root of the shared-files
    // path (empty items skipped); without either there is nowhere to write.
    temp.Write("card.yaml", cardDescription("card"));
    // The variable is removed for this run because the environment of the tests may set it. The
    // description is valid by now, which leaves the missing folder as the only fault.
    ExpectOneErrorLine(RunHost("make-id-model '" + temp.Path("card.yaml") + "' --model card", IA_HOST_PATH,
                               "env -u IA_SHARED_FILES_PATH "),
                       1, "no models folder to write into: give --models DIR or set IA_SHARED_FILES_PATH");
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path("models")));
    // The leading colon makes an empty first item. It must be skipped rather than taken as a
    // folder, which leaves the models folder as the first root and "/elsewhere" unused.
    const CRun made = RunHost("make-id-model '" + temp.Path("card.yaml") + "' --model card", IA_HOST_PATH,
                              "IA_SHARED_FILES_PATH=':" + temp.Path("models") + ":/elsewhere' ");
    ASSERT_EQ(made.Status, 0) << made.Errors;
    // The models folder was empty until now, so the command also has to create the two folders
    // above the file.
    EXPECT_TRUE(std::filesystem::is_regular_file(temp.Path("models/Image.Patterns/IDReader/card.pat")));
}

} // namespace
