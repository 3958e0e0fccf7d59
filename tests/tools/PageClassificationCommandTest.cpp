// The host's classify-page command: its arguments, missing models, and runs
// on a rendered page and a synthetic photo with the classifiers' and the text
// detector's small test models, found through the shared-files roots or the
// --models folder.
#include "HostFiles.h"
#include "HostRun.h"
#include "pageclass/LanguageGroupTestNetworks.h"
#include "pageclass/SourceTestModels.h"
#include "pageclass/TypeClassifierTestNetworks.h"
#include "textdetect/TextBarsImage.h"
#include "textdetect/TextDetectorNetworks.h"
#include "pageclass/WritingTypeClassifier.h"
#include "vexml/ActivationLayers.h"
#include "support/SharedRoots.h"
#include "support/TempFolder.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;
using HostTest::SaveImageFile;

// The writing type network: the mean darkness d of the text image resized
// to 8 x 8, the logits 30 d for Georgian and 1 for Numeric, the others 0, and
// a softmax. Text (d above about 0.1) is Georgian, paper no class.
void SaveWritingNetwork(const SourceTest::CModelFolder& models)
{
    Image::Cnn::CStorageBuilder builder;
    builder.AddSource("image");
    builder.SetFiller("image", LanguageGroupTest::DarknessFiller(BObj::CSize(8, 8)).Ptr());
    LanguageGroupTest::AddMeanDarkness(builder, "mean", "image", 8);
    std::vector<float> weights(Image::WritingTypeClassesCount * 3, 0.0f);
    weights[Image::WTC_Georgian * 3] = 30;
    std::vector<float> freeTerms(Image::WritingTypeClassesCount, 0.0f);
    freeTerms[Image::WTC_Numeric] = 1;
    builder.AddFullyConnected("logits", "mean", Image::WritingTypeClassesCount, weights, freeTerms);
    BObj::CPtr<VexML::CSoftmaxLayer> softmax(new VexML::CSoftmaxLayer(builder.MathEngine()));
    softmax->SetName("probabilities");
    builder.AddLayer(*softmax, "logits");
    builder.AddSink("output", "probabilities");
    models.Save(builder, Image::WritingTypeModelName);
}

// The text detector's network and every model but the writing type network.
void SaveModelsButWriting(const SourceTest::CModelFolder& models)
{
    models.SaveAll();
    Image::Cnn::CStorageBuilder content;
    TypeClassifierTest::BuildContentNetwork(content);
    models.Save(content, Image::ImageType::ContentClassifierModelName);
    Image::Cnn::CStorageBuilder detector;
    TextDetectTest::BuildFASTTextNetwork(detector, Image::CFASTTextMataparms());
    models.Save(detector, u"Image.FASTTextDetector.cnnmodel");
}

// Every model the command reads.
void SaveModels(const SourceTest::CModelFolder& models)
{
    SaveModelsButWriting(models);
    SaveWritingNetwork(models);
}

// A page of dark bars, 180 x 14 pixels, standing for lines of text: the
// text detector's test network finds each bar.
BObj::CPtr<Image::IImage> BarsPage(int bars)
{
    std::vector<BObj::CRect> rects;
    for(int i = 0; i < bars; ++i) {
        rects.emplace_back(40, 40 + 50 * i, 220, 54 + 50 * i);
    }
    return TextDetectTest::TextBarsImage(320, 400, rects);
}

// The name and score of a line "KEY NAME SCORE".
struct CLine {
    std::string Key;
    std::string Name;
    double Score = -1;
    std::string Rest;
};

std::vector<CLine> Lines(const std::string& output)
{
    std::vector<CLine> lines;
    std::istringstream stream(output);
    for(std::string text; std::getline(stream, text);) {
        std::istringstream fields(text);
        CLine line;
        fields >> line.Key >> line.Name >> line.Score;
        std::getline(fields, line.Rest);
        lines.push_back(line);
    }
    return lines;
}

TEST(PageClassificationCommand, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    for(const char* arguments :
        {"classify-page", "classify-page a.png b.png", "classify-page --all a.png", "classify-page a.png --models"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis classify-page IMAGE [--models DIR]");
    }
    const TestSupport::CTempFolder temp("classify-page");
    temp.Write("file.txt", "not a folder");
    ExpectOneErrorLine(RunHost("classify-page a.png --models '" + temp.Path("file.txt") + "'"), 1, "is not a folder");
}

TEST(PageClassificationCommand, AMissingModelGivesOneLineNamingTheFile)
{
    const SourceTest::CModelFolder models;
    const TestSupport::CTempFolder temp("classify-page");
    const std::string page = SaveImageFile(temp, *SourceTest::RenderedPage(400, 320, 5), "page.png");
    ExpectOneErrorLine(RunHost("classify-page " + page), 1,
                       "'Image.PhotoScanExifEncoderMakeModel.encoder' is not in the shared-files folders");
    models.SaveAll();
    ExpectOneErrorLine(RunHost("classify-page " + page), 1, "'Image.ImageContentClassifier.cnnmodel'");
    Image::Cnn::CStorageBuilder content;
    TypeClassifierTest::BuildContentNetwork(content);
    models.Save(content, Image::ImageType::ContentClassifierModelName);
    ExpectOneErrorLine(RunHost("classify-page " + page), 1, "'Image.FASTTextDetector.cnnmodel'");
    SaveModelsButWriting(models);
    ExpectOneErrorLine(RunHost("classify-page " + SaveImageFile(temp, *BarsPage(6), "bars.png")), 1,
                       "'Image.WritingTypeClassifier.cnnmodel' is not in the shared-files folders");
}

TEST(PageClassificationCommand, PrintsTheSourceAndTheContentType)
{
    const SourceTest::CModelFolder models;
    SaveModels(models);
    const TestSupport::CTempFolder temp("classify-page");
    const CRun page = RunHost("classify-page " + SaveImageFile(temp, *SourceTest::RenderedPage(432, 576, 5), "page.png"));
    ASSERT_EQ(page.Status, 0) << page.Errors;
    EXPECT_EQ(page.Errors, "");
    const std::vector<CLine> lines = Lines(page.Output);
    ASSERT_EQ(lines.size(), 3u) << page.Output;
    EXPECT_EQ(lines[0].Key + " " + lines[0].Name, "source Digital") << page.Output;
    EXPECT_GE(lines[0].Score, 0.99);
    EXPECT_EQ(lines[0].Rest, "");
    EXPECT_EQ(lines[1].Key + " " + lines[1].Name, "type A4") << page.Output;
    EXPECT_GT(lines[1].Score, 0.65);
    EXPECT_EQ(lines[2].Key, "writing");

    // A tiny image: no network answers, both say so.
    const CRun tiny = RunHost("classify-page " + SaveImageFile(temp, *SourceTest::RenderedPage(100, 100, 1), "tiny.png"));
    ASSERT_EQ(tiny.Status, 0) << tiny.Errors;
    EXPECT_EQ(tiny.Output, "source Undefined 1.0000\ntype Trash -\nwriting Unknown\n");
}

TEST(PageClassificationCommand, PrintsTheWritingTypeOfTheDetectedText)
{
    const SourceTest::CModelFolder models;
    SaveModels(models);
    const TestSupport::CTempFolder temp("classify-page");
    // Each bar is dark enough to vote Georgian; five votes are the fewest
    // that give an answer. The writing type has no score.
    for(const auto& [bars, writing] : {std::pair{6, "writing Georgian"}, std::pair{5, "writing Georgian"},
                                       std::pair{4, "writing Unknown"}}) {
        SCOPED_TRACE(bars);
        const CRun run = RunHost("classify-page " + SaveImageFile(temp, *BarsPage(bars), "bars.png"));
        ASSERT_EQ(run.Status, 0) << run.Errors;
        const std::string output = run.Output;
        ASSERT_NE(output.find("\nwriting"), std::string::npos) << output;
        EXPECT_EQ(output.substr(output.find("\nwriting") + 1), std::string(writing) + "\n");
    }
}

TEST(PageClassificationCommand, FindsTheModelsInTheModelsFolder)
{
    const SourceTest::CModelFolder models;
    SaveModels(models);
    const TestSupport::CTempFolder temp("classify-page");
    const std::string photo = SaveImageFile(temp, *SourceTest::SyntheticPhoto(420, 320, 21), "photo.png");
    // No roots in the environment: only --models leads to the models.
    const TestSupport::CSharedRoots noRoots("");
    ExpectOneErrorLine(RunHost("classify-page " + photo), 1, "is not in the shared-files folders");
    const CRun run = RunHost("classify-page " + photo + " --models '" + models.Root() + "'");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    const std::vector<CLine> lines = Lines(run.Output);
    ASSERT_EQ(lines.size(), 3u) << run.Output;
    EXPECT_EQ(lines[0].Key + " " + lines[0].Name, "source Photo") << run.Output;
    EXPECT_GE(lines[0].Score, 0.9);
    EXPECT_EQ(lines[1].Key, "type");
    // No text in the photo: too few votes for a writing type.
    EXPECT_EQ(lines[2].Key + " " + lines[2].Name, "writing Unknown") << run.Output;
}

} // namespace
