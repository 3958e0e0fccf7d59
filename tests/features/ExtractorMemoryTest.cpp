// Every extractor estimates its memory from the image's size before it
// starts and refuses an image whose estimate passes the memory budget, with
// the error naming the extractor, the image's size, the need and the budget.
#include "TexturedScene.h"
#include "features/DetectorParams.h"
#include "features/ExtractorMemory.h"
#include "support/ErrorChecks.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryBudget.h"
#include <gtest/gtest.h>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::IFeaturesExtractor;

constexpr int Width = 200;
constexpr int Height = 160;

CPtr<Image::IImage> SceneImage()
{
    static const CPtr<Image::IImage> image = [] {
        const TestSupport::CTexturedScene scene(11, Width, Height, 90);
        return TestSupport::RenderScene(scene, Width, Height, [](double x, double y) {
            return TestSupport::CScenePoint{x, y};
        });
    }();
    return image;
}

class CBudget {
public:
    explicit CBudget(std::size_t bytes) { BObj::SetMemoryBudget(bytes); }
    ~CBudget() { BObj::SetMemoryBudget(BObj::DefaultMemoryBudget); }
};

struct CCase {
    const char16_t* Extractor;
    const char16_t* DetectorParams;
    const Image::CExtractorMemory& Memory;
};

const CCase Cases[] = {
    {u"Image.Analysis.SIFTFeaturesExtractor", u"Image.Analysis.SIFTDetectorParams", Image::SiftMemory},
    {u"Image.Analysis.ORBFeaturesExtractor", u"Image.Analysis.ORBDetectorParams", Image::OrbMemory},
    {u"Image.Analysis.BRISKFeaturesExtractor", u"Image.Analysis.BRISKDetectorParams", Image::BriskMemory},
    {u"Image.Analysis.AKAZEFeaturesExtractor", nullptr, Image::AkazeMemory},
    {u"Image.Analysis.KAZEFeaturesExtractor", nullptr, Image::KazeMemory},
    {u"Image.Analysis.FASTFeaturesDetector", u"Image.Analysis.FASTDetectorParams", Image::FastMemory},
};

// Gives the image and detects: the extractors over the helper take the image
// in SetImage, FAST in its detection.
int DetectedCount(const CCase& c)
{
    const auto extractor = BObj::CreateObject<IFeaturesExtractor>(c.Extractor);
    CPtr<Image::IFeaturesDetectorParams> params;
    if(c.DetectorParams != nullptr) {
        params = BObj::CreateObject<Image::IFeaturesDetectorParams>(c.DetectorParams);
    }
    extractor->SetImage(SceneImage().Ptr(), nullptr);
    CArray<CFeaturePoint> points;
    extractor->DetectFeaturePoints(params.Ptr(), points);
    return points.Size();
}

TEST(ExtractorMemory, SiftOnTheSceneNeedsItsPixelsAndItsFixedPart)
{
    // 260 bytes a pixel on 200 x 160 pixels and 16 MiB:
    // 8320000 + 16777216 = 25097216 bytes, 23.93 MiB.
    EXPECT_EQ(Image::SiftMemory.Cost.Estimate(Width, Height), std::size_t(25097216));
    {
        const CBudget budget(std::size_t(24) << 20);
        EXPECT_GT(DetectedCount(Cases[0]), 10);
    }
    const CBudget budget(std::size_t(23) << 20);
    try {
        DetectedCount(Cases[0]);
        FAIL() << "no error";
    } catch(const BObj::CCheckError& e) {
        EXPECT_EQ(e.Error(), BObj::ERR_MEMORY_BUDGET);
        EXPECT_STREQ(e.what(), "SIFT on 200 x 160 pixels needs about 24 MiB of memory, more than the memory budget "
                               "of 23 MiB.");
    }
}

TEST(ExtractorMemory, EachExtractorRefusesAnImageJustBeyondTheBudgetAndTakesOneWithin)
{
    for(const CCase& c : Cases) {
        SCOPED_TRACE(BObj::Utf16ToUtf8(c.Memory.Name));
        const std::size_t need = c.Memory.Cost.Estimate(Width, Height);
        {
            const CBudget budget(need - 1);
            EXPECT_EQ(TestSupport::CheckErrorId([&] { DetectedCount(c); }), "ERR_MEMORY_BUDGET");
        }
        const CBudget budget(need);
        EXPECT_GT(DetectedCount(c), 0);
    }
}

} // namespace
