/*
 * Checks word detection from the bottom up: summaries of connected dark areas, the filter size
 * derived from them, the points the extractor makes from whole words, and the archive form of its
 * parameters. Small pictures drawn in code go in, so the expected values can be worked out by
 * hand. The extractor needs SetImage before DetectFeaturePoints, and the tests pass the same
 * parameter object to both. Misuse raises an internal error, while a damaged archive gives a
 * bad-archive error.
 */
#include "features/WordCentroidDetectorParams.h"
#include "features/WordCentroidFeaturesExtractor.h"
#include "ArchiveBytes.h"
#include "support/TestImages.h"
#include "toolset/BWImageHelper.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::BWImageHelper::CConnectedAreaSummary;
using Image::IFeaturesExtractor;
using Image::IImage;
using Image::IWordCentroidDetectorParams;
using TestSupport::InternalErrorSource;
using TestSupport::MakeBlackWhiteImage;

// Each string is one pixel row and '#' is a dark pixel; the result keeps the order in which
// SummarizeConnectedAreas lists the areas, which the tests index by.
std::vector<CConnectedAreaSummary> areasOf(const std::vector<std::string>& rows)
{
    std::vector<CConnectedAreaSummary> areas;
    Image::BWImageHelper::SummarizeConnectedAreas(MakeBlackWhiteImage(rows).Ptr(), areas);
    return areas;
}

// A size of -1 asks for an estimate from the page. The setters accept filter types by number, so
// tests can pass 2 or 5 here and see what later calls do with them.
CPtr<IWordCentroidDetectorParams> params(Image::TWordCentroidFilterType type, int size)
{
    const CPtr<IWordCentroidDetectorParams> p =
        BObj::CreateObject<IWordCentroidDetectorParams>(u"Image.Analysis.WordCentroidDetectorParams");
    p->SetFilterType(type);
    p->SetFilterSize(size);
    return p;
}

CPtr<IFeaturesExtractor> extractor()
{
    return BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.WordCentroidFeaturesExtractor");
}

// A page of darkness values: white, with dark pixels where `dark` says.
CPtr<IImage> grayPage(int width, int height, const std::function<bool(int, int)>& dark)
{
    return TestSupport::MakeGrayImage(width, height, [&](int x, int y) { return dark(x, y) ? 255 : 0; }, 300);
}

TEST(WordCentroidAreas, SquareRunsAndCornersAndMergedArms)
{
    const std::vector<CConnectedAreaSummary> square = areasOf({"###...", "###...", "###...", "......"});
    ASSERT_EQ(square.size(), 1u);
    EXPECT_EQ(square[0].PixelCount, 9);
    EXPECT_DOUBLE_EQ(square[0].CentroidX, 1.0); // run middles (0 + 3) div 2
    EXPECT_DOUBLE_EQ(square[0].CentroidY, 1.0);
    // Right and bottom are exclusive: the last dark column and row are 2, the bounds end at 3.
    EXPECT_EQ(square[0].Bounds, BObj::CRect(0, 0, 3, 3));

    EXPECT_EQ(areasOf({"#...", ".#..", "...."}).size(), 1u) << "a corner joins";

    // A U: two arms that join on the last row; the left arm's area stays first,
    // with the right arm and the base folded in.
    const std::vector<CConnectedAreaSummary> u =
        areasOf({"#...#", "#...#", "#####", ".....", "..#.."});
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[0].PixelCount, 9);
    EXPECT_EQ(u[0].Bounds, BObj::CRect(0, 0, 5, 3));
    // Arms: x middles 0 and 4 on rows 0, 1; the base run [0, 5) has middle 2.
    EXPECT_NEAR(u[0].CentroidX, (0 + 0 + 4 + 4 + 2 * 5) / 9.0, 1e-12);
    // Each pixel weighs the same: the arms give 0 + 1 twice and the five base pixels 2 each, so 12
    // / 9, about 1.33.
    EXPECT_NEAR(u[0].CentroidY, (0 + 1 + 0 + 1 + 2 * 5) / 9.0, 1e-12);
    EXPECT_EQ(u[1].PixelCount, 1);
    EXPECT_DOUBLE_EQ(u[1].CentroidY, 4.0);
}

TEST(WordCentroidAreas, GrayInputIsAnInternalError)
{
    std::vector<CConnectedAreaSummary> areas;
    const CPtr<IImage> gray = grayPage(4, 4, [](int, int) { return false; });
    EXPECT_NE(InternalErrorSource([&] { Image::BWImageHelper::SummarizeConnectedAreas(gray.Ptr(), areas); }), "");
}

TEST(WordCentroidWorkingSize, FromTheParametersOrTheTypicalArea)
{
    const CPtr<IImage> blank = grayPage(40, 40, [](int, int) { return false; });
    // An odd size goes up to the next even number and an even one stays: 5 gives 6, 8 gives 8.
    // With no dark area to measure, the estimate is 1 and becomes 2.
    EXPECT_EQ(Image::WordCentroidWorkingSize(blank.Ptr(), -1), 2) << "estimate 1, made even";
    EXPECT_EQ(Image::WordCentroidWorkingSize(blank.Ptr(), 5), 6);
    EXPECT_EQ(Image::WordCentroidWorkingSize(blank.Ptr(), 8), 8);

    // One dark 3 x 3 square on a white page: the binarised page holds it alone.
    const CPtr<IImage> square = grayPage(40, 40, [](int x, int y) { return x >= 10 && x < 13 && y >= 10 && y < 13; });
    EXPECT_EQ(Image::WordCentroidWorkingSize(square.Ptr(), -1), 4) << "sqrt(9) = 3, made even";

    // Many 2 x 2 specks and one large blob: the typical (most frequent) size wins.
    const CPtr<IImage> specks = grayPage(120, 120, [](int x, int y) {
        // This gives 12 x 6 = 72 specks of 4 pixels; the blob has 60 x 30 = 1800. The mean area
        // would be 2088 / 73, about 28.6, whose root is over 5, so the expected 2 rules out
        // averaging.
        const bool speck = x % 10 < 2 && y % 10 < 2 && y < 60;
        const bool blob = x >= 40 && x < 100 && y >= 80 && y < 110;
        return speck || blob;
    });
    EXPECT_EQ(Image::WordCentroidWorkingSize(specks.Ptr(), -1), 2) << "sqrt(4)";
}

TEST(WordCentroidExtractor, WordsBecomeOnePointEach)
{
    // Two "words" of five 3 x 7 letters, 2 pixels apart, on separate lines.
    const auto dark = [](int x, int y) {
        // Letters start at x = 20, 25, 30, 35 and 40, so the first word's dark columns run from 20
        // to 42. The filter has to bridge the 2-pixel gaps but not the 33 blank rows between the
        // lines, or there would not be exactly 2 points.
        const bool inWord = (y >= 20 && y < 27 && x >= 20 && x < 45) || (y >= 60 && y < 67 && x >= 70 && x < 95);
        return inWord && (x % 5) < 3;
    };
    const CPtr<IImage> page = grayPage(140, 100, dark);
    for(const auto type : {Image::WCFT_MorphoFilters, Image::WCFT_GaussianBlur}) {
        const CPtr<IWordCentroidDetectorParams> p = params(type, 4);
        const CPtr<IFeaturesExtractor> e = extractor();
        e->SetImage(page.Ptr(), p.Ptr());
        CArray<CFeaturePoint> points;
        e->DetectFeaturePoints(p.Ptr(), points);
        ASSERT_EQ(points.Size(), 2) << type;
        EXPECT_NEAR(points[0].Position.x, 32, 2) << type;
        EXPECT_NEAR(points[0].Position.y, 23, 2) << type;
        EXPECT_NEAR(points[1].Position.x, 82, 2) << type;
        EXPECT_NEAR(points[1].Position.y, 63, 2) << type;
        EXPECT_EQ(points[0].Size, 1.0);
        EXPECT_EQ(points[0].Angle, -1);
        e->DetectFeaturePoints(p.Ptr(), points);
        EXPECT_EQ(points.Size(), 4) << "appended, not replaced";
    }
    const CPtr<IWordCentroidDetectorParams> other = params(static_cast<Image::TWordCentroidFilterType>(2), 4);
    const CPtr<IFeaturesExtractor> e = extractor();
    e->SetImage(page.Ptr(), other.Ptr());
    CArray<CFeaturePoint> points;
    e->DetectFeaturePoints(other.Ptr(), points);
    EXPECT_EQ(points.Size(), 0) << "another filter type adds nothing";
}

TEST(WordCentroidExtractor, MisuseIsAnInternalError)
{
    const CPtr<IImage> page = grayPage(10, 10, [](int, int) { return false; });
    const CPtr<IWordCentroidDetectorParams> p = params(Image::WCFT_MorphoFilters, 2);
    const CPtr<IFeaturesExtractor> e = extractor();
    const CPtr<BObj::IObject> wrongParams = BObj::DoCreateObject(u"Image.Analysis.FASTDetectorParams");
    CArray<CFeaturePoint> points;
    // The cases share one extractor and run in order. The three refused SetImage calls come first,
    // so the detect case also shows that a refused call does not leave an image behind.
    const struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"wrong parameters", [&] { e->SetImage(page.Ptr(), wrongParams.Ptr()); }},
        {"no parameters", [&] { e->SetImage(page.Ptr(), nullptr); }},
        {"no image", [&] { e->SetImage(nullptr, p.Ptr()); }},
        {"detect before SetImage", [&] { e->DetectFeaturePoints(p.Ptr(), points); }},
        {"descriptor kind", [&] { e->AreDescriptorsBinary(); }},
        {"descriptor size", [&] { e->GetDescriptorSize(); }},
        {"support radius", [&] { e->GetSupportRadiusFactor(); }},
        {"max points", [&] { p->GetMaxPointsCount(); }},
        {"max points set", [&] { p->SetMaxPointsCount(3); }},
    };
    for(const auto& c : cases) {
        EXPECT_NE(InternalErrorSource(c.call), "") << c.what;
    }
}

TEST(WordCentroidDetectorParams, StoredByNameIgnoringCase)
{
    const CPtr<IWordCentroidDetectorParams> p = params(Image::WCFT_GaussianBlur, 7);
    const FeaturesTests::TBytes bytes = FeaturesTests::StoredBytes([&](BObj::CArchive& a) { p->Serialize(a); });
    EXPECT_EQ(bytes, TestSupport::Joined({{0}, TestSupport::UnicodeBytes("GaussianBlur"), TestSupport::IntBytes({7})}));

    // Both starting values differ from the ones loaded, so neither check can pass on leftover
    // state.
    const CPtr<IWordCentroidDetectorParams> loaded = params(Image::WCFT_MorphoFilters, -1);
    const auto load = [&](BObj::CArchive& a) { loaded->Serialize(a); };
    EXPECT_EQ(FeaturesTests::LoadError(
                  TestSupport::Joined({{0}, TestSupport::UnicodeBytes("gaussianBLUR"), TestSupport::IntBytes({3})}),
                  load),
        "");
    EXPECT_EQ(loaded->GetFilterType(), Image::WCFT_GaussianBlur);
    EXPECT_EQ(loaded->GetFilterSize(), 3);

    // An unknown name, a missing size and a leading 1. The second has a valid name that differs
    // from the held type, so a load that assigned the type before reading the size would be
    // noticed.
    const FeaturesTests::TBytes bad[] = {
        TestSupport::Joined({{0}, TestSupport::UnicodeBytes("Median"), TestSupport::IntBytes({3})}),
        TestSupport::Joined({{0}, TestSupport::UnicodeBytes("MorphoFilters")}),
        TestSupport::Joined({{1}, TestSupport::UnicodeBytes("MorphoFilters"), TestSupport::IntBytes({3})}),
    };
    for(const FeaturesTests::TBytes& b : bad) {
        EXPECT_EQ(FeaturesTests::LoadError(b, load), "ERR_BAD_ARCHIVE");
        EXPECT_EQ(loaded->GetFilterType(), Image::WCFT_GaussianBlur) << "a failed load changes nothing";
        EXPECT_EQ(loaded->GetFilterSize(), 3);
    }

    // Type 5 has no name to write, so storing raises an internal error, although the setter took
    // the value.
    const CPtr<IWordCentroidDetectorParams> outside = params(static_cast<Image::TWordCentroidFilterType>(5), 1);
    EXPECT_NE(InternalErrorSource([&] { FeaturesTests::StoredBytes([&](BObj::CArchive& a) { outside->Serialize(a); }); }),
        "");
}

} // namespace
