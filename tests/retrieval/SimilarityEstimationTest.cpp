// Image similarity on hand-made colour images: a textured scene against
// itself, against copies with known colour offsets, and against a resized copy.
#include "retrieval/SimilarityEstimation.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <functional>

namespace {

using BObj::CPtr;
using Image::IImage;
using Image::ISimilarityEstimation;
using TestSupport::InternalErrorSource;

using TColour = std::array<int, 3>; // blue, green, red

CPtr<IImage> MakeColourImage(int width, int height, const std::function<TColour(int x, int y)>& colour,
                             int resolution = 0)
{
    CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    CPtr<IImage> image;
    services->CreateColorImage(image, width, height, resolution, resolution);
    const CPtr<Image::IRGBImageWriter> writer = BObj::CheckedCast<Image::IRGBImageWriter>(image->GetWriter());
    for(int y = 0; y < height; ++y) {
        BObj::BYTE* line = writer->GetLine(y);
        for(int x = 0; x < width; ++x) {
            const TColour value = colour(x, y);
            for(int c = 0; c < 3; ++c) {
                line[x * 3 + c] = static_cast<BObj::BYTE>(value[c]);
            }
        }
        writer->ReleaseLine(y);
    }
    return image;
}

// Smooth waves of period about 12 pixels in every channel, within 60..190,
// so that offsets of up to 30 never clip.
TColour Scene(double x, double y)
{
    const double a = std::sin(x * 0.5) * std::cos(y * 0.45);
    const double b = std::sin((x + y) * 0.3);
    return {125 + static_cast<int>(60 * a), 125 + static_cast<int>(60 * b), 125 + static_cast<int>(30 * (a + b))};
}

int Similarity(const CPtr<IImage>& a, const CPtr<IImage>& b, int tolerance)
{
    return BObj::CreateObject<ISimilarityEstimation>(u"Image.Analysis.SimilarityEstimation")
        ->EstimateSimilarity(a.Ptr(), b.Ptr(), tolerance);
}

TEST(SimilarityEstimation, IdenticalTexturedImagesAreFullyAlike)
{
    const CPtr<IImage> image = MakeColourImage(160, 120, [](int x, int y) { return Scene(x, y); });
    EXPECT_EQ(Similarity(image, image, 1), 100);
    // A gray image is compared through its colour copy.
    const CPtr<IImage> gray = TestSupport::MakeGrayImage(160, 120, [](int x, int y) { return Scene(x, y)[0]; });
    EXPECT_EQ(Similarity(gray, gray, 1), 100);
}

TEST(SimilarityEstimation, ColourDistanceClassesAtTheirBounds)
{
    // The top half of the second image is the scene shifted by a fixed
    // colour offset: every top pixel's 3 x 3 means differ by exactly it.
    // Close pixels keep 100; medium ones weigh against the close ones
    // (about half); far ones, more than the 40 % tolerance, give 0 at once.
    struct CCase {
        TColour offset;
        int squared;
        int low;
        int high;
    };
    const CCase cases[] = {
        {{15, 0, 0}, 225, 100, 100},  {{14, 5, 0}, 221, 100, 100}, {{15, 1, 0}, 226, 30, 70},
        {{29, 7, 3}, 899, 30, 70},    {{30, 0, 0}, 900, 0, 0},     {{0, 0, -30}, 900, 0, 0},
    };
    const CPtr<IImage> scene = MakeColourImage(160, 120, [](int x, int y) { return Scene(x, y); });
    for(const CCase& item : cases) {
        const CPtr<IImage> shifted = MakeColourImage(160, 120, [&](int x, int y) {
            TColour colour = Scene(x, y);
            if(y < 59) {
                for(int c = 0; c < 3; ++c) {
                    colour[c] += item.offset[c];
                }
            }
            return colour;
        });
        const int result = Similarity(scene, shifted, 40);
        EXPECT_GE(result, item.low) << "D = " << item.squared;
        EXPECT_LE(result, item.high) << "D = " << item.squared;
    }
}

TEST(SimilarityEstimation, StrongDifferencesBeyondTheToleranceStopTheComparison)
{
    // The first 4 of 200 rows (2 % of the pixels) are inverted.
    const CPtr<IImage> scene = MakeColourImage(100, 200, [](int x, int y) { return Scene(x, y); });
    const CPtr<IImage> marked = MakeColourImage(100, 200, [](int x, int y) {
        const TColour colour = Scene(x, y);
        return y < 4 ? TColour{255 - colour[0], 255 - colour[1], 255 - colour[2]} : colour;
    });
    EXPECT_EQ(Similarity(scene, marked, 1), 0);
    EXPECT_GT(Similarity(scene, marked, 3), 90);
}

TEST(SimilarityEstimation, TheWiderImageIsBroughtToTheOthersSize)
{
    const auto scene = [](int scale) {
        return [scale](int x, int y) { return Scene(static_cast<double>(x) / scale, static_cast<double>(y) / scale); };
    };
    const CPtr<IImage> small = MakeColourImage(100, 50, scene(1), 150);
    const CPtr<IImage> large = MakeColourImage(200, 100, scene(2), 300);
    EXPECT_GT(Similarity(small, large, 5), 90);
    EXPECT_GT(Similarity(large, small, 5), 90);
    const CPtr<IImage> other = MakeColourImage(200, 100, [](int x, int y) { return Scene(y * 0.7 + 3, x * 1.3); });
    EXPECT_LT(Similarity(small, other, 100), 50);
}

TEST(SimilarityEstimation, FlatImagesCompareByUnweightedCounts)
{
    // No block carries texture: the close share of all pixels decides.
    const CPtr<IImage> gray = MakeColourImage(40, 30, [](int, int) { return TColour{120, 120, 120}; });
    const CPtr<IImage> near = MakeColourImage(40, 30, [](int, int) { return TColour{125, 118, 121}; });
    const CPtr<IImage> medium = MakeColourImage(40, 30, [](int, int) { return TColour{140, 120, 120}; });
    EXPECT_EQ(Similarity(gray, near, 1), 100);
    EXPECT_EQ(Similarity(gray, medium, 1), 0);
}

TEST(SimilarityEstimation, BadArgumentsAreInternalErrors)
{
    const CPtr<IImage> image = MakeColourImage(16, 16, [](int x, int y) { return Scene(x, y); });
    const CPtr<ISimilarityEstimation> estimation =
        BObj::CreateObject<ISimilarityEstimation>(u"Image.Analysis.SimilarityEstimation");
    EXPECT_EQ(InternalErrorSource([&] { estimation->EstimateSimilarity(nullptr, image.Ptr(), 10); }), "SimilarityEstimation");
    EXPECT_EQ(InternalErrorSource([&] { estimation->EstimateSimilarity(image.Ptr(), nullptr, 10); }), "SimilarityEstimation");
    EXPECT_EQ(InternalErrorSource([&] { estimation->EstimateSimilarity(image.Ptr(), image.Ptr(), 0); }), "SimilarityEstimation");
    EXPECT_EQ(InternalErrorSource([&] { estimation->EstimateSimilarity(image.Ptr(), image.Ptr(), 101); }), "SimilarityEstimation");
}

} // namespace
