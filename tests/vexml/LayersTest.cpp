// Each layer kind in a small network against a direct computation.
#include "TestSupport.h"
#include "vexml/ActivationLayers.h"
#include "vexml/ConvLayer.h"
#include "vexml/Dnn.h"
#include "vexml/FullyConnectedLayer.h"
#include "vexml/PoolingLayers.h"
#include "vexml/SourceLayer.h"
#include <cmath>
#include <functional>

using namespace VexML;
using namespace VexMLTest;

namespace {

// source -> layer -> sink, run once on the input.
std::vector<float> RunThrough(IMathEngine& engine, CBaseLayer& layer, const BObj::CPtr<CDnnBlob>& input,
    CBlobDesc* outputDesc = nullptr)
{
    // The network is local to the call, while the layer under test belongs to the caller. Whatever
    // a test needs must therefore be copied out before this function returns.
    CDnn dnn(engine);
    BObj::CPtr<CSourceLayer> source(new CSourceLayer(engine));
    BObj::CPtr<CSinkLayer> sink(new CSinkLayer(engine));
    dnn.AddLayer(*source);
    // The layer reaches the network with its settings and parameters already in place. Its only
    // input is the source and its only consumer is the sink, so the sink's blob is exactly the
    // layer's output.
    layer.Connect(*source);
    dnn.AddLayer(layer);
    sink->Connect(layer);
    dnn.AddLayer(*sink);
    source->SetBlob(input);
    dnn.RunOnce();
    // The shape is optional because ValuesOf returns a flat vector: a 2 x 3 and a 3 x 2 output
    // with the same values would look alike without it.
    if(outputDesc != nullptr) {
        *outputDesc = sink->GetBlob()->GetDesc();
    }
    return ValuesOf(*sink->GetBlob());
}

// One row of the convolution table. Settings both configures the layer and computes the expected
// output, so the two sides cannot drift apart when a case is edited.
struct CConvCase {
    const char* Name;
    int Objects, Height, Width, Channels, Filters;
    CConvReference Settings;
    bool WithFreeTerms;
};

} // namespace

TEST(ConvLayerTest, MatchesDirectConvolution)
{
    // Settings list filter, stride, padding and dilation, each as height then width. In the stride
    // 2 case a 7 x 6 input gives (7 + 2 - 3) / 2 + 1 = 4 rows and (6 + 2 - 3) / 2 + 1 = 3 columns,
    // the second division rounding down. The dilated filter spans 5 pixels, so padding 2 keeps 9 x
    // 9. With the 1 x 1 filter and padding 2, a 3 x 3 input becomes 7 x 7, and the 40 outer
    // outputs see nothing but padding and equal the free term.
    const CConvCase cases[] = {
        {"pointwise", 2, 5, 4, 3, 4, CConvReference::Of(1, 1, 1, 1, 0, 0, 1, 1), true},
        {"3x3 same", 1, 6, 7, 2, 3, CConvReference::Of(3, 3, 1, 1, 1, 1, 1, 1), true},
        {"3x3 stride 2 padding 1", 2, 7, 6, 3, 5, CConvReference::Of(3, 3, 2, 2, 1, 1, 1, 1), true},
        {"5x3 uneven", 1, 9, 8, 2, 2, CConvReference::Of(5, 3, 2, 1, 2, 0, 1, 1), false},
        {"dilated", 1, 9, 9, 2, 3, CConvReference::Of(3, 3, 1, 1, 2, 2, 2, 2), true},
        {"padding larger than filter", 1, 3, 3, 1, 1, CConvReference::Of(1, 1, 1, 1, 2, 2, 1, 1), true},
        // More patch rows than one band of the patch matrix holds.
        {"several bands", 1, 40, 40, 64, 8, CConvReference::Of(3, 3, 1, 1, 1, 1, 1, 1), true},
    };
    IMathEngine& engine = GetDefaultCpuMathEngine();
    // Every array takes the next seed, so input, filter and free terms differ from each other and
    // from those of the other cases.
    unsigned seed = 1;
    for(const CConvCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const CConvReference& r = c.Settings;
        const std::vector<float> input = RandomValues(c.Objects * c.Height * c.Width * c.Channels, seed++);
        const std::vector<float> filter = RandomValues(c.Filters * r.FilterHeight * r.FilterWidth * c.Channels, seed++);
        // An empty vector stands for no free terms in the reference computation, matching the
        // layer below, whose free terms are then left unset.
        const std::vector<float> freeTerms = c.WithFreeTerms ? RandomValues(c.Filters, seed++) : std::vector<float>();

        BObj::CPtr<CConvLayer> conv(new CConvLayer(engine));
        conv->SetFilterCount(c.Filters);
        conv->SetFilterHeight(r.FilterHeight);
        conv->SetFilterWidth(r.FilterWidth);
        conv->SetStrideHeight(r.StrideHeight);
        conv->SetStrideWidth(r.StrideWidth);
        conv->SetPaddingHeight(r.PaddingHeight);
        conv->SetPaddingWidth(r.PaddingWidth);
        conv->SetDilationHeight(r.DilationHeight);
        conv->SetDilationWidth(r.DilationWidth);
        // The filter comes after the size settings because the setter compares its shape with them
        // and refuses a mismatch. Values run by filter, row, column and channel, one blob object
        // per filter.
        conv->SetFilterData(BlobOf(engine, ImageDesc(c.Filters, r.FilterHeight, r.FilterWidth, c.Channels), filter));
        if(c.WithFreeTerms) {
            // One free term per filter, held in the channel dimension of a single pixel.
            conv->SetFreeTermData(BlobOf(engine, ImageDesc(1, 1, 1, c.Filters), freeTerms));
        }
        CBlobDesc outputDesc;
        const std::vector<float> actual = RunThrough(engine, *conv,
            BlobOf(engine, ImageDesc(c.Objects, c.Height, c.Width, c.Channels), input), &outputDesc);
        EXPECT_EQ(r.OutputHeight(c.Height), outputDesc.Height());
        EXPECT_EQ(r.OutputWidth(c.Width), outputDesc.Width());
        EXPECT_EQ(c.Filters, outputDesc.Channels());
        EXPECT_EQ(c.Objects, outputDesc.ObjectCount());
        // The tolerance leaves room for float rounding over long sums: in the largest case each
        // output adds 3 x 3 x 64 = 576 products.
        ExpectNear(r.Compute(input, c.Objects, c.Height, c.Width, c.Channels, filter, c.Filters, freeTerms), actual,
            1e-4f);
    }
}

TEST(ConvLayerTest, RefusesWrongInputs)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    // The filter count keeps its default here and below; the later parts give filter blobs of a
    // single object, which that default has to accept.
    BObj::CPtr<CConvLayer> conv(new CConvLayer(engine));
    conv->SetFilterHeight(3);
    conv->SetFilterWidth(3);
    // No filter.
    EXPECT_NE("", InternalErrorSource([&] { RunThrough(engine, *conv, BlobOf(engine, ImageDesc(1, 4, 4, 2),
        RandomValues(32, 1))); }));
    // Each refusal starts from a new layer, so neither connections nor settings of the previous
    // attempt carry over.
    conv = new CConvLayer(engine);
    conv->SetFilterHeight(3);
    conv->SetFilterWidth(3);
    // This call stays outside the error check: the filter itself is valid, and an error here must
    // not be mistaken for the expected refusal of the run.
    conv->SetFilterData(BlobOf(engine, ImageDesc(1, 3, 3, 2), RandomValues(18, 2)));
    // Channels that differ from the filter's, and an input smaller than the filter.
    EXPECT_NE("", InternalErrorSource([&] { RunThrough(engine, *conv, BlobOf(engine, ImageDesc(1, 4, 4, 3),
        RandomValues(48, 1))); }));
    conv = new CConvLayer(engine);
    conv->SetFilterHeight(3);
    conv->SetFilterWidth(3);
    // Channels now match, leaving the height as the only misfit: 2 rows without padding cannot
    // hold a window of 3. The same layer then serves the last check, where the setter itself has
    // to refuse a filter of height 1, without any run.
    conv->SetFilterData(BlobOf(engine, ImageDesc(1, 3, 3, 2), RandomValues(18, 2)));
    EXPECT_NE("", InternalErrorSource([&] { RunThrough(engine, *conv, BlobOf(engine, ImageDesc(1, 2, 4, 2),
        RandomValues(16, 1))); }));
    // A filter of another shape than the settings.
    EXPECT_NE("", InternalErrorSource([&] { conv->SetFilterData(BlobOf(engine, ImageDesc(1, 1, 3, 2),
        RandomValues(6, 2))); }));
}

TEST(ConvLayerTest, SettingsChangedAfterTheParametersAreRefused)
{
    // A filter and free terms for 2 filters of 3 x 3, then a setting that no
    // longer fits them: the run refuses instead of reading past the free terms.
    IMathEngine& engine = GetDefaultCpuMathEngine();
    struct CCase {
        const char* Name;
        // Applied to a layer that is already complete and consistent, so the change is the sole
        // cause of the refusal.
        std::function<void(CConvLayer&)> Change;
        // The input size defaults to 6 x 6, which a 3 x 3 filter fits; only the padding case gives
        // its own.
        int InputHeight = 6;
        int InputWidth = 6;
    };
    const CCase cases[] = {
        {"more filters, a filter to match, the old free terms", [&](CConvLayer& conv) {
            // The count has to change first, or the setter would refuse a blob of 3 filters.
            // Afterwards the filter fits again and just the 2 old free terms are one short.
            conv.SetFilterCount(3);
            conv.SetFilterData(BlobOf(engine, ImageDesc(3, 3, 3, 1), RandomValues(27, 3)));
        }},
        {"more filters only", [](CConvLayer& conv) { conv.SetFilterCount(3); }},
        {"a taller filter setting", [](CConvLayer& conv) { conv.SetFilterHeight(5); }},
        // 5 + 2 x (2^30 - 1) rows: the padded input does not fit the kernels'
        // int positions, although the output (1025 x 1) is small.
        {"a padded height beyond int", [](CConvLayer& conv) {
            // The padding value itself fits an int, but 5 + 2 x (2^30 - 1) = 2^31 + 3 is past the
            // int maximum of 2^31 - 1.
            conv.SetPaddingHeight((1 << 30) - 1);
            // The huge stride keeps the output small, (2^31 + 3 - 3) / 2^21 + 1 = 1025 rows, so
            // the size of the output gives no reason to refuse and the padded input has to be
            // checked by itself.
            conv.SetStrideHeight(1 << 21);
        }, 5, 3},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        BObj::CPtr<CConvLayer> conv(new CConvLayer(engine));
        conv->SetFilterCount(2);
        conv->SetFilterHeight(3);
        conv->SetFilterWidth(3);
        conv->SetFilterData(BlobOf(engine, ImageDesc(2, 3, 3, 1), RandomValues(18, 1)));
        conv->SetFreeTermData(BlobOf(engine, ImageDesc(1, 1, 1, 2), {0.5f, -0.5f}));
        // Runs outside the error check, so the setters must accept the change; the refusal has to
        // come from the run.
        c.Change(*conv);
        EXPECT_NE("", InternalErrorSource([&] {
            RunThrough(engine, *conv, BlobOf(engine, ImageDesc(1, c.InputHeight, c.InputWidth, 1),
                RandomValues(c.InputHeight * c.InputWidth, 2)));
        }));
    }
}

TEST(FullyConnectedLayerTest, ElementCountChangedAfterTheWeightsIsRefused)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    // Two ways to become inconsistent: without free terms the weights are the stale part, with
    // them the free terms are.
    for(const bool withFreeTerms : {false, true}) {
        BObj::CPtr<CFullyConnectedLayer> fc(new CFullyConnectedLayer(engine));
        fc->SetNumberOfElements(2);
        fc->SetWeightsData(BlobOf(engine, ImageDesc(2, 1, 1, 4), RandomValues(8, 6)));
        if(withFreeTerms) {
            fc->SetFreeTermData(BlobOf(engine, ImageDesc(1, 1, 1, 2), {0.5f, -1.0f}));
            fc->SetNumberOfElements(3);
            // Weights for 3 elements replace the old ones, which leaves the 2 free terms as the
            // single mismatch.
            fc->SetWeightsData(BlobOf(engine, ImageDesc(3, 1, 1, 4), RandomValues(12, 7)));
        } else {
            fc->SetNumberOfElements(3);
        }
        EXPECT_NE("", InternalErrorSource([&] {
            RunThrough(engine, *fc, BlobOf(engine, ImageDesc(1, 2, 2, 1), RandomValues(4, 5)));
        })) << withFreeTerms;
    }
}

TEST(FullyConnectedLayerTest, MultipliesEveryObject)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    // Three objects of 2 x 2 pixels of 1 channel = 4 values each, to 2 elements.
    const std::vector<float> input = RandomValues(12, 5);
    const std::vector<float> weights = RandomValues(8, 6);
    const std::vector<float> freeTerms = {0.5f, -1.0f};
    BObj::CPtr<CFullyConnectedLayer> fc(new CFullyConnectedLayer(engine));
    fc->SetNumberOfElements(2);
    // Two rows of four weights, one row per element, the order in which the expected sum indexes
    // them as e * 4 + k.
    BObj::CPtr<CDnnBlob> weightBlob = CDnnBlob::CreateDataBlob(engine, CT_Float, 1, 2, 4);
    weightBlob->CopyFrom(weights.data());
    fc->SetWeightsData(weightBlob);
    fc->SetFreeTermData(BlobOf(engine, ImageDesc(1, 1, 1, 2), freeTerms));
    CBlobDesc outputDesc;
    const std::vector<float> actual = RunThrough(engine, *fc, BlobOf(engine, ImageDesc(3, 2, 2, 1), input), &outputDesc);
    EXPECT_EQ(3, outputDesc.ObjectCount());
    // Height, width and channels of an object are flattened into its 4 inputs, so what remains per
    // object is one value per element.
    EXPECT_EQ(2, outputDesc.ObjectSize());
    std::vector<float> expected;
    for(int b = 0; b < 3; ++b) {
        for(int e = 0; e < 2; ++e) {
            double sum = freeTerms[e];
            for(int k = 0; k < 4; ++k) {
                // Summed in double so that the reference adds little rounding of its own. For the
                // last object and element, b = 2, e = 1 and k = 3 read input[11] and weights[7],
                // the ends of both arrays.
                sum += static_cast<double>(weights[e * 4 + k]) * input[b * 4 + k];
            }
            expected.push_back(static_cast<float>(sum));
        }
    }
    ExpectNear(expected, actual, 1e-5f);
}

TEST(ActivationLayersTest, ElementWiseAndSoftmax)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    const std::vector<float> input = {-2.0f, -0.5f, 0.0f, 0.5f, 3.0f, 7.0f};
    // Builds a new blob for each layer, so a layer that worked in place could not alter the next
    // one's input. The 2 x 3 shape matters to softmax alone; the other layers treat each value
    // separately.
    auto blob = [&] { return BlobOf(engine, ImageDesc(1, 1, 2, 3), input); };
    {
        BObj::CPtr<CReLULayer> relu(new CReLULayer(engine));
        relu->SetUpperThreshold(6.0f);
        // Compared exactly, since each result is zero, the input itself or the threshold: 3 passes
        // unchanged and 7 is cut to 6.
        EXPECT_EQ((std::vector<float>{0, 0, 0, 0.5f, 3.0f, 6.0f}), RunThrough(engine, *relu, blob()));
    }
    {
        BObj::CPtr<CLeakyReLULayer> leaky(new CLeakyReLULayer(engine));
        leaky->SetAlpha(0.1f);
        ExpectNear({-0.2f, -0.05f, 0, 0.5f, 3.0f, 7.0f}, RunThrough(engine, *leaky, blob()), 1e-6f);
    }
    std::vector<float> sigmoid;
    std::vector<float> tanh;
    for(const float x : input) {
        sigmoid.push_back(1.0f / (1.0f + std::exp(-x)));
        // The local vector hides the global function of the same name, so the std:: qualifier is
        // required here.
        tanh.push_back(std::tanh(x));
    }
    BObj::CPtr<CSigmoidLayer> sigmoidLayer(new CSigmoidLayer(engine));
    ExpectNear(sigmoid, RunThrough(engine, *sigmoidLayer, blob()), 1e-6f);
    BObj::CPtr<CTanhLayer> tanhLayer(new CTanhLayer(engine));
    ExpectNear(tanh, RunThrough(engine, *tanhLayer, blob()), 1e-6f);

    // Softmax over the three channels of each of the two pixels.
    std::vector<float> softmax;
    for(int pixel = 0; pixel < 2; ++pixel) {
        double sum = 0;
        for(int c = 0; c < 3; ++c) {
            // For the first pixel, -2, -0.5 and 0 give exponentials of about 0.135, 0.607 and 1,
            // sum 1.742, and so outputs of about 0.078, 0.348 and 0.574. Normalizing over all six
            // values instead would give different results.
            sum += std::exp(static_cast<double>(input[pixel * 3 + c]));
        }
        for(int c = 0; c < 3; ++c) {
            softmax.push_back(static_cast<float>(std::exp(static_cast<double>(input[pixel * 3 + c])) / sum));
        }
    }
    BObj::CPtr<CSoftmaxLayer> softmaxLayer(new CSoftmaxLayer(engine));
    ExpectNear(softmax, RunThrough(engine, *softmaxLayer, blob()), 1e-6f);
}

TEST(PoolingLayersTest, MaxAndMeanWindows)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    // A 3 x 4 image of one channel: 0 .. 11 row by row.
    std::vector<float> input(12);
    for(int i = 0; i < 12; ++i) {
        input[i] = static_cast<float>(i);
    }
    // Unequal strides reveal swapped axes. Windows start at rows 0 and 1 and columns 0 and 2;
    // values grow to the right and down, so each maximum is the bottom right corner: 5, 7, 9, 11.
    BObj::CPtr<CMaxPoolingLayer> maxPool(new CMaxPoolingLayer(engine));
    maxPool->SetFilterHeight(2);
    maxPool->SetFilterWidth(2);
    maxPool->SetStrideHeight(1);
    maxPool->SetStrideWidth(2);
    CBlobDesc desc;
    EXPECT_EQ((std::vector<float>{5, 7, 9, 11}), RunThrough(engine, *maxPool, BlobOf(engine, ImageDesc(1, 3, 4, 1), input),
        &desc));
    EXPECT_EQ(2, desc.Height());
    EXPECT_EQ(2, desc.Width());
    BObj::CPtr<CMeanPoolingLayer> meanPool(new CMeanPoolingLayer(engine));
    // The window covers all 3 rows, so there is one output row and the vertical stride can stay
    // unset. The means are (0 + 1 + 4 + 5 + 8 + 9) / 6 = 4.5 and 39 / 6 = 6.5.
    meanPool->SetFilterHeight(3);
    meanPool->SetFilterWidth(2);
    meanPool->SetStrideWidth(2);
    EXPECT_EQ((std::vector<float>{4.5f, 6.5f}), RunThrough(engine, *meanPool, BlobOf(engine, ImageDesc(1, 3, 4, 1), input)));
}

TEST(UpsamplingAndConcatTest, ShapesAndValues)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    BObj::CPtr<CUpsampling2DLayer> up(new CUpsampling2DLayer(engine));
    up->SetHeightCopyCount(2);
    up->SetWidthCopyCount(3);
    CBlobDesc desc;
    // One row of two pixels of two channels.
    const std::vector<float> upsampled = RunThrough(engine, *up, BlobOf(engine, ImageDesc(1, 1, 2, 2), {1, 2, 3, 4}), &desc);
    EXPECT_EQ(2, desc.Height());
    EXPECT_EQ(6, desc.Width());
    // Whole pixels are repeated, not single values: the channel pair 1, 2 appears three times
    // before 3, 4.
    const std::vector<float> row = {1, 2, 1, 2, 1, 2, 3, 4, 3, 4, 3, 4};
    std::vector<float> expected = row;
    // The second output row repeats the first. It is copied from a separate vector because a
    // vector must not insert a range of its own elements.
    expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(expected, upsampled);

    CDnn dnn(engine);
    BObj::CPtr<CSourceLayer> a(new CSourceLayer(engine));
    a->SetName("a");
    BObj::CPtr<CSourceLayer> b(new CSourceLayer(engine));
    b->SetName("b");
    BObj::CPtr<CConcatChannelsLayer> concat(new CConcatChannelsLayer(engine));
    BObj::CPtr<CSinkLayer> sink(new CSinkLayer(engine));
    // The input number fixes the channel order: a's channel comes first in each pixel, then b's
    // two.
    concat->Connect(0, *a);
    concat->Connect(1, *b);
    sink->Connect(*concat);
    // Layers are added from the sink back to the sources, so the run order has to follow from the
    // connections and not from the order of adding.
    dnn.AddLayer(*sink);
    dnn.AddLayer(*concat);
    dnn.AddLayer(*a);
    dnn.AddLayer(*b);
    a->SetBlob(BlobOf(engine, ImageDesc(1, 1, 2, 1), {1, 2}));
    b->SetBlob(BlobOf(engine, ImageDesc(1, 1, 2, 2), {10, 11, 20, 21}));
    dnn.RunOnce();
    EXPECT_EQ((std::vector<float>{1, 10, 11, 2, 20, 21}), ValuesOf(*sink->GetBlob()));
    // Inputs of different sizes are refused.
    b->SetBlob(BlobOf(engine, ImageDesc(1, 1, 3, 1), {1, 2, 3}));
    // The network has already run once with matching sizes, so the check must be made again for
    // the new blob: b is now 3 pixels wide while a still has 2.
    EXPECT_NE("", InternalErrorSource([&] { dnn.RunOnce(); }));
}
