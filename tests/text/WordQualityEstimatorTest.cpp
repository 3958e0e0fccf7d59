// The word and fragment quality estimates on hand-made fragments (fields
// set directly) and on fragments of rectangle letters measured by the
// properties calculator.
#include "text/WordQualityEstimator.h"
#include "toolset/ImageHelpers.h"
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

using BObj::CPtr;
using Image::CQuality;
using Image::CTextLetter;
using Image::CTextWordFragment;
using Zentrope::CHomogeneousPoint2D;
using Zentrope::CLine2D;
using Zentrope::CSegment2D;

constexpr double Degree = std::numbers::pi / 180.0;

double D(const CQuality& q)
{
    return static_cast<double>(q);
}

// A completed letter of the rectangle's pixels (right and bottom exclusive).
CPtr<CTextLetter> RectLetter(int left, int top, int right, int bottom, double strokeWidth = 2.0,
                             int decision = CTextLetter::Letter)
{
    CPtr<CTextLetter> letter(new CTextLetter(Image::CreateRectRegion(BObj::CRect(left, top, right, bottom)), 1));
    letter->StrokeWidth = strokeWidth;
    letter->StrokeWidthTolerance = 1.0;
    letter->Decision = decision;
    Image::CompleteTextLetter(*letter);
    return letter;
}

CPtr<Image::CTextWordFragmentPropertiesCalculator> NewCalculator()
{
    return CPtr<Image::CTextWordFragmentPropertiesCalculator>(new Image::CTextWordFragmentPropertiesCalculator(nullptr));
}

class WordQuality : public ::testing::Test {
protected:
    CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator = NewCalculator();
    Image::CWordQualityEstimator estimator{calculator};

    CPtr<CTextWordFragment> Measured(std::initializer_list<CPtr<CTextLetter>> letters)
    {
        CPtr<CTextWordFragment> fragment(new CTextWordFragment);
        for(const CPtr<CTextLetter>& letter : letters) {
            fragment->Letters.Add(letter);
        }
        calculator->CalculateProperties(fragment);
        return fragment;
    }

    // n letters 10 wide and 20 tall, 4 apart, on the row starting at x.
    CPtr<CTextWordFragment> Row(int n, int x, int top = 0)
    {
        CPtr<CTextWordFragment> fragment(new CTextWordFragment);
        for(int i = 0; i < n; i++) {
            fragment->Letters.Add(RectLetter(x + 14 * i, top, x + 14 * i + 10, top + 20));
        }
        calculator->CalculateProperties(fragment);
        return fragment;
    }
};

// A fragment of n letters with the main line (a, b, c), centre and mean
// height set by hand; the letters only count and give centres.
CPtr<CTextWordFragment> HandFragment(int n, const CLine2D& mainLine, const CFPoint& centre = CFPoint(0, 0))
{
    CPtr<CTextWordFragment> fragment(new CTextWordFragment);
    for(int i = 0; i < n; i++) {
        fragment->Letters.Add(RectLetter(10 * i, 0, 10 * i + 8, 20));
    }
    fragment->MainLine = mainLine;
    fragment->Centre = centre;
    fragment->MeanLetterHeight = 20.0;
    return fragment;
}

CLine2D Line(double a, double b, double c)
{
    CLine2D line;
    line.a = a;
    line.b = b;
    line.c = c;
    return line;
}

TEST(WordSizeQuality, WorkedValuesAndErrors)
{
    struct Case {
        double w1, h1, w2, h2, expected;
    };
    const double widthScore = 0.8 + 0.2 * std::exp(-0.5 * 3.75 * 3.75);
    EXPECT_NEAR(widthScore, 0.8002, 1e-4);
    for(const Case& c : {Case{10, 20, 10, 20, 1.0}, Case{10, 5, 40, 5, std::exp(-0.08)},
                         // Heights 1:2: t = 1.5, qH = exp(-0.5 · (2.25 / 1.69)²); widths equal give qW = 1.
                         Case{10, 10, 10, 20, 1.0}}) {
        EXPECT_NEAR(D(Image::EstimateSizeQuality(c.w1, c.h1, c.w2, c.h2)), c.expected, 2e-6)
            << c.w1 << "x" << c.h1 << " " << c.w2 << "x" << c.h2;
    }
    EXPECT_NEAR(D(Image::EstimateSizeQuality(10, 5, 40, 5)), 0.923, 1e-3);
    // Unequal widths and heights: the probabilistic or of the two scores.
    const double qW = 0.8 + 0.2 * std::exp(-0.5 * 1.5 * 1.5);
    const double qH = std::exp(-0.5 * std::pow(2.25 / 1.69, 2));
    EXPECT_NEAR(D(Image::EstimateSizeQuality(10, 10, 20, 20)), qW + qH - qW * qH, 2e-6);
    for(double bad : {0.0, -1.0}) {
        EXPECT_THROW(Image::EstimateSizeQuality(bad, 1, 1, 1), BObj::CInternalError);
        EXPECT_THROW(Image::EstimateSizeQuality(1, 1, 1, bad), BObj::CInternalError);
        EXPECT_THROW(Image::EstimateSizeQuality(1, bad, 1, 1), BObj::CInternalError);
        EXPECT_THROW(Image::EstimateSizeQuality(1, 1, bad, 1), BObj::CInternalError);
    }
    // Any positive size is measured: 0.05 x 1 against 0.05 x 1 is 1 (k = 20).
    EXPECT_NEAR(D(Image::EstimateSizeQuality(0.05, 1, 0.05, 1)), 1.0, 2e-6);
}

TEST(WordLetterCountFloors, TwoAndThreeLetters)
{
    struct Case {
        int n;
        double floor, bandFloor;
    };
    for(const Case& c : {Case{1, 0, 0}, Case{2, 0.7, 0.7}, Case{3, 0.3, 0.4}, Case{4, 0, 0}}) {
        EXPECT_EQ(Image::LetterCountFloor(c.n), c.floor) << c.n;
        EXPECT_EQ(Image::LetterBandCountFloor(c.n), c.bandFloor) << c.n;
    }
}

TEST_F(WordQuality, DirectionWithoutLineDirections)
{
    struct Case {
        bool allowVertical, horizontalOnly;
        double vertical, horizontal;
    };
    // A vertical word: tilt π/2.
    for(const Case& c : {Case{false, false, 0.7 + 0.3 * std::exp(-4.5), 1.0}, Case{true, false, 1.0, 1.0},
                         Case{false, true, std::exp(-4.5), 1.0}, Case{true, true, std::exp(-4.5), 1.0}}) {
        estimator.SetAllowVerticalText(c.allowVertical);
        estimator.SetHorizontalTextOnly(c.horizontalOnly);
        EXPECT_NEAR(D(estimator.EstimateDirectionQuality(*HandFragment(3, Line(1, 0, 0)))), c.vertical, 2e-6);
        EXPECT_NEAR(D(estimator.EstimateDirectionQuality(*HandFragment(3, Line(0, 1, 0)))), c.horizontal, 2e-6);
        EXPECT_NEAR(D(estimator.EstimateDirectionQuality(*HandFragment(3, Line(0, -1, 0)))), c.horizontal, 2e-6);
    }
    estimator.SetAllowVerticalText(false);
    estimator.SetHorizontalTextOnly(false);
    EXPECT_NEAR(D(estimator.EstimateDirectionQuality(*HandFragment(2, Line(1, 0, 0)))), 0.7033, 1e-4);
    estimator.SetHorizontalTextOnly(true);
    EXPECT_NEAR(D(estimator.EstimateDirectionQuality(*HandFragment(2, Line(1, 0, 0)))), 0.0111, 1e-4);
}

TEST_F(WordQuality, DirectionAgainstALineDirection)
{
    // A vanishing direction at infinity 20° off the horizontal main line.
    estimator.SetLineDirections({CHomogeneousPoint2D(std::cos(20 * Degree), std::sin(20 * Degree), 0.0, false)});
    struct Case {
        int n;
        double expected;
    };
    for(const Case& c : {Case{2, std::exp(-0.5)}, Case{3, std::exp(-2.0)}, Case{4, std::exp(-8.0)},
                         Case{7, std::exp(-8.0)}}) {
        EXPECT_NEAR(D(estimator.EstimateDirectionQuality(*HandFragment(c.n, Line(0, 1, 0)))), c.expected, 2e-6)
            << c.n;
    }
    EXPECT_NEAR(D(estimator.EstimateDirectionQuality(*HandFragment(2, Line(0, 1, 0)))), 0.607, 1e-3);
    EXPECT_NEAR(D(estimator.EstimateDirectionQuality(*HandFragment(4, Line(0, 1, 0)))), 0.0003, 1e-4);
    EXPECT_THROW(estimator.EstimateDirectionQuality(*HandFragment(1, Line(0, 1, 0))), BObj::CInternalError);
}

TEST(WordNearestLineDirection, FirstOfEqualAndNone)
{
    const CPtr<CTextWordFragment> fragment = HandFragment(3, Line(0, 1, -5), CFPoint(0, 5));
    double angle = 0.0;
    EXPECT_EQ(Image::FindNearestLineDirection(*fragment, {}, angle), -1);
    EXPECT_EQ(angle, DBL_MAX);
    // A finite point 10° above and one 10° below the word's line, then a worse one.
    const double t = std::tan(10 * Degree);
    BObj::CArray<CHomogeneousPoint2D> directions{CHomogeneousPoint2D(0, 0, 0, false),
                                                 CHomogeneousPoint2D(CFPoint(100, 5 + 100 * t)),
                                                 CHomogeneousPoint2D(CFPoint(100, 5 - 100 * t))};
    directions[0] = CHomogeneousPoint2D(std::cos(40 * Degree), std::sin(40 * Degree), 0.0, false);
    EXPECT_EQ(Image::FindNearestLineDirection(*fragment, directions, angle), 1);
    EXPECT_NEAR(angle, 10 * Degree, 1e-12);
}

TEST_F(WordQuality, LetterPairOfTouchingLetters)
{
    const CPtr<CTextWordFragment> a = Measured({RectLetter(0, 0, 10, 20)});
    const CPtr<CTextWordFragment> b = Measured({RectLetter(10, 0, 20, 20)});
    EXPECT_EQ(estimator.EstimateLetterPairQuality(*a, *b), CQuality(1.0));
    const CPtr<CTextWordFragment> doubtful = Measured({RectLetter(10, 0, 20, 20, 2.0, CTextLetter::Doubtful)});
    EXPECT_LE(D(estimator.EstimateLetterPairQuality(*a, *doubtful)), 0.8);
    EXPECT_GT(D(estimator.EstimateLetterPairQuality(*a, *doubtful)), 0.5);
    // Far apart: the distance score alone, below 0.1.
    const CPtr<CTextWordFragment> far = Measured({RectLetter(200, 0, 210, 20)});
    EXPECT_LT(D(estimator.EstimateLetterPairQuality(*a, *far)), 0.1);
    // Unequal stroke widths lower the pair.
    const CPtr<CTextWordFragment> bold = Measured({RectLetter(10, 0, 20, 20, 6.0)});
    EXPECT_LT(D(estimator.EstimateLetterPairQuality(*a, *bold)), 0.9);
}

TEST_F(WordQuality, LetterPairNeedsStrokeWidths)
{
    const CPtr<CTextWordFragment> a = Measured({RectLetter(0, 0, 10, 20)});
    const CPtr<CTextWordFragment> b = Measured({RectLetter(10, 0, 20, 20, -1.0)});
    EXPECT_THROW(estimator.EstimateLetterPairQuality(*a, *b), BObj::CInternalError);
}

TEST_F(WordQuality, MergeRefusesSingleLettersAndLettersInsideTheWord)
{
    const CPtr<CTextWordFragment> a = Measured({RectLetter(0, 0, 10, 20)});
    const CPtr<CTextWordFragment> b = Measured({RectLetter(14, 0, 24, 20)});
    EXPECT_EQ(estimator.EstimateMergeQuality(a, b, 14.0), CQuality(0.0));
    const CPtr<CTextWordFragment> word = Row(4, 0);
    const CPtr<CTextWordFragment> inside = Measured({RectLetter(20, 30, 30, 50)});
    EXPECT_EQ(estimator.EstimateMergeQuality(word, inside, 30.0), CQuality(0.0));
    EXPECT_EQ(estimator.EstimateMergeQuality(inside, word, 30.0), CQuality(0.0));
}

TEST_F(WordQuality, MergeOfWordsOnOneLine)
{
    const CPtr<CTextWordFragment> first = Row(3, 0);
    const CPtr<CTextWordFragment> second = Row(3, 42);
    const double near = D(estimator.EstimateMergeQuality(first, second, 14.0));
    EXPECT_GT(near, 0.5);
    // The same words far apart along the line, and one shifted off the line.
    EXPECT_LT(D(estimator.EstimateMergeQuality(first, Row(3, 200), 172.0)), 0.5);
    EXPECT_LT(D(estimator.EstimateMergeQuality(first, Row(3, 42, 25), 30.0)), 0.5);
    // A letter continuing the word.
    const CPtr<CTextWordFragment> next = Measured({RectLetter(42, 0, 52, 20)});
    EXPECT_GT(D(estimator.EstimateMergeQuality(first, next, 14.0)), 0.5);
    EXPECT_FALSE(first->AreBaseLinesComputed);
}

TEST_F(WordQuality, LetterAttachFollowsTheLine)
{
    const CPtr<CTextWordFragment> chain = Row(3, 0);
    const CPtr<CTextLetter> end = chain->Letters[2];
    const CPtr<CTextWordFragment> inLine = Measured({RectLetter(42, 0, 52, 20)});
    const CPtr<CTextWordFragment> raised = Measured({RectLetter(42, -15, 52, 5)});
    const CPtr<CTextWordFragment> far = Measured({RectLetter(90, 0, 100, 20)});
    const double good = D(estimator.EstimateLetterAttachQuality(*chain, *end, *inLine));
    EXPECT_GT(good, 0.8);
    EXPECT_LT(D(estimator.EstimateLetterAttachQuality(*chain, *end, *raised)), 0.5 * good);
    EXPECT_LT(D(estimator.EstimateLetterAttachQuality(*chain, *end, *far)), 0.5 * good);
    // Behind the wrong end: the continuation score rejects it.
    EXPECT_LT(D(estimator.EstimateLetterAttachQuality(*chain, *chain->Letters[0], *inLine)), 0.2);
    EXPECT_THROW(estimator.EstimateLetterAttachQuality(*chain, *end, *chain), BObj::CInternalError);
}

TEST_F(WordQuality, FragmentJoinOfChainsInLine)
{
    const CPtr<CTextWordFragment> first = Row(3, 0);
    const CPtr<CTextWordFragment> second = Row(3, 42);
    const double good =
        D(estimator.EstimateFragmentJoinQuality(*first, *first->Letters[2], *second, *second->Letters[0]));
    EXPECT_GT(good, 0.8);
    const CPtr<CTextWordFragment> lower = Row(3, 42, 25);
    EXPECT_LT(D(estimator.EstimateFragmentJoinQuality(*first, *first->Letters[2], *lower, *lower->Letters[0])),
              0.5 * good);
}

TEST_F(WordQuality, MergeGeometryOfTwoParts)
{
    const CPtr<CTextWordFragment> first = Row(2, 0);
    const CPtr<CTextWordFragment> second = Row(1, 40);
    CPtr<CTextWordFragment> joined;
    Image::MakeJoinedFragment(joined, *second, *first);
    calculator->CalculateProperties(joined);
    const Image::CMergeGeometry g = Image::MeasureMergeGeometry(*joined, *first, *second);
    // Pixel squares: the first part ends at 23.5 + 0.5, the second starts at 39.5.
    EXPECT_NEAR(g.Gap, 16.0, 1e-9);
    EXPECT_NEAR(g.FirstMeanWidth, 10.0, 1e-9);
    EXPECT_NEAR(g.FirstMeanHeight, 20.0, 1e-9);
    EXPECT_NEAR(g.SecondMeanWidth, 10.0, 1e-9);
    // The parts the other way round: a first part of one letter.
    const Image::CMergeGeometry h = Image::MeasureMergeGeometry(*joined, *second, *first);
    EXPECT_NEAR(h.Gap, 16.0, 1e-9);
    EXPECT_NEAR(h.SecondMeanHeight, 20.0, 1e-9);
    // A letter of neither part, and a part that lost a letter.
    EXPECT_THROW(Image::MeasureMergeGeometry(*joined, *first, *Row(1, 40)), BObj::CInternalError);
    EXPECT_THROW(Image::MeasureMergeGeometry(*joined, *Row(3, 0), *second), BObj::CInternalError);
}

TEST(WordContinuation, HalfAtTheTolerance)
{
    const CPtr<CTextWordFragment> fragment = HandFragment(3, Line(0, 1, 0));
    CPtr<CTextLetter> end = RectLetter(0, 0, 2, 2);
    end->Centre = CFPoint(20, 0);
    CPtr<CTextLetter> next = RectLetter(0, 0, 2, 2);
    next->Radius = 0.0;
    // τ = 20° for a letter without radius: α = τ gives 0.5, straight on nearly 1, backwards nearly 0.
    next->Centre = CFPoint(20 + 10 * std::cos(20 * Degree), 10 * std::sin(20 * Degree));
    EXPECT_NEAR(D(Image::EstimateContinuationQuality(*fragment, *end, *next)), 0.5, 2e-6);
    next->Centre = CFPoint(30, 0);
    EXPECT_GT(D(Image::EstimateContinuationQuality(*fragment, *end, *next)), 0.9);
    next->Centre = CFPoint(10, 0);
    EXPECT_LT(D(Image::EstimateContinuationQuality(*fragment, *end, *next)), 1e-3);
    // A twentieth of a pixel behind the end: still α = 180°, τ = 20°.
    next->Centre = CFPoint(19.95, 0);
    EXPECT_NEAR(D(Image::EstimateContinuationQuality(*fragment, *end, *next)), 0.0, 1e-6);
    // The same letter as the end: α = 0, τ = 50°.
    next->Centre = end->Centre;
    EXPECT_GT(D(Image::EstimateContinuationQuality(*fragment, *end, *next)), 0.99);
}

TEST(WordCommonLine, OppositelyOrientedLinesAreParallel)
{
    // Two nearly vertical words, one above the other, whose main lines came out with opposite normals.
    const double s = std::sin(2 * Degree);
    const double c = std::cos(2 * Degree);
    const CPtr<CTextWordFragment> first = HandFragment(4, Line(c, s, 0));
    const CPtr<CTextWordFragment> second = HandFragment(4, Line(c, s, 0));
    const CPtr<CTextWordFragment> flipped = HandFragment(4, Line(-c, -s, 0));
    for(const CPtr<CTextWordFragment>& f : {first, second, flipped}) {
        for(const CPtr<CTextLetter>& letter : f->Letters) {
            letter->Centre = CFPoint(0, letter->Centre.x);
        }
    }
    const double same = D(Image::EstimateCommonLineQuality(*first, *second));
    EXPECT_NEAR(same, D(Image::EstimateCommonLineQuality(*first, *flipped)), 1e-6);
    EXPECT_GT(same, 0.9);
    for(const CPtr<CTextWordFragment>& f : {first, second, flipped}) {
        f->AscenderLine = f->MeanLine = f->BaseLine = f->DescenderLine = f->MainLine;
        f->AreBaseLinesComputed = 1;
    }
    EXPECT_NEAR(D(Image::EstimateBaseLinesQuality(*first, *second)),
                D(Image::EstimateBaseLinesQuality(*first, *flipped)), 1e-6);
    EXPECT_GT(D(Image::EstimateBaseLinesQuality(*first, *flipped)), 0.9);
}

TEST(WordLinePair, GapBetweenParallelLines)
{
    // Base lines 5 apart (h = 20): each letter score exp(-0.5 · (0.25 / 0.5)²), parallel lines 1.
    const CPtr<CTextWordFragment> first = HandFragment(4, Line(0, 1, 0));
    const CPtr<CTextWordFragment> second = HandFragment(4, Line(0, 1, -5));
    const double q = std::exp(-0.125);
    EXPECT_NEAR(D(Image::EstimateLinePairQuality(first->MainLine, second->MainLine, *first, *second, 20.0)), q * q,
                1e-5);
}

TEST(WordLetterBaseLines, OvershootAboveTheAscenderLine)
{
    // Ascender y = 0, mean 5, base 15, descender 20 (normals downwards), h = 15.
    const CPtr<CTextWordFragment> fragment = HandFragment(4, Line(0, 1, -10));
    fragment->MeanLetterHeight = 15.0;
    fragment->AscenderLine = Line(0, 1, 0);
    fragment->MeanLine = Line(0, 1, -5);
    fragment->BaseLine = Line(0, 1, -15);
    fragment->DescenderLine = Line(0, 1, -20);
    fragment->AreBaseLinesComputed = 1;
    const auto hullLetter = [](double top, double bottom) {
        CPtr<CTextLetter> letter = RectLetter(0, 0, 2, 2);
        letter->HullPolygon.DeleteAll();
        for(const BObj::CPoint& p : {BObj::CPoint(0, static_cast<int>(2 * top)), BObj::CPoint(20, static_cast<int>(2 * top)),
                                     BObj::CPoint(20, static_cast<int>(2 * bottom)),
                                     BObj::CPoint(0, static_cast<int>(2 * bottom))}) {
            letter->HullPolygon.Add(p);
        }
        return letter;
    };
    EXPECT_EQ(Image::EstimateLetterBaseLinesQuality(*fragment, *hullLetter(0, 15)), CQuality(1.0));
    // Foot on the base line, 8 above the ascender line: tolerance 0.3 · 15 = 4.5.
    EXPECT_NEAR(D(Image::EstimateLetterBaseLinesQuality(*fragment, *hullLetter(-8, 15))),
                std::exp(-0.5 * std::pow(3.5 / 15 / 0.35, 2)), 2e-6);
    // The same overshoot with the foot floating between the lines gets no tolerance.
    EXPECT_LT(D(Image::EstimateLetterBaseLinesQuality(*fragment, *hullLetter(-8, 10))), 0.6);
    fragment->AreBaseLinesComputed = 0;
    EXPECT_THROW(Image::EstimateLetterBaseLinesQuality(*fragment, *hullLetter(0, 15)), BObj::CInternalError);
}

TEST(WordExcess, ToleranceAndErrors)
{
    EXPECT_EQ(Image::EstimateExcessQuality(3, 4, 10), CQuality(1.0));
    EXPECT_NEAR(D(Image::EstimateExcessQuality(7.5, 4, 10)), std::exp(-0.5), 2e-6);
    EXPECT_THROW(Image::EstimateExcessQuality(-1, 0, 10), BObj::CInternalError);
    EXPECT_THROW(Image::EstimateExcessQuality(1, -1, 10), BObj::CInternalError);
    EXPECT_THROW(Image::EstimateExcessQuality(1, 0, 0), BObj::CInternalError);
    EXPECT_NEAR(Image::CalculateLineTolerance(0, 20), 6.0, 1e-12);
    EXPECT_NEAR(Image::CalculateLineTolerance(2, 20), 6.0 * std::exp(-0.5), 1e-12);
}

TEST(WordPairHypothesis, ParallelAndCollinearSegments)
{
    CHomogeneousPoint2D q;
    EXPECT_TRUE(Image::GetPairHypothesis(CSegment2D(CFPoint(0, 0), CFPoint(10, 0)),
                                         CSegment2D(CFPoint(0, 10), CFPoint(10, 10)), q));
    EXPECT_TRUE(q.IsAtInfinity());
    EXPECT_FALSE(Image::GetPairHypothesis(CSegment2D(CFPoint(0, 0), CFPoint(10, 0)),
                                          CSegment2D(CFPoint(20, 0), CFPoint(30, 0)), q));
    // Lines of two stacked segments meeting far to the right, at about 6° apart.
    EXPECT_TRUE(Image::GetPairHypothesis(CSegment2D(CFPoint(0, 0), CFPoint(10, 0)),
                                         CSegment2D(CFPoint(0, 10), CFPoint(10, 9)), q));
    EXPECT_NEAR(q.ToPoint().x, 100.0, 1e-9);
    // Meeting inside a segment's reach (the first ends 1 from the meeting point, less than 0.2 · 10).
    EXPECT_FALSE(Image::GetPairHypothesis(CSegment2D(CFPoint(0, 0), CFPoint(10, 0)),
                                          CSegment2D(CFPoint(0, 11), CFPoint(10, 1)), q));
}

TEST(WordCommonLine, LetterDistanceScoresLiftedByTheOtherWordsFloor)
{
    // The letters of each word lie 10 from the other's main line (h = 20):
    // x = 0.5, G(0.5; 0.3, 0.5) = exp(-0.08); lines parallel, q3 = 1.
    const double e = std::exp(-0.08);
    const struct {
        int n1, n2;
        double expected;
    } cases[] = {
        {4, 4, e * e},
        {4, 3, (0.3 + 0.7 * e) * e},
        {2, 4, e * (0.7 + 0.3 * e)},
        {3, 2, (0.7 + 0.3 * e) * (0.3 + 0.7 * e)},
    };
    for(const auto& c : cases) {
        const CPtr<CTextWordFragment> first = HandFragment(c.n1, Line(0, 1, 0));
        const CPtr<CTextWordFragment> second = HandFragment(c.n2, Line(0, 1, -10));
        for(int i = 0; i < c.n1; ++i) {
            first->Letters[i]->Centre = CFPoint(10 * i, 0);
        }
        for(int i = 0; i < c.n2; ++i) {
            second->Letters[i]->Centre = CFPoint(100 + 10 * i, 10);
        }
        EXPECT_NEAR(D(Image::EstimateCommonLineQuality(*first, *second)), c.expected, 2e-6) << c.n1 << " " << c.n2;
    }
}

TEST(WordLinePair, AngleBetweenLinesThroughTheLetters)
{
    // Both lines pass through every letter centre (the origin): no gaps;
    // 1 - cos = 0.01 scores G(0.01; 0, 0.01) = exp(-0.5), lifted by the
    // larger floor (0.7 for 2 letters).
    const double s = std::sqrt(1.0 - 0.99 * 0.99);
    for(const auto& [n, expected] : {std::pair{4, std::exp(-0.5)}, std::pair{2, 0.7 + 0.3 * std::exp(-0.5)}}) {
        const CPtr<CTextWordFragment> first = HandFragment(4, Line(0, 1, 0));
        const CPtr<CTextWordFragment> second = HandFragment(n, Line(-s, 0.99, 0));
        for(const CPtr<CTextWordFragment>& f : {first, second}) {
            for(const CPtr<CTextLetter>& letter : f->Letters) {
                letter->Centre = CFPoint(0, 0);
            }
        }
        EXPECT_NEAR(D(Image::EstimateLinePairQuality(first->MainLine, second->MainLine, *first, *second, 20.0)),
                    expected, 2e-6)
            << n;
    }
}

TEST(WordStrokeWidth, DifferenceBeyondTheSpread)
{
    // Means 4 and 6: d = 2, g = G(2 / 4; 0, 0.5) = exp(-0.5). Spread 1.9:
    // e = 2 / 1.9 > 1, v = g + (1 - g) G(e; 1, 1); spread 2.5: e < 1, v = 1.
    // The result is lifted by 0.3.
    const CPtr<CTextWordFragment> first = HandFragment(2, Line(0, 1, 0));
    const CPtr<CTextWordFragment> second = HandFragment(2, Line(0, 1, 0));
    first->MeanStrokeWidth = 4.0;
    second->MeanStrokeWidth = 6.0;
    const double g = std::exp(-0.5);
    const double e = 2.0 / 1.9;
    const double v = g + (1.0 - g) * std::exp(-0.5 * (e - 1.0) * (e - 1.0));
    first->StrokeWidthSpread = 1.9;
    second->StrokeWidthSpread = 0.5;
    EXPECT_NEAR(D(Image::EstimateStrokeWidthQuality(*first, *second)), 0.3 + 0.7 * v, 2e-6);
    second->StrokeWidthSpread = 2.5;
    EXPECT_NEAR(D(Image::EstimateStrokeWidthQuality(*first, *second)), 1.0, 2e-6);
    // Spreads below 1 count as 1: e = 2, v = g + (1 - g) exp(-0.5).
    first->StrokeWidthSpread = 0.2;
    second->StrokeWidthSpread = 0.3;
    EXPECT_NEAR(D(Image::EstimateStrokeWidthQuality(*first, *second)), 0.3 + 0.7 * (g + (1.0 - g) * g), 2e-6);
}

TEST_F(WordQuality, DirectionOfAWordAtFortyFiveDegrees)
{
    // t = 45°: G(45°; 0, 25°) = exp(-0.5 · 1.8²) on both sides with
    // vertical text allowed, G(45°; 0, 30°) = exp(-1.125) otherwise.
    const double r = std::sqrt(0.5);
    const CPtr<CTextWordFragment> word = HandFragment(3, Line(r, r, 0));
    estimator.SetAllowVerticalText(true);
    EXPECT_NEAR(D(estimator.EstimateDirectionQuality(*word)), 0.7 + 0.6 * std::exp(-1.62), 2e-6);
    estimator.SetAllowVerticalText(false);
    EXPECT_NEAR(D(estimator.EstimateDirectionQuality(*word)), 0.7 + 0.3 * std::exp(-1.125), 2e-6);
    estimator.SetHorizontalTextOnly(true);
    EXPECT_NEAR(D(estimator.EstimateDirectionQuality(*word)), std::exp(-1.125), 2e-6);
}

TEST_F(WordQuality, MergeOfALetterInsideTheWordOnItsLine)
{
    // The letter lies on the word's line between its second and third
    // letters: refused in either order. A letter before the word, first in
    // the call, continues it.
    const CPtr<CTextWordFragment> word = Row(4, 20);
    const CPtr<CTextWordFragment> inside = Measured({RectLetter(40, 0, 50, 20)});
    EXPECT_EQ(estimator.EstimateMergeQuality(word, inside, 0.0), CQuality(0.0));
    EXPECT_EQ(estimator.EstimateMergeQuality(inside, word, 0.0), CQuality(0.0));
    const CPtr<CTextWordFragment> before = Measured({RectLetter(6, 0, 16, 20)});
    EXPECT_GT(D(estimator.EstimateMergeQuality(before, word, 14.0)), 0.5);
}

} // namespace

namespace {

// One-sided Gaussian and floor lift, written out for the expected values.
double Gauss(double x, double centre, double width)
{
    return x < centre ? 1.0 : std::exp(-0.5 * std::pow((x - centre) / width, 2));
}

double Lift(double q, double floor)
{
    return floor + (1.0 - floor) * q;
}

} // namespace

// Two segments 10 long whose lines meet at the origin 10° apart: the pair
// holds only when each segment's nearer end lies more than 0.2 · 10 = 2
// from the meeting point.
TEST(WordPairHypothesis, EachSegmentKeepsAFifthOfItsLengthFromTheMeetingPoint)
{
    struct Case {
        double FirstFrom;
        double SecondFrom;
        bool Expected;
    };
    const double c = std::cos(10 * Degree);
    const double s = std::sin(10 * Degree);
    for(const Case& k : {Case{2.1, 5, true}, Case{1.9, 5, false}, Case{5, 2.1, true}, Case{5, 1.9, false},
                         Case{1.9, 1.9, false}}) {
        SCOPED_TRACE(testing::Message() << k.FirstFrom << " " << k.SecondFrom);
        const CSegment2D first(CFPoint(k.FirstFrom, 0), CFPoint(k.FirstFrom + 10, 0));
        const CSegment2D second(CFPoint(k.SecondFrom * c, k.SecondFrom * s),
                                CFPoint((k.SecondFrom + 10) * c, (k.SecondFrom + 10) * s));
        CHomogeneousPoint2D q;
        EXPECT_EQ(Image::GetPairHypothesis(first, second, q), k.Expected);
        EXPECT_EQ(Image::GetPairHypothesis(second, first, q), k.Expected);
    }
}

// Letters measured against a row of three 10 x 20 letters whose main line is
// y = 9.5 (h = 20, the letters' rectangles span -10 .. 10 about it).
TEST_F(WordQuality, LetterBandScoresOfShiftAndOffCentre)
{
    const CPtr<CTextWordFragment> row = Row(3, 0);
    ASSERT_DOUBLE_EQ(row->MeanLetterHeight, 20.0);
    struct Case {
        const char* What;
        BObj::CRect Box;
        double Expected;
    };
    const Case cases[] = {
        // Top on the row's top, 6 taller: no shift, off-centre |y0 + y1| = |-10 + 22| = 12, 12 / 20 = 0.6.
        {"taller by 12", BObj::CRect(42, 0, 52, 32), Lift(Gauss(0.6, 0.5, 0.4), 0.4)},
        {"taller by 6", BObj::CRect(42, 0, 52, 26), 1.0},
        {"taller by 16", BObj::CRect(42, 0, 52, 36), Lift(Gauss(0.8, 0.5, 0.4), 0.4)},
        // 30 x 30 (radius 12.2 > h / 2 = 10, so the scale is 10): y0 = -4, y1 = 26, shift min(6, 16) = 6,
        // off-centre |22| / 20 = 1.1.
        {"large and low", BObj::CRect(42, 6, 72, 36), Lift(Gauss(0.6, 0.3, 0.5) * Gauss(1.1, 0.5, 0.4), 0.4)},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const CPtr<CTextLetter> letter = RectLetter(c.Box.left, c.Box.top, c.Box.right, c.Box.bottom);
        EXPECT_NEAR(D(estimator.EstimateLetterBandQuality(*row, letter)), c.Expected, 1e-5);
    }
}

// A 30 x 30 letter (radius 12.24, more than half the row's height 20) up and
// right of the row's end letter: its attach quality ends at the first check
// (below 0.2), so it is the letter band, centre and continuation scores alone.
TEST_F(WordQuality, LetterAttachOfALargeLetterStopsAtTheFirstCheck)
{
    const CPtr<CTextWordFragment> row = Row(3, 0);
    const CPtr<CTextLetter> end = row->Letters[2];   // centre (32.5, 9.5)
    const CPtr<CTextWordFragment> large = Measured({RectLetter(21, 3, 51, 33)});   // centre (35.5, 17.5)
    // Band: y0 = -7, y1 = 23, shift 3 / 10, off-centre 16 / 20.
    const double band = Lift(Gauss(0.3, 0.3, 0.5) * Gauss(0.8, 0.5, 0.4), 0.4);
    // Centre 8 below the line over min(h / 2, radius) = 10.
    const double centre = Lift(Gauss(0.8, 0.5, 0.9), 0.4);
    // From the end letter (3, 8): α = acos(3 / √73), τ = 20° + min(30°, atan(12.24 / √73)) = 50°.
    const double alpha = std::acos(3.0 / std::sqrt(73.0));
    const double continuation = (1.0 - std::tanh(4.0 * (alpha - 50 * Degree))) / 2.0;
    const double expected = band * centre * continuation;
    ASSERT_LT(expected, 0.2);
    EXPECT_NEAR(D(estimator.EstimateLetterAttachQuality(*row, *end, *large)), expected, 1e-5);
}

// Two 20 x 40 letters on one line overlapping by 20 - shift columns: ρ is the
// overlap over a letter's area; every other score of the pair is 1.
TEST_F(WordQuality, LetterPairOfOverlappingLetters)
{
    struct Case {
        int Shift;
        double Expected;
    };
    for(const Case& c : {Case{8, 1.0}, Case{5, (1.0 - 0.75) / 0.3}, Case{2, (1.0 - 0.9) / 0.3}, Case{20, 1.0}}) {
        SCOPED_TRACE(c.Shift);
        const CPtr<CTextWordFragment> a = Measured({RectLetter(0, 0, 20, 40)});
        const CPtr<CTextWordFragment> b = Measured({RectLetter(c.Shift, 0, 20 + c.Shift, 40)});
        EXPECT_NEAR(D(estimator.EstimateLetterPairQuality(*a, *b)), c.Expected, 1e-5);
        EXPECT_NEAR(D(estimator.EstimateLetterPairQuality(*b, *a)), c.Expected, 1e-5);
    }
}

// Two words of three 10 x 20 letters whose middle letter sits 6 lower, 42
// apart (twice the pitch 14 is 28: u = 1.5, gap score exp(-0.5) / 1.375):
// the total stays below 0.5, so the merge quality is the total itself.
TEST_F(WordQuality, MergeShapeScoreIsRelaxedOnlyWhenThePartsAreAsUneven)
{
    const auto zigzag = [this](int x, int top) {
        return Measured({RectLetter(x, top, x + 10, top + 20), RectLetter(x + 14, top + 6, x + 24, top + 26),
                         RectLetter(x + 28, top, x + 38, top + 20)});
    };
    const double gap = std::exp(-0.5) / 1.375;
    // Level words: the joined word repeats the parts' pattern; centre offsets -2, 4, -2 about the line give
    // rms √8 and largest 4, so both ratios are 1 and the relaxed shape score is 1.
    {
        const CPtr<CTextWordFragment> first = zigzag(0, 0);
        const CPtr<CTextWordFragment> second = zigzag(42, 0);
        ASSERT_NEAR(first->CentreDeviation, std::sqrt(8.0), 1e-9);
        const double shape = Gauss(std::sqrt(8.0) / 20.0, 0.1, 0.05) * Gauss(4.0 / 20.0, 0.4, 0.2);
        const double expected = shape * 1.0 * gap;
        ASSERT_LT(expected, 0.5);
        EXPECT_NEAR(D(estimator.EstimateMergeQuality(first, second, 42.0)), expected, 1e-5);
    }
    // The second word 6 lower: the joined word is less even than either part (ratios below 1), so the
    // shape score is lifted only by G(-ratio; -1, 0.3) of both ratios.
    {
        const CPtr<CTextWordFragment> first = zigzag(0, 0);
        const CPtr<CTextWordFragment> second = zigzag(42, 6);
        CPtr<CTextWordFragment> joined;
        Image::MakeJoinedFragment(joined, *first, *second);
        calculator->CalculateProperties(joined);
        const double h = joined->MeanLetterHeight;
        const double rr = std::max(first->CentreDeviation, second->CentreDeviation) / joined->CentreDeviation;
        const double rm = std::max(first->MaxCentreDeviation, second->MaxCentreDeviation) / joined->MaxCentreDeviation;
        ASSERT_LT(rr, 1.0);
        ASSERT_LT(rm, 1.0);
        const double shape =
            Gauss(joined->CentreDeviation / h, 0.1, 0.05) * Gauss(joined->MaxCentreDeviation / h, 0.4, 0.2);
        const double w = Gauss(-rr, -1.0, 0.3) * Gauss(-rm, -1.0, 0.3);
        const double expected = shape * Lift(shape, w) * gap;
        ASSERT_LT(expected, 0.5);
        EXPECT_NEAR(D(estimator.EstimateMergeQuality(first, second, 42.0)), expected, 1e-5);
    }
}
