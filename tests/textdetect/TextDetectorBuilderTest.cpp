/*
 * Creates text detector builders by class name and checks what Build returns: the detector class
 * for a kind, the scale or preset that follows from size, text height and mode, and the settings
 * it refuses. The tests that build a detector successfully first create a CBothDetectorNetworks
 * and keep it in scope to their end. The last test carries on from Build to Detect and compares
 * the rectangles found with the drawn bars.
 */
#include "BothDetectorNetworks.h"
#include "TextBarsImage.h"
#include "support/ErrorChecks.h"
#include "textdetect/CRAFTDetector.h"
#include "textdetect/FASTTextDetector.h"
#include "textdetect/TextDetectorBuilder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <typeinfo>

namespace {

using namespace Image;
using TextDetectTest::TextBars;
using TextDetectTest::TextBarsImage;

// Sets the image size alone, so kind, mode and text height keep their initial values unless a test
// sets them.
BObj::CPtr<ITextDetectorBuilder> Builder(const BObj::CSize& size)
{
    const auto builder = BObj::CreateObject<ITextDetectorBuilder>(TextDetectorBuilderClassName);
    EXPECT_NE(builder, nullptr);
    builder->SetImageSize(size);
    return builder;
}

// Exact equality is enough, as the expected preset comes from the same creator functions with the
// same size and text height.
bool SamePreset(const CCRAFTPostProcessingPreset& a, const CCRAFTPostProcessingPreset& b)
{
    return a.RegionThreshold == b.RegionThreshold && a.AffinityThreshold == b.AffinityThreshold
        && a.PeakThreshold == b.PeakThreshold && a.MinArea == b.MinArea && a.MaskThreshold == b.MaskThreshold
        && a.Scale == b.Scale;
}

TEST(TextDetectorBuilder, IsValidOnlyWithAnImageSizeOfAtLeastOnePixel)
{
    const auto builder = BObj::CreateObject<ITextDetectorBuilder>(TextDetectorBuilderClassName);
    EXPECT_FALSE(builder->IsValid());
    EXPECT_NE(TestSupport::InternalErrorSource([&] { builder->Build(); }), "");
    // Zero is tried in each dimension separately, so checking just one of them would fail here.
    // The builder is reused, so the 1 x 1 size below also shows that a refused size does not
    // stick.
    for(const BObj::CSize size : {BObj::CSize(100, 0), BObj::CSize(0, 100), BObj::CSize(-5, 10)}) {
        builder->SetImageSize(size);
        EXPECT_FALSE(builder->IsValid()) << size.cx << " x " << size.cy;
    }
    builder->SetImageSize(BObj::CSize(1, 1));
    EXPECT_TRUE(builder->IsValid());
}

TEST(TextDetectorBuilder, BuildsTheFASTDetectorForEveryKindButZero)
{
    const TextDetectTest::CBothDetectorNetworks networks;
    const BObj::CSize size(1000, 800);
    for(const int kind : {3, -1, 1, 7}) {
        SCOPED_TRACE(kind);
        const auto builder = Builder(size);
        // For 3 the setter is skipped, so that pass tests the kind a new builder starts with.
        if(kind != 3) {
            builder->SetDetectorKind(kind);
        }
        // Mode 7 switches the CRAFT preset; here it must not affect the choice of detector.
        builder->SetMode(7);
        const BObj::CPtr<ITextDetector> detector = builder->Build();
        const auto* fast = dynamic_cast<const CFASTTextDetector*>(detector.Ptr());
        ASSERT_NE(fast, nullptr);
        EXPECT_EQ(fast->GetScale(), CFASTTextDetector::CalculateScale(size, -1));
    }
    const auto withHeight = Builder(BObj::CSize(2000, 1000));
    withHeight->SetTextHeight(22);
    const BObj::CPtr<ITextDetector> detector = withHeight->Build();
    // The reference form of dynamic_cast throws on another class, so a wrong detector fails the
    // test without a null check.
    EXPECT_EQ(dynamic_cast<const CFASTTextDetector&>(*detector).GetScale(), BObj::rational(1, 2));
}

TEST(TextDetectorBuilder, KindZeroBuildsTheCRAFTDetectorWithPresetBForModeSevenOnly)
{
    const TextDetectTest::CBothDetectorNetworks networks;
    const BObj::CSize size(640, 480);
    struct CCase {
        int mode;
        bool presetB;
    };
    // Mode 11 is never set: that case covers the builder's initial mode. 6 and 8 are the
    // neighbours of 7, so a range check in place of equality would fail.
    for(const CCase c : {CCase{11, false}, CCase{7, true}, CCase{6, false}, CCase{8, false}}) {
        SCOPED_TRACE(c.mode);
        const auto builder = Builder(size);
        builder->SetDetectorKind(CRAFTDetectorKind);
        builder->SetTextHeight(20);
        if(c.mode != 11) {
            builder->SetMode(c.mode);
        }
        const BObj::CPtr<ITextDetector> detector = builder->Build();
        const auto* craft = dynamic_cast<const CCRAFTDetector*>(detector.Ptr());
        ASSERT_NE(craft, nullptr);
        const CCRAFTPostProcessingPreset expected =
            c.presetB ? CreateCRAFTPresetB(size, 20) : CreateCRAFTPresetA(size, 20);
        EXPECT_TRUE(SamePreset(craft->GetPreset(), expected));
    }
}

TEST(TextDetectorBuilder, EachBuildMakesANewDetectorFromTheLastSettings)
{
    const TextDetectTest::CBothDetectorNetworks networks;
    const auto builder = Builder(BObj::CSize(100, 100));
    // Replaces the 100 x 100 size given by Builder.
    builder->SetImageSize(BObj::CSize(2000, 1000));
    builder->SetTextHeight(22);
    const BObj::CPtr<ITextDetector> first = builder->Build();
    const BObj::CPtr<ITextDetector> second = builder->Build();
    EXPECT_NE(first.Ptr(), second.Ptr());
    // One reference means that the builder keeps none to the detector it returned.
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_EQ(dynamic_cast<const CFASTTextDetector&>(*second).GetScale(), BObj::rational(1, 2));
}

TEST(TextDetectorBuilder, TextHeightZeroIsRefusedByTheFASTDetectorWithAClearError)
{
    const TextDetectTest::CBothDetectorNetworks networks;
    const auto builder = Builder(BObj::CSize(640, 480));
    builder->SetTextHeight(0);
    EXPECT_EQ(TestSupport::CheckErrorId([&] { builder->Build(); }), "ERR_FAST_TEXT_ZERO_TEXT_HEIGHT");
    // The CRAFT detector takes 0 as no text height given.
    builder->SetDetectorKind(CRAFTDetectorKind);
    // The builder is reused after its failed Build with the height still 0, so the kind alone
    // changes the outcome.
    EXPECT_NE(builder->Build(), nullptr);
}

// Builder, Build and Detect on a page of two dark bars: each detector finds
// each bar once, in the page's own coordinates.
TEST(TextDetectorBuilder, BuiltDetectorsFindTheBarsOfASyntheticPage)
{
    const TextDetectTest::CBothDetectorNetworks networks;
    const BObj::CPtr<IImage> page = TextBarsImage();
    struct CCase {
        const char* name;
        int kind;
        int textHeight;
        const char16_t* objectClass;
    };
    // 14 is the height of the bars (44 - 30 and 114 - 100); with 10 the rectangles must still come
    // out in page coordinates.
    const CCase cases[] = {
        {"FAST", FASTDetectorKind, -1, u"Image.Analysis.FASTTextObject"},
        {"CRAFT", CRAFTDetectorKind, 14, u"Image.Analysis.CRAFTTextObject"},
        {"CRAFT resized", CRAFTDetectorKind, 10, u"Image.Analysis.CRAFTTextObject"},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto builder = Builder(BObj::CSize(320, 160));
        builder->SetDetectorKind(c.kind);
        builder->SetTextHeight(c.textHeight);
        // The detector is a temporary released at the end of this statement, so the objects must
        // outlive it.
        const BObj::CPtr<IDetectedObjects> objects = builder->Build()->Detect(page.Ptr());
        ASSERT_EQ(objects->GetSize(), 2);
        std::vector<BObj::CRect> found;
        for(int i = 0; i < objects->GetSize(); ++i) {
            const IDetectedObject* object = objects->GetAt(i);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(BObj::GetRegisteredClassName(typeid(*object)), BObj::CUnicodeString(c.objectClass));
            EXPECT_GT(object->GetConfidence(), 0.0);
            found.push_back(object->GetBoundingRect());
        }
        // Detection order is not relied on: sorting by top (about 30, then 100) matches the order
        // of TextBars.
        std::sort(found.begin(), found.end(), [](const BObj::CRect& a, const BObj::CRect& b) { return a.top < b.top; });
        for(std::size_t i = 0; i < found.size(); ++i) {
            // With margin 4, the first bar's left edge at 20 may be found from 16 to 24.
            EXPECT_TRUE(TextDetectTest::EnclosesWithin(found[i], TextBars()[i], 4))
                << found[i].left << "," << found[i].top << " - " << found[i].right << "," << found[i].bottom;
        }
    }
}

} // namespace
