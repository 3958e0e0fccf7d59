// The image-to-image generator over small real networks saved as
// "BicycleGanCnn.cnnmodel": a 1 x 1 convolution that passes the three image
// channels of the generator's filler through (and drops its two noise
// channels), or one of fixed free terms.
#include "cnn/CnnTestSupport.h"
#include "support/ErrorChecks.h"
#include "support/ModelFolder.h"
#include "support/TestImages.h"
#include "pagequality/BicycleGan.h"
#include <gtest/gtest.h>
#include <vector>

using namespace Image;

namespace {

constexpr int NoiseDimension = 2;
constexpr int InputChannels = 3 + NoiseDimension;

// Exact in single precision: bytes map to network values and back unchanged.
Cnn::CColorNormalizationParams ExactNormalization()
{
    Cnn::CColorNormalizationParams normalization;
    const float means[3] = {10, 128, 0};
    const float scales[3] = {0.5f, 0.0078125f, 0.25f};
    for(int c = 0; c < 3; ++c) {
        normalization.Mean[c] = means[c];
        normalization.Scale[c] = scales[c];
    }
    return normalization;
}

class CGeneratorModel : public TestSupport::CModelFolder {
public:
    CGeneratorModel() : TestSupport::CModelFolder("generator-models") {}

    // Output channel k = input channel k (k < 3) times the weight, plus the free term.
    void SaveNetwork(const BObj::CSize& fillerSize, const Cnn::CColorNormalizationParams& normalization, float weight,
                     const std::vector<float>& freeTerms, bool ownFiller = true) const
    {
        Cnn::CStorageBuilder builder;
        builder.AddSource("image");
        builder.Settings().SetNetworkGlobalParam("NoiseDimension", std::to_string(NoiseDimension).c_str());
        BObj::CPtr<Cnn::IColorImageResizeAndNormalizeDataFiller> filler;
        if(ownFiller) {
            BObj::CPtr<CBicycleGanDataFiller> generatorFiller(new CBicycleGanDataFiller);
            generatorFiller->ReadSettings(builder.Settings(), "image");
            filler = generatorFiller.Ptr();
        } else {
            filler = CnnTest::ColorFiller(0, 0);
        }
        filler->SetResizeParams(Cnn::CColorImageResizeParams{fillerSize});
        filler->SetNormalizationParams(normalization);
        builder.SetFiller("image", filler.Ptr());
        const int outputs = static_cast<int>(freeTerms.size());
        const int inputs = ownFiller ? InputChannels : 3;
        std::vector<float> weights(static_cast<std::size_t>(outputs * inputs), 0.0f);
        for(int k = 0; k < outputs && k < 3; ++k) {
            weights[static_cast<std::size_t>(k * inputs + k)] = weight;
        }
        builder.AddConv("generator", "image", {.FilterCount = outputs, .InputChannels = inputs}, weights, freeTerms);
        builder.AddSink("generated", "generator");
        Save(builder, BicycleGanModelName);
    }
};

BObj::CPtr<IBicycleGan> Generator()
{
    return BObj::CreateObject<IBicycleGan>(BicycleGanClassName);
}

CnnTest::TPixel PixelAt(IImage& image, int x, int y)
{
    const BObj::CPtr<IRGBImageReader> reader = BObj::CheckedCast<IRGBImageReader>(image.GetReader());
    const BObj::BYTE* line = reader->GetLine(y);
    const CnnTest::TPixel pixel{line[3 * x], line[3 * x + 1], line[3 * x + 2]};
    reader->ReleaseLine(y);
    return pixel;
}

// Stripes whose every 8 x 8 and 16 x 16 cell has the same brightness, so
// that the brightness equalisation leaves them as they are: blue alternates
// along x, green along y.
CnnTest::TPixel Stripes(int x, int y)
{
    return {50 + 100 * (x % 2), 60 + 100 * (y % 2), 128};
}

} // namespace

TEST(BicycleGanTest, PassedThroughValuesComeBackInReversedChannelOrder)
{
    const CGeneratorModel model;
    model.SaveNetwork(BObj::CSize(64, 48), ExactNormalization(), 1.0f, {0, 0, 0});
    const BObj::CPtr<IImage> source = CnnTest::ColorImage(64, 48, Stripes);
    const BObj::CPtr<IImage> generated = Generator()->Generate(source.Ptr());
    ASSERT_NE(nullptr, generated);
    EXPECT_EQ(IK_Color, generated->GetKind());
    ASSERT_EQ(64, generated->GetInfo()->GetWidth());
    ASSERT_EQ(48, generated->GetInfo()->GetHeight());
    for(int y = 0; y < 48; ++y) {
        for(int x = 0; x < 64; ++x) {
            const CnnTest::TPixel in = Stripes(x, y);
            // Channel 0 (blue in the filler's order) lands in the last byte.
            ASSERT_EQ((CnnTest::TPixel{in[2], in[1], in[0]}), PixelAt(*generated, x, y)) << x << ", " << y;
        }
    }
}

TEST(BicycleGanTest, ValuesAreClampedTruncatedAndStretchedToTheSourceSize)
{
    // Weight 0: the free terms alone, with the identity normalisation; the
    // network works at 4 x 3 whatever the source's size and kind.
    const CGeneratorModel model;
    model.SaveNetwork(BObj::CSize(4, 3), Cnn::CColorNormalizationParams{}, 0.0f, {-10.0f, 300.0f, 254.9f});
    const BObj::CPtr<IBicycleGan> generator = Generator();
    const BObj::CPtr<IImage> sources[] = {CnnTest::ColorImage(10, 6, CnnTest::Gradient),
                                          TestSupport::MakeGrayImage(3, 2, [](int x, int) { return 40 * x; })};
    for(const BObj::CPtr<IImage>& source : sources) {
        const BObj::CPtr<IImage> generated = generator->Generate(source.Ptr());
        const BObj::CPtr<IImageInfo> info = generated->GetInfo();
        ASSERT_EQ(source->GetInfo()->GetWidth(), info->GetWidth());
        ASSERT_EQ(source->GetInfo()->GetHeight(), info->GetHeight());
        ASSERT_EQ(IK_Color, generated->GetKind());
        for(int y = 0; y < info->GetHeight(); ++y) {
            for(int x = 0; x < info->GetWidth(); ++x) {
                ASSERT_EQ((CnnTest::TPixel{254, 255, 0}), PixelAt(*generated, x, y));
            }
        }
    }
}

TEST(BicycleGanTest, CreatedWithoutItsModelAndRefusingBadInputAndModels)
{
    const CGeneratorModel model;
    // Creating needs no model; generating does.
    const BObj::CPtr<IBicycleGan> withoutModel = Generator();
    ASSERT_NE(nullptr, withoutModel);
    const BObj::CPtr<IImage> image = CnnTest::ColorImage(8, 6, CnnTest::Gradient);
    EXPECT_ANY_THROW(withoutModel->Generate(image.Ptr()));
    EXPECT_EQ("BicycleGan", TestSupport::InternalErrorSource([&] { withoutModel->Generate(nullptr); }));

    struct CCase {
        const char* What;
        std::vector<float> FreeTerms;
        bool OwnFiller;
    };
    const CCase cases[] = {
        {"an input filled by another filler", {0, 0, 0}, false},
        {"four values per pixel", {0, 0, 0, 0}, true},
        {"two values per pixel", {0, 0}, true},
    };
    for(const CCase& c : cases) {
        model.SaveNetwork(BObj::CSize(4, 3), Cnn::CColorNormalizationParams{}, 1.0f, c.FreeTerms, c.OwnFiller);
        EXPECT_EQ("BicycleGan", TestSupport::InternalErrorSource([&] { Generator()->Generate(image.Ptr()); }))
            << c.What;
    }
}
