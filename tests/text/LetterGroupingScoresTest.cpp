// The letter grouping scores: compatibility of two letters, hull gaps and
// overlaps, and the group quality of both passes.
#include "text/LetterGroupingScores.h"
#include "toolset/ImageHelpers.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

using BObj::CPtr;
using BObj::CRect;
using Image::CLetterGroupingScores;
using Image::CQuality;
using Image::CTextLetter;
using Image::CTextWordFragment;
using TestSupport::InternalErrorSource;

CPtr<CTextLetter> Letter(const CRect& rect, double strokeWidth, int decision = CTextLetter::Letter)
{
    CPtr<CTextLetter> letter(new CTextLetter(Image::CreateRectRegion(rect), 1));
    letter->Decision = decision;
    letter->StrokeWidth = strokeWidth;
    letter->StrokeWidthTolerance = 1.0;
    letter->MeanLevel = -1.0;
    letter->LevelSpread = -1.0;
    Image::CompleteTextLetter(*letter);
    return letter;
}

CPtr<CTextWordFragment> FragmentOf(const std::vector<CPtr<CTextLetter>>& letters)
{
    CPtr<CTextWordFragment> fragment(new CTextWordFragment);
    for(const auto& letter : letters) {
        fragment->Letters.Add(letter);
    }
    return fragment;
}

struct CCompatibilityCase {
    double StrokeA;
    double StrokeB;
    double ToleranceA;
    double ToleranceB;
    double LevelA;
    double LevelB;
    bool Compatible;
};

TEST(LetterGroupingScores, CompatibilityOfStrokesAndLevels)
{
    const CCompatibilityCase cases[] = {
        // Equal strokes and levels.
        {3.0, 3.0, 1.0, 1.0, 100.0, 100.0, true},
        // delta 4 over tolerance 1: stroke quality about 0.011.
        {2.0, 6.0, 1.0, 1.0, -1.0, -1.0, false},
        // Within the tolerance the stroke counts fully.
        {3.0, 3.8, 1.0, 1.0, -1.0, -1.0, true},
        // A wide tolerance covers a larger difference.
        {2.0, 6.0, 0.2, 4.5, -1.0, -1.0, true},
        // delta 2 relative to the thinner stroke 4 keeps the base at exp(-0.5): about 0.85.
        {4.0, 6.0, 1.0, 1.0, -1.0, -1.0, true},
        // Levels 100 and 200 with strokes of 3.5: level about 0.24.
        {3.5, 3.5, 1.0, 1.0, 100.0, 200.0, false},
        // Thin strokes make the level difference count for nothing.
        {1.0, 1.0, 1.0, 1.0, 100.0, 200.0, true},
        // A level difference within its centre of 10 is free.
        {3.5, 3.5, 1.0, 1.0, 100.0, 110.0, true},
        // A missing level ignores the difference.
        {3.5, 3.5, 1.0, 1.0, -1.0, 200.0, true},
        // delta 4 over the thinner 4: base exp(-2) = 0.1353; r = 4 / 1.7: stroke 0.1353 + 0.8647 · exp(-0.5 ·
        // 1.3529²) = 0.4816, not enough; with tolerances 2, r = 2: 0.1353 + 0.8647 · exp(-0.5) = 0.6598.
        {4.0, 8.0, 1.7, 1.7, -1.0, -1.0, false},
        {4.0, 8.0, 2.0, 2.0, -1.0, -1.0, true},
    };
    for(const CCompatibilityCase& c : cases) {
        const auto a = Letter(CRect(0, 0, 5, 5), c.StrokeA);
        const auto b = Letter(CRect(10, 0, 15, 5), c.StrokeB);
        a->StrokeWidthTolerance = c.ToleranceA;
        b->StrokeWidthTolerance = c.ToleranceB;
        a->MeanLevel = c.LevelA;
        b->MeanLevel = c.LevelB;
        EXPECT_EQ(CLetterGroupingScores::AreLettersCompatible(*a, *b), c.Compatible)
            << c.StrokeA << " " << c.StrokeB << " levels " << c.LevelA << " " << c.LevelB;
        EXPECT_EQ(CLetterGroupingScores::AreLettersCompatible(*b, *a), c.Compatible);
    }
    const auto unmeasured = Letter(CRect(0, 0, 5, 5), -1.0);
    const auto measured = Letter(CRect(10, 0, 15, 5), 2.0);
    EXPECT_NE(InternalErrorSource([&] { CLetterGroupingScores::AreLettersCompatible(*unmeasured, *measured); }), "");
}

TEST(LetterGroupingScores, ShapeHelpers)
{
    EXPECT_NEAR(Image::SquarenessScore(1.0), 1.0, 1e-4);
    EXPECT_EQ(Image::SquarenessScore(0.5), 0.0);
    EXPECT_NEAR(Image::SquarenessScore(1.2), std::exp(-2.0), 1e-12);
    EXPECT_NEAR(Image::SquarenessScore(1.05), std::exp(-0.125), 1e-12);
    EXPECT_NEAR(Image::SquarenessScore(0.65), 1.0 - std::exp(-0.5), 1e-12);
    const auto wide = Letter(CRect(0, 0, 8, 4), 1.0);
    EXPECT_EQ(Image::GetAspectRatio(*wide), 2.0);
    EXPECT_EQ(Image::GetMaxSide(*wide), 8);
    const auto tall = Letter(CRect(20, -6, 22, 10), 1.0);
    const auto fragment = FragmentOf({wide, tall});
    EXPECT_EQ(Image::GetLettersAspectRatio(*fragment), 22.0 / 16.0);
    EXPECT_EQ(Image::GetMaxLetterSide(*fragment), 16);
    const CTextWordFragment empty;
    EXPECT_EQ(Image::GetLettersAspectRatio(empty), 1.0);
    EXPECT_EQ(Image::GetMaxLetterSide(empty), 0);
}

TEST(LetterGroupingScores, HullGapAndFacingOverlap)
{
    // Two 10 x 10 squares three columns apart, facing each other over their full height.
    const auto left = Letter(CRect(0, 0, 10, 10), 2.0);
    const auto right = Letter(CRect(13, 0, 23, 10), 2.0);
    auto gap = CLetterGroupingScores::MeasureHullsGapAndOverlap(left->HullPolygon, right->HullPolygon);
    EXPECT_NEAR(gap.Distance, 6.0, 1e-9);
    EXPECT_NEAR(gap.Overlap, 20.0, 1e-9);
    // Shifted down by 6 rows they face each other over 4 rows.
    const auto lower = Letter(CRect(13, 6, 23, 16), 2.0);
    gap = CLetterGroupingScores::MeasureHullsGapAndOverlap(left->HullPolygon, lower->HullPolygon);
    EXPECT_NEAR(gap.Distance, 6.0, 1e-9);
    EXPECT_NEAR(gap.Overlap, 8.0, 1e-9);
    // Overlapping hulls have a negative distance.
    const auto inside = Letter(CRect(3, 3, 6, 6), 1.0);
    gap = CLetterGroupingScores::MeasureHullsGapAndOverlap(left->HullPolygon, inside->HullPolygon);
    EXPECT_LT(gap.Distance, 0.0);

    CLetterGroupingScores scores;
    double hullGap = 0.0;
    scores.EstimateLettersPairQuality(*right, *left, hullGap);
    EXPECT_NEAR(hullGap, 3.0, 1e-9);
}

TEST(LetterGroupingScores, StrictPassKeepsSideBySideLettersApartAndSkipsDoubtfulOnes)
{
    CLetterGroupingScores scores;
    double hullGap = 0.0;
    const auto left = Letter(CRect(0, 0, 10, 10), 2.0);
    const auto right = Letter(CRect(12, 0, 22, 10), 2.0);
    // The pair is much less square than either part.
    EXPECT_EQ(static_cast<double>(scores.EstimateLettersPairQuality(*left, *right, hullGap)), 0.0);
    EXPECT_NEAR(hullGap, 2.0, 1e-9);

    // Two halves of one square broken by a one-pixel column.
    const auto firstHalf = Letter(CRect(0, 0, 5, 10), 2.0);
    const auto secondHalf = Letter(CRect(6, 0, 11, 10), 2.0);
    const CQuality halves = scores.EstimateLettersPairQuality(*firstHalf, *secondHalf, hullGap);
    EXPECT_GT(static_cast<double>(halves), 0.5);
    const auto doubtful = Letter(CRect(6, 0, 11, 10), 2.0, CTextLetter::Doubtful);
    EXPECT_EQ(static_cast<double>(scores.EstimateLettersPairQuality(*firstHalf, *doubtful, hullGap)), 0.0);
    EXPECT_NEAR(hullGap, 1.0, 1e-9);
    const auto fragment = FragmentOf({secondHalf});
    scores.SetFragmentHull(fragment, secondHalf->HullPolygon);
    EXPECT_EQ(static_cast<double>(scores.EstimateLetterToFragmentQuality(*doubtful, fragment)), 0.0);
    EXPECT_EQ(scores.EstimateLetterToFragmentQuality(*firstHalf, fragment), halves);
}

TEST(LetterGroupingScores, GroupQualityOfAHandWorkedPair)
{
    // A stem of 3 x 10 and a dot of 3 x 3 one row above it, strokes of 3.
    const auto stem = Letter(CRect(0, 4, 3, 14), 3.0);
    const auto dot = Letter(CRect(0, 0, 3, 3), 3.0);
    CLetterGroupingScores scores;
    double hullGap = 0.0;
    // Strict: the tall group is less square than the dot.
    EXPECT_EQ(static_cast<double>(scores.EstimateLettersPairQuality(*stem, *dot, hullGap)), 0.0);
    EXPECT_NEAR(hullGap, 1.0, 1e-9);
    // Lenient, next to letters of 8 x 14: gap, growth (14 / 10 < 1.5) and size all pass.
    scores.SetStrict(false);
    scores.SetReferenceSize(8, 14);
    EXPECT_EQ(scores.EstimateLettersPairQuality(*stem, *dot, hullGap), CQuality(1.0));
    // Next to letters of 8 x 10 the group is 1.4 times too tall: exp(-0.5·(0.4/0.3)²).
    scores.SetReferenceSize(8, 10);
    EXPECT_NEAR(static_cast<double>(scores.EstimateLettersPairQuality(*stem, *dot, hullGap)),
                std::exp(-0.5 * std::pow(0.4 / 0.3, 2.0)), 2e-6);
}

// Two 20 x 40 letters side by side (group 41 x 40) with strokes of 1, parts
// of size 40 and no facing overlap. The gap's unit is the larger of 40 ·
// 0.05 = 2 and the stroke in the strict pass, of 40 · 0.25 = 10 and 1.5 in
// the lenient one; every other score is 1 except the lenient reference size.
TEST(LetterGroupingScores, GroupGapOfLargePartsAndTheReferenceSize)
{
    const auto left = Letter(CRect(0, 0, 20, 40), 1.0);
    const auto right = Letter(CRect(21, 0, 41, 40), 1.0);
    const BObj::CArray<CTextLetter*> letters = {left.Ptr(), right.Ptr()};
    const auto gauss = [](double x, double centre) { return std::exp(-0.5 * std::pow((x - centre) / 0.3, 2)); };
    CLetterGroupingScores scores;
    // Strict: gap 1 over 2, centre 0.1 (m = 0: the shape is not compared).
    EXPECT_NEAR(static_cast<double>(scores.EstimateGroupQuality(1.0, 0.0, 40, 40, CQuality(0.0), letters)),
                gauss(0.5, 0.1), 2e-6);
    // Lenient, reference 20 x 40: the group against max(40, round(0.8 · 20)) = 40 in height and
    // max(20, round(0.8 · 40)) = 32 in width gives x = 41 / 32; gap 10 over 10, centre 0.5.
    scores.SetStrict(false);
    scores.SetReferenceSize(20, 40);
    EXPECT_NEAR(static_cast<double>(scores.EstimateGroupQuality(10.0, 0.0, 40, 40, CQuality(0.0), letters)),
                gauss(1.0, 0.5) * gauss(41.0 / 32.0, 1.0), 4e-6);
}

TEST(LetterGroupingScores, CountOfPiecesAndPreconditions)
{
    std::vector<CPtr<CTextLetter>> owned;
    BObj::CArray<CTextLetter*> letters;
    for(int i = 0; i < 5; ++i) {
        owned.push_back(Letter(CRect(0, 2 * i, 10, 2 * i + 1), 1.0));
        letters.Add(owned.back().Ptr());
    }
    CLetterGroupingScores scores;
    // A 10 x 9 group of five thin bars close together: the bars are no
    // squarer than the group (m = 0), so only the count decides.
    const CQuality partsSquareness(0.0);
    EXPECT_EQ(static_cast<double>(scores.EstimateGroupQuality(0.0, 10.0, 10, 10, partsSquareness, letters)), 0.0);
    scores.SetStrict(false);
    EXPECT_NE(InternalErrorSource([&] { scores.EstimateGroupQuality(0.0, 10.0, 10, 10, partsSquareness, letters); }),
              "");
    scores.SetReferenceSize(10, 10);
    EXPECT_NEAR(static_cast<double>(scores.EstimateGroupQuality(0.0, 10.0, 10, 10, partsSquareness, letters)), 0.65,
                1e-6);
    letters.DeleteAt(4);
    EXPECT_NEAR(static_cast<double>(scores.EstimateGroupQuality(0.0, 10.0, 10, 10, partsSquareness, letters)), 0.9,
                1e-6);
    scores.SetStrict(true);
    EXPECT_NEAR(static_cast<double>(scores.EstimateGroupQuality(0.0, 10.0, 10, 10, partsSquareness, letters)), 0.7,
                1e-6);
    letters.SetSize(1);
    EXPECT_NE(InternalErrorSource([&] { scores.EstimateGroupQuality(0.0, 10.0, 10, 10, partsSquareness, letters); }),
              "");
    // A fragment without a hull cannot be measured.
    const auto fragment = FragmentOf({owned[0]});
    EXPECT_NE(InternalErrorSource([&] { scores.EstimateLetterToFragmentQuality(*owned[1], fragment); }), "");
}

} // namespace
