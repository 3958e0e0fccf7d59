// Text lines towards line directions on fragments of rectangle letters
// measured by the properties calculator, the test whether two directions
// cross, and the line bands cut along a word's line.
#include "text/TextLineAlignment.h"
#include "PlacedWords.h"
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>

namespace {

using BObj::CPtr;
using Image::CLineDirections;
using Image::CTextWordFragment;
using Image::CWordFragments;
using TextTests::Degree;
using TextTests::LetterRow;
using Zentrope::CHomogeneousPoint2D;
using Zentrope::CLine2D;

const CHomogeneousPoint2D Horizontal(1, 0, 0, false);
const CHomogeneousPoint2D Vertical(0, 1, 0, false);

class TextLineAlignment : public ::testing::Test {
protected:
    CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator{
        new Image::CTextWordFragmentPropertiesCalculator(nullptr)};

    // A measured row with text lines of its own, marked by a base line c.
    CPtr<CTextWordFragment> RowWithOwnLines(int n, int x, int top)
    {
        CPtr<CTextWordFragment> word = LetterRow(*calculator, n, x, top);
        word->BaseLine = word->MainLine;
        word->BaseLine.c = -1234.0;
        word->AreBaseLinesComputed = 1;
        return word;
    }
};

// The least and greatest signed distances of the word's hull points from the line.
void HullExtent(const CTextWordFragment& word, const CLine2D& line, double& least, double& greatest)
{
    least = DBL_MAX;
    greatest = -DBL_MAX;
    for(const CPtr<Image::CTextLetter>& letter : word.Letters) {
        for(const BObj::CPoint& p : letter->HullPolygon) {
            const double d = Zentrope::SignedDistance(CFPoint(p.x / 2.0, p.y / 2.0), line);
            least = std::min(least, d);
            greatest = std::max(greatest, d);
        }
    }
}

TEST_F(TextLineAlignment, OuterLinesOfTheLettersTowardsTheDirection)
{
    // Letters of rows 100 to 119: their pixel squares span 99.5 to 119.5.
    CPtr<CTextWordFragment> word = LetterRow(*calculator, 5, 40, 100);
    Image::AlignFragmentToDirection(*word, Horizontal);
    EXPECT_TRUE(word->AreBaseLinesComputed);
    EXPECT_NEAR(word->MeanLine.a, 0, 1e-12);
    EXPECT_NEAR(word->MeanLine.b, 1, 1e-12);
    EXPECT_NEAR(word->MeanLine.c, -99.5, 1e-9);
    EXPECT_NEAR(word->BaseLine.c, -119.5, 1e-9);
    EXPECT_EQ(word->AscenderLine.c, word->MeanLine.c);
    EXPECT_EQ(word->DescenderLine.c, word->BaseLine.c);

    // Towards a point: both lines run through it, with the letters between them touching each.
    for(const CFPoint& point : {CFPoint(900, 40), CFPoint(-700, 180)}) {
        Image::AlignFragmentToDirection(*word, CHomogeneousPoint2D(point));
        for(const CLine2D* line : {&word->MeanLine, &word->BaseLine}) {
            EXPECT_NEAR(Zentrope::SignedDistance(point, *line), 0, 1e-9);
            EXPECT_GT(line->a * word->MainLine.a + line->b * word->MainLine.b, 0);
        }
        double least = 0;
        double greatest = 0;
        HullExtent(*word, word->MeanLine, least, greatest);
        EXPECT_NEAR(least, 0, 1e-9) << point.x;
        HullExtent(*word, word->BaseLine, least, greatest);
        EXPECT_NEAR(greatest, 0, 1e-9) << point.x;
    }

    word->ArePropertiesComputed = 0;
    EXPECT_THROW(Image::AlignFragmentToDirection(*word, Horizontal), BObj::CInternalError);
}

TEST_F(TextLineAlignment, OnlyADirectionOverSeveralLinesImposesItsLines)
{
    struct Case {
        const char* name;
        std::initializer_list<int> tops;
        bool imposed;
    };
    const Case cases[] = {
        {"three lines", {100, 130, 160}, true},
        {"two words only", {100, 160}, false},
        {"one line", {100, 102, 100}, false},
        // Spread 40 over height 20, but no word strictly between 110 and 130.
        {"no word between the outer lines", {100, 100, 140}, false},
    };
    for(const Case& c : cases) {
        CWordFragments words;
        int x = 0;
        for(int top : c.tops) {
            words.Add(RowWithOwnLines(4, x, top));
            x += 80;
        }
        const CWordFragments originals = words;
        Image::AlignWordsToLines({Horizontal}, *calculator, words);
        ASSERT_EQ(words.Size(), originals.Size());
        for(int i = 0; i < words.Size(); i++) {
            EXPECT_NE(words[i], originals[i]) << c.name;
            EXPECT_EQ(words[i]->Letters, originals[i]->Letters) << c.name;
            EXPECT_EQ(originals[i]->BaseLine.c, -1234.0) << c.name;
            EXPECT_EQ(words[i]->BaseLine.c == -1234.0, !c.imposed) << c.name << " " << i;
        }
    }
}

TEST_F(TextLineAlignment, WithoutDirectionsWordsKeepTheirLines)
{
    CWordFragments words = {RowWithOwnLines(4, 0, 100), RowWithOwnLines(4, 80, 130), RowWithOwnLines(4, 160, 160)};
    // Without directions every word keeps its lines; with them the group of
    // the second direction gets that direction's lines.
    for(const CLineDirections& directions : {CLineDirections{}, CLineDirections{Vertical, Horizontal}}) {
        CWordFragments copies = words;
        Image::AlignWordsToLines(directions, *calculator, copies);
        for(int i = 0; i < copies.Size(); i++) {
            EXPECT_EQ(copies[i]->BaseLine.c == -1234.0, directions.IsEmpty()) << directions.Size();
        }
    }
}

TEST(TextLineDirectionsCrossing, AnglesSeenFromTheImageCentre)
{
    const double c50 = std::cos(50 * Degree);
    const double s50 = std::sin(50 * Degree);
    struct Case {
        CLineDirections directions;
        bool crossing;
    };
    const Case cases[] = {
        {{Horizontal, Vertical}, true},
        {{Horizontal, CHomogeneousPoint2D(c50, s50, 0, false)}, false},
        {{CHomogeneousPoint2D(c50, s50, 0, false), CHomogeneousPoint2D(-c50, s50, 0, false)}, true},
        // Points seen from (320, 240): one straight right, one straight below.
        {{CHomogeneousPoint2D(CFPoint(2000, 240)), CHomogeneousPoint2D(CFPoint(320, 3000))}, true},
        {{CHomogeneousPoint2D(CFPoint(2000, 240)), CHomogeneousPoint2D(CFPoint(-2000, 400))}, false},
    };
    for(const Case& c : cases) {
        EXPECT_EQ(Image::AreLineDirectionsCrossing(c.directions, 641, 481), c.crossing) << c.directions[1].x;
    }
    EXPECT_THROW(Image::AreLineDirectionsCrossing({Horizontal}, 640, 480), BObj::CInternalError);
    EXPECT_THROW(Image::AreLineDirectionsCrossing({Horizontal, Vertical, Horizontal}, 640, 480), BObj::CInternalError);
}

TEST_F(TextLineAlignment, LineBandAcrossTheImage)
{
    const BObj::CRect image(0, 0, 640, 480);
    const CPtr<CTextWordFragment> word = LetterRow(*calculator, 5, 40, 100);
    const Image::CLineBandEntry band = Image::GetLineBand(*word, {Vertical, Horizontal}, image);
    EXPECT_EQ(band.DirectionIndex, 1);
    EXPECT_EQ(band.LetterHeight, word->MeanLetterHeight);
    // Between the lines at 99.5 and 119.5, rounded away from zero, the whole width.
    ASSERT_NE(band.Region, nullptr);
    EXPECT_EQ(band.Region->GetBoundingRect(), BObj::CRect(0, 100, 640, 121));
    EXPECT_EQ(band.Region->GetArea(), 640 * 21);
    // The word itself is not aligned.
    EXPECT_FALSE(word->AreBaseLinesComputed);

    const Image::CLineBandEntry outside = Image::GetLineBand(*LetterRow(*calculator, 5, 40, 600), {Horizontal}, image);
    EXPECT_TRUE(outside.Region->IsEmpty());
    EXPECT_EQ(outside.DirectionIndex, 0);

    EXPECT_THROW(Image::GetLineBand(*word, {}, image), BObj::CInternalError);
}

} // namespace
