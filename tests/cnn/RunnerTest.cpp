// The runner over a small model saved in the ".cnnmodel" form: outputs by
// sink name against a direct computation, and the runner's rules.
#include "CnnTestSupport.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include "vexml/ActivationLayers.h"
#include "brioobj/MemoryFile.h"
#include <algorithm>

using namespace Image::Cnn;
using namespace CnnTest;
using namespace VexMLTest;

namespace {

// The filler's target size and the reference computation share these two values. The head's weight
// count also depends on them, through the 5 x 6 output of the strided convolution, so a new size
// needs a new count there.
constexpr int ImageWidth = 12;
constexpr int ImageHeight = 10;

// image (12 x 10 colour) -> pointwise 1x1 (3 -> 4) -> relu -> strided 3x3,
// padding 1, stride 2 (4 -> 5) -> "features"; -> head, fully connected (3) -> "scores".
// aux (2 floats) -> auxfc (2) -> "aux_out".
struct CTinyModel {
    // 4 filters with one weight for each of the 3 channels. Every random array has its own seed,
    // so the weights repeat from run to run but differ between layers.
    std::vector<float> Pointwise = RandomValues(4 * 3, 101);
    std::vector<float> PointwiseFree = RandomValues(4, 102);
    // 5 filters of 3 x 3 over the 4 channels of the pointwise output, 180 weights.
    std::vector<float> Strided = RandomValues(5 * 3 * 3 * 4, 103);
    std::vector<float> StridedFree = RandomValues(5, 104);
    // 3 outputs, each with a weight for every value of "features": 5 high x 6 wide x 5 channels =
    // 150, so 450 in all.
    std::vector<float> Head = RandomValues(3 * 5 * 6 * 5, 105);
    std::vector<float> HeadFree = RandomValues(3, 106);
    // One row per output: (1, 2) and (3, 4). Small whole numbers let the tests state the expected
    // results by hand.
    std::vector<float> Aux = {1, 2, 3, 4};
    std::vector<float> AuxFree = {0.5f, -0.5f};

    CConvReference PointwiseSettings() const { return CConvReference{}; }
    // Must stay equal to the settings given to the "strided" layer in Build; otherwise the
    // reference describes another network.
    CConvReference StridedSettings() const
    {
        CConvReference r;
        r.FilterHeight = r.FilterWidth = 3;
        r.PaddingHeight = r.PaddingWidth = 1;
        r.StrideHeight = r.StrideWidth = 2;
        return r;
    }

    // Layers are joined by name, so each one names an input added before it. The two branches
    // share no layer, yet both sources belong to one network, and a run needs both inputs.
    void Build(CStorageBuilder& builder) const
    {
        builder.AddSource("image");
        builder.AddConv("pointwise", "image", CConvSettings{.FilterCount = 4, .InputChannels = 3}, Pointwise,
            PointwiseFree);
        // Named "ReLU" by default.
        builder.AddLayer(*BObj::CPtr<VexML::CReLULayer>(new VexML::CReLULayer(builder.MathEngine())), "pointwise");
        // Output height is (10 + 2 - 3) / 2 + 1 = 5 and width (12 + 2 - 3) / 2 + 1 = 6, with the
        // division rounded down.
        builder.AddConv("strided", "ReLU", CConvSettings{.FilterCount = 5, .FilterHeight = 3, .FilterWidth = 3,
            .StrideHeight = 2, .StrideWidth = 2, .PaddingHeight = 1, .PaddingWidth = 1, .InputChannels = 4},
            Strided, StridedFree);
        builder.AddFullyConnected("head", "strided", 3, Head, HeadFree);
        builder.AddSink("features", "strided");
        builder.AddSink("scores", "head");
        builder.AddSource("aux");
        builder.AddFullyConnected("auxfc", "aux", 2, Aux, AuxFree);
        builder.AddSink("aux_out", "auxfc");
        // "aux" gets no filler, which the input rules test relies on when it offers an image to
        // that source.
        builder.SetFiller("image", ColorFiller(ImageWidth, ImageHeight).Ptr());
        // The main source receives SetDefaultInputImage, and the main sink is what GetOutputBlob
        // returns when no name is given.
        builder.SetMainSource("image");
        builder.SetMainSink("scores");
    }

    // The direct computation of "features" and "scores" for one image.
    void Compute(const std::function<TPixel(int, int)>& pixel, std::vector<float>& features,
        std::vector<float>& scores) const
    {
        // The reference starts from pixels normalised the way the filler is expected to do it, so
        // an error in the filler's normalisation shows up in the compared outputs too.
        const std::vector<float> input = NormalizedPixels(ImageWidth, ImageHeight, pixel);
        std::vector<float> first = PointwiseSettings().Compute(input, 1, ImageHeight, ImageWidth, 3, Pointwise, 4,
            PointwiseFree);
        for(float& value : first) {
            value = std::max(value, 0.0f);
        }
        features = StridedSettings().Compute(first, 1, ImageHeight, ImageWidth, 4, Strided, 5, StridedFree);
        // Scores are appended one by one, so values left from an earlier call must go; `features`
        // is simply assigned.
        scores.clear();
        for(int e = 0; e < 3; ++e) {
            // The sum is kept in double so that 150 additions add little rounding error to the
            // expected value.
            double sum = HeadFree[e];
            for(std::size_t k = 0; k < features.size(); ++k) {
                // Row e of the weights starts at e x 150: output 2 uses weights 300 to 449. This
                // holds while `features` has the order in which the network flattens the strided
                // output.
                sum += static_cast<double>(Head[e * features.size() + k]) * features[k];
            }
            scores.push_back(static_cast<float>(sum));
        }
    }

    // Builds a new network on each call. The storage is used after the builder and even the model
    // object are gone, as in CTinyModel().Storage().
    BObj::CPtr<IStorage> Storage() const
    {
        CStorageBuilder builder;
        Build(builder);
        return builder.Build();
    }
};

// A second pattern, so that a mix-up between two images changes the result. The remainders keep
// each channel within 0 to 255: pixel (2, 1) is {185, 55, 9}.
TPixel Other(int x, int y)
{
    return {(x * 91 + 3) % 256, (y * 53 + x) % 256, (x + y * 7) % 256};
}

BObj::CArray<float> Floats(std::initializer_list<float> values)
{
    BObj::CArray<float> array;
    for(const float v : values) {
        array.Add(v);
    }
    return array;
}

// The first number is the object count and the product of the others the floats per object: one
// object of 2 floats.
const CInputDataShape AuxShape{1, 1, 1, 2};

// Sets every input of the tiny model for one image.
void SetInputs(CImageRunner& runner, Image::IImage* image)
{
    runner.SetInputImage(image, "image");
    runner.SetInputData(Floats({1, -1}), AuxShape, "aux");
}

} // namespace

TEST(RunnerTest, SavedModelThroughPatternsManagerMatchesDirectComputation)
{
    const CModelFolder folder;
    // Released after the model folder is set up and before the manager is asked for a storage, and
    // released again at the end so the loaded model does not stay with it for later tests.
    Image::ReleaseAnalysisPatternsManager();
    const CTinyModel model;
    {
        // The inner block ends the builder's life before loading, so the storage below comes from
        // the saved file.
        CStorageBuilder builder;
        model.Build(builder);
        builder.SaveToFile(folder.PathOf("tiny.cnnmodel"));
    }
    const BObj::CPtr<IStorage> storage = Image::GetAnalysisPatternsManager()->GetCnnStorage<IStorage>(u"tiny.cnnmodel");
    ASSERT_NE(nullptr, storage);
    // The same thread gets the same storage again.
    EXPECT_EQ(storage, Image::GetAnalysisPatternsManager()->GetCnnStorage<IStorage>(u"tiny.cnnmodel"));
    BObj::CArray<BObj::CString> sources;
    storage->GetSourceNames(sources);
    EXPECT_EQ(2, sources.Size());

    CImageRunner runner(storage.Ptr());
    // Goes to "image" without naming it, which also checks that the main source was saved with the
    // model.
    runner.SetDefaultInputImage(ColorImage(ImageWidth, ImageHeight, Gradient).Ptr());
    runner.SetInputData(Floats({1, -1}), AuxShape, "aux");
    runner.Run(false);

    std::vector<float> features;
    std::vector<float> scores;
    model.Compute(Gradient, features, scores);
    const BObj::CPtr<VexML::CDnnBlob> featuresBlob = runner.GetOutputBlob("features");
    ASSERT_NE(nullptr, featuresBlob);
    EXPECT_EQ(5, featuresBlob->GetHeight());
    EXPECT_EQ(6, featuresBlob->GetWidth());
    EXPECT_EQ(5, featuresBlob->GetChannelsCount());
    // The features are sums of few products; a score adds up 150 of them and gets a wider
    // tolerance.
    ExpectNear(features, ValuesOf(*featuresBlob), 1e-4f);
    ExpectNear(scores, ValuesOf(*runner.GetOutputBlob()), 1e-3f);
    // aux: (1 2 / 3 4) x (1, -1) + (0.5, -0.5).
    ExpectNear({-0.5f, -1.5f}, ValuesOf(*runner.GetOutputBlob("aux_out")), 1e-6f);
    Image::ReleaseAnalysisPatternsManager();
}

TEST(RunnerTest, BatchIsFilledIntoOneBlobAndRunOnce)
{
    const CTinyModel model;
    const BObj::CPtr<IStorage> storage = model.Storage();
    CImageRunner runner(storage.Ptr());
    BObj::CArray<BObj::CPtr<Image::IImage>> images;
    images.Add(ColorImage(ImageWidth, ImageHeight, Gradient));
    images.Add(ColorImage(ImageWidth, ImageHeight, Other));
    // The first input set fixes the batch size at 2, and the vectors for "aux" must then also be
    // 2.
    runner.SetInputImages(images, "image");
    BObj::CArray<BObj::CArray<float>> aux;
    // Unit vectors pick out one column of the weights each: (1, 0) gives 1 + 0.5 and 3 - 0.5, (0,
    // 1) gives 2 + 0.5 and 4 - 0.5.
    aux.Add(Floats({1, 0}));
    aux.Add(Floats({0, 1}));
    runner.SetInputDataBatch(aux, CInputDataShape{2, 1, 1, 2}, "aux");
    runner.Run(true);

    const BObj::CPtr<VexML::CDnnBlob> scores = runner.GetOutputBlob("scores");
    ASSERT_EQ(2, scores->GetObjectCount());
    std::vector<float> expected;
    // Expected scores are joined in the order the images were added, as objects follow one another
    // in the output blob.
    for(const auto& pixel : {std::function<TPixel(int, int)>(Gradient), std::function<TPixel(int, int)>(Other)}) {
        std::vector<float> features;
        std::vector<float> objectScores;
        model.Compute(pixel, features, objectScores);
        expected.insert(expected.end(), objectScores.begin(), objectScores.end());
    }
    ExpectNear(expected, ValuesOf(*scores), 1e-3f);
    ExpectNear({1.5f, 2.5f, 2.5f, 3.5f}, ValuesOf(*runner.GetOutputBlob("aux_out")), 1e-6f);
}

TEST(RunnerTest, OutputsFollowTheRunRules)
{
    const BObj::CPtr<IStorage> storage = CTinyModel().Storage();
    CImageRunner runner(storage.Ptr());
    const BObj::CPtr<Image::IImage> image = ColorImage(ImageWidth, ImageHeight, Gradient);
    // Before the first run, for a sink and for any other name.
    EXPECT_NE("", InternalErrorSource([&] { runner.GetOutputBlob("scores"); }));
    EXPECT_NE("", InternalErrorSource([&] { runner.GetOutputBlob("nothing"); }));

    SetInputs(runner, image.Ptr());
    runner.Run(false);
    // After a run an unknown name gives null instead of an error.
    EXPECT_EQ(nullptr, runner.GetOutputBlob("nothing"));
    // The output is a copy: changing it does not reach the network.
    const std::vector<float> first = ValuesOf(*runner.GetOutputBlob("scores"));
    runner.GetOutputBlob("scores")->Fill(0.0f);
    EXPECT_EQ(first, ValuesOf(*runner.GetOutputBlob("scores")));

    // A second run needs every input again.
    EXPECT_NE("", InternalErrorSource([&] { runner.Run(false); }));
    runner.SetInputImage(image.Ptr(), "image");
    // Setting an input begins a new round: until the next run, a name without a collected output
    // raises an error again.
    EXPECT_NE("", InternalErrorSource([&] { runner.GetOutputBlob("nothing"); }));
    // "aux" is still missing. The refused run keeps the image already set, since adding "aux"
    // alone is enough for the run below to pass.
    EXPECT_NE("", InternalErrorSource([&] { runner.Run(false); }));
    runner.SetInputData(Floats({1, -1}), AuxShape, "aux");
    runner.Run(false);
    // Compared without tolerance: the same inputs must give the same bits again.
    EXPECT_EQ(first, ValuesOf(*runner.GetOutputBlob("scores")));
}

TEST(RunnerTest, InputRulesRaiseOrPass)
{
    const BObj::CPtr<IStorage> storage = CTinyModel().Storage();
    const BObj::CPtr<Image::IImage> image = ColorImage(ImageWidth, ImageHeight, Gradient);
    // Batches of 2 and 3 objects, used below to make two inputs of one run disagree.
    BObj::CArray<BObj::CPtr<Image::IImage>> two;
    two.Add(image);
    two.Add(ColorImage(ImageWidth, ImageHeight, Other));
    BObj::CArray<BObj::CArray<float>> three;
    for(int i = 0; i < 3; ++i) {
        three.Add(Floats({1, 2}));
    }
    struct CCase {
        const char* Name;
        std::function<void(CImageRunner&)> Action;
        bool Raises;
    };
    const CCase cases[] = {
        {"2 images, then 3 objects", [&](CImageRunner& r) {
            r.SetInputImages(two, "image");
            r.SetInputDataBatch(three, CInputDataShape{3, 1, 1, 2}, "aux");
        }, true},
        {"the same input twice with the same batch", [&](CImageRunner& r) {
            // Setting an input again is allowed while the batch size stays 1; the later case that
            // goes from 1 image to 2 is refused.
            r.SetInputImage(image.Ptr(), "image");
            r.SetInputImage(image.Ptr(), "image");
        }, false},
        {"the same input twice with another batch", [&](CImageRunner& r) {
            r.SetInputImage(image.Ptr(), "image");
            r.SetInputImages(two, "image");
        }, true},
        {"one object given with ObjectCount 2", [&](CImageRunner& r) {
            // SetInputData carries a single object, so its shape must say 1, whatever the number
            // of floats.
            r.SetInputData(Floats({1, 2}), CInputDataShape{2, 1, 1, 2}, "aux");
        }, true},
        {"an object of the wrong float count", [&](CImageRunner& r) {
            // The shape asks for 1 x 1 x 2 = 2 floats per object and 3 are given.
            r.SetInputData(Floats({1, 2, 3}), AuxShape, "aux");
        }, true},
        {"no objects", [&](CImageRunner& r) {
            r.SetInputDataBatch(BObj::CArray<BObj::CArray<float>>(), CInputDataShape{0, 1, 1, 2}, "aux");
        }, true},
        {"an empty name", [&](CImageRunner& r) { r.SetInputData(Floats({1, 2}), AuxShape, ""); }, true},
        {"a name that is not a source", [&](CImageRunner& r) { r.SetInputData(Floats({1, 2}), AuxShape, "head"); }, true},
        {"no images", [&](CImageRunner& r) { r.SetInputImages(BObj::CArray<BObj::CPtr<Image::IImage>>(), "image"); }, true},
        {"a null image", [&](CImageRunner& r) { r.SetInputImage(nullptr, "image"); }, true},
        {"images for a source without an image filler", [&](CImageRunner& r) { r.SetInputImage(image.Ptr(), "aux"); }, true},
        {"a null blob", [&](CImageRunner& r) { r.SetInputBlob(nullptr, "aux"); }, true},
        {"a blob for a name that is not a source", [&](CImageRunner& r) {
            // The blob itself is valid; the name is the fault, as "scores" is a sink.
            r.SetInputBlob(VexML::CDnnBlob::CreateVector(storage->GetMathEngine(), VexML::CT_Float, 2).Ptr(), "scores");
        }, true},
    };
    for(const CCase& c : cases) {
        // Each case has its own runner, so a batch size set by one case does not bind the next.
        // The storage is shared by all of them.
        CImageRunner runner(storage.Ptr());
        EXPECT_EQ(c.Raises, InternalErrorSource([&] { c.Action(runner); }) != "") << c.Name;
    }
}

TEST(RunnerTest, SecondInputOverwritesTheReusedBlob)
{
    const CTinyModel model;
    const BObj::CPtr<IStorage> storage = model.Storage();
    CImageRunner runner(storage.Ptr());
    runner.SetInputImage(ColorImage(ImageWidth, ImageHeight, Other).Ptr(), "image");
    // Kept as a plain pointer and used just to compare addresses, never read through.
    const VexML::CDnnBlob* blob = storage->GetSourceLayer("image")->GetBlob().Ptr();
    runner.SetInputImage(ColorImage(ImageWidth, ImageHeight, Gradient).Ptr(), "image");
    // The same batch size and image size let the second call fill the blob already in the source
    // layer instead of making a new one.
    EXPECT_EQ(blob, storage->GetSourceLayer("image")->GetBlob().Ptr());
    runner.SetInputData(Floats({1, -1}), AuxShape, "aux");
    runner.Run(false);
    std::vector<float> features;
    std::vector<float> scores;
    // The reference uses the second image alone, so any pixel left over from the first would show.
    model.Compute(Gradient, features, scores);
    ExpectNear(scores, ValuesOf(*runner.GetOutputBlob()), 1e-3f);
}

TEST(RunnerTest, ImagesWithDifferentDescriptorsAreRefused)
{
    // A filler that keeps every image's own size: two sizes, two descriptors.
    CStorageBuilder builder;
    builder.AddSource("image");
    builder.AddSink("out", "image");
    builder.SetFiller("image", ColorFiller(0, 0).Ptr());
    const BObj::CPtr<IStorage> storage = builder.Build();
    CImageRunner runner(storage.Ptr());
    BObj::CArray<BObj::CPtr<Image::IImage>> images;
    // With sizes kept, these images need blobs of 6 and 7 rows, and one batch blob cannot hold
    // both.
    images.Add(ColorImage(8, 6, Gradient));
    images.Add(ColorImage(8, 7, Gradient));
    EXPECT_NE("", InternalErrorSource([&] { runner.SetInputImages(images, "image"); }));
    // The second image is replaced by one with equal size but other pixels. The same runner
    // accepts the batch, so a refused input does not block later ones.
    images.DeleteLast();
    images.Add(ColorImage(8, 6, Other));
    runner.SetInputImages(images, "image");
    runner.Run(false);
    // No main sink was set here; with a single sink, the call without a name still finds it.
    EXPECT_EQ(2, runner.GetOutputBlob()->GetObjectCount());
}

TEST(RunnerTest, NetworkWithoutSourcesRuns)
{
    CStorageBuilder builder;
    const BObj::CPtr<IStorage> storage = builder.Build();
    CRunner runner(storage.Ptr());
    // With no sources there is no input to wait for, so the run passes at once.
    runner.Run(false);
    // Null and not an error, because a run has taken place.
    EXPECT_EQ(nullptr, runner.GetOutputBlob("anything"));
}

TEST(RunnerTest, StorageRules)
{
    EXPECT_NE("", InternalErrorSource([] { CRunner runner(nullptr); }));
    // A runner may be made without a storage, but running it or giving it an input is then an
    // error.
    CImageRunner empty;
    EXPECT_EQ(nullptr, empty.GetStorage());
    EXPECT_NE("", InternalErrorSource([&] { empty.Run(false); }));
    EXPECT_NE("", InternalErrorSource([&] { empty.SetDefaultInputImage(ColorImage(4, 4, Gradient).Ptr()); }));
    EXPECT_NE("", InternalErrorSource([&] { empty.SetStorage(nullptr); }));

    // After SetStorage with another model, the old outputs stay until an input is set.
    const BObj::CPtr<IStorage> tiny = CTinyModel().Storage();
    CImageRunner runner(tiny.Ptr());
    SetInputs(runner, ColorImage(ImageWidth, ImageHeight, Gradient).Ptr());
    runner.Run(false);
    const std::vector<float> scores = ValuesOf(*runner.GetOutputBlob("scores"));
    CStorageBuilder builder;
    builder.AddSource("in");
    builder.AddSink("out", "in");
    const BObj::CPtr<IStorage> other = builder.Build();
    runner.SetStorage(other.Ptr());
    // Setting the storage it already has is allowed and leaves the collected outputs in place.
    runner.SetStorage(other.Ptr());
    EXPECT_EQ(other.Ptr(), runner.GetStorage());
    EXPECT_EQ(scores, ValuesOf(*runner.GetOutputBlob("scores")));
    // The first input for the new model ends the access to the old outputs: "scores" raises an
    // error until a run is made.
    runner.SetInputData(Floats({4, 5}), AuxShape, "in");
    EXPECT_NE("", InternalErrorSource([&] { runner.GetOutputBlob("scores"); }));
    runner.Run(false);
    // The source feeds the sink directly, so the output equals the input.
    EXPECT_EQ((std::vector<float>{4, 5}), ValuesOf(*runner.GetOutputBlob("out")));
    // "scores" of the first model is still collected from its last run.
    EXPECT_EQ(scores, ValuesOf(*runner.GetOutputBlob("scores")));
}
