// Line directions fitted through words drawn in parallel and in
// perspective, the words dropped off their lines, and the line step that
// assembles the words again when any was dropped.
#include "text/TextLineDirections.h"
#include "PlacedWords.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

using BObj::CPtr;
using Image::CLineDirections;
using Image::CTextWordFragment;
using Image::CWordFragments;
using TextTests::Degree;
using TextTests::PlacedWord;
using TextTests::PointAt;
using Zentrope::CHomogeneousPoint2D;
using Zentrope::CSegment2D;

const BObj::CRect Image640(0, 0, 640, 480);

// The angle in degrees, in [0, 180), of a direction at infinity.
double DirectionDegrees(const CHomogeneousPoint2D& p)
{
    EXPECT_TRUE(p.IsAtInfinity());
    const double d = std::atan2(p.y, p.x) / Degree;
    return d < 0 ? d + 180 : d >= 180 ? d - 180 : d;
}

// Rows of two words, 60 wide and 12 high with 5 letters, at `degrees`, the
// rows 50 apart across them.
CWordFragments ParallelBlock(const CFPoint& origin, double degrees, int rows)
{
    CWordFragments words;
    for(int r = 0; r < rows; r++) {
        const CFPoint rowStart = PointAt(origin, degrees + 90, 50.0 * r);
        for(double along : {40.0, 140.0}) {
            words.Add(PlacedWord(PointAt(rowStart, degrees, along), degrees, 60, 12, 5));
        }
    }
    return words;
}

TEST(TextLineDirections, OneWordGivesItsOwnAxis)
{
    CLineDirections directions;
    Image::FitLines(2, Image640, {PlacedWord(CFPoint(300, 200), 20, 80, 16, 4)}, directions);
    ASSERT_EQ(directions.Size(), 1);
    EXPECT_EQ(directions[0].w, 0.0);
    EXPECT_NEAR(DirectionDegrees(directions[0]), 20, 1e-9);
}

TEST(TextLineDirections, ParallelWordsGiveADirection)
{
    for(int mode : {1, 2}) {
        CLineDirections directions;
        Image::FitLines(mode, Image640, ParallelBlock(CFPoint(100, 100), 8, 4), directions);
        // Every word runs along the one direction, so mode 2 finds no second.
        ASSERT_EQ(directions.Size(), 1) << mode;
        EXPECT_NEAR(DirectionDegrees(directions[0]), 8, 1e-9) << mode;
    }
}

TEST(TextLineDirections, WordsInPerspectiveGiveTheirVanishingPoint)
{
    // Rows that start down the left edge and converge far right of the image.
    const CFPoint vanishing(1400, 200);
    CWordFragments words;
    for(double y : {40.0, 140.0, 260.0, 400.0}) {
        const CFPoint start(80, y);
        const double degrees = std::atan2(vanishing.y - y, vanishing.x - start.x) / Degree;
        const double length = Zentrope::Distance(start, vanishing);
        for(double u : {0.05, 0.25}) {
            // Nearer the vanishing point, the words are drawn smaller.
            const double scale = 1.0 - u;
            words.Add(PlacedWord(PointAt(start, degrees, u * length), degrees, 90 * scale, 18 * scale, 6));
        }
    }
    CLineDirections directions;
    Image::FitLines(1, Image640, words, directions);
    ASSERT_EQ(directions.Size(), 1);
    ASSERT_FALSE(directions[0].IsAtInfinity());
    const CFPoint found = directions[0].ToPoint();
    EXPECT_NEAR(found.x, vanishing.x, 1e-6);
    EXPECT_NEAR(found.y, vanishing.y, 1e-6);

    // The same point inside the image rectangle cannot be a vanishing point:
    // the fit falls back to the direction of the heaviest word.
    Image::FitLines(1, BObj::CRect(0, 0, 1600, 800), words, directions);
    ASSERT_EQ(directions.Size(), 1);
    EXPECT_TRUE(directions[0].IsAtInfinity());
}

TEST(TextLineDirections, ModeTwoFindsTheSecondBlock)
{
    CWordFragments words = ParallelBlock(CFPoint(40, 40), 0, 3);
    const CWordFragments second = ParallelBlock(CFPoint(400, 200), 60, 2);
    for(const CPtr<CTextWordFragment>& word : second) {
        words.Add(word);
    }
    CLineDirections directions;
    Image::FitLines(2, Image640, words, directions);
    ASSERT_EQ(directions.Size(), 2);
    EXPECT_NEAR(DirectionDegrees(directions[0]), 0, 1e-9);
    EXPECT_NEAR(DirectionDegrees(directions[1]), 60, 1e-9);

    Image::FitLines(1, Image640, words, directions);
    ASSERT_EQ(directions.Size(), 1);
    EXPECT_NEAR(DirectionDegrees(directions[0]), 0, 1e-9);
}

TEST(TextLineDirections, WordsBelowATenthOfTheHeaviestAreLeftOut)
{
    // Weights 50 and 8 on two parallel rows; a third word across them weighs
    // 4.9 (left out: one direction) or 5 (kept: a second direction).
    struct Case {
        double elongation;
        int expected;
    };
    for(const Case& c : {Case{4.9, 1}, Case{5.0, 2}}) {
        const CWordFragments words = {PlacedWord(CFPoint(200, 100), 0, 100, 20, 10),
                                      PlacedWord(CFPoint(200, 200), 0, 40, 20, 4),
                                      PlacedWord(CFPoint(450, 300), 45, 10 * c.elongation, 10, 1)};
        CLineDirections directions;
        Image::FitLines(2, Image640, words, directions);
        EXPECT_EQ(directions.Size(), c.expected) << c.elongation;
    }
}

TEST(TextLineDirections, BrokenPreconditions)
{
    CLineDirections directions;
    EXPECT_THROW(Image::FitLines(2, Image640, {}, directions), BObj::CInternalError);
    CPtr<CTextWordFragment> unmeasured = PlacedWord(CFPoint(10, 10), 0, 40, 10, 3);
    unmeasured->ArePropertiesComputed = 0;
    EXPECT_THROW(Image::FitLines(2, Image640, {unmeasured}, directions), BObj::CInternalError);
    for(int mode : {0, 3}) {
        EXPECT_THROW(Image::FitLines(mode, Image640, {PlacedWord(CFPoint(10, 10), 0, 40, 10, 3)}, directions),
                     BObj::CInternalError);
    }
    EXPECT_THROW(Image::FitLineDirection({}, Image640), BObj::CInternalError);
}

// Segments 40 long, 300 from the point, on rays at the given angles.
BObj::CArray<CSegment2D> Fan(const CFPoint& point, std::initializer_list<double> degrees)
{
    BObj::CArray<CSegment2D> segments;
    for(double d : degrees) {
        segments.Add(CSegment2D(PointAt(point, d, 280), PointAt(point, d, 320)));
    }
    return segments;
}

TEST(TextLineDirections, InliersSeenWithinThirtyDegreesOfTheirPoint)
{
    const CFPoint point(-100, 240);
    const CHomogeneousPoint2D within = Image::FitLineDirection(Fan(point, {-14.5, 0, 14.5}), Image640);
    ASSERT_FALSE(within.IsAtInfinity());
    EXPECT_NEAR(within.ToPoint().x, point.x, 1e-6);
    EXPECT_NEAR(within.ToPoint().y, point.y, 1e-6);
    // 31 degrees: every pair's point has all three as inliers and is refused;
    // the result is the first segment's own direction.
    const CHomogeneousPoint2D beyond = Image::FitLineDirection(Fan(point, {-15.5, 0, 15.5}), Image640);
    EXPECT_NEAR(DirectionDegrees(beyond), 180 - 15.5, 1e-9);
}

TEST(TextLineDirections, EqualInlierCountsGoToTheSmallerCost)
{
    // Two horizontal segments and a third turned by 2 degrees: the first
    // hypothesis (the parallel pair) and the crossing of the first and third
    // both hold all three, but the middle segment deviates less from the
    // crossing than the turned one from the horizontal.
    const CSegment2D a(CFPoint(300, 100), CFPoint(340, 100));
    const CSegment2D b(CFPoint(300, 200), CFPoint(340, 200));
    const CFPoint mid(320, 300);
    const CSegment2D c(PointAt(mid, 180 - 2, 20), PointAt(mid, -2, 20));
    const CHomogeneousPoint2D found = Image::FitLineDirection({a, b, c}, Image640);
    const CHomogeneousPoint2D crossing = Zentrope::IntersectLines(Zentrope::CLine2D(a), Zentrope::CLine2D(c));
    ASSERT_FALSE(found.IsAtInfinity());
    EXPECT_NEAR(found.ToPoint().x, crossing.ToPoint().x, 1e-6);
    EXPECT_NEAR(found.ToPoint().y, 100, 1e-6);
}

// A word of n letters centred at the point whose main line runs at `degrees`.
CPtr<CTextWordFragment> TurnedWord(int letters, double degrees, const CFPoint& centre = CFPoint(100, 100))
{
    CPtr<CTextWordFragment> word = PlacedWord(centre, degrees, 20.0 * letters, 20, letters);
    word->MainLine.a = -std::sin(degrees * Degree);
    word->MainLine.b = std::cos(degrees * Degree);
    word->MainLine.c = -(word->MainLine.a * centre.x + word->MainLine.b * centre.y);
    return word;
}

TEST(TextLineDirections, OffLineWordsByLetterCount)
{
    struct Case {
        int letters;
        double degrees;
        bool stays;
    };
    const Case cases[] = {{2, 29, true}, {2, 31, false}, {3, 9, true}, {3, 11, false}, {5, 4, true}, {5, 6, false}};
    CWordFragments words;
    for(int i = 0; i < 6; i++) {
        words.Add(TurnedWord(cases[i].letters, cases[i].degrees));
        words.Last()->Index = i;
    }
    CWordFragments kept = words;
    Image::RemoveOffLineWords({CHomogeneousPoint2D(1, 0, 0, false)}, kept);
    CWordFragments expected;
    for(int i = 0; i < 6; i++) {
        if(cases[i].stays) {
            expected.Add(words[i]);
        }
    }
    EXPECT_EQ(kept, expected);

    Image::RemoveOffLineWords({}, kept);
    EXPECT_TRUE(kept.IsEmpty());
}

// The line step over empty graphs: the test's reassembly hands back new
// words and records the passes it was asked for.
class LineStep : public ::testing::Test {
protected:
    CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator{
        new Image::CTextWordFragmentPropertiesCalculator(nullptr)};
    Image::CWordQualityEstimator estimator{calculator};
    Image::CLetterFragmentsMap letterFragments;
    CLineDirections directions;
    CPtr<Image::CUndirectedWeightedLettersGraph> g1{new Image::CUndirectedWeightedLettersGraph(calculator)};
    CPtr<Image::CUndirectedWeightedLettersGraph> g2{new Image::CUndirectedWeightedLettersGraph(calculator)};
    BObj::CArray<int> passes;
    CWordFragments again1;
    CWordFragments again2;

    Image::CLineStepContext Context(int lineMode, bool buildTextLines)
    {
        const auto reassemble = [this](int pass, const CPtr<Image::CUndirectedWeightedLettersGraph>& graph,
                                       CWordFragments& accepted, CWordFragments& weak) {
            EXPECT_NE(graph, nullptr);
            // The estimator knows the fitted lines before the words are assembled again.
            EXPECT_EQ(estimator.GetLineDirections().Size(), directions.Size());
            passes.Add(pass);
            accepted = pass == 0 ? again1 : again2;
            weak.DeleteAll();
        };
        return Image::CLineStepContext{directions, estimator, letterFragments, reassemble, lineMode,
                                       // Holds every crossing of the words' lines: only directions at infinity.
                                       BObj::CRect(-2000, -2000, 4000, 4000), buildTextLines};
    }
};

TEST_F(LineStep, WordsOnTheirLinesAreKept)
{
    CWordFragments a1 = {TurnedWord(5, 0, CFPoint(100, 100)), TurnedWord(5, 0, CFPoint(100, 200))};
    CWordFragments a2 = {TurnedWord(5, 0, CFPoint(100, 300))};
    CWordFragments b1 = {TurnedWord(3, 12, CFPoint(300, 400))};
    CWordFragments b2;
    CWordFragments out;
    Image::ApplyLineStep(Context(1, false), out, a1, b1, *g1, a2, b2, *g2);
    EXPECT_TRUE(directions.IsEmpty());

    Image::ConcatenateWords(a1, a2, out);
    const CWordFragments before = out;
    Image::ApplyLineStep(Context(1, false), out, a1, b1, *g1, a2, b2, *g2);
    ASSERT_EQ(directions.Size(), 1);
    EXPECT_NEAR(DirectionDegrees(directions[0]), 0, 1e-9);
    EXPECT_EQ(estimator.GetLineDirections().Size(), 1);
    EXPECT_EQ(out, before);
    EXPECT_TRUE(passes.IsEmpty());

    // With text line building the weak word off its line starts the new assembly.
    again1 = {TurnedWord(4, 0, CFPoint(100, 100))};
    again2 = {TurnedWord(4, 0, CFPoint(100, 300)), TurnedWord(4, 30, CFPoint(100, 400))};
    Image::ApplyLineStep(Context(1, true), out, a1, b1, *g1, a2, b2, *g2);
    EXPECT_EQ(passes, (BObj::CArray<int>{0, 1}));
    // The new words, the one off its line dropped.
    EXPECT_EQ(out, (CWordFragments{again1[0], again2[0]}));
    EXPECT_EQ(out[0]->IsFirstPass, 1);
    EXPECT_EQ(out[1]->IsFirstPass, 0);
}

TEST_F(LineStep, AWordOffItsLineStartsTheNewAssembly)
{
    CWordFragments a1 = {TurnedWord(5, 0, CFPoint(100, 100)), TurnedWord(5, 0, CFPoint(100, 200)),
                         TurnedWord(3, 12, CFPoint(300, 300))};
    CWordFragments a2 = {TurnedWord(5, 0, CFPoint(100, 400))};
    CWordFragments b1;
    CWordFragments b2;
    CWordFragments out;
    Image::ConcatenateWords(a1, a2, out);
    again1 = {TurnedWord(6, 0, CFPoint(100, 100))};
    again2 = {TurnedWord(5, 90, CFPoint(300, 300))};
    Image::ApplyLineStep(Context(2, false), out, a1, b1, *g1, a2, b2, *g2);
    EXPECT_EQ(passes, (BObj::CArray<int>{0, 1}));
    // Refitted to the new words: a horizontal and a vertical direction.
    ASSERT_EQ(directions.Size(), 2);
    EXPECT_NEAR(DirectionDegrees(directions[0]), 0, 1e-9);
    EXPECT_NEAR(DirectionDegrees(directions[1]), 90, 1e-9);
    EXPECT_EQ(out, (CWordFragments{again1[0], again2[0]}));
}

} // namespace
