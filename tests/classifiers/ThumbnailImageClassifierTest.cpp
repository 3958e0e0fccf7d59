#include "classifiers/ThumbnailImageClassifier.h"
#include "classifiers/ThumbnailParams.h"
#include "ThumbnailTestPages.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Image;
using namespace ThumbnailTests;
using TestSupport::InternalErrorSource;

namespace {

// The class of each layout is 10 + its number; every class holds the
// thumbnails of samples 0 to perClass - 1.
BObj::CPtr<CThumbnailImageClassifierPattern> layoutPattern(const std::vector<TLayout>& layouts, int perClass)
{
    const BObj::CPtr<CThumbnailImageClassifierPattern> pattern(
        new CThumbnailImageClassifierPattern(CThumbnailParams{}));
    const CThumbnailImageProcessor processor({});
    for(const TLayout layout : layouts) {
        auto* entry = new CThumbnailClassEntry;
        pattern->GetClasses().Add(entry);
        entry->ClassId = 10 + layout;
        for(int sample = 0; sample < perClass; ++sample) {
            entry->Thumbnails.Add(processor.BuildThumbnail(LayoutPage(layout, sample).Ptr()));
        }
    }
    return pattern;
}

const std::vector<TLayout> allLayouts = {L_Letter, L_TwoColumns, L_Table, L_Invoice};

BObj::CPtr<IThumbnailImageClassificationParams> params(int mode, bool rotations)
{
    const auto result =
        BObj::CreateObject<IThumbnailImageClassificationParams>(u"Image.ThumbnailImageClassificationParams");
    result->SetAlignmentMode(mode);
    result->SetUseRotations(rotations);
    return result;
}

BObj::CPtr<IThumbnailImageClassifier> classifierWith(CThumbnailImageClassifierPattern* pattern)
{
    const auto classifier = BObj::CreateObject<IThumbnailImageClassifier>(u"Image.ThumbnailImageClassifier");
    classifier->SetPattern(pattern);
    return classifier;
}

TEST(ThumbnailImageClassifier, APageWhoseThumbnailResolutionsDifferIsClassifiedInTheReducedMode)
{
    // A 160 x 120 page at 300 dpi fits the 90 x 90 box as 90 x 68 pixels:
    // its thumbnail has 300 * 90 / 160 = 168 and 300 * 68 / 120 = 170 dpi.
    // Its own thumbnail matches it as identical thumbnails do: score
    // 0.968932, confidence 97.
    std::vector<std::string> rows;
    for(int y = 0; y < 120; ++y) {
        std::string row;
        for(int x = 0; x < 160; ++x) {
            const bool bar = y >= 14 && y < 74 && (y - 14) % 12 < 5 && x >= 12 && x < 40 + (y * 37) % 90;
            const bool block = x >= 100 && x < 148 && y >= 80 && y < 112;
            row += bar || block ? '#' : '.';
        }
        rows.push_back(row);
    }
    const BObj::CPtr<IImage> page = TestSupport::MakeBlackWhiteImage(rows, 300);
    const CThumbnailImageProcessor processor({});
    const BObj::CPtr<CThumbnailImage> thumbnail = processor.BuildThumbnail(page.Ptr());
    const BObj::CPtr<IImageInfo> info = thumbnail->GetImage()->GetInfo();
    ASSERT_EQ(BObj::CSize(info->GetWidth(), info->GetHeight()), BObj::CSize(90, 68));
    ASSERT_EQ(info->GetHorizontalResolution(), 168);
    ASSERT_EQ(info->GetVerticalResolution(), 170);
    const BObj::CPtr<CThumbnailImageClassifierPattern> pattern(
        new CThumbnailImageClassifierPattern(CThumbnailParams{}));
    auto* entry = new CThumbnailClassEntry;
    entry->ClassId = 5;
    entry->Thumbnails.Add(thumbnail);
    pattern->GetClasses().Add(entry);
    BObj::CArray<CThumbnailClassificationResult> results;
    classifierWith(pattern.Ptr())->Classify(page.Ptr(), params(TAM_Reduced, false).Ptr(), results, nullptr);
    ASSERT_EQ(results.Size(), 1);
    EXPECT_EQ(results[0].ClassId, 5);
    EXPECT_EQ(results[0].Confidence, 97);
}

TEST(ThumbnailImageClassifier, HeldOutPagesGetTheirClassFirst)
{
    const BObj::CPtr<CThumbnailImageClassifierPattern> pattern = layoutPattern(allLayouts, 3);
    for(const int mode : {TAM_Reduced, TAM_FullSize}) {
        const BObj::CPtr<IThumbnailImageClassifier> classifier = classifierWith(pattern.Ptr());
        for(const TLayout layout : allLayouts) {
            for(const int sample : {5, 6, 7}) {
                BObj::CArray<CThumbnailClassificationResult> results;
                classifier->Classify(LayoutPage(layout, sample).Ptr(), params(mode, false).Ptr(), results, nullptr);
                ASSERT_FALSE(results.IsEmpty()) << mode << " " << layout << " " << sample;
                EXPECT_EQ(results[0].ClassId, 10 + layout) << mode << " " << layout << " " << sample;
                for(int i = 1; i < results.Size(); ++i) {
                    EXPECT_GE(results[i - 1].Confidence, results[i].Confidence);
                    EXPECT_GE(results[i].Confidence, 1);
                }
            }
        }
    }
}

TEST(ThumbnailImageClassifier, ATrainedPageReachesTheHighestConfidenceInEveryMode)
{
    const BObj::CPtr<CThumbnailImageClassifierPattern> pattern = layoutPattern(allLayouts, 1);
    for(const int mode : {TAM_None, TAM_Reduced, TAM_FullSize}) {
        const BObj::CPtr<IThumbnailImageClassifier> classifier = classifierWith(pattern.Ptr());
        BObj::CArray<CThumbnailClassificationResult> results;
        classifier->Classify(LayoutPage(L_Table, 0).Ptr(), params(mode, false).Ptr(), results, nullptr);
        ASSERT_FALSE(results.IsEmpty());
        EXPECT_EQ(results[0].ClassId, 10 + L_Table);
        EXPECT_EQ(results[0].Confidence, 97) << mode;
    }
}

TEST(ThumbnailImageClassifier, ReportsProgressPerClassAndKeepsOnlyThePatternCached)
{
    const BObj::CPtr<CThumbnailImageClassifierPattern> pattern = layoutPattern({L_Letter, L_Table, L_Invoice}, 1);
    const auto classifier = BObj::CreateObject<CThumbnailImageClassifier>(u"Image.ThumbnailImageClassifier");
    classifier->SetPattern(pattern.Ptr());
    CRecordingCallback callback;
    BObj::CArray<CThumbnailClassificationResult> results;
    results.Add(CThumbnailClassificationResult(50, 99));
    classifier->Classify(LayoutPage(L_Letter, 4).Ptr(), params(TAM_Reduced, true).Ptr(), results, &callback);
    EXPECT_EQ(callback.Reports, (std::vector<int>{33, 67, 100}));
    for(const CThumbnailClassificationResult& result : results) {
        EXPECT_NE(result.ClassId, 99);
    }
    for(const CThumbnailClassEntry* entry : pattern->GetClasses()) {
        EXPECT_TRUE(classifier->GetProcessor()->IsCached(*entry->Thumbnails[0]));
    }

    const BObj::CPtr<CThumbnailImageClassifierPattern> empty(new CThumbnailImageClassifierPattern(CThumbnailParams{}));
    CRecordingCallback silent;
    classifierWith(empty.Ptr())
        ->Classify(LayoutPage(L_Letter, 4).Ptr(), params(TAM_Reduced, false).Ptr(), results, &silent);
    EXPECT_TRUE(results.IsEmpty());
    EXPECT_TRUE(silent.Reports.empty());
}

// Stops the classification at the first report.
class CStoppingCallback : public IProgressCallback {
public:
    void OnProgress(int) override { throw std::runtime_error("stopped"); }
};

TEST(ThumbnailImageClassifier, AnInterruptedClassificationLeavesNoResultAndNoQueryCached)
{
    const BObj::CPtr<CThumbnailImageClassifierPattern> pattern = layoutPattern({L_Letter, L_Table}, 1);
    const auto classifier = BObj::CreateObject<CThumbnailImageClassifier>(u"Image.ThumbnailImageClassifier");
    classifier->SetPattern(pattern.Ptr());
    BObj::CArray<CThumbnailClassificationResult> results;
    results.Add(CThumbnailClassificationResult(50, 99));
    CStoppingCallback stopping;
    // The letter class matches first and would be a result.
    EXPECT_THROW(
        classifier->Classify(LayoutPage(L_Letter, 0).Ptr(), params(TAM_FullSize, true).Ptr(), results, &stopping),
        std::runtime_error);
    EXPECT_TRUE(results.IsEmpty());
    // Of the four variants matched against the first class nothing stays:
    // the caches hold that class's thumbnail alone.
    EXPECT_TRUE(classifier->GetProcessor()->IsCached(*pattern->GetClasses()[0]->Thumbnails[0]));
    EXPECT_EQ(classifier->GetProcessor()->GetCachedThumbnailCount(), 1);
}

TEST(ThumbnailImageClassifier, RotationsFindAnUpsideDownPage)
{
    const BObj::CPtr<CThumbnailImageClassifierPattern> pattern = layoutPattern(allLayouts, 1);
    const BObj::CPtr<IThumbnailImageClassifier> classifier = classifierWith(pattern.Ptr());
    BObj::CArray<CThumbnailClassificationResult> upright;
    classifier->Classify(LayoutPage(L_Invoice, 0).Ptr(), params(TAM_Reduced, false).Ptr(), upright, nullptr);
    BObj::CArray<CThumbnailClassificationResult> turned;
    classifier->Classify(UpsideDownPage(L_Invoice, 0).Ptr(), params(TAM_Reduced, true).Ptr(), turned, nullptr);
    ASSERT_FALSE(turned.IsEmpty());
    EXPECT_EQ(turned[0].ClassId, 10 + L_Invoice);
    EXPECT_EQ(turned[0].Confidence, upright[0].Confidence);
    BObj::CArray<CThumbnailClassificationResult> unturned;
    classifier->Classify(UpsideDownPage(L_Invoice, 0).Ptr(), params(TAM_Reduced, false).Ptr(), unturned, nullptr);
    EXPECT_TRUE(unturned.IsEmpty() || unturned[0].ClassId != 10 + L_Invoice || unturned[0].Confidence < 60);
}

class CForeignPattern : public IThumbnailImageClassifierPattern {
public:
    void Serialize(BObj::CArchive&) override {}
};

TEST(ThumbnailImageClassifier, BrokenPreconditionsAreInternalErrors)
{
    const BObj::CPtr<CThumbnailImageClassifierPattern> pattern = layoutPattern({L_Letter}, 1);
    const auto fresh = [] { return BObj::CreateObject<IThumbnailImageClassifier>(u"Image.ThumbnailImageClassifier"); };
    const BObj::CPtr<IImage> page = LayoutPage(L_Letter, 1);
    const BObj::CPtr<IImage> gray = TestSupport::MakeGrayImage(
        60, 80, [](int x, int) { return x; }, 75);
    BObj::CArray<CThumbnailClassificationResult> results;
    const BObj::CPtr<CForeignPattern> foreign(new CForeignPattern);
    struct CCase {
        const char* Fault;
        std::function<void()> Action;
    };
    const CCase cases[] = {
        {"null pattern", [&] { fresh()->SetPattern(nullptr); }},
        {"foreign pattern", [&] { fresh()->SetPattern(foreign.Ptr()); }},
        {"second pattern", [&] { classifierWith(pattern.Ptr())->SetPattern(pattern.Ptr()); }},
        {"no pattern", [&] { fresh()->Classify(page.Ptr(), params(1, false).Ptr(), results, nullptr); }},
        {"null params", [&] { classifierWith(pattern.Ptr())->Classify(page.Ptr(), nullptr, results, nullptr); }},
        {"null image",
         [&] { classifierWith(pattern.Ptr())->Classify(nullptr, params(1, false).Ptr(), results, nullptr); }},
        {"gray image",
         [&] { classifierWith(pattern.Ptr())->Classify(gray.Ptr(), params(1, false).Ptr(), results, nullptr); }},
    };
    for(const CCase& c : cases) {
        EXPECT_FALSE(InternalErrorSource(c.Action).empty()) << c.Fault;
    }
    EXPECT_FALSE(InternalErrorSource([] { CThumbnailClassificationResult(101, 3); }).empty());
    EXPECT_FALSE(InternalErrorSource([] { CThumbnailClassificationResult(40, -1); }).empty());
}

} // namespace
