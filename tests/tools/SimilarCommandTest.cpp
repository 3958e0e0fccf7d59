// The host's kept indexes: "similar" on the TARF index "duplicates --index"
// keeps, and "index" with "similar" on page-layout and GIST indexes of
// rendered pages and scenes.
#include "HostFiles.h"
#include "HostRun.h"
#include "Vocabulary.h"
#include "features/TexturedScene.h"
#include "features/GaborFilterBank.h"
#include "retrieval/GistDescriptorCalculator.h"
#include "support/SpacedWordsPage.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using BObj::CPtr;
using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::Quoted;
using HostTest::RunHost;
using HostTest::SaveImageFile;
using Image::IImage;

namespace fs = std::filesystem;

// One line of the command's answer after parsing. A score that is missing from the line is read as
// 0.
struct CLine {
    std::string Name;
    double Score = 0.0;
};

// The "similar: NAME SCORE" lines, in order; any other line fails.
std::vector<CLine> SimilarLines(const std::string& output)
{
    std::vector<CLine> lines;
    std::istringstream stream(output);
    for(std::string line; std::getline(stream, line);) {
        // Not fatal, as the function returns a value; the line is still parsed, and the caller's
        // checks show what came out.
        EXPECT_EQ(line.rfind("similar: ", 0), 0u) << line;
        // "similar: " has 9 characters, so "similar: page.png 0.93" gives the name "page.png" and
        // the score 0.93. The words are split at blanks, so the files in these tests have names
        // without any.
        std::istringstream words(line.substr(9));
        CLine parsed;
        words >> parsed.Name >> parsed.Score;
        lines.push_back(parsed);
    }
    return lines;
}

std::vector<std::string> NamesOf(const std::vector<CLine>& lines)
{
    std::vector<std::string> names;
    for(const CLine& line : lines) {
        names.push_back(line.Name);
    }
    return names;
}

TEST(SimilarCommand, TheTarfIndexOfDuplicatesFindsTheViewsOfAScene)
{
    const TestSupport::CTempFolder folder("similar-tarf");
    // The samples are copied so that the runs work on a folder of the test's own and leave the
    // shared one alone. Without the recursive option only the files directly in the folder are
    // taken.
    fs::copy(IA_DUPLICATE_SAMPLES_PATH, folder.Path("images"));
    // This run has to come first: "duplicates" makes the index that "similar" then opens. No
    // --kind is given below, and the kind looked for is then tarf.
    const CRun kept = RunHost("duplicates " + Quoted(folder.Path("images")) + " --index " + Quoted(folder.Path("index")));
    ASSERT_EQ(kept.Status, 0) << kept.Errors;

    const CRun run = RunHost("similar " + Quoted(folder.Path("images/harbour-turned.png")) + " --index " +
                             Quoted(folder.Path("index")));
    ASSERT_EQ(run.Status, 0) << run.Errors;
    const std::vector<CLine> lines = SimilarLines(run.Output);
    const std::vector<std::string> names = NamesOf(lines);
    // The views of the harbour and its exact copy only, best first; the copy
    // right after the original, with its score.
    ASSERT_FALSE(lines.empty()) << run.Output;
    // The query is itself one of the indexed images, so its best match must be itself.
    EXPECT_EQ(lines[0].Name, "harbour-turned.png") << run.Output;
    for(const std::string& name : names) {
        EXPECT_NE(name.find("harbour"), std::string::npos) << run.Output;
    }
    const auto original = std::find(names.begin(), names.end(), "harbour.png");
    ASSERT_NE(original, names.end()) << run.Output;
    // The iterator is checked against the end twice, as the next line reads one element behind it
    // and a step past the end would be invalid.
    ASSERT_NE(original + 1, names.end()) << run.Output;
    EXPECT_EQ(*(original + 1), "renamed-harbour.png");
    const std::size_t at = static_cast<std::size_t>(original - names.begin());
    // Exact equality is right for these doubles: equal images must get the same printed score, and
    // the same text parses to the same value.
    EXPECT_EQ(lines[at].Score, lines[at + 1].Score);
    for(std::size_t i = 1; i < lines.size(); ++i) {
        // Equal neighbours are allowed, because the copy ties with its original.
        EXPECT_LE(lines[i].Score, lines[i - 1].Score) << run.Output;
    }

    const CRun top = RunHost("similar " + Quoted(folder.Path("images/harbour-turned.png")) + " --index " +
                             Quoted(folder.Path("index")) + " --top 2");
    ASSERT_EQ(top.Status, 0) << top.Errors;
    // --top may only cut the list and not change its order. The checks above have found the
    // original and an entry behind it, so names has at least two elements.
    EXPECT_EQ(NamesOf(SimilarLines(top.Output)), std::vector<std::string>(names.begin(), names.begin() + 2));
}

// A page of spaced words on a larger white sheet, shifted by (left, top).
CPtr<IImage> PageOn(const TestSupport::CPage& page, int width, int height, int left, int top)
{
    return TestSupport::MakeGrayImage(width, height, [&](int x, int y) {
        // Turns a place on the sheet into one on the page. With left 60 and top 40 the sheet's
        // (100, 90) reads the page's (40, 50); places outside the page give 0, which is white, as
        // the values are darkness.
        const int px = x - left;
        const int py = y - top;
        if(px < 0 || py < 0 || px >= page.Width || py >= page.Height) {
            return 0;
        }
        // The page is stored row by row, so a step down is Width elements.
        return page.Darkness[static_cast<std::size_t>(py * page.Width + px)];
    }, 300);
}

TEST(SimilarCommand, ALayoutIndexFindsTheShiftedPageFirst)
{
    const TestSupport::CTempFolder folder("similar-layout");
    fs::create_directories(folder.Path("pages"));
    const TestSupport::CPage page = TestSupport::RenderSpacedWords(
        TestSupport::WordsOf("The harbour was quiet in the early morning and the fishing boats lay side by side "
                             "along the old stone quay while a few gulls circled over the water"),
        640, 480);
    const TestSupport::CPage other = TestSupport::RenderSpacedWords(
        TestSupport::WordsOf("Seventy-two boxes of pears forty sacks of flour and 315 jars of honey were "
                             "counted twice before the ship sailed at noon"),
        640, 480);
    SaveImageFile(folder, *PageOn(page, 640, 480, 0, 0), "pages/page.png");
    SaveImageFile(folder, *PageOn(other, 640, 480, 0, 0), "pages/other.png");
    // The sheet has room for the whole moved page: 60 + 640 = 700 of 740 and 40 + 480 = 520 of
    // 560. No word is cut off, and only the place of the words differs from the indexed page.
    const std::string shifted = SaveImageFile(folder, *PageOn(page, 740, 560, 60, 40), "shifted.png");

    const CRun index =
        RunHost("index " + Quoted(folder.Path("pages")) + " --index " + Quoted(folder.Path("layout")) + " --kind layout");
    ASSERT_EQ(index.Status, 0) << index.Errors;
    EXPECT_EQ(index.Output, "indexed 2 images\n");

    const CRun run = RunHost("similar " + shifted + " --index " + Quoted(folder.Path("layout")) + " --kind layout");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    const std::vector<CLine> lines = SimilarLines(run.Output);
    ASSERT_FALSE(lines.empty()) << run.Output;
    EXPECT_EQ(lines[0].Name, "page.png") << run.Output;
    // Finding the page first is not enough; the shift may cost it hardly any score.
    EXPECT_GT(lines[0].Score, 0.9) << run.Output;
    for(std::size_t i = 1; i < lines.size(); ++i) {
        // The other page may be missing from the answer, but if it is there it must stay far
        // behind: with 0.96 for the first, below 0.48.
        EXPECT_LT(lines[i].Score, 0.5 * lines[0].Score) << run.Output;
    }
    // The index is not one of the other kinds.
    ExpectOneErrorLine(RunHost("similar " + shifted + " --index " + Quoted(folder.Path("layout"))), 1,
                       "holds no tarf index");
}

constexpr int SceneWidth = 200;
constexpr int SceneHeight = 150;

// The textured scene of the seed, its brightness b becoming gain * b.
CPtr<IImage> Scene(unsigned seed, double gain = 1.0)
{
    const TestSupport::CTexturedScene scene(seed, SceneWidth, SceneHeight, 60);
    return TestSupport::MakeGrayImage(SceneWidth, SceneHeight, [&](int x, int y) {
        // Adding 0.5 samples the scene at the centre of the pixel and not at its corner.
        const double b = scene.Brightness(x + 0.5, y + 0.5);
        // MakeGrayImage takes darkness, so the brightness is turned round. The clamp keeps a gain
        // above 1 within 0 to 255.
        return static_cast<int>(std::lround(255 - std::clamp(gain * b, 0.0, 255.0)));
    });
}

// The GIST descriptor a new index computes: 72 filters, 4 x 4 cells at 256 x 256.
CPtr<Image::IPointDescriptor> NewIndexGist(IImage* image)
{
    const auto builder = BObj::CreateObject<Image::IGaborFilterBankBuilder>(u"Image.Analysis.GaborFilterBankBuilder");
    // These values must stay equal to those the index command uses for a new index. Descriptors
    // made with other filters or cells could not be compared with the ones the command computes,
    // and the vocabulary below would be of no use.
    Image::CGistParams params;
    // 9 times 8 gives the 72 filters.
    params.FilterBank = builder->BuildByFrequencyRange(0.05, 6.0, 9, 8);
    params.Width = 256;
    params.Height = 256;
    params.CellsAcross = 4;
    params.CellsDown = 4;
    const auto calculator =
        BObj::CreateObject<Image::IGistDescriptorCalculator>(u"Image.Analysis.GistDescriptorCalculator");
    calculator->SetImage(image);
    CPtr<Image::IPointDescriptor> descriptor;
    calculator->CalculatePointDescriptor(descriptor, params);
    return descriptor;
}

TEST(SimilarCommand, AGistIndexFindsTheBrighterCopyOfAScene)
{
    const TestSupport::CTempFolder folder("similar-gist");
    fs::create_directories(folder.Path("models/Image.Patterns"));
    fs::create_directories(folder.Path("scenes"));
    // A vocabulary of three words: GIST descriptors of other scenes.
    BObj::CArray<Image::CDescriptorsCluster> words;
    // The seeds 201 to 203 are apart from the 11 to 13 of the indexed scenes, so no indexed scene
    // is itself a word of the vocabulary.
    for(unsigned seed = 201; seed <= 203; ++seed) {
        words.Add(Image::CDescriptorsCluster{0.0, NewIndexGist(Scene(seed).Ptr())});
    }
    {
        // The command looks for exactly this name, as the error for the missing file below shows.
        // The block closes the archive and then the file, in reverse order of their making, so all
        // bytes are on disk before the host runs.
        BObj::CFile file(folder.UPath("models/Image.Patterns/clusters.gistis.2000.1.icp"),
                         BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(RetrievalTests::Pattern(words).Ptr());
    }
    for(const unsigned seed : {11u, 12u, 13u}) {
        SaveImageFile(folder, *Scene(seed), "scenes/scene-" + std::to_string(seed) + ".png");
    }
    // The gain multiplies each brightness, so 200 becomes 170 while the pattern stays. The match
    // has to hold although hardly a pixel is equal to that of scene 12.
    const std::string brighter = SaveImageFile(folder, *Scene(12, 0.85), "brighter.png");
    const std::string models = " --models " + Quoted(folder.Path("models"));

    // Without the vocabulary: one line naming it, and no index left behind.
    const CRun missing = RunHost("index " + Quoted(folder.Path("scenes")) + " --index " + Quoted(folder.Path("none")) +
                                 " --kind gist");
    ExpectOneErrorLine(missing, 1, "clusters.gistis.2000.1.icp");
    EXPECT_FALSE(fs::exists(folder.Path("none")));

    const CRun index = RunHost("index " + Quoted(folder.Path("scenes")) + " --index " + Quoted(folder.Path("gist")) +
                               " --kind gist" + models);
    ASSERT_EQ(index.Status, 0) << index.Errors;
    EXPECT_EQ(index.Output, "indexed 3 images\n");
    // The query needs --models as well: its descriptor is compared by way of the same vocabulary
    // the index was built with.
    const CRun run = RunHost("similar " + brighter + " --index " + Quoted(folder.Path("gist")) + " --kind gist" + models);
    ASSERT_EQ(run.Status, 0) << run.Errors;
    const std::vector<CLine> lines = SimilarLines(run.Output);
    ASSERT_FALSE(lines.empty()) << run.Output;
    EXPECT_EQ(lines[0].Name, "scene-12.png") << run.Output;
}

TEST(SimilarCommand, BadInputsGiveOneLine)
{
    const TestSupport::CTempFolder folder("similar-bad");
    fs::create_directories(folder.Path("empty"));
    fs::create_directories(folder.Path("texts"));
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // a command reads the folder.
    std::ofstream(folder.Path("texts/notes.txt")) << "no pictures\n";
    std::ofstream(folder.Path("a-file")) << "x\n";
    const std::string image = SaveImageFile(folder, *Scene(3), "query.png");
    // Each case has one fault, or two to fix the order of the checks. Status 2 is for arguments
    // that are wrong in themselves, 1 for files and folders that do not serve. "index" refuses the
    // kind tarf, whose index "duplicates" makes. With a text file as image and an empty index
    // folder, the image is named; with no images and a plain file as index, the missing images
    // are.
    const struct {
        std::string Arguments;
        int Status;
        std::string Part;
    } cases[] = {
        {"similar " + image, 2, "--index"},
        {"similar --index " + Quoted(folder.Path("empty")), 2, "IMAGE"},
        {"similar " + image + " --index x --kind words", 2, "--kind"},
        {"similar " + image + " --index x --top 0", 2, "--top"},
        {"index " + Quoted(folder.Path("texts")), 2, "--index"},
        {"index " + Quoted(folder.Path("texts")) + " --index x --kind tarf", 2, "--kind"},
        {"similar " + image + " --index " + Quoted(folder.Path("missing")), 1, "does not exist"},
        {"similar " + image + " --index " + Quoted(folder.Path("empty")), 1, "holds no tarf index"},
        {"similar " + image + " --index " + Quoted(folder.Path("empty")) + " --kind layout", 1, "holds no layout index"},
        {"similar " + Quoted(folder.Path("a-file")) + " --index " + Quoted(folder.Path("empty")), 1, "a-file"},
        {"index " + Quoted(folder.Path("texts")) + " --index " + Quoted(folder.Path("out")), 1, "no images"},
        {"index " + Quoted(folder.Path("missing")) + " --index " + Quoted(folder.Path("out")), 1, "missing"},
        {"index " + Quoted(folder.Path("texts")) + " --index " + Quoted(folder.Path("a-file")), 1, "no images"},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.Arguments);
        ExpectOneErrorLine(RunHost(c.Arguments), c.Status, c.Part);
    }
    // A failed run must not make the index folder, nor leave anything in one that was empty.
    EXPECT_FALSE(fs::exists(folder.Path("out")));
    EXPECT_TRUE(fs::is_empty(folder.Path("empty")));
}

TEST(SimilarCommand, AnIndexFolderThatHoldsAnIndexIsNotIndexedAgainAndKeepsIt)
{
    const TestSupport::CTempFolder folder("similar-again");
    fs::create_directories(folder.Path("pages"));
    const TestSupport::CPage page = TestSupport::RenderSpacedWords(TestSupport::WordsOf("a few words on a page"), 400, 300);
    SaveImageFile(folder, *PageOn(page, 400, 300, 0, 0), "pages/page.png");
    const std::string arguments =
        "index " + Quoted(folder.Path("pages")) + " --index " + Quoted(folder.Path("layout")) + " --kind layout";
    ASSERT_EQ(RunHost(arguments).Status, 0);
    // Name and size of each index file are noted before and after the refused run. They are sorted
    // below because the iterator's order is not fixed and might differ between the two passes.
    std::vector<std::string> before;
    for(const fs::directory_entry& entry : fs::directory_iterator(folder.Path("layout"))) {
        before.push_back(entry.path().filename().string() + " " + std::to_string(entry.file_size()));
    }
    ExpectOneErrorLine(RunHost(arguments), 1, "already holds an image retrieval index");
    std::vector<std::string> after;
    for(const fs::directory_entry& entry : fs::directory_iterator(folder.Path("layout"))) {
        after.push_back(entry.path().filename().string() + " " + std::to_string(entry.file_size()));
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
}

// The index is made beside its folder: a run killed outright (SIGKILL)
// leaves the folder as it was (here: missing, then holding other files),
// and the next run removes what the killed one left beside it.
TEST(SimilarCommand, AKilledIndexRunLeavesTheFolderAsItWasAndTheNextRunIndexes)
{
    const TestSupport::CTempFolder folder("similar-killed");
    fs::create_directories(folder.Path("pages"));
    const TestSupport::CPage page = TestSupport::RenderSpacedWords(TestSupport::WordsOf("a few words on a page"), 400, 300);
    const std::string first = SaveImageFile(folder, *PageOn(page, 400, 300, 0, 0), "pages/page-00.png");
    // Enough pages (the page moved by a few pixels, no two alike) that the
    // run is still indexing when it is killed.
    for(int i = 1; i < 80; ++i) {
        // The offsets (i % 10, i / 10) are different for each i below 100: page 37 is moved by (7,
        // 3). The largest, (9, 7), still fits, as 9 + 400 = 409 of 420 and 7 + 300 = 307 of 320.
        // With page-00 this makes 80 images.
        SaveImageFile(folder, *PageOn(page, 420, 320, i % 10, i / 10), "pages/page-" + std::to_string(i) + ".png");
    }
    // A list of separate arguments, so the paths go in unquoted, unlike in the strings given to
    // RunHost.
    const std::vector<std::string> arguments{"index", folder.Path("pages"), "--index", folder.Path("layout"), "--kind",
                                             "layout"};
    const int status = HostTest::InterruptedRun(arguments, folder.Path(""), folder.Path(""), ".layout.new-", SIGKILL);
    // The status has the form waitpid gives. Had the run ended by itself before the signal,
    // WIFSIGNALED would be false and the test would fail instead of passing without having tested
    // a kill.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_FALSE(fs::exists(folder.Path("layout")));
    // The remains must be there now; otherwise the later check that they are gone would prove
    // nothing.
    EXPECT_FALSE(HostTest::EntriesNamed(folder.Path(""), ".layout.new-").empty());

    // Into a folder that holds other files: they stay beside the index.
    fs::create_directories(folder.Path("layout"));
    std::ofstream(folder.Path("layout/notes.txt")) << "kept\n";
    const std::string command = "index " + Quoted(folder.Path("pages")) + " --index " + Quoted(folder.Path("layout")) +
                                " --kind layout";
    const CRun run = RunHost(command);
    ASSERT_EQ(run.Status, 0) << run.Errors;
    // All 80 pages are counted again, so the new run starts from the beginning and does not carry
    // on from the remains.
    EXPECT_EQ(run.Output, "indexed 80 images\n");
    EXPECT_TRUE(HostTest::EntriesNamed(folder.Path(""), ".layout.new-").empty());
    std::ifstream notes(folder.Path("layout/notes.txt"));
    std::string line;
    EXPECT_TRUE(std::getline(notes, line) && line == "kept");
    // Shows that the index is usable and not just present: it is opened and searched with one of
    // its own pages.
    const CRun found = RunHost("similar " + first + " --index " + Quoted(folder.Path("layout")) + " --kind layout");
    EXPECT_EQ(found.Status, 0) << found.Errors;

    // Its files without the completeness mark (as a version before the mark
    // left them) are named incomplete, with how to start again.
    ASSERT_TRUE(fs::remove(folder.Path("layout/indexManifest.dat")));
    // The mark's removal was asserted, as remove gives false for a file that is not there. Without
    // the mark, "index" must not write over the files and "similar" must not search them; each
    // refuses with its own text and the way out.
    const CRun again = RunHost(command);
    ExpectOneErrorLine(again, 1, "holds an incomplete index");
    EXPECT_NE(again.Errors.find("remove the folder and run index again"), std::string::npos) << again.Errors;
    const CRun similar = RunHost("similar " + first + " --index " + Quoted(folder.Path("layout")) + " --kind layout");
    ExpectOneErrorLine(similar, 1, "is incomplete");
    EXPECT_NE(similar.Errors.find("run index FOLDER --index DIR --kind layout"), std::string::npos) << similar.Errors;
}

TEST(SimilarCommand, HelpNamesInputsOutputAndErrors)
{
    for(const char* command : {"index", "similar"}) {
        const CRun run = RunHost(std::string(command) + " --help");
        EXPECT_EQ(run.Status, 0);
        // The blank after the command's name makes sure that the usage line is that of this very
        // command. The help is looked for on the normal output and comes with status 0, while
        // wrong arguments give 2.
        EXPECT_EQ(run.Output.rfind(std::string("usage: imganalysis ") + command + " ", 0), 0u) << run.Output;
        EXPECT_NE(run.Output.find("Errors"), std::string::npos) << run.Output;
    }
}

} // namespace
