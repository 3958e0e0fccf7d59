/*
 * Feeds hand-made votes, scores and rectangles to the decision steps of orientation detection,
 * with no image or network involved. The steps cover one fragment's scores becoming a vote,
 * counted votes becoming a verdict, two layout scores being combined, and text rectangles being
 * sorted and cut before they are read. Most cases sit right at a threshold, so a changed constant
 * or a strict comparison in place of an inclusive one shows up here. An answer of -1 stands for
 * undecided throughout.
 */
#include "pageclass/OrientationDetector.h"
#include <gtest/gtest.h>
#include <vector>

using namespace Image;

namespace {

// The arguments follow the vote channels: horizontal normal, horizontal inverted, vertical normal,
// vertical inverted. FragmentVote returns an index into the same order.
CFragmentVotes votes(int c0, int c1, int c2, int c3)
{
    CFragmentVotes result;
    result.Counts[0] = c0;
    result.Counts[1] = c1;
    result.Counts[2] = c2;
    result.Counts[3] = c3;
    return result;
}

// Shared by the verdict tests for text objects and for rectangles. Layout is the input line layout
// (0 horizontal, 1 vertical); Orientation and TextDirection are the expected answers.
struct CVerdictCase {
    const char* What;
    CFragmentVotes Votes;
    int Layout;
    int Orientation;
    int TextDirection;
};

} // namespace

TEST(OrientationDecisionsTest, VerdictOfTheTextObjectVotes)
{
    // The text direction follows the winning votes, while the orientation also depends on whether
    // that direction agrees with the layout. Horizontal normal votes mean O_Normal in a horizontal
    // layout but O_RotatedToRight in a vertical one.
    const CVerdictCase cases[] = {
        {"two votes are too few", votes(2, 0, 0, 0), 0, -1, -1},
        {"three upright votes", votes(3, 0, 0, 0), 0, O_Normal, 0},
        {"upside-down share 5/7 under 0.72, upright 2/7 under 0.70", votes(2, 5, 0, 0), 0, -1, -1},
        {"upside-down share 0.75", votes(2, 6, 0, 0), 0, O_Inverted, 0},
        {"upright share 0.7 passes", votes(7, 3, 0, 0), 0, O_Normal, 0},
        {"vertical layout, vertical normal majority", votes(1, 0, 12, 0), 1, O_Normal, 1},
        {"vertical layout, horizontal normal votes", votes(10, 0, 0, 0), 1, O_RotatedToRight, 0},
        {"vertical layout, vertical inverted votes", votes(0, 0, 0, 9), 1, O_Inverted, 1},
        {"horizontal layout, vertical normal votes", votes(0, 0, 9, 0), 0, O_RotatedToLeft, 1},
        {"horizontal layout, vertical inverted votes", votes(0, 0, 0, 9), 0, O_RotatedToRight, 1},
    };
    for(const CVerdictCase& c : cases) {
        // A fresh value for each case keeps the verdict of one case from passing for the answer of
        // the next.
        COrientation result;
        SetVerdictFromVotes(c.Votes, c.Layout, result);
        EXPECT_EQ(c.Orientation, result.Orientation) << c.What;
        EXPECT_EQ(c.TextDirection, result.TextDirection) << c.What;
    }
}

TEST(OrientationDecisionsTest, VotesAreDecidedFromElevenClearVotes)
{
    EXPECT_FALSE(AreVotesDecided(votes(10, 0, 0, 0)));
    EXPECT_TRUE(AreVotesDecided(votes(11, 0, 0, 0)));
    // 3 of 12 is 0.25: clear; 4 of 15 is 0.267: not.
    EXPECT_TRUE(AreVotesDecided(votes(9, 3, 0, 0)));
    // Here the minority is in the other split: 3 vertical votes against 9 horizontal ones, again
    // 0.25.
    EXPECT_TRUE(AreVotesDecided(votes(9, 0, 3, 0)));
    // One unclear split is enough to go on voting: all 15 votes are horizontal, but 4 of them are
    // inverted.
    EXPECT_FALSE(AreVotesDecided(votes(11, 4, 0, 0)));
    // These four votes are both vertical and inverted, so both splits stand at 4 of 15.
    EXPECT_FALSE(AreVotesDecided(votes(11, 0, 0, 4)));
}

TEST(OrientationDecisionsTest, FragmentVoteNeedsTheSecondThreshold)
{
    const float sure[4] = {0.1f, 0.9f, 0.0f, 0.0f};
    const float under[4] = {0.8519f, 0.0f, 0.0f, 0.0f};
    // A score equal to the threshold still votes, while 0.8519 just below it gives -1.
    const float at[4] = {0.0f, 0.0f, 0.85197204f, 0.0f};
    // Of two equal best scores the lower channel wins, so the answer is 1 and not 2.
    const float tie[4] = {0.0f, 0.95f, 0.95f, 0.0f};
    EXPECT_EQ(1, FragmentVote(sure));
    EXPECT_EQ(-1, FragmentVote(under));
    EXPECT_EQ(2, FragmentVote(at));
    EXPECT_EQ(1, FragmentVote(tie));
}

TEST(OrientationDecisionsTest, LineLayoutFromThumbnailAndShares)
{
    // Both pairs are (horizontal, vertical). The thumbnail weighs about 0.575 and the text object
    // shares about 0.425, so {0.5, 0.5} with {1, 0} gives 0.287 + 0.425 = 0.713 for horizontal.
    struct CCase {
        float Thumbnail[2];
        float Shares[2];
        int Layout;
    };
    const CCase cases[] = {
        {{0.9f, 0.1f}, {0, 0}, 0},                              // thumbnail alone
        {{0.1f, 0.9f}, {0, 0}, 1},  {{0.5f, 0.5f}, {0, 0}, -1}, // a tie is horizontal, under 0.5276
        {{0.5f, 0.5f}, {1, 0}, 0},                              // the text objects decide
        {{0.0f, 0.8f}, {1, 0}, -1},                             // vertical wins with 0.5196 only
        {{0.0f, 1.0f}, {1, 0}, 1},                              // 0.5748
        {{0.0f, 0.0f}, {0, 0}, -1},                             // nothing to normalise by
    };
    for(const CCase& c : cases) {
        // Starting from -1 shows that the zeros expected for all-zero input are really written by
        // the call.
        float scores[2] = {-1, -1};
        EXPECT_EQ(c.Layout, CombineLineLayout(c.Thumbnail, c.Shares, scores))
            << c.Thumbnail[0] << " " << c.Thumbnail[1] << " " << c.Shares[0];
        if(c.Thumbnail[0] + c.Thumbnail[1] + c.Shares[0] + c.Shares[1] > 0) {
            EXPECT_FLOAT_EQ(1.0f, scores[0] + scores[1]);
        } else {
            EXPECT_EQ(0.0f, scores[0]);
            EXPECT_EQ(0.0f, scores[1]);
        }
    }
}

TEST(OrientationDecisionsTest, TextRectsLayoutFromTheSidesSums)
{
    using Rects = BObj::CArray<BObj::CRect>;
    // Without rectangles there are no sides to compare, so the layout stays undecided.
    EXPECT_EQ(-1, TextRectsLineLayout(Rects{}));
    EXPECT_EQ(-1, TextRectsLineLayout(Rects{BObj::CRect(0, 0, 100, 100)}));
    // Widths 60 of 100 reach the rounded threshold 60.
    EXPECT_EQ(0, TextRectsLineLayout(Rects{BObj::CRect(0, 0, 60, 40)}));
    EXPECT_EQ(-1, TextRectsLineLayout(Rects{BObj::CRect(0, 0, 59, 41)}));
    // Sums over all rectangles count, not single shapes: heights 200 + 30 = 230 of 350 pass 60%
    // (210), although the second rectangle is wide.
    EXPECT_EQ(1, TextRectsLineLayout(Rects{BObj::CRect(0, 0, 20, 200), BObj::CRect(0, 0, 100, 30)}));
}

TEST(OrientationDecisionsTest, LongRectanglePiecesCoverTheWholeRectangle)
{
    // A piece is seven thicknesses long and overlaps its neighbour by a tenth of its length.
    // Thickness 20 gives pieces of 140 advancing by 126, so the second one starts at 100 - 14 +
    // 126 = 212. Pieces are clipped to the rectangle.
    struct CCase {
        const char* What;
        BObj::CRect Rect;
        int Layout;
        int Count;
        BObj::CRect First;
        BObj::CRect Second;
        BObj::CRect Last;
    };
    const CCase cases[] = {
        // Pieces of 140 with an overlap of 14, the first starting 14 before the left edge.
        {"20 high, 1000 wide", BObj::CRect(100, 50, 1100, 70), 0, 8, BObj::CRect(100, 50, 226, 70),
         BObj::CRect(212, 50, 352, 70), BObj::CRect(968, 50, 1100, 70)},
        // Pieces of 70 advancing by 63: a sixteenth piece takes the last 55 pixels.
        {"10 high, 1000 wide", BObj::CRect(0, 0, 1000, 10), 0, 16, BObj::CRect(0, 0, 63, 10),
         BObj::CRect(56, 0, 126, 10), BObj::CRect(938, 0, 1000, 10)},
        {"1000 high, 20 wide, vertical lines", BObj::CRect(0, 0, 20, 1000), 1, 8, BObj::CRect(0, 0, 20, 126),
         BObj::CRect(0, 112, 20, 252), BObj::CRect(0, 868, 20, 1000)},
        {"exactly one piece long", BObj::CRect(0, 0, 126, 20), 0, 1, BObj::CRect(0, 0, 126, 20),
         BObj::CRect(0, 0, 126, 20), BObj::CRect(0, 0, 126, 20)},
    };
    for(const CCase& c : cases) {
        const BObj::CArray<BObj::CRect> pieces = CutLongRect(c.Rect, c.Layout);
        ASSERT_EQ(c.Count, pieces.Size()) << c.What;
        EXPECT_EQ(c.First, pieces[0]) << c.What;
        // A rectangle of a single piece has no second one, so its first piece is compared again.
        EXPECT_EQ(c.Second, pieces[c.Count > 1 ? 1 : 0]) << c.What;
        EXPECT_EQ(c.Last, pieces.Last()) << c.What;
    }
    // A rectangle of zero width gives no pieces at all.
    EXPECT_TRUE(CutLongRect(BObj::CRect(0, 0, 0, 20), 0).IsEmpty());
}

TEST(OrientationDecisionsTest, PreparedRectsPutTypicalThicknessFirstWidenedAndClipped)
{
    // Rectangles are ordered by their distance from the typical thickness, here 20, times their
    // elongation. The two with key 0 keep their input order.
    BObj::CArray<BObj::CRect> rects;
    rects.Add(BObj::CRect(10, 10, 110, 50));   // thickness 40, elongation 2.5: key 20 x 2.5
    rects.Add(BObj::CRect(10, 100, 150, 120)); // thickness 20: key 0
    rects.Add(BObj::CRect(10, 200, 100, 220));
    rects.Add(BObj::CRect(0, 395, 45, 400)); // thickness 5, elongation 9, at the bottom edge
    const BObj::CArray<BObj::CRect> prepared = PrepareTextRects(rects, 0, BObj::CSize(300, 400));
    ASSERT_EQ(4, prepared.Size());
    // Widened by (20 + 5) / 10 = 2 across the lines, not along them.
    EXPECT_EQ(BObj::CRect(10, 98, 150, 122), prepared[0]);
    EXPECT_EQ(BObj::CRect(10, 198, 100, 222), prepared[1]);
    // Key 15 x 9 = 135 after 20 x 2.5 = 50; widened by 1 and clipped to the image.
    EXPECT_EQ(BObj::CRect(10, 6, 110, 54), prepared[2]);
    // Growing by one gives rows 394 to 401, and the image height of 400 cuts the last one off.
    EXPECT_EQ(BObj::CRect(0, 394, 45, 400), prepared[3]);
}

TEST(OrientationDecisionsTest, SplitsOfTheRectVotesAreDecidedOnTheExactShare)
{
    // 4 horizontal normal, 3 horizontal inverted, 3 vertical normal: both
    // splits stand at 7 against 3, a minor share of exactly 0.3, which is clear.
    EXPECT_TRUE(IsEitherSplitClear(votes(4, 3, 3, 0)));
    // A successful verdict from rectangles also fills in the line layout, which the checks below
    // rely on.
    COrientation result;
    ASSERT_TRUE(SetVerdictFromRectVotes(votes(4, 3, 3, 0), 0, result));
    EXPECT_EQ(O_Normal, result.Orientation);
    EXPECT_EQ(0, result.TextDirection);
    EXPECT_EQ(0, result.LineLayout);
    // 7 against 4 is not clear; one split clear stops the loop but gives no verdict.
    EXPECT_TRUE(IsEitherSplitClear(votes(4, 4, 3, 0)));
    // A refused verdict leaves the value undecided, its line layout included.
    COrientation unclear;
    EXPECT_FALSE(SetVerdictFromRectVotes(votes(4, 4, 3, 0), 0, unclear));
    EXPECT_EQ(-1, unclear.Orientation);
    EXPECT_EQ(-1, unclear.LineLayout);
    // Both splits stand at 2 against 1, a minor share of 0.333, which is above 0.3.
    EXPECT_FALSE(IsEitherSplitClear(votes(1, 1, 1, 0)));
    // Two votes agree fully but are too few; the first case below shows that three suffice.
    EXPECT_FALSE(SetVerdictFromRectVotes(votes(2, 0, 0, 0), 0, unclear));

    const CVerdictCase cases[] = {
        {"three horizontal normal votes", votes(3, 0, 0, 0), 0, O_Normal, 0},
        {"vertical layout, vertical normal votes", votes(0, 0, 5, 0), 1, O_Normal, 1},
        {"vertical layout, horizontal normal votes", votes(5, 0, 0, 0), 1, O_RotatedToRight, 0},
        {"horizontal inverted votes", votes(1, 6, 0, 0), 0, O_Inverted, 0},
        {"vertical inverted votes", votes(0, 0, 0, 4), 0, O_RotatedToRight, 1},
    };
    for(const CVerdictCase& c : cases) {
        COrientation value;
        EXPECT_TRUE(SetVerdictFromRectVotes(c.Votes, c.Layout, value)) << c.What;
        EXPECT_EQ(c.Orientation, value.Orientation) << c.What;
        EXPECT_EQ(c.TextDirection, value.TextDirection) << c.What;
    }
}
