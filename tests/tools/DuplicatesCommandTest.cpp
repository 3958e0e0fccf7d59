// The host's duplicates command on a copy of the shipped sample folder (a
// scene, its exact copy, its turned, scaled and cropped copies, unrelated
// scenes, a text page and a text file), with a file named as an image that
// holds no image, and with links that lead nowhere.
#include "HostRun.h"
#include "support/TempFolder.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::EntriesNamed;
using HostTest::InterruptedRun;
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
    // The kept index is used again: nothing is indexed anew, the report is the same.
    const CRun again =
        RunHost("duplicates " + Quoted(samples.Images()) + " --index " + Quoted(samples.Path("index/a")));
    ASSERT_EQ(again.Status, 0) << again.Errors;
    EXPECT_EQ(again.Output, stored.Output);
    // Only the two files that are no images are tried again.
    EXPECT_NE(again.Errors.find("file 1 of 2: broken.png\n"), std::string::npos) << again.Errors;
    EXPECT_EQ(again.Errors.find("harbour"), std::string::npos) << again.Errors;
}

// The README's report of the sample folder.
const char* const SampleReport = "copies: harbour.png renamed-harbour.png\n"
                                 "similar: harbour-cropped.png harbour-scaled.png 17\n"
                                 "similar: harbour-cropped.png harbour-turned.png 217\n"
                                 "similar: harbour-cropped.png harbour.png 603\n"
                                 "similar: harbour-scaled.png harbour-turned.png 124\n"
                                 "similar: harbour-scaled.png harbour.png 88\n"
                                 "similar: harbour-turned.png harbour.png 453\n";

TEST(DuplicatesCommand, AnyNumberOfThreadsGivesTheSameReportAndLines)
{
    const CSampleFolder samples;
    for(const char* threads : {"1", "2", "3", "8"}) {
        SCOPED_TRACE(threads);
        const CRun run = RunHost("duplicates " + Quoted(samples.Images()) + " --threads " + threads);
        ASSERT_EQ(run.Status, 0) << run.Errors;
        EXPECT_EQ(run.Output, SampleReport);
        // A progress line per file in name order, the skipped files in theirs.
        EXPECT_NE(run.Errors.find("file 1 of 10: broken.png\nskipped: broken.png: "), std::string::npos)
            << run.Errors;
        EXPECT_NE(run.Errors.find("file 9 of 10: notes.txt\nskipped: notes.txt: not an image file (PNG, JPEG, BMP "
                                  "or TIFF)\nfile 10 of 10: renamed-harbour.png\n"),
                  std::string::npos)
            << run.Errors;
    }
}

// More threads than the memory budget holds (128 MiB each): the threads it
// holds are used, a note says so, and the report is the same.
TEST(DuplicatesCommand, ThreadsBeyondTheBudgetAreCutWithANote)
{
    const CSampleFolder samples;
    const CRun run = RunHost("--memory-budget 384 duplicates " + Quoted(samples.Images()) + " --threads 8");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(run.Output, SampleReport);
    EXPECT_NE(run.Errors.find("note: --threads 8: the memory holds 3 preparing threads, 3 are used\n"),
              std::string::npos)
        << run.Errors;
    // Within the budget nothing is said.
    const CRun within = RunHost("--memory-budget 384 duplicates " + Quoted(samples.Images()) + " --threads 3");
    ASSERT_EQ(within.Status, 0) << within.Errors;
    EXPECT_EQ(within.Output, SampleReport);
    EXPECT_EQ(within.Errors.find("note:"), std::string::npos) << within.Errors;
}

// A copy whose name sorts first is the one indexed, however the threads
// reach the files; two more copies under later names.
TEST(DuplicatesCommand, TheFirstFileOfEqualPixelsIsIndexedAtAnyNumberOfThreads)
{
    const CSampleFolder samples;
    for(const char* copy : {"a-harbour.png", "harbour-copy.png"}) {
        fs::copy_file(samples.Images() + "/harbour.png", samples.Images() + "/" + copy);
    }
    const CRun one = RunHost("duplicates " + Quoted(samples.Images()) + " --threads 1");
    ASSERT_EQ(one.Status, 0) << one.Errors;
    EXPECT_EQ(one.Output.rfind("copies: a-harbour.png harbour-copy.png harbour.png renamed-harbour.png\n", 0), 0u)
        << one.Output;
    // The later copies are in no pair.
    for(const std::string& line : PairsOf(one.Output)) {
        if(line.rfind("similar: ", 0) == 0) {
            EXPECT_EQ((line + " ").find(" harbour.png "), std::string::npos) << line;
            EXPECT_EQ(line.find("harbour-copy.png"), std::string::npos) << line;
            EXPECT_EQ(line.find("renamed-harbour.png"), std::string::npos) << line;
        }
    }
    for(const char* other : {"harbour-turned.png", "harbour-scaled.png", "harbour-cropped.png"}) {
        EXPECT_NE(one.Output.find(std::string("similar: a-harbour.png ") + other + " "), std::string::npos)
            << other << "\n" << one.Output;
    }
    for(const char* threads : {"2", "5", "12"}) {
        SCOPED_TRACE(threads);
        const CRun run = RunHost("duplicates " + Quoted(samples.Images()) + " --threads " + threads);
        EXPECT_EQ(run.Status, 0) << run.Errors;
        EXPECT_EQ(run.Output, one.Output);
        EXPECT_EQ(run.Errors, one.Errors);
    }
}

// Every file of the folder, with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for(const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if(entry.is_regular_file()) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << file.rdbuf();
            files.emplace(fs::relative(entry.path(), folder).string(), bytes.str());
        }
    }
    return files;
}

TEST(DuplicatesCommand, AKeptIndexExtendedReportsAsOneBuiltAtOnce)
{
    const CSampleFolder samples;
    const CRun atOnce = RunHost("duplicates " + Quoted(samples.Images()) + " --index " + Quoted(samples.Path("once")));
    ExpectTheDuplicates(atOnce);

    // The first run sees half of the files; the second the whole folder,
    // among them names that sort before the indexed ones and a copy of an
    // indexed file under a new name.
    const std::string growing = samples.Path("growing");
    fs::create_directories(growing);
    for(const char* name : {"garden.png", "harbour.png", "harbour-turned.png", "letter.png", "market.png"}) {
        fs::copy_file(samples.Images() + "/" + name, growing + "/" + name);
    }
    const CRun first = RunHost("duplicates " + Quoted(growing) + " --index " + Quoted(samples.Path("kept")));
    ASSERT_EQ(first.Status, 0) << first.Errors;
    EXPECT_NE(first.Output.find("similar: harbour-turned.png harbour.png"), std::string::npos) << first.Output;
    for(const char* name : {"harbour-cropped.png", "harbour-scaled.png", "renamed-harbour.png", "notes.txt", "broken.png"}) {
        fs::copy_file(samples.Images() + "/" + name, growing + "/" + name);
    }
    const CRun second = RunHost("duplicates " + Quoted(growing) + " --index " + Quoted(samples.Path("kept")));
    ASSERT_EQ(second.Status, 0) << second.Errors;
    EXPECT_EQ(second.Output, atOnce.Output);
    // Only the new files were read.
    EXPECT_NE(second.Errors.find("file 1 of 5: broken.png\n"), std::string::npos) << second.Errors;
    EXPECT_EQ(second.Errors.find("garden.png"), std::string::npos) << second.Errors;

    // Rebuilding starts over from the folder's files, with the same report.
    const CRun rebuilt =
        RunHost("duplicates " + Quoted(growing) + " --index " + Quoted(samples.Path("kept")) + " --rebuild");
    ASSERT_EQ(rebuilt.Status, 0) << rebuilt.Errors;
    EXPECT_EQ(rebuilt.Output, atOnce.Output);
    EXPECT_NE(rebuilt.Errors.find("file 1 of 10: broken.png\n"), std::string::npos) << rebuilt.Errors;
    EXPECT_EQ(FolderBytes(samples.Path("kept")).size(), FolderBytes(samples.Path("once")).size());
    // Nothing is left beside the index folder.
    for(const fs::directory_entry& entry : fs::directory_iterator(samples.Path(""))) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

TEST(DuplicatesCommand, AFolderWithADamagedOrForeignIndexIsRefusedUnchanged)
{
    const CSampleFolder samples;
    const std::string images = Quoted(samples.Images());
    ASSERT_EQ(RunHost("duplicates " + images + " --index " + Quoted(samples.Path("damaged"))).Status, 0);
    {
        // Cut the hash keys in half.
        const std::string keys = samples.Path("damaged/tarfHashKeys.dat");
        const auto size = fs::file_size(keys);
        fs::resize_file(keys, size / 2);
    }
    ASSERT_EQ(RunHost("index " + images + " --index " + Quoted(samples.Path("layout")) + " --kind layout").Status, 0);
    fs::create_directories(samples.Path("papers"));
    std::ofstream(samples.Path("papers/letter.txt")) << "keep me\n";
    const struct {
        std::string Folder;
        std::string Part;
    } cases[] = {
        {"damaged", "is damaged"},
        {"layout", "holds no duplicates index"},
        {"papers", "holds no duplicates index"},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        const std::map<std::string, std::string> before = FolderBytes(samples.Path(c.Folder));
        ExpectOneErrorLine(RunHost("duplicates " + images + " --index " + Quoted(samples.Path(c.Folder))), 1, c.Part);
        EXPECT_EQ(FolderBytes(samples.Path(c.Folder)), before);
    }
    // A damaged index is started over on request.
    const CRun rebuilt = RunHost("duplicates " + images + " --index " + Quoted(samples.Path("damaged")) + " --rebuild");
    ExpectTheDuplicates(rebuilt);
    // --rebuild without a kept index is a bad command line.
    ExpectOneErrorLine(RunHost("duplicates " + images + " --rebuild"), 2, "--rebuild");
}

// Three more copies of each of the sample folder's unrelated pictures, so
// that a run is still indexing a while after it starts.
void AddPictureCopies(const CSampleFolder& samples)
{
    for(int copy = 1; copy <= 3; ++copy) {
        for(const char* name : {"garden.png", "harbour.png", "market.png"}) {
            fs::copy_file(samples.Images() + "/" + name,
                          samples.Images() + "/copy" + std::to_string(copy) + "-" + name);
        }
    }
}

TEST(DuplicatesCommand, AnInterruptedRunLeavesNoFolderOfItsOwn)
{
    const CSampleFolder samples;
    // Enough files that the run is still indexing when the signal comes.
    AddPictureCopies(samples);
    const std::string temporary = samples.Path("tmp");
    fs::create_directories(temporary);
    for(const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const int status = InterruptedRun({"duplicates", samples.Images()}, temporary, temporary,
                                          "imganalysis-duplicates-", signal);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(fs::is_empty(temporary));
    }
    // A kept index interrupted while it is extended stays as it was.
    const std::string kept = samples.Path("kept");
    ASSERT_EQ(RunHost("duplicates '" + samples.Images() + "' --index '" + kept + "' --rebuild").Status, 0);
    const std::map<std::string, std::string> before = FolderBytes(kept);
    const int status = InterruptedRun({"duplicates", samples.Images(), "--index", kept, "--rebuild"}, temporary,
                                      samples.Path(""), ".kept.new-", SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(EntriesNamed(samples.Path(""), ".kept.new-").empty());
    EXPECT_EQ(FolderBytes(kept), before);
}

// A run killed outright (SIGKILL) cannot clean up: the next run of the
// command removes the folders of dead runs (their lock files are not
// locked), and keeps those of living runs and those it cannot tell.
TEST(DuplicatesCommand, TheFoldersOfAKilledRunAreRemovedByTheNextRun)
{
    const CSampleFolder samples;
    AddPictureCopies(samples);
    const std::string temporary = samples.Path("tmp");
    fs::create_directories(temporary);
    // A living run's folder, its lock held (here, by the test), and a young
    // folder without a lock: neither is the killed run's.
    fs::create_directories(temporary + "/imganalysis-duplicates-living");
    const int living = open((temporary + "/imganalysis-duplicates-living.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(living, 0);
    ASSERT_EQ(flock(living, LOCK_EX | LOCK_NB), 0);
    fs::create_directories(temporary + "/imganalysis-duplicates-unlocked");
    const std::vector<fs::path> others = EntriesNamed(temporary, "imganalysis-duplicates-");

    const int status = InterruptedRun({"duplicates", samples.Images()}, temporary, temporary,
                                      "imganalysis-duplicates-", SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_GT(EntriesNamed(temporary, "imganalysis-duplicates-").size(), others.size());
    {
        const char* before = std::getenv("TMPDIR");
        const std::string kept = before != nullptr ? before : "";
        setenv("TMPDIR", temporary.c_str(), 1);
        const CRun next = RunHost("duplicates " + Quoted(samples.Images()));
        if(before != nullptr) {
            setenv("TMPDIR", kept.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        EXPECT_EQ(next.Status, 0) << next.Errors;
    }
    std::vector<fs::path> left = EntriesNamed(temporary, "imganalysis-duplicates-");
    std::sort(left.begin(), left.end());
    std::vector<fs::path> expected = others;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    close(living);

    // A kept index whose rebuild was killed: the folder beside it goes with
    // the next run, the index stays as it was and whole.
    const std::string kept = samples.Path("kept");
    const CRun first = RunHost("duplicates " + Quoted(samples.Images()) + " --index " + Quoted(kept));
    ASSERT_EQ(first.Status, 0) << first.Errors;
    const std::map<std::string, std::string> before = FolderBytes(kept);
    const int killed = InterruptedRun({"duplicates", samples.Images(), "--index", kept, "--rebuild"}, temporary,
                                      samples.Path(""), ".kept.new-", SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    EXPECT_FALSE(EntriesNamed(samples.Path(""), ".kept.new-").empty());
    EXPECT_EQ(FolderBytes(kept), before);
    const CRun next = RunHost("duplicates " + Quoted(samples.Images()) + " --index " + Quoted(kept));
    EXPECT_EQ(next.Status, 0) << next.Errors;
    EXPECT_EQ(next.Output, first.Output);
    EXPECT_TRUE(EntriesNamed(samples.Path(""), ".kept.new-").empty());
}

// The files of an index without its completeness mark (a run cut short
// while it wrote them in place, or a version before the mark): named
// incomplete with how to start it again, left as they are, and started
// over on request.
TEST(DuplicatesCommand, AnIncompleteKeptIndexIsNamedSoAndStartedOverOnRequest)
{
    const CSampleFolder samples;
    const std::string kept = samples.Path("kept");
    ASSERT_EQ(RunHost("duplicates " + Quoted(samples.Images()) + " --index " + Quoted(kept)).Status, 0);
    ASSERT_TRUE(fs::remove(kept + "/indexManifest.dat"));
    const std::map<std::string, std::string> before = FolderBytes(kept);
    const CRun refused = RunHost("duplicates " + Quoted(samples.Images()) + " --index " + Quoted(kept));
    ExpectOneErrorLine(refused, 1, "is incomplete");
    EXPECT_NE(refused.Errors.find("--rebuild starts it over"), std::string::npos) << refused.Errors;
    EXPECT_EQ(FolderBytes(kept), before);
    const CRun similar =
        RunHost("similar " + Quoted(samples.Images() + "/harbour.png") + " --index " + Quoted(kept));
    ExpectOneErrorLine(similar, 1, "is incomplete");
    EXPECT_NE(similar.Errors.find("duplicates FOLDER --index DIR --rebuild"), std::string::npos) << similar.Errors;
    ExpectTheDuplicates(RunHost("duplicates " + Quoted(samples.Images()) + " --index " + Quoted(kept) + " --rebuild"));
    EXPECT_TRUE(fs::exists(kept + "/indexManifest.dat"));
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
        {"duplicates " + folder.Path("texts") + " --threads 0", 2, "--threads"},
        {"duplicates " + folder.Path("texts") + " --threads many", 2, "--threads"},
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
    EXPECT_EQ(
        run.Output.rfind("usage: imganalysis duplicates FOLDER [--index DIR [--rebuild]] [--memory] [--threads N]\n", 0),
        0u);
    EXPECT_NE(run.Output.find("--threads N"), std::string::npos);
    EXPECT_NE(run.Output.find("similar: A B SCORE"), std::string::npos);
}

} // namespace

// A kept index with one of its files damaged, cut, emptied, replaced or
// missing: one error line naming the damaged file (an incomplete folder is
// no duplicates index), status 1, and the folder and its side unchanged.
TEST(DuplicatesCommand, AKeptIndexWithADamagedFileIsRefusedNamingIt)
{
    const CSampleFolder samples;
    const std::string images = Quoted(samples.Images());
    ASSERT_EQ(RunHost("duplicates " + images + " --index " + Quoted(samples.Path("sound"))).Status, 0);
    const std::map<std::string, std::string> sound = FolderBytes(samples.Path("sound"));
    const std::string database = sound.at("inverted_lsh_index.dat");
    // The page size is the big-endian 16-bit value at byte 16 of the header.
    const size_t page = (static_cast<unsigned char>(database[16]) << 8) | static_cast<unsigned char>(database[17]);
    const auto flipped = [](std::string bytes, size_t offset, size_t count) {
        for(size_t i = offset; i < offset + count; i++) {
            bytes[i] = static_cast<char>(~bytes[i]);
        }
        return bytes;
    };
    const struct {
        std::string Name;
        std::string File;
        bool Missing;
        std::string Bytes;
        std::string Part;
    } cases[] = {
        {"database cut in half", "inverted_lsh_index.dat", false, database.substr(0, database.size() / 2), "is damaged"},
        {"database cut by a byte", "inverted_lsh_index.dat", false, database.substr(0, database.size() - 1), "is damaged"},
        {"database page kind flipped", "inverted_lsh_index.dat", false, flipped(database, page, 1), "is damaged"},
        {"database header flipped", "inverted_lsh_index.dat", false, flipped(database, 0, 16), "is damaged"},
        {"database emptied", "inverted_lsh_index.dat", false, "", "is damaged"},
        {"database a text file", "inverted_lsh_index.dat", false, std::string(5000, 'x'), "is damaged"},
        {"state cut", "aux_inv.dat", false, sound.at("aux_inv.dat").substr(0, 6), "is damaged"},
        {"identities flipped", "imagesHashesIds.dat", false, flipped(sound.at("imagesHashesIds.dat"), 0, 4),
         "is damaged"},
        {"settings a text file", "tarfDetectorParams.dat", false, "not the settings\n", "is damaged"},
        {"database missing", "inverted_lsh_index.dat", true, "", "holds no duplicates index"},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string folder = samples.Path(c.Name);
        fs::create_directories(folder);
        for(const auto& [name, bytes] : sound) {
            if(name != c.File) {
                std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
            } else if(!c.Missing) {
                std::ofstream(folder + "/" + name, std::ios::binary) << c.Bytes;
            }
        }
        const std::map<std::string, std::string> before = FolderBytes(folder);
        const CRun run = RunHost("duplicates " + images + " --index " + Quoted(folder));
        ExpectOneErrorLine(run, 1, c.Part);
        EXPECT_EQ(run.Errors.find("Internal program error"), std::string::npos) << run.Errors;
        if(!c.Missing) {
            EXPECT_NE(run.Errors.find(folder + "/" + c.File), std::string::npos) << run.Errors;
        }
        EXPECT_EQ(FolderBytes(folder), before);
    }
    // Nothing was left beside the folders.
    for(const fs::directory_entry& entry : fs::directory_iterator(samples.Path(""))) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}
