// The host program run as a person runs it: its output, its errors and its
// exit status.
#include "HostRun.h"
#include "frame/AllRegisteredNames.h"
#include "support/TempFolder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::LinesOf;
using HostTest::RunHost;


TEST(HostProgram, ClassesListsTheRegisteredNamesOneALine)
{
    const CRun run = RunHost("classes");
    EXPECT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(run.Errors, "");
    int listed = 0;
    for(const auto& names : Image::RegisteredNames::BySubsystem) {
        for(const Image::RegisteredNames::CName& name : names) {
            if(name.Registry == Image::RegisteredNames::TRegistry::ObjectFactory) {
                EXPECT_NE(run.Output.find(std::string(name.Name) + "\n"), std::string::npos) << name.Name;
                listed++;
            }
        }
    }
    ASSERT_GT(listed, 0);
    ASSERT_FALSE(run.Output.empty());
    EXPECT_EQ(run.Output.back(), '\n');
    // One name a line, in order, each once (the image module's names among them when it is installed).
    std::vector<std::string> lines;
    std::size_t start = 0;
    for(std::size_t end = run.Output.find('\n'); end != std::string::npos; end = run.Output.find('\n', start)) {
        lines.push_back(run.Output.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_GE(static_cast<int>(lines.size()), listed);
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string()), 0);
}

TEST(HostProgram, StartsWithoutTheLibrariesLoadedAtTheirFirstUse)
{
    // The loader's own account of the files it maps (on standard error).
    const CRun run = RunHost("classes", IA_HOST_PATH, "LD_DEBUG=files ");
    EXPECT_EQ(run.Status, 0) << run.Errors;
    ASSERT_NE(run.Errors.find("libimageanalysis.so"), std::string::npos) << "no loader account";
    // The boosting library (and its OpenMP runtime) loads when a learner
    // first trains, the SVM and linear solvers when theirs first train,
    // libzip (and its cryptography) when an archive is opened, each codec's
    // library (libtiff with its compression libraries) when a file of its
    // format is read or written, libexif when an EXIF block is read, ICU
    // when an EXIF text is, FFTW when the first transform is made.
    for(const char* library : {"libxgboost.so", "libdmlc.so", "libgomp.so", "libsvm.so", "liblinear.so", "libzip.so",
            "libcrypto.so", "libpng16.so", "libjpeg.so", "libtiff.so", "libLerc.so", "libjbig.so", "libexif.so",
            "libicuuc.so", "libicudata.so", "libfftw3f.so"}) {
        EXPECT_EQ(run.Errors.find(library), std::string::npos) << library;
    }
}

TEST(HostProgram, BadArgumentsGiveOneLineAndAFailureStatus)
{
    const char* const cases[] = {"", "nosuchcommand", "classes extra", "'' ''", "--help extra", "classes --help extra"};
    for(const char* arguments : cases) {
        const CRun run = RunHost(arguments);
        EXPECT_EQ(run.Status, 2) << arguments;
        EXPECT_EQ(run.Output, "") << arguments;
        EXPECT_EQ(LinesOf(run.Errors), 1) << arguments << ": " << run.Errors;
        EXPECT_EQ(run.Errors.rfind("imganalysis: ", 0), 0u) << run.Errors;
    }
}

TEST(HostProgram, AModuleThatCannotBeLoadedGivesOneLineAndAFailureStatus)
{
    // A copy of the host in a folder of its own, beside whatever stands in
    // for the analysis module there.
    namespace fs = std::filesystem;
    const TestSupport::CTempFolder temp("imganalysis-host");
    const fs::path folder = temp.Root();
    const fs::path host = folder / "imganalysis";
    fs::copy_file(IA_HOST_PATH, host);
    const fs::path module = folder / "libimageanalysis.so";
    struct CCase {
        const char* What;
        void (*Make)(const fs::path& module);
        const char* Reason;
    };
    const CCase cases[] = {
        {"missing", [](const fs::path&) {}, "Cannot load"},
        {"not a library", [](const fs::path& m) { std::ofstream(m) << "no library\n"; }, "Cannot load"},
        {"a library but no module", [](const fs::path& m) { fs::copy_file(IA_VEXML_PATH, m); },
            "is not a module"},
    };
    for(const CCase& c : cases) {
        fs::remove(module);
        c.Make(module);
        const CRun run = RunHost("classes", host.string());
        EXPECT_EQ(run.Status, 1) << c.What << ": " << run.Errors;
        EXPECT_EQ(run.Output, "") << c.What;
        EXPECT_EQ(LinesOf(run.Errors), 1) << c.What << ": " << run.Errors;
        EXPECT_EQ(run.Errors.rfind("imganalysis: ", 0), 0u) << run.Errors;
        EXPECT_NE(run.Errors.find(module.string()), std::string::npos) << run.Errors;
        EXPECT_NE(run.Errors.find(c.Reason), std::string::npos) << c.What << ": " << run.Errors;
    }
}

TEST(HostProgram, HelpDescribesTheProgramAndEachCommand)
{
    const CRun program = RunHost("--help");
    EXPECT_EQ(program.Status, 0) << program.Errors;
    EXPECT_EQ(program.Errors, "");
    EXPECT_EQ(program.Output.rfind("usage: imganalysis COMMAND [OPTIONS]\n", 0), 0u) << program.Output;
    EXPECT_NE(program.Output.find("  features     finds the feature points"), std::string::npos) << program.Output;
    EXPECT_NE(program.Output.find("  detect-text  finds text in an image"), std::string::npos) << program.Output;
    const CRun command = RunHost("detect-text --help");
    EXPECT_EQ(command.Status, 0) << command.Errors;
    EXPECT_EQ(command.Output.rfind("usage: imganalysis detect-text IMAGE [--detector fast|craft]", 0), 0u)
        << command.Output;
    EXPECT_NE(command.Output.find("IA_SHARED_FILES_PATH"), std::string::npos);
    EXPECT_EQ(RunHost("classes -h").Status, 0);
}

TEST(HostProgram, EveryCommandHasItsHelp)
{
    const CRun program = RunHost("--help");
    for(const char* usage : {"classes", "features IMAGE", "match IMAGE1 IMAGE2", "detect-text IMAGE",
             "detect-lines IMAGE", "track-lines IMAGE", "build-vocabulary FOLDER OUT", "language-groups IMAGE",
             "duplicates FOLDER", "find-text IMAGE", "classify-page IMAGE", "quality IMAGE [--map FILE]",
             "form-points IMAGE", "build-document TEMPLATE SAMPLE... --out FILE",
             "find-document IMAGE --pattern FILE", "read-id IMAGE --model NAME [--models DIR] [--result FILE]",
             "train-id MARKUP_FOLDER --model NAME [--kind N] [--models DIR]",
             "crop-document IMAGE [--kind card|passport|multi]", "build-logo SAMPLE... --name NAME --out FILE",
             "find-logo IMAGE --pattern FILE...",
             "train-classifier FOLDER --out FILE [--type N] [--models DIR]",
             "classify IMAGE --model FILE [--models DIR]", "train-layout FOLDER --out FILE",
             "classify-layout IMAGE --pattern FILE", "index FOLDER --index DIR", "similar IMAGE --index DIR",
             "make-id-model DESCRIPTION --model NAME [--models DIR]"}) {
        SCOPED_TRACE(usage);
        const std::string command = std::string(usage).substr(0, std::string(usage).find(' '));
        // The program's help lists the command with its summary.
        EXPECT_NE(program.Output.find("\n  " + command + " "), std::string::npos) << program.Output;
        const CRun help = RunHost(command + " --help");
        EXPECT_EQ(help.Status, 0) << help.Errors;
        EXPECT_EQ(help.Output.rfind(std::string("usage: imganalysis ") + usage, 0), 0u) << help.Output;
        // Beside its inputs (the usage line) it tells what it prints or writes, and its errors.
        EXPECT_TRUE(help.Output.find("rints") != std::string::npos || help.Output.find("rites") != std::string::npos)
            << help.Output;
        EXPECT_NE(help.Output.find("\nErrors (one line, status 1): "), std::string::npos) << help.Output;
    }
}

TEST(HostProgram, AnImageThatCannotBeReadGivesOneLine)
{
    const TestSupport::CTempFolder temp("host-images");
    temp.Write("broken.png", "no image");
    for(const char* command :
        {"features", "detect-text", "detect-lines", "track-lines", "language-groups", "find-text", "classify-page",
         "quality", "form-points", "read-id --model card", "crop-document"}) {
        for(const char* file : {"missing.png", "broken.png"}) {
            SCOPED_TRACE(std::string(command) + " " + file);
            ExpectOneErrorLine(RunHost(std::string(command) + " '" + temp.Path(file) + "'"), 1, file);
        }
    }
}

namespace {

// The lines of a text.
std::vector<std::string> LinesIn(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while(start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

} // namespace

TEST(HostProgram, TheModuleTraceShowsOnlyWhenVerbose)
{
    // find-text loads its letter classifier, duplicates its vocabularies: both
    // trace what they load. Without --verbose standard error holds progress
    // ("file N of M: NAME") and "skipped:" lines only.
    const std::string photo = IA_SCENE_PHOTO_PATH;
    const std::string folder = IA_DUPLICATE_SAMPLES_PATH;
    const struct {
        std::string Arguments;
        const char* Trace;
    } cases[] = {
        {"find-text '" + photo + "'", "Loaded classifier"},
        {"duplicates '" + folder + "' --memory", "Loaded descriptor clusters pattern"},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.Arguments);
        const CRun quiet = RunHost(c.Arguments);
        ASSERT_EQ(quiet.Status, 0) << quiet.Errors;
        for(const std::string& line : LinesIn(quiet.Errors)) {
            EXPECT_TRUE(line.rfind("file ", 0) == 0 || line.rfind("skipped: ", 0) == 0) << line;
        }
        // The option may come after the command's arguments or before the command.
        for(const std::string& verboseArguments : {c.Arguments + " --verbose", "--verbose " + c.Arguments}) {
            const CRun verbose = RunHost(verboseArguments);
            ASSERT_EQ(verbose.Status, 0) << verbose.Errors;
            EXPECT_NE(verbose.Errors.find(c.Trace), std::string::npos) << verbose.Errors;
            EXPECT_EQ(verbose.Output, quiet.Output);
        }
    }
}

TEST(HostProgram, AFolderGivenForAnImageGivesOneLineNamingIt)
{
    const TestSupport::CTempFolder temp("host-image-folders");
    temp.MakeFolder("photo.png");
    const std::string folder = temp.Path("photo.png");
    const std::string expected = "imganalysis: '" + folder + "' is a folder, not an image file\n";
    for(const std::string& arguments :
        {"features '" + folder + "'", "match '" + folder + "' '" + folder + "'", "detect-text '" + folder + "'",
         "detect-lines '" + folder + "'", "track-lines '" + folder + "'", "language-groups '" + folder + "'",
         "find-text '" + folder + "'", "classify-page '" + folder + "'", "quality '" + folder + "'",
         "form-points '" + folder + "'", "read-id '" + folder + "' --model card", "crop-document '" + folder + "'"}) {
        SCOPED_TRACE(arguments);
        const HostTest::CRun run = RunHost(arguments);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Output, "");
        EXPECT_EQ(run.Errors, expected);
    }
}
