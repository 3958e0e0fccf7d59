// The host's duplicates command on a copy of the shipped sample folder (a
// scene, its exact copy, its turned, scaled and cropped copies, unrelated
// scenes, a text page and a text file), with a file named as an image that
// holds no image, and with links that lead nowhere.
#include "HostRun.h"
#include "support/TempFolder.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

namespace fs = std::filesystem;

const std::set<std::string> NearDuplicates = {"harbour.png", "harbour-turned.png", "harbour-scaled.png",
                                              "harbour-cropped.png"};

// The sample folder with "broken.png", a text file under an image's name.
class CSampleFolder {
public:
    CSampleFolder() : folder("duplicates-command")
    {
        fs::copy(IA_DUPLICATE_SAMPLES_PATH, folder.Path("images"));
        std::ofstream(folder.Path("images/broken.png")) << "not a picture\n";
    }

    std::string Images() const { return folder.Path("images"); }
    std::string Path(const std::string& relative) const { return folder.Path(relative); }

private:
    TestSupport::CTempFolder folder;
};

std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

// The output's lines without the pairs' scores.
std::set<std::string> PairsOf(const std::string& output)
{
    std::set<std::string> lines;
    std::istringstream stream(output);
    for(std::string line; std::getline(stream, line);) {
        if(line.rfind("similar: ", 0) == 0) {
            line.erase(line.rfind(' '));
        }
        lines.insert(line);
    }
    return lines;
}

// The copy once; the four views of the scene paired with each other and
// with nothing else.
void ExpectTheDuplicates(const CRun& run)
{
    ASSERT_EQ(run.Status, 0) << run.Errors;
    const std::set<std::string> lines = PairsOf(run.Output);
    EXPECT_TRUE(lines.count("copies: harbour.png renamed-harbour.png")) << run.Output;
    for(const char* other : {"harbour-turned.png", "harbour-scaled.png", "harbour-cropped.png"}) {
        EXPECT_TRUE(lines.count(std::string("similar: ") + other + " harbour.png")) << other << "\n" << run.Output;
    }
    for(const std::string& line : lines) {
        SCOPED_TRACE(line);
        if(line.rfind("similar: ", 0) == 0) {
            std::istringstream words(line.substr(9));
            std::string first;
            std::string second;
            words >> first >> second;
            EXPECT_TRUE(NearDuplicates.count(first) && NearDuplicates.count(second));
        } else {
            EXPECT_EQ(line, "copies: harbour.png renamed-harbour.png");
        }
    }
}

TEST(DuplicatesCommand, FindsTheCopyAndTheNearDuplicatesOnly)
{
    const CSampleFolder samples;
    const CRun run = RunHost("duplicates " + Quoted(samples.Images()));
    ExpectTheDuplicates(run);
    // The two files that are no images, one line each; a progress line per file.
    EXPECT_NE(run.Errors.find("\nskipped: notes.txt: not an image file"), std::string::npos) << run.Errors;
    EXPECT_NE(run.Errors.find("\nskipped: broken.png: "), std::string::npos) << run.Errors;
    EXPECT_NE(run.Errors.find("file 9 of 10: notes.txt\n"), std::string::npos) << run.Errors;
}

TEST(DuplicatesCommand, InMemoryAndInAFolderTheSamePairs)
{
    const CSampleFolder samples;
    const CRun inMemory = RunHost("duplicates " + Quoted(samples.Images()) + " --memory");
    ExpectTheDuplicates(inMemory);
    const CRun stored =
        RunHost("duplicates " + Quoted(samples.Images()) + " --index " + Quoted(samples.Path("index/a")));
    ExpectTheDuplicates(stored);
    EXPECT_EQ(PairsOf(inMemory.Output), PairsOf(stored.Output));
    EXPECT_TRUE(fs::exists(samples.Path("index/a/tarfHashKeys.dat")));
    // A folder that holds an index is not indexed again.
    const CRun again =
        RunHost("duplicates " + Quoted(samples.Images()) + " --index " + Quoted(samples.Path("index/a")));
    ExpectOneErrorLine(again, 1, "already holds an image retrieval index");
}

TEST(DuplicatesCommand, LinkLoopsAndLinksToNothingAreSkippedWithOneLineEach)
{
    const CSampleFolder samples;
    fs::create_symlink("loop.png", samples.Path("images/loop.png"));
    fs::create_symlink(samples.Path("images/ring-b.png"), samples.Path("images/ring-a.png"));
    fs::create_symlink(samples.Path("images/ring-a.png"), samples.Path("images/ring-b.png"));
    fs::create_symlink(samples.Path("gone.png"), samples.Path("images/dangling.png"));
    // A link to one of the images is that image under another name.
    fs::create_symlink(samples.Path("images/harbour.png"), samples.Path("images/linked-harbour.png"));
    const CRun run = RunHost("duplicates " + Quoted(samples.Images()));
    ASSERT_EQ(run.Status, 0) << run.Errors;
    const std::string loop = std::generic_category().message(ELOOP);
    for(const std::string& line : {"skipped: loop.png: " + loop, "skipped: ring-a.png: " + loop,
                                  "skipped: ring-b.png: " + loop, std::string("skipped: dangling.png: a link to nothing")}) {
        EXPECT_NE(("\n" + run.Errors).find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.Errors;
    }
    EXPECT_TRUE(PairsOf(run.Output).count("copies: harbour.png linked-harbour.png renamed-harbour.png"))
        << run.Output;
    EXPECT_NE(run.Errors.find("file 11 of 11: "), std::string::npos) << run.Errors;
}

// An entry the run may not read: the run is made as an ordinary user when
// the tests run as the superuser, who reads everything.
TEST(DuplicatesCommand, EntriesThatMayNotBeReadAreSkippedWithOneLineEach)
{
    const CSampleFolder samples;
    const std::string root = fs::path(samples.Images()).parent_path().string();
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(samples.Path("closed"));
    fs::copy_file(samples.Path("images/garden.png"), samples.Path("closed/garden.png"));
    fs::create_symlink(samples.Path("closed/garden.png"), samples.Path("images/closed-garden.png"));
    fs::permissions(samples.Path("closed"), fs::perms::none);
    fs::copy_file(samples.Path("images/market.png"), samples.Path("images/locked.png"));
    fs::permissions(samples.Path("images/locked.png"), fs::perms::none);
    const std::string arguments = "duplicates " + Quoted(samples.Images());
    const CRun run = geteuid() == 0
                         ? RunHost("--reuid=65534 --regid=65534 --clear-groups '" + std::string(IA_HOST_PATH) + "' " +
                                       arguments,
                                   "/usr/bin/setpriv")
                         : RunHost(arguments);
    fs::permissions(samples.Path("closed"), fs::perms::owner_all);
    ExpectTheDuplicates(run);
    const std::string denied = std::generic_category().message(EACCES);
    for(const std::string& line : {"skipped: closed-garden.png: " + denied, "skipped: locked.png: " + denied}) {
        EXPECT_NE(("\n" + run.Errors).find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.Errors;
    }
}

TEST(DuplicatesCommand, BadInputsGiveOneLine)
{
    const TestSupport::CTempFolder folder("duplicates-bad");
    fs::create_directories(folder.Path("texts"));
    std::ofstream(folder.Path("texts/notes.txt")) << "no pictures here\n";
    const struct {
        std::string Arguments;
        int Status;
        std::string Part;
    } cases[] = {
        {"duplicates", 2, "FOLDER"},
        {"duplicates a b", 2, "usage: imganalysis duplicates"},
        {"duplicates " + folder.Path("texts") + " --memory --index x", 2, "usage: imganalysis duplicates"},
        {"duplicates " + folder.Path("texts") + " --index", 2, "--index"},
        {"duplicates " + folder.Path("texts") + " --fast", 2, "--fast"},
        {"duplicates " + folder.Path("missing"), 1, "is not a folder"},
        {"duplicates " + folder.Path("texts"), 1, "no images"},
        {"duplicates " + folder.Path("texts/notes.txt"), 1, "is not a folder"},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.Arguments);
        ExpectOneErrorLine(RunHost(c.Arguments), c.Status, c.Part);
    }
}

TEST(DuplicatesCommand, HelpNamesTheOutput)
{
    const CRun run = RunHost("duplicates --help");
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Output.rfind("usage: imganalysis duplicates FOLDER [--index DIR] [--memory]\n", 0), 0u);
    EXPECT_NE(run.Output.find("similar: A B SCORE"), std::string::npos);
}

} // namespace
