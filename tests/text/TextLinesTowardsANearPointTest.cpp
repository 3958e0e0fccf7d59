// A line direction that is a point of the image plane imposes its text lines
// only when every word of its group can be placed across the tallest word's
// line: a word seen from the point at a right angle to the tallest word has
// no such place, and the group keeps its own lines.
#include "text/TextLineAlignment.h"
#include "PlacedWords.h"
#include <gtest/gtest.h>

namespace {

using BObj::CPtr;
using Image::CTextWordFragment;
using Image::CWordFragments;

// Rows of four letters 20 high with text lines of their own, marked by a base line c.
CPtr<CTextWordFragment> RowWithOwnLines(Image::CTextWordFragmentPropertiesCalculator& calculator, int x, int top)
{
    CPtr<CTextWordFragment> word = TextTests::LetterRow(calculator, 4, x, top);
    word->BaseLine = word->MainLine;
    word->BaseLine.c = -1234.0;
    word->AreBaseLinesComputed = 1;
    return word;
}

// Words at tops 100, 130 and 160 (left edges 0, 80, 160); the first, of the
// largest height (the first of equal ones), is the reference m, centred at
// (25.5, 109.5). The point q lies on m's row at the x of a fourth word's
// centre (left edge 400, top 400: x = 425.5). Seen from q the three rows fan
// out across m's perpendicular P (x = 25.5): offsets 0, 30 · 400 / 320 = 37.5
// and 60 · 400 / 240 = 100, so 20 ≤ 100 and 37.5 lies strictly between 10 and
// 90: q imposes its lines. With the fourth word, the line from q through its
// centre is vertical, parallel to P: no intersection, and the group keeps its
// own lines.
TEST(TextLinesTowardsANearPoint, AWordAtARightAngleLeavesTheGroupItsOwnLines)
{
    const CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator(
        new Image::CTextWordFragmentPropertiesCalculator(nullptr));
    const CPtr<CTextWordFragment> fourth = RowWithOwnLines(*calculator, 400, 400);
    for(const bool withFourth : {false, true}) {
        CWordFragments words = {RowWithOwnLines(*calculator, 0, 100), RowWithOwnLines(*calculator, 80, 130),
                                RowWithOwnLines(*calculator, 160, 160)};
        ASSERT_NEAR(words[0]->Centre.x, 25.5, 1e-9);
        ASSERT_NEAR(words[0]->Centre.y, 109.5, 1e-9);
        const Zentrope::CHomogeneousPoint2D q(CFPoint(fourth->Centre.x, words[0]->Centre.y));
        if(withFourth) {
            words.Add(fourth);
        }
        Image::AlignWordsToLines({q}, *calculator, words);
        for(int i = 0; i < words.Size(); i++) {
            EXPECT_EQ(words[i]->BaseLine.c == -1234.0, withFourth) << "fourth " << withFourth << ", word " << i;
        }
    }
}

} // namespace
