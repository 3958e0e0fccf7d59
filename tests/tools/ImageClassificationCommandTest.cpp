// The host's train-classifier and classify commands: their arguments, their
// errors, and a classifier trained on saved pages of three kinds with a
// test-made backbone network, past links in its folders that lead nowhere.
#include "HostRun.h"
#include "TestBackbones.h"
#include "support/ModelFolder.h"
#include "support/TempFolder.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

TEST(ImageClassificationCommands, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    // In turn: no folder, no --out, --out without its value, a --type outside the accepted values
    // and one that is no number. Status 2 marks a command line that is refused, 1 in the next test
    // an input that fails.
    for(const char* arguments : {"train-classifier", "train-classifier pages", "train-classifier pages --out",
             "train-classifier pages --out m --type 3", "train-classifier pages --out m --type x"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis train-classifier FOLDER --out FILE");
    }
    for(const char* arguments : {"classify", "classify a.png", "classify a.png --model"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis classify IMAGE --model FILE");
    }
}

TEST(ImageClassificationCommands, FoldersAndFilesThatCannotServeGiveOneLine)
{
    const TestSupport::CTempFolder temp("classifier-inputs");
    // The paths stand in single quotes because RunHost hands the arguments to a shell, which would
    // split a path at a space.
    ExpectOneErrorLine(RunHost("train-classifier '" + temp.Path("missing") + "' --out m"), 1, "missing");
    // The folder does have a subfolder, but one without images, so the message must come from
    // looking inside it.
    temp.MakeFolder("empty/class");
    ExpectOneErrorLine(RunHost("train-classifier '" + temp.Path("empty") + "' --out m"), 1, "no subfolder of images");
    temp.Write("page.png", "no image");
    temp.Write("model.bin", "no model");
    // Neither file can be read as what it should be; the line must name the model, not the page.
    ExpectOneErrorLine(RunHost("classify '" + temp.Path("page.png") + "' --model '" + temp.Path("model.bin") + "'"), 1,
        "model.bin");
}

TEST(ImageClassificationCommands, TrainsOnClassFoldersAndClassifiesAPage)
{
    const TestSupport::CModelFolder models("classifier-backbones");
    // A colour backbone: its filler is one the module registers.
    ClassifiersTest::SaveBackbone(models, Image::CB_ResNet50Compressed);
    const TestSupport::CTempFolder temp("classifier-pages");
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    // names[k] goes with kinds[k]. This order is not the classes' numbering: the host numbers them
    // by sorted name, so frame is 1 here but class 2 in the output.
    const char* const names[] = {"centre", "frame", "corners"};
    const ClassifiersTest::TPageKind kinds[] = {ClassifiersTest::PK_Centre, ClassifiersTest::PK_Frame,
        ClassifiersTest::PK_Corners};
    for(int k = 0; k < 3; ++k) {
        temp.MakeFolder(std::string("pages/") + names[k]);
        // Variants 0 to 5 are the training pages; the links 6.png and 7.png made below take names
        // that are still free.
        for(int v = 0; v < 6; ++v) {
            services->SaveImage(*ClassifiersTest::KindPage(kinds[k], v),
                temp.UPath(std::string("pages/") + names[k] + "/" + std::to_string(v) + ".png"));
        }
    }
    // A loop among the classes and, in a class, a loop and a page that is
    // gone: each skipped with one line.
    std::filesystem::create_symlink("loop", temp.Path("pages/loop"));
    // A relative target is resolved from the link's own folder, so this link points to itself and
    // opening it fails with ELOOP.
    std::filesystem::create_symlink("6.png", temp.Path("pages/frame/6.png"));
    std::filesystem::create_symlink(temp.Path("gone.png"), temp.Path("pages/centre/7.png"));
    const std::string model = "'" + temp.Path("pages.model") + "'";
    const auto trained = RunHost("train-classifier '" + temp.Path("pages") + "' --out " + model +
                                 " --type 0 --models '" + models.Root() + "'");
    ASSERT_EQ(trained.Status, 0) << trained.Errors;
    // Six for each class shows that the links in centre and frame were not counted, and no class
    // stands for the link pages/loop.
    EXPECT_EQ(trained.Output, "class 0 centre 6\nclass 1 corners 6\nclass 2 frame 6\n");
    // The system's own text for the error, so the expected lines hold whatever its wording.
    const std::string loop = std::generic_category().message(ELOOP);
    for(const std::string& line : {"skipped: loop: " + loop, "skipped: frame/6.png: " + loop,
                                  std::string("skipped: centre/7.png: a link to nothing")}) {
        EXPECT_NE(trained.Errors.find(line + "\n"), std::string::npos) << line << "\n" << trained.Errors;
    }
    // Variant 40 is not among the training pages, so the classifier meets a page it has not seen.
    services->SaveImage(*ClassifiersTest::KindPage(ClassifiersTest::PK_Frame, 40), temp.UPath("query.png"));
    const auto classified =
        RunHost("classify '" + temp.Path("query.png") + "' --model " + model + " --models '" + models.Root() + "'");
    ASSERT_EQ(classified.Status, 0) << classified.Errors;
    int best = -1;
    double probability = 0;
    // Only the first line of the output is read, and both numbers must parse.
    ASSERT_EQ(std::sscanf(classified.Output.c_str(), "class %d %lf", &best, &probability), 2) << classified.Output;
    EXPECT_EQ(best, 2) << classified.Output;
}

} // namespace
