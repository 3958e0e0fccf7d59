// Semantic segmentation: the sigmoid main map and the per-pixel softmax class
// maps of a known network, against values computed here.
#include "CnnTestSupport.h"
#include "cnn/ImageSegmentator.h"
#include <cmath>

using namespace Image::Cnn;
using namespace CnnTest;
using namespace VexMLTest;

namespace {

// image -> 1x1 convolution (3 -> channels) -> "out"; the filler keeps the image size.
struct CSegmentationModel {
    // Must stay the first member: the tests initialise the struct with this value alone, and the
    // initialisers of Filter and Free read it to get their sizes.
    int Channels;
    // Three weights per output channel, with the weight of input channel c for output f at f * 3 +
    // c. Storage and Outputs both use these arrays, so the network and the expected values cannot
    // drift apart.
    std::vector<float> Filter = RandomValues(Channels * 3, 201);
    std::vector<float> Free = RandomValues(Channels, 202);

    BObj::CPtr<IStorage> Storage(int fillerWidth = 0, int fillerHeight = 0) const
    {
        CStorageBuilder builder;
        builder.AddSource("image");
        builder.AddConv("conv", "image", CConvSettings{.FilterCount = Channels, .InputChannels = 3}, Filter, Free);
        builder.AddSink("out", "conv");
        builder.SetFiller("image", ColorFiller(fillerWidth, fillerHeight).Ptr());
        BObj::CPtr<CSegmentationMetaParameters> meta(new CSegmentationMetaParameters);
        // These limits matter only to a preprocessor that is given the metaparameters; the tests
        // without one pass other sizes through unchanged.
        meta->SetMaxSize(64);
        meta->SetSizeMultiple(16);
        builder.SetMetaparameters(meta.Ptr());
        return builder.Build();
    }

    // The network's channel values of every pixel, pixel by pixel.
    std::vector<double> Outputs(int width, int height) const
    {
        // The reference works on the normalized pixels, since the filler prepares the image before
        // the convolution sees it. Three values per pixel lie together, at p * 3 + c.
        const std::vector<float> input = NormalizedPixels(width, height, Gradient);
        std::vector<double> values;
        for(int p = 0; p < width * height; ++p) {
            for(int f = 0; f < Channels; ++f) {
                double sum = Free[f];
                for(int c = 0; c < 3; ++c) {
                    // A 1x1 convolution has no neighbours to consider, so each output is the free
                    // term plus three products. The cast makes the products double before they are
                    // added, which keeps rounding in the reference well below the test tolerance.
                    sum += static_cast<double>(Filter[f * 3 + c]) * input[p * 3 + c];
                }
                // This order puts channel f of pixel p at p * Channels + f, and the map test
                // indexes the result that way.
                values.push_back(sum);
            }
        }
        return values;
    }
};

} // namespace

TEST(SegmentationTest, FourChannelsGiveSigmoidMainMapAndSoftmaxClassMaps)
{
    const CSegmentationModel model{4};
    CImageSegmentator segmentator;
    segmentator.Storage = model.Storage();
    const BObj::CPtr<ISegmentationResult> result = segmentator.Segment(ColorImage(64, 48, Gradient).Ptr(), false);
    EXPECT_EQ(BObj::CSize(64, 48), result->GetSize());
    ASSERT_EQ(3072, result->GetMainMap().Size());
    ASSERT_EQ(3, result->GetClassMapsCount());

    const std::vector<double> outputs = model.Outputs(64, 48);
    for(int p = 0; p < 3072; ++p) {
        const double* pixel = &outputs[static_cast<std::size_t>(p) * 4];
        // Channel 0 goes through the sigmoid alone and takes no part in the softmax.
        ASSERT_NEAR(1.0 / (1.0 + std::exp(-pixel[0])), result->GetMainMap()[p], 1e-5) << p;
        // The softmax denominator covers channels 1 to 3 only, so the class maps of a pixel add up
        // to 1 whatever the main map holds.
        const double sum = std::exp(pixel[1]) + std::exp(pixel[2]) + std::exp(pixel[3]);
        for(int j = 0; j < 3; ++j) {
            ASSERT_EQ(3072, result->GetClassMap(j).Size());
            // Class map j is network channel j + 1.
            ASSERT_NEAR(std::exp(pixel[j + 1]) / sum, result->GetClassMap(j)[p], 1e-5) << p << " " << j;
        }
    }
    // With three class maps the valid indices are 0 to 2; both neighbours of that range must raise
    // an error.
    EXPECT_NE("", InternalErrorSource([&] { result->GetClassMap(3); }));
    EXPECT_NE("", InternalErrorSource([&] { result->GetClassMap(-1); }));
}

TEST(SegmentationTest, OneChannelGivesNoClassMaps)
{
    const CSegmentationModel model{1};
    CImageSegmentator segmentator;
    segmentator.Storage = model.Storage();
    const BObj::CPtr<ISegmentationResult> result = segmentator.Segment(ColorImage(20, 12, Gradient).Ptr(), true);
    // Without a preprocessor the image goes to the network at its own size.
    EXPECT_EQ(BObj::CSize(20, 12), result->GetSize());
    // The number of class maps is the channel count minus one, so a single channel leaves only the
    // main map and even index 0 is out of range.
    EXPECT_EQ(0, result->GetClassMapsCount());
    EXPECT_NE("", InternalErrorSource([&] { result->GetClassMap(0); }));
}

TEST(SegmentationTest, PreprocessorBringsTheImageToTheNetworkSize)
{
    const CSegmentationModel model{2};
    CImageSegmentator segmentator;
    segmentator.Storage = model.Storage();
    BObj::CPtr<CSemanticSegmentationPreprocessor> preprocessor(new CSemanticSegmentationPreprocessor);
    // The limits come from the model's own metaparameters, so the storage has to be assigned
    // before this call.
    preprocessor->SetParams(segmentator.Storage->GetMetaparameters());
    segmentator.Preprocessor = preprocessor.Ptr();
    // 100 x 80 with a maximum of 64 and multiples of 16: 64 x 48.
    const BObj::CPtr<ISegmentationResult> result = segmentator.Segment(ColorImage(100, 80, Gradient).Ptr(), false);
    // Bringing 100 down to 64 is a factor of 0.64, which takes 80 to 51.2; the nearest multiple of
    // 16 is 48.
    EXPECT_EQ(BObj::CSize(64, 48), result->GetSize());
    EXPECT_EQ(1, result->GetClassMapsCount());
    // One class: its softmax is 1 everywhere.
    for(const float value : result->GetClassMap(0)) {
        ASSERT_NEAR(1.0f, value, 1e-6f);
    }
}

TEST(SegmentationTest, RefusesBadOutputsAndArguments)
{
    CImageSegmentator segmentator;
    // This check has to come before the storage is assigned, because the missing storage is what
    // it tests.
    EXPECT_NE("", InternalErrorSource([&] { segmentator.Segment(ColorImage(8, 8, Gradient).Ptr(), false); }));
    segmentator.Storage = CSegmentationModel{2}.Storage();
    // The storage is now present, so the null image is the only thing left to refuse.
    EXPECT_NE("", InternalErrorSource([&] { segmentator.Segment(nullptr, false); }));
    // Two objects in one output blob.
    VexML::IMathEngine& engine = VexML::GetDefaultCpuMathEngine();
    EXPECT_NE("", InternalErrorSource([&] {
        BuildSegmentationResult(VexML::CDnnBlob::Create2DImageBlob(engine, VexML::CT_Float, 1, 2, 4, 4, 2).Ptr());
    }));
    EXPECT_NE("", InternalErrorSource([&] { BuildSegmentationResult(nullptr); }));
    // One zero side is enough for the size to be refused. A class map count of zero is valid, as
    // the one-channel model shows, so the count is tested with -1.
    EXPECT_NE("", InternalErrorSource([&] { CSegmentationResult result(BObj::CSize(0, 4), 1); }));
    EXPECT_NE("", InternalErrorSource([&] { CSegmentationResult result(BObj::CSize(4, 4), -1); }));
}
