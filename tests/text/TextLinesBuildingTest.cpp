// Text line building: weak words adopted on the text line of an accepted
// word, on measured words of rectangle letters in a 640 by 480 image.
#include "text/TextLinesBuilding.h"
#include "PlacedWords.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

using BObj::CPtr;
using Image::CLineDirections;
using Image::CTextWordFragment;
using Image::CWordFragments;
using TextTests::Degree;
using TextTests::RectLetter;
using Zentrope::CHomogeneousPoint2D;

// The zero third coordinate makes this a point at infinity, that is a direction and not a place in
// the image.
const CHomogeneousPoint2D Horizontal(1, 0, 0, false);
const CHomogeneousPoint2D Vertical(0, 1, 0, false);

// Each test hands measured weak words to the code under test beside one accepted horizontal word,
// and tells the results apart by Index.
class TextLinesBuilding : public ::testing::Test {
protected:
    // Must stay declared ahead of the accepted word: members are initialised in declaration order,
    // and that word's initialiser calls Word, which uses the calculator.
    CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator{
        new Image::CTextWordFragmentPropertiesCalculator(nullptr)};
    // The accepted word: five letters 10 by 20 from (40, 100), 4 apart.
    CWordFragments accepted = {Word({{40, 10}, {54, 10}, {68, 10}, {82, 10}, {96, 10}}, 100, -1)};

    // Letters (left, width) of height `height` from row `top`, measured.
    CPtr<CTextWordFragment> Word(std::initializer_list<std::pair<int, int>> letters, int top, int index,
                                 int height = 20)
    {
        CPtr<CTextWordFragment> word(new CTextWordFragment);
        for(const auto& [left, width] : letters) {
            // The right and bottom edges are exclusive: top 100 with height 20 fills rows 100 to
            // 119.
            word->Letters.Add(RectLetter(left, top, left + width, top + height));
        }
        // Measured only once all letters are in, since the measurements have to cover the whole
        // word.
        calculator->CalculateProperties(word);
        word->Index = index;
        return word;
    }

    // Runs the line building and returns the indexes of the words it put out, in their order.
    std::vector<int> Adopted(const CLineDirections& directions, const CWordFragments& weak)
    {
        // The output starts out holding the accepted word, index -1. The expected lists lack -1,
        // so they also check that old contents are dropped.
        CWordFragments out = {accepted[0]};
        Image::BuildTextLineWords(Image::CTextLinesContext{directions, BObj::CRect(0, 0, 640, 480), 640, 480}, accepted,
                                  weak, out);
        std::vector<int> indexes;
        for(const CPtr<CTextWordFragment>& word : out) {
            EXPECT_TRUE(word->AreBaseLinesComputed);
            indexes.push_back(word->Index);
        }
        return indexes;
    }
};

TEST_F(TextLinesBuilding, WeakWordsOnTheLineOfAnAcceptedWord)
{
    struct Case {
        const char* name;
        CPtr<CTextWordFragment> word;
        bool adopted;
    };
    // Width counts from the first letter's left to the last one's right: 300 to 348 over height 20
    // is 2.4, 300 to 350 is 2.5. The word at row 110 shares rows 110 to 119 with the accepted
    // word, 10 of its 20.
    const Case cases[] = {
        {"two letters on the band", Word({{300, 10}, {314, 10}}, 100, 0), true},
        {"two letters off the band", Word({{300, 10}, {314, 10}}, 300, 0), false},
        {"three letters off the band, along the line", Word({{300, 10}, {314, 10}, {328, 10}}, 300, 0), true},
        {"two letters 2.4 times as wide as high, off the band", Word({{300, 20}, {328, 20}}, 300, 0), false},
        {"two letters 2.5 times as wide as high, off the band", Word({{300, 20}, {330, 20}}, 300, 0), true},
        // Half its pixels on the accepted word: refused, although its band fits.
        {"two letters half on the accepted word", Word({{40, 10}, {54, 10}}, 110, 0), false},
        {"two letters on the band, twice as tall", Word({{300, 10}, {314, 10}}, 90, 0, 40), false},
    };
    for(const Case& c : cases) {
        EXPECT_EQ(Adopted({Horizontal}, {c.word}), c.adopted ? std::vector<int>{0} : std::vector<int>{}) << c.name;
        // The weak word itself stays without base lines even when adopted; they are computed on
        // the copy put out.
        EXPECT_FALSE(c.word->AreBaseLinesComputed) << c.name;
    }
}

TEST_F(TextLinesBuilding, AdoptedCopiesRunTowardsTheirDirection)
{
    // Index 6 has two letters off the band and is refused, so 5 and 7 remain, in input order.
    const CWordFragments weak = {Word({{300, 10}, {314, 10}}, 100, 5), Word({{300, 10}, {314, 10}}, 300, 6),
                                 Word({{400, 10}, {414, 10}, {428, 10}}, 300, 7)};
    CWordFragments out;
    const CLineDirections directions = {Horizontal};
    Image::BuildTextLineWords(Image::CTextLinesContext{directions, BObj::CRect(0, 0, 640, 480), 640, 480}, accepted,
                              weak, out);
    ASSERT_EQ(out.Size(), 2);
    EXPECT_EQ(out[0]->Index, 5);
    EXPECT_EQ(out[1]->Index, 7);
    EXPECT_NE(out[0], weak[0]);
    EXPECT_EQ(out[0]->Letters, weak[0]->Letters);
    // Rows 100 to 119: the pixel squares span 99.5 to 119.5.
    EXPECT_NEAR(out[0]->MeanLine.c, -99.5, 1e-9);
    // With a = 0 and b = 1, c is minus the line's height. The same line run the opposite way would
    // give +119.5, so the sign checks the orientation too.
    EXPECT_NEAR(out[0]->BaseLine.c, -119.5, 1e-9);
}

TEST_F(TextLinesBuilding, TwoDirectionsMustCross)
{
    const CWordFragments weak = {Word({{300, 10}, {314, 10}}, 100, 0)};
    const CHomogeneousPoint2D at50(std::cos(50 * Degree), std::sin(50 * Degree), 0, false);
    // Directions 50 degrees apart yield no words at all, not even the one adopted under Horizontal
    // alone.
    EXPECT_EQ(Adopted({Horizontal, at50}, weak), std::vector<int>{});
    EXPECT_EQ(Adopted({Horizontal, Vertical}, weak), std::vector<int>{0});
    EXPECT_EQ(Adopted({}, weak), std::vector<int>{});
}

TEST_F(TextLinesBuilding, FitsTextLineGivesTheBandsDirection)
{
    // Horizontal comes second, so the expected index 1 cannot be confused with a default of 0.
    const CLineDirections directions = {Vertical, Horizontal};
    BObj::CArray<Image::CLineBandEntry> bands = {
        Image::GetLineBand(*accepted[0], directions, BObj::CRect(0, 0, 640, 480))};
    const CPtr<Image::IRegion> nothing = Image::CreateRegion();
    int index = -1;
    EXPECT_TRUE(Image::FitsTextLine(*Word({{300, 10}, {314, 10}}, 100, 0), directions, bands, *bands[0].Region,
                                    *nothing, index));
    EXPECT_EQ(index, 1);
    // A word turned away from the band's direction does not fit it.
    const CPtr<CTextWordFragment> turned = Word({{300, 10}, {314, 10}}, 100, 0);
    // Only the main line turns, by 40 degrees; the letters stay on the band, so the angle alone
    // causes the refusal.
    turned->MainLine.a = -std::sin(40 * Degree);
    turned->MainLine.b = std::cos(40 * Degree);
    EXPECT_FALSE(Image::FitsTextLine(*turned, directions, bands, *bands[0].Region, *nothing, index));
    // The earlier call left 1 here, so -1 shows that a refusal resets the index.
    EXPECT_EQ(index, -1);
}

} // namespace
