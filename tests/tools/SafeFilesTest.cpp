// The host's file helpers: files replaced whole or not at all, by one or by
// two writers at once, files replaced together, the exclusive lock on a
// file and the folder listing that skips the entries it cannot use.
#include "SafeFiles.h"
#include "support/TempFolder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Host::CFileLock;
using Host::CFileReplacement;
using Host::CFolderListing;

// The names of the folder's entries.
std::set<std::string> NamesIn(const fs::path& folder)
{
    // A directory iterator gives entries in no fixed order, and the set sorts them for comparison.
    // Names that start with a dot are listed too, so a temporary file left behind shows up in the
    // tests that compare the whole folder.
    std::set<std::string> names;
    for(const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Writes the bytes without a closing zero. Write takes its length as an int, so the text must be
// shorter than 2 GiB.
void WriteText(CFileReplacement& file, const std::string& text)
{
    file.Write(text.data(), static_cast<int>(text.size()));
}

// The failure's text of the call; a test failure when it does not fail.
template<class TCall>
std::string FailureOf(TCall call)
{
    // Catches what derives from std::exception and copies its text before the exception is gone.
    // Anything else thrown passes through to GoogleTest, which reports it as a failure of the
    // test.
    try {
        call();
    } catch(const std::exception& e) {
        return e.what();
    }
    // Not a fatal check: those return without a value and cannot stand in a function that returns
    // a string. The test goes on with an empty text.
    ADD_FAILURE() << "no failure";
    return {};
}

// What a listing wrote on its error stream.
class CErrorLines {
public:
    // tmpfile gives a file that goes when it is closed and lies outside the listed folder, so the
    // error lines never appear as an entry of the listing under test.
    CErrorLines() : file(std::tmpfile()) {}
    ~CErrorLines() { std::fclose(file); }
    // The object owns the stream; a copy would close it a second time.
    CErrorLines(const CErrorLines&) = delete;
    CErrorLines& operator=(const CErrorLines&) = delete;

    std::FILE* File() const { return file; }
    std::string Text() const
    {
        std::fflush(file);
        // Goes back to the first byte, so each call gives the whole text written so far and not
        // only what is new. C also asks for a flush or a move of the position between writing and
        // reading one stream.
        std::rewind(file);
        std::string text;
        // ch is an int because EOF must stay distinct from the byte 255, which a char could not
        // tell apart.
        for(int ch = std::fgetc(file); ch != EOF; ch = std::fgetc(file)) {
            text += static_cast<char>(ch);
        }
        return text;
    }

private:
    std::FILE* file;
};

TEST(FileReplacement, TheTargetChangesOnlyWhenReplacedAndNothingElseStays)
{
    const TestSupport::CTempFolder temp("safe-files-replace");
    temp.Write("result.pat", "old result");
    {
        // The inner block matters: the checks behind it run after the destructor, so they also see
        // what the object leaves in the folder.
        CFileReplacement file(temp.Path("result.pat"));
        WriteText(file, "new ");
        WriteText(file, "result, longer");
        // 4 bytes of "new " and 14 of "result, longer" make 18: the length counts all writes so
        // far.
        EXPECT_EQ(file.GetLength(), 18);
        // Finish ends the writing but does not touch the target; the old text is still read on the
        // next line. Replace alone makes the change visible.
        file.Finish();
        EXPECT_EQ(temp.Read("result.pat"), "old result");
        file.Replace();
    }
    EXPECT_EQ(temp.Read("result.pat"), "new result, longer");
    EXPECT_EQ(NamesIn(temp.Root()), std::set<std::string>{"result.pat"});

    // Dropped without Replace: the old file stays and the new bytes go.
    {
        CFileReplacement file(temp.Path("result.pat"));
        WriteText(file, "lost");
        // The second entry holds the new bytes. It lies in the target's own folder, and a rename
        // puts a file in place in one step only within one file system.
        EXPECT_EQ(NamesIn(temp.Root()).size(), 2u);
    }
    EXPECT_EQ(temp.Read("result.pat"), "new result, longer");
    EXPECT_EQ(NamesIn(temp.Root()), std::set<std::string>{"result.pat"});

    // A new target.
    {
        CFileReplacement file(temp.Path("other.pat"));
        WriteText(file, "first");
        file.Replace();
    }
    EXPECT_EQ(temp.Read("other.pat"), "first");
    EXPECT_EQ(NamesIn(temp.Root()), (std::set<std::string>{"other.pat", "result.pat"}));
}

TEST(FileReplacement, TheNewFileKeepsTheOldOnesPermissionsOrTakesTheMasksOnes)
{
    const TestSupport::CTempFolder temp("safe-files-mode");
    temp.Write("kept.pat", "old");
    // 0640 is neither the 0600 of mkstemp nor the 0644 that the usual mask 022 gives, so with that
    // mask the mode can only come from the old file.
    ASSERT_EQ(::chmod(temp.Path("kept.pat").c_str(), 0640), 0);
    {
        CFileReplacement file(temp.Path("kept.pat"));
        WriteText(file, "new");
        file.Replace();
    }
    struct stat status {};
    ASSERT_EQ(::stat(temp.Path("kept.pat").c_str(), &status), 0);
    // The mask 07777 drops the file type, which st_mode holds as well, and keeps the permission
    // bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    // mkstemp alone would give 0600; a new file is made as any other file.
    const mode_t old = ::umask(022);
    {
        // The mask of the process stays at 022 for the whole life of the object, so it does not
        // matter at which step the mode is taken. It is put back before the checks, because a
        // fatal one would leave the test and pass 022 on to later tests.
        CFileReplacement file(temp.Path("new.pat"));
        WriteText(file, "new");
        file.Replace();
    }
    ::umask(old);
    ASSERT_EQ(::stat(temp.Path("new.pat").c_str(), &status), 0);
    // A new file is asked for with 0666, and 0666 without the bits of 022 is 0644.
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST(FileReplacement, TwoWritersOfOneTargetNeverMixAndTheLastReplacementWins)
{
    const TestSupport::CTempFolder temp("safe-files-two");
    // Length and letter both differ, so a mixed file shows, and so does a short result written
    // over a long one that keeps the old tail.
    const std::string first(10000, 'a');
    const std::string second(6000, 'b');
    // Both objects are open on one target at the same time, so each needs a temporary file of its
    // own; with a name derived from the target alone they would write into the same file.
    CFileReplacement one(temp.Path("shared.pat"));
    CFileReplacement other(temp.Path("shared.pat"));
    // Their writes interleave, as two runs' do.
    WriteText(one, first.substr(0, 5000));
    WriteText(other, second.substr(0, 3000));
    WriteText(one, first.substr(5000));
    WriteText(other, second.substr(3000));
    one.Replace();
    EXPECT_EQ(temp.Read("shared.pat"), first);
    // The second Replace finds a target that has changed since its object was made, and must still
    // replace it whole.
    other.Replace();
    EXPECT_EQ(temp.Read("shared.pat"), second);
    EXPECT_EQ(NamesIn(temp.Root()), std::set<std::string>{"shared.pat"});
}

TEST(FileReplacement, TwoProcessesWritingOneTargetAtOnceLeaveOneWholeResult)
{
    const TestSupport::CTempFolder temp("safe-files-processes");
    const std::string target = temp.Path("shared.pattern");
    // Results of different sizes and bytes, written in small pieces so that
    // the two writers' writes interleave.
    const std::string results[2] = {std::string(3 << 20, 'a'), std::string(2 << 20, 'b')};
    // How the writers overlap differs from run to run, so there are several rounds. The first
    // starts without a target, the later ones replace the result of the round before.
    for(int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The pipe is the starting gate. A read on it returns only when each copy of the write end
        // is closed, so each child closes its own copy at once, and the parent closes the last one
        // after both forks.
        int start[2] = {-1, -1};
        ASSERT_EQ(::pipe(start), 0);
        pid_t writers[2] = {-1, -1};
        for(int w = 0; w < 2; ++w) {
            writers[w] = ::fork();
            // The child leaves by _exit on each path. A normal return would run the remaining
            // tests a second time, and the destructor of its copy of temp would act on the folder
            // the parent still uses.
            if(writers[w] == 0) {
                ::close(start[1]);
                char go = 0;
                // Both start when the pipe closes.
                [[maybe_unused]] const ssize_t ignored = ::read(start[0], &go, 1);
                try {
                    CFileReplacement file(target);
                    const std::string& result = results[w];
                    constexpr std::size_t Piece = 4096;
                    // 3 MiB in pieces of 4096 bytes are 768 writes and 2 MiB are 512, which gives
                    // the two processes many chances to interleave.
                    for(std::size_t at = 0; at < result.size(); at += Piece) {
                        file.Write(result.data() + at, static_cast<int>(std::min(Piece, result.size() - at)));
                    }
                    file.Replace();
                } catch(...) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
        }
        ::close(start[0]);
        ::close(start[1]);
        for(const pid_t writer : writers) {
            int status = -1;
            // Both children are waited for before the target is read, so no writer is still at
            // work and the folder must hold the target alone.
            ASSERT_EQ(::waitpid(writer, &status, 0), writer);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const std::string written = temp.Read("shared.pattern");
        // Which of the two renames last is open, so either result is right, but only as a whole.
        EXPECT_TRUE(written == results[0] || written == results[1]) << written.size() << " bytes";
        EXPECT_EQ(NamesIn(temp.Root()), std::set<std::string>{"shared.pattern"});
    }
}

TEST(FileReplacement, FailuresNameTheTargetAndLeaveNothingBehind)
{
    const TestSupport::CTempFolder temp("safe-files-failures");
    // No folder to write in.
    const std::string missing = temp.Path("missing/result.pat");
    // The constructor itself fails here, as the new file is made beside the target and that folder
    // does not exist. The text must name the target the user knows and not the temporary name,
    // which the checks for ".new" and ".part" look for.
    std::string failure = FailureOf([&] { CFileReplacement file(missing); });
    EXPECT_NE(failure.find("'" + missing + "'"), std::string::npos) << failure;
    EXPECT_EQ(failure.find(".new"), std::string::npos) << failure;
    EXPECT_EQ(failure.find(".part"), std::string::npos) << failure;

    // A target that is a folder with content: the rename over it fails.
    temp.Write("taken/inside", "x");
    failure = FailureOf([&] {
        CFileReplacement file(temp.Path("taken"));
        WriteText(file, "new");
        file.Replace();
    });
    // Only the start is compared; the reason behind the colon is the system's wording.
    EXPECT_EQ(failure.rfind("cannot replace the file '" + temp.Path("taken") + "': ", 0), 0u) << failure;
    // The exception leaves the call's block and destroys the replacement on its way, so its
    // temporary file must be gone by now.
    EXPECT_EQ(NamesIn(temp.Root()), std::set<std::string>{"taken"});
    EXPECT_EQ(temp.Read("taken/inside"), "x");

    // A path that names a folder by its form.
    failure = FailureOf([&] { CFileReplacement file(temp.Path("taken") + "/"); });
    EXPECT_NE(failure.find("names a folder"), std::string::npos) << failure;

    // Replacements are not read from.
    CFileReplacement file(temp.Path("written.pat"));
    char byte = 0;
    failure = FailureOf([&] { file.Read(&byte, 1); });
    // Read is there to be called but has to throw, and it too names the target.
    EXPECT_NE(failure.find(temp.Path("written.pat")), std::string::npos) << failure;
}

TEST(ReplaceTogether, AllTargetsOrNoneAreReplaced)
{
    const TestSupport::CTempFolder temp("safe-files-together");
    temp.Write("words.sift", "old sift");
    temp.Write("words.brisk", "old brisk");
    {
        // ReplaceTogether gets pointers to objects that stay with the caller. They must live until
        // it returns; the end of the block then drops whatever was not put in place.
        CFileReplacement sift(temp.Path("words.sift"));
        CFileReplacement brisk(temp.Path("words.brisk"));
        WriteText(sift, "new sift");
        WriteText(brisk, "new brisk");
        Host::ReplaceTogether({&sift, &brisk});
    }
    EXPECT_EQ(temp.Read("words.sift"), "new sift");
    EXPECT_EQ(temp.Read("words.brisk"), "new brisk");
    EXPECT_EQ(NamesIn(temp.Root()), (std::set<std::string>{"words.brisk", "words.sift"}));

    // The third target cannot be replaced (a folder with content holds its
    // name): the two before it get their old files back, the new one that
    // had none is gone again.
    temp.Write("blocked/inside", "x");
    std::string failure;
    {
        CFileReplacement sift(temp.Path("words.sift"));
        CFileReplacement fresh(temp.Path("words.fresh"));
        CFileReplacement blocked(temp.Path("blocked"));
        WriteText(sift, "newer sift");
        WriteText(fresh, "fresh");
        WriteText(blocked, "blocked");
        // The failure is caught inside the block, while the three objects are still alive. The old
        // files must be back once the block has ended, after ReplaceTogether and the destructors
        // have done their work.
        failure = FailureOf([&] { Host::ReplaceTogether({&sift, &fresh, &blocked}); });
    }
    EXPECT_EQ(failure.rfind("cannot replace the file '" + temp.Path("blocked") + "': ", 0), 0u) << failure;
    EXPECT_EQ(temp.Read("words.sift"), "new sift");
    // This file took no part in the failed call and still has the text of the first one.
    EXPECT_EQ(temp.Read("words.brisk"), "new brisk");
    EXPECT_FALSE(fs::exists(temp.Path("words.fresh")));
    EXPECT_EQ(temp.Read("blocked/inside"), "x");
    // The full list of names also rules out kept copies of the old files and unused new ones.
    EXPECT_EQ(NamesIn(temp.Root()), (std::set<std::string>{"blocked", "words.brisk", "words.sift"}));
}

TEST(FileLock, ASecondHolderIsRefusedUntilTheFirstLetsGo)
{
    const TestSupport::CTempFolder temp("safe-files-lock");
    temp.Write("model.pat", "model");
    const std::string busy = "the model is being trained by another run";
    {
        // The text given to the lock is the whole message of a refusal, so it is compared for
        // equality and not searched for.
        const CFileLock first(temp.Path("model.pat"), busy);
        // A lock of its own open file: refused even in the same process.
        EXPECT_EQ(FailureOf([&] { const CFileLock second(temp.Path("model.pat"), busy); }), busy);
    }
    { const CFileLock again(temp.Path("model.pat"), busy); }

    // The first holder replaces the file: the lock it held was on the old
    // one, and a later holder locks the new one.
    {
        const CFileLock first(temp.Path("model.pat"), busy);
        CFileReplacement file(temp.Path("model.pat"));
        WriteText(file, "trained");
        file.Replace();
        // This succeeds although first is still alive: the lock belongs to the opened file and not
        // to its name, and Replace has put another file under that name.
        const CFileLock next(temp.Path("model.pat"), busy);
        // The refusal shows that next really holds the new file and did not just find it free.
        EXPECT_EQ(FailureOf([&] { const CFileLock third(temp.Path("model.pat"), busy); }), busy);
    }
    EXPECT_EQ(temp.Read("model.pat"), "trained");

    const std::string missing = temp.Path("none.pat");
    // A file that is not there must be told apart from one that is busy, so this message names the
    // path and not the caller's text.
    const std::string failure = FailureOf([&] { const CFileLock lock(missing, busy); });
    EXPECT_NE(failure.find("'" + missing + "'"), std::string::npos) << failure;
}

TEST(FolderListing, EntriesThatCannotServeAreSkippedWithOneLineEach)
{
    const TestSupport::CTempFolder temp("safe-files-listing");
    temp.Write("in/b.png", "b");
    temp.Write("in/a.png", "a");
    temp.Write("in/class/c.png", "c");
    temp.Write("elsewhere/d.png", "d");
    // A relative link is resolved from its own folder, so "loop" leads to itself. The two ring
    // links lead to each other; both forms end in the same error, ELOOP.
    fs::create_symlink("loop", temp.Path("in/loop"));
    fs::create_symlink(temp.Path("in/ring-b"), temp.Path("in/ring-a"));
    fs::create_symlink(temp.Path("in/ring-a"), temp.Path("in/ring-b"));
    fs::create_symlink(temp.Path("gone.png"), temp.Path("in/dangling.png"));
    fs::create_symlink(temp.Path("elsewhere/d.png"), temp.Path("in/linked.png"));
    fs::create_symlink(temp.Path("elsewhere"), temp.Path("in/linked-class"));
    // Opening a pipe for reading blocks until someone writes to it. The listing must tell it by
    // its type, or the test would hang here.
    ASSERT_EQ(::mkfifo(temp.Path("in/pipe").c_str(), 0600), 0);

    const CErrorLines errors;
    const CFolderListing listing = Host::ListFolder(temp.Path("in"), errors.File());
    const fs::path in = temp.Path("in");
    // The vectors are compared in order, so the listing has to be sorted by name. Links that lead
    // somewhere appear under their own path and not under that of their target.
    EXPECT_EQ(listing.Files, (std::vector<fs::path>{in / "a.png", in / "b.png", in / "linked.png"}));
    EXPECT_EQ(listing.Folders, (std::vector<fs::path>{in / "class", in / "linked-class"}));
    const std::string text = errors.Text();
    // The lines are sorted here because the order in which the entries are met, and so reported,
    // depends on the file system.
    std::set<std::string> sorted;
    for(std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        // Besides asking for a line break at the end of each line, this stops the loop: npos + 1
        // is 0, and the search would start from the beginning for ever.
        ASSERT_NE(end, std::string::npos) << text;
        sorted.insert(text.substr(start, end - start));
        start = end + 1;
    }
    // The text is taken from the same error number instead of being written out, as its wording
    // differs between C libraries.
    const std::string loop = std::generic_category().message(ELOOP);
    EXPECT_EQ(sorted, (std::set<std::string>{"skipped: dangling.png: a link to nothing", "skipped: loop: " + loop,
                                             "skipped: pipe: not a regular file or folder",
                                             "skipped: ring-a: " + loop, "skipped: ring-b: " + loop}))
        << text;

    // The names shown start as the caller says.
    const CErrorLines classErrors;
    CFolderListing classListing;
    std::string reason;
    // The Try form reports by its result and the reason, where ListFolder throws. The prefix is
    // put before the names shown, so "loop" becomes "pages/loop".
    ASSERT_TRUE(Host::TryListFolder(in, "pages/", classErrors.File(), classListing, reason)) << reason;
    EXPECT_NE(classErrors.Text().find("skipped: pages/loop: "), std::string::npos) << classErrors.Text();

    // A folder that cannot be listed.
    const CErrorLines none;
    CFolderListing missing;
    EXPECT_FALSE(Host::TryListFolder(temp.Path("missing"), "", none.File(), missing, reason));
    EXPECT_EQ(reason, std::generic_category().message(ENOENT));
    // The throwing form must give the same reason behind its own text with the folder's name.
    const std::string failure = FailureOf([&] { Host::ListFolder(temp.Path("missing"), none.File()); });
    EXPECT_EQ(failure, "cannot list the folder '" + temp.Path("missing") + "': " + reason);
}

// Runs the call in a child process that is not the superuser (the
// superuser reads every file and searches every folder) and gives what it
// wrote on the pipe.
template<class TCall>
std::string AsOrdinaryUser(TCall call)
{
    // The user is changed in a child because a process that gives up the superuser's rights cannot
    // take them back, and the later tests need theirs. The text returns through the pipe, since
    // the child's memory is a copy.
    int pipeEnds[2] = {-1, -1};
    EXPECT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    if(child == 0) {
        ::close(pipeEnds[0]);
        constexpr uid_t Nobody = 65534;
        // The group goes first: after setuid the process has no right to change it any more.
        // Started by an ordinary user, the child keeps that user, and nothing needs to change.
        if(::geteuid() == 0 && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) {
            ::_exit(2);
        }
        const std::string text = call();
        // Exit status 3 tells a write that failed or was cut short from status 2, a user that
        // could not be changed; the parent accepts only 0.
        const ssize_t written = ::write(pipeEnds[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    // read gives 0 only when no write end is open any more, so the parent has to close its own
    // copy before this loop or it would wait for ever.
    for(ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer); count > 0;
        count = ::read(pipeEnds[0], buffer, sizeof buffer)) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeEnds[0]);
    // The child is waited for after the reading. The other way round, a child with more text than
    // the pipe holds would block in write while the parent blocks here.
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return text;
}

TEST(FolderListing, ALinkIntoAFolderThatMayNotBeSearchedAndAFileThatMayNotBeReadAreSkipped)
{
    const TestSupport::CTempFolder temp("safe-files-closed");
    // The other user must be able to pass through the test's own folder. Without this, the whole
    // listing could fail and not just the two entries meant to.
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    temp.Write("closed/secret.png", "s");
    temp.Write("in/open.png", "o");
    temp.Write("in/unreadable.png", "u");
    fs::create_symlink(temp.Path("closed/secret.png"), temp.Path("in/secret.png"));
    // Last of the steps on this folder, as nothing can be looked up in it afterwards by an
    // ordinary user. The link's target then cannot even be examined, while unreadable.png can be
    // examined but not opened: two ways to the same error. The folder is opened again after the
    // run so that its content can be removed.
    ASSERT_EQ(::chmod(temp.Path("closed").c_str(), 0), 0);
    ASSERT_EQ(::chmod(temp.Path("in/unreadable.png").c_str(), 0), 0);
    // The files listed, one a line, then the lines written on the errors.
    const std::string text = AsOrdinaryUser([&] {
        const CErrorLines errors;
        const CFolderListing listing = Host::ListFolder(temp.Path("in"), errors.File());
        std::string result;
        for(const fs::path& file : listing.Files) {
            result += file.string() + "\n";
        }
        return result + errors.Text();
    });
    ::chmod(temp.Path("closed").c_str(), 0700);
    const std::string denied = std::generic_category().message(EACCES);
    const std::string open = temp.Path("in/open.png") + "\n";
    // Two orders are accepted for the skipped lines, because they follow the order of the folder's
    // entries, which is not fixed.
    EXPECT_TRUE(text == open + "skipped: secret.png: " + denied + "\nskipped: unreadable.png: " + denied + "\n" ||
                text == open + "skipped: unreadable.png: " + denied + "\nskipped: secret.png: " + denied + "\n")
        << text;
}

} // namespace
