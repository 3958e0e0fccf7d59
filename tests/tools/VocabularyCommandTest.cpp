// The host's build-vocabulary command: its arguments and errors, and a run
// over a small folder of rendered images whose vocabularies load as the
// module loads them, links in the folder that lead nowhere, and the two
// vocabulary files replaced together or not at all.
#include "HostRun.h"
#include "TextPageRenderer.h"
#include "VocabularyImages.h"
#include "support/TempFolder.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Trace.h"
#include "image/ImageServices.h"
#include "retrieval/DescriptorsClustersPattern.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

// Runs the host as a child command and judges it by exit status, output text and the files it
// leaves. The tests that need input build it in a CTempFolder, start the command with RunHost or
// RunHostOnTerminal, and then search the captured streams. Status 2 stands for bad arguments, 1
// for work that failed and 0 for success. Progress and errors are looked for in Errors and the
// list of written vocabularies in Output, except on a terminal, where the progress is looked for
// in Output. LoadPattern reads a written file back, so a success is also checked by what was
// stored.
constexpr const char* Usage = "usage: imganalysis build-vocabulary FOLDER OUT [--central-words N] [--neighbour-words N]";

// RunHost takes all arguments as one string, and the quotes keep a path together as one argument.
// Nothing inside the path is escaped, so it must not contain a single quote itself.
std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

TEST(VocabularyCommand, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    // In order: both folders missing, OUT missing, one positional argument too many, a count below
    // the range, a count above it, a count that is no number, and an unknown option. A bad count
    // is a usage error, found from the arguments alone.
    const char* const cases[] = {"build-vocabulary",
                                 "build-vocabulary images",
                                 "build-vocabulary images out more",
                                 "build-vocabulary images out --central-words 1",
                                 "build-vocabulary images out --neighbour-words 1025",
                                 "build-vocabulary images out --central-words x",
                                 "build-vocabulary --fast images out"};
    for(const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, Usage);
    }
}

TEST(VocabularyCommand, BadFoldersGiveOneLine)
{
    // The folder "empty" does hold a file, but not an image, and "broken" holds a file that is an
    // image by name only. The first must fail when images are looked for, the second when one is
    // read.
    const TestSupport::CTempFolder temp("vocabulary-command");
    temp.MakeFolder("empty");
    temp.Write("empty/notes.txt", "no images here");
    temp.MakeFolder("broken");
    temp.Write("broken/photo.png", "not a PNG");
    // The order of the command's checks shows in the last two cases. Both read from "broken", but
    // the third puts OUT below notes.txt, a regular file, where no folder can be made. It must
    // report the folder and not the image, so the output folder is made before images are read.
    const struct {
        std::string Arguments;
        std::string Part;
    } cases[] = {
        {Quoted(temp.Path("missing")) + " out", "is not a folder"},
        {Quoted(temp.Path("empty")) + " " + Quoted(temp.Path("out")), "no images (PNG, JPEG, BMP or TIFF) in"},
        {Quoted(temp.Path("broken")) + " " + Quoted(temp.Path("empty/notes.txt/out")), "cannot make the folder"},
        {Quoted(temp.Path("broken")) + " " + Quoted(temp.Path("out")), "cannot read the image"},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.Arguments);
        ExpectOneErrorLine(RunHost("build-vocabulary " + c.Arguments), 1, c.Part);
    }
}

// Reads one stored object and returns it as a clusters pattern. An object of another class makes
// the cast give null, so callers compare the result with nullptr.
BObj::CPtr<Image::IDescriptorsClustersPattern> LoadPattern(const std::string& path)
{
    BObj::CFile file(BObj::CUnicodeString(BObj::Utf8ToUtf16(path)), BObj::CFile::ReadFlags);
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
    // The new pointer takes its own hold on the object before the local one lets go, so the
    // pattern outlives this function along with the closed file.
    return BObj::CPtr<Image::IDescriptorsClustersPattern>(
        dynamic_cast<Image::IDescriptorsClustersPattern*>(object.Ptr()));
}

TEST(VocabularyCommand, RenderedImagesGiveVocabulariesThatLoad)
{
    const TestSupport::CTempFolder temp("vocabulary-command");
    temp.MakeFolder("images");
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    const std::string font = RegionTests::FindPageFont();
    // The names end in the index, so the progress text can be foretold: image1.png is the second
    // of two.
    for(int i = 0; i < 2; ++i) {
        const auto image = RetrievalTests::RenderVocabularyImage(i, 400, 300, font);
        services->SaveImage(*image, temp.UPath("images/image" + std::to_string(i) + ".png"));
    }
    const std::string out = temp.Path("Image.Patterns");
    const CRun run =
        RunHost("build-vocabulary " + Quoted(temp.Path("images")) + " " + Quoted(out) +
                " --central-words 8 --neighbour-words 6");
    // An assertion that ends the test, since everything below reads files that only a successful
    // run writes.
    ASSERT_EQ(run.Status, 0) << run.Errors;
    EXPECT_NE(run.Errors.find("image 2 of 2: image1.png, "), std::string::npos) << run.Errors;
    EXPECT_NE(run.Errors.find("All done, "), std::string::npos) << run.Errors;
    // Size counts floats for the first file and bits for the binary second one. Words is the
    // number asked for on the command line, 8 central and 6 neighbour words. It is an upper limit,
    // as clustering may end with fewer, so the real count is read from the file.
    const struct {
        const char* File;
        bool Binary;
        int Size;
        int Words;
    } expected[] = {{"clusters.sift.256.1.icp", false, 128, 8}, {"clusters.brisk.128.1.icp", true, 512, 6}};
    for(const auto& e : expected) {
        SCOPED_TRACE(e.File);
        const auto pattern = LoadPattern(out + "/" + e.File);
        ASSERT_NE(pattern, nullptr);
        const int words = pattern->GetClusters().Size();
        EXPECT_GE(words, 2);
        EXPECT_LE(words, e.Words);
        EXPECT_EQ(pattern->IsBinary(), e.Binary);
        const Image::IPointDescriptor& centre = *pattern->GetClusters()[0].Centre;
        EXPECT_EQ(e.Binary ? centre.GetBitsCount() : centre.GetFloatsCount(), e.Size);
        // The command must report the count that was really stored, not the one asked for: a line
        // is the path, a space, the count and " words".
        EXPECT_NE(run.Output.find(out + "/" + e.File + " " + std::to_string(words) + " words\n"), std::string::npos)
            << run.Output;
    }
    EXPECT_EQ(HostTest::LinesOf(run.Output), 2);
    EXPECT_EQ(BObj::FileSystem::GetFilesInDirEx(BObj::CUnicodeString(BObj::Utf8ToUtf16(out)), u"*").Size(), 2)
        << "no partial files are left";

    // Asking more words than the points allow is one line after the progress.
    const CRun tooMany = RunHost("build-vocabulary " + Quoted(temp.Path("images")) + " " + Quoted(out) +
                                 " --central-words 1024");
    // Status 1 and not 2: 1024 passes the argument check, and the run fails only once the points
    // of the two images are counted.
    EXPECT_EQ(tooMany.Status, 1);
    EXPECT_NE(tooMany.Errors.find("too few for 1024 words"), std::string::npos) << tooMany.Errors;
}

// Two rendered images in the folder.
void SaveTwoImages(const TestSupport::CTempFolder& temp, const std::string& folder)
{
    temp.MakeFolder(folder);
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    const std::string font = RegionTests::FindPageFont();
    for(int i = 0; i < 2; ++i) {
        const auto image = RetrievalTests::RenderVocabularyImage(i, 400, 300, font);
        services->SaveImage(*image, temp.UPath(folder + "/image" + std::to_string(i) + ".png"));
    }
}

// Collects the bare names of files, folders and links directly in the folder. A directory iterator
// gives no fixed order, so a set makes the result comparable.
std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for(const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// On a terminal the progress is one line rewritten in place: the image
// reached of all, and from the second on the time left.
TEST(VocabularyCommand, OnATerminalTheProgressCountsTheImagesWithTheTimeLeft)
{
    const TestSupport::CTempFolder temp("vocabulary-terminal");
    temp.MakeFolder("images");
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    const std::string font = RegionTests::FindPageFont();
    // Three images give one progress line each of the first, a middle and the last kind.
    for(int i = 0; i < 3; ++i) {
        const auto image = RetrievalTests::RenderVocabularyImage(i, 400, 300, font);
        services->SaveImage(*image, temp.UPath("images/image" + std::to_string(i) + ".png"));
    }
    const HostTest::CRun run = HostTest::RunHostOnTerminal(
        "build-vocabulary " + Quoted(temp.Path("images")) + " " + Quoted(temp.Path("Image.Patterns")) +
        " --central-words 8 --neighbour-words 6");
    ASSERT_EQ(run.Status, 0) << run.Output;
    const std::string first = "\rimganalysis: image 1 of 3: image0.png, about ";
    const std::string second = "\rimganalysis: image 2 of 3: image1.png, about ";
    // The last image leaves nothing to wait for; the line then ends.
    const std::string last = "\rimganalysis: image 3 of 3: image2.png\x1b[K\r\n";
    // The first two texts stop after "about " because the time depends on the machine. In the last
    // one the escape sequence \x1b[K erases what remains of the longer line before it.
    for(const std::string& part : {first, second, last}) {
        EXPECT_NE(run.Output.find(part), std::string::npos) << part << " in " << run.Output;
    }
    EXPECT_LT(run.Output.find(first), run.Output.find(second));
    // The search starts at the second image's text. The last image shows no time, so a match there
    // belongs to the second.
    EXPECT_NE(run.Output.find(" s left\x1b[K", run.Output.find(second)), std::string::npos) << run.Output;
    // No plain progress line beside the count.
    EXPECT_EQ(run.Output.find("\nimage "), std::string::npos) << run.Output;
}

TEST(VocabularyCommand, LinkLoopsAndLinksToNothingAreSkipped)
{
    const TestSupport::CTempFolder temp("vocabulary-links");
    SaveTwoImages(temp, "images");
    // A relative target is resolved from the link's own folder, so loop.png leads to itself and
    // following it fails with ELOOP.
    std::filesystem::create_symlink("loop.png", temp.Path("images/loop.png"));
    // The file gone.png is never created, so this link has a well-formed target that does not
    // exist.
    std::filesystem::create_symlink(temp.Path("gone.png"), temp.Path("images/dangling.png"));
    const CRun run = RunHost("build-vocabulary " + Quoted(temp.Path("images")) + " " + Quoted(temp.Path("out")) +
                             " --central-words 8 --neighbour-words 6");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    // The expected words come from the same error category at run time, as the system's text for
    // ELOOP differs between platforms.
    EXPECT_NE(run.Errors.find("skipped: loop.png: " + std::generic_category().message(ELOOP) + "\n"),
              std::string::npos)
        << run.Errors;
    EXPECT_NE(run.Errors.find("skipped: dangling.png: a link to nothing\n"), std::string::npos) << run.Errors;
    // The total stays 2, so skipped links are not counted among the images.
    EXPECT_NE(run.Errors.find("image 2 of 2: image1.png, "), std::string::npos) << run.Errors;
    EXPECT_EQ(NamesIn(temp.Path("out")), (std::set<std::string>{"clusters.brisk.128.1.icp", "clusters.sift.256.1.icp"}));
}

TEST(VocabularyCommand, TheTwoFilesAreReplacedTogetherOrNotAtAll)
{
    const TestSupport::CTempFolder temp("vocabulary-together");
    SaveTwoImages(temp, "images");
    // The old vocabularies; the name of the second is taken by a folder, so
    // that it cannot be replaced.
    temp.Write("out/clusters.sift.256.1.icp", "old central words");
    // Writing a file below the name makes that name a folder, and one that is not empty.
    temp.Write("out/clusters.brisk.128.1.icp/inside", "x");
    // Both runs use the same arguments, so only the removal of the folder can change the outcome.
    const std::string arguments = "build-vocabulary " + Quoted(temp.Path("images")) + " " + Quoted(temp.Path("out")) +
                                  " --central-words 8 --neighbour-words 6";
    const CRun blocked = RunHost(arguments);
    EXPECT_EQ(blocked.Status, 1);
    // No vocabulary is announced, not even the first, whose own name was free to be replaced.
    EXPECT_EQ(blocked.Output, "");
    const std::string failure = "imganalysis: cannot replace the file '" + temp.Path("out/clusters.brisk.128.1.icp") +
                                "': " + std::generic_category().message(EISDIR) + "\n";
    EXPECT_NE(blocked.Errors.find(failure), std::string::npos) << blocked.Errors;
    EXPECT_EQ(temp.Read("out/clusters.sift.256.1.icp"), "old central words");
    // Just the two old names remain, so the failed run also removed its partial files.
    EXPECT_EQ(NamesIn(temp.Path("out")), (std::set<std::string>{"clusters.brisk.128.1.icp", "clusters.sift.256.1.icp"}));

    // Once the folder is gone both files are new.
    std::filesystem::remove_all(temp.Path("out/clusters.brisk.128.1.icp"));
    const CRun run = RunHost(arguments);
    ASSERT_EQ(run.Status, 0) << run.Errors;
    // The old content was plain text and no archive, so a pattern that loads proves that the file
    // was replaced.
    EXPECT_NE(LoadPattern(temp.Path("out/clusters.sift.256.1.icp")), nullptr);
    EXPECT_NE(LoadPattern(temp.Path("out/clusters.brisk.128.1.icp")), nullptr);
}

} // namespace
