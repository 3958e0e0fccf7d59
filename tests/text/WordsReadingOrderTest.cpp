// The reading order of words along their line directions, alone and in the
// order in which the SegLinks word merger calls the line operations on
// fragments it made itself.
#include "text/WordsReadingOrder.h"
#include "PlacedWords.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

namespace {

using BObj::CPtr;
using Image::CLineDirections;
using Image::CReadingOrderRecord;
using Image::CTextWordFragment;
using Image::CWordFragments;
using TextTests::Degree;
using TextTests::PlacedWord;
using TextTests::PointAt;
using Zentrope::CHomogeneousPoint2D;

BObj::CArray<CReadingOrderRecord> RecordsAcross(std::initializer_list<double> across)
{
    BObj::CArray<CReadingOrderRecord> records;
    for(double a : across) {
        records.Add(CReadingOrderRecord{records.Size(), 0, 0.0, a});
    }
    return records;
}

BObj::CArray<bool> Flags(int n)
{
    BObj::CArray<bool> flags;
    flags.Add(false, n);
    return flags;
}

TEST(WordsReadingOrder, SplitLineGroupAtTheFirstOfEqualGaps)
{
    struct Case {
        std::initializer_list<double> across;
        BObj::CArray<bool> expected;
    };
    const Case cases[] = {
        // No gap exceeds 16, but the span 20 does: split after the first.
        {{0, 10, 20}, {true, false}},
        // A span below the threshold stays one line.
        {{0, 7, 15}, {false, false}},
        // Split at the widest gap, then the first part again.
        {{0, 9, 18, 40}, {true, false, true}},
    };
    for(const Case& c : cases) {
        const BObj::CArray<CReadingOrderRecord> records = RecordsAcross(c.across);
        BObj::CArray<bool> flags = Flags(records.Size() - 1);
        Image::SplitLineGroup(records, 0, records.Size() - 1, 16, flags);
        EXPECT_EQ(flags, c.expected) << records.Last().Across;
    }
}

TEST(WordsReadingOrder, SplitLineGroupBrokenBounds)
{
    const BObj::CArray<CReadingOrderRecord> records = RecordsAcross({0, 10, 20});
    BObj::CArray<bool> flags = Flags(2);
    EXPECT_THROW(Image::SplitLineGroup(records, 2, 1, 16, flags), BObj::CInternalError);
    EXPECT_THROW(Image::SplitLineGroup(records, -1, 1, 16, flags), BObj::CInternalError);
    EXPECT_THROW(Image::SplitLineGroup(records, 0, 3, 16, flags), BObj::CInternalError);
    BObj::CArray<bool> wrong = Flags(3);
    EXPECT_THROW(Image::SplitLineGroup(records, 0, 2, 16, wrong), BObj::CInternalError);
    BObj::CArray<bool> none;
    EXPECT_THROW(Image::SplitLineGroup(RecordsAcross({0}), 0, 0, 16, none), BObj::CInternalError);
    // Words at one position with no threshold: the span reaches it but no gap is positive.
    BObj::CArray<bool> one = Flags(1);
    EXPECT_THROW(Image::SplitLineGroup(RecordsAcross({5, 5}), 0, 1, 0, one), BObj::CInternalError);
}

// The indexes of the words in array order.
std::vector<int> Indexes(const CWordFragments& words)
{
    std::vector<int> indexes;
    for(const CPtr<CTextWordFragment>& word : words) {
        indexes.push_back(word->Index);
    }
    return indexes;
}

TEST(WordsReadingOrder, HorizontalWordsLineByLine)
{
    struct Case {
        const char* name;
        // Centres; index i is the expected position; height 20 (threshold 16).
        std::initializer_list<CFPoint> centres;
    };
    const Case cases[] = {
        {"two side by side, one 30 lower", {CFPoint(100, 100), CFPoint(250, 100), CFPoint(120, 130)}},
        {"across 0 | 10, 20 (right before left)", {CFPoint(300, 100), CFPoint(100, 120), CFPoint(300, 110)}},
        {"one line, slightly uneven", {CFPoint(50, 100), CFPoint(150, 108), CFPoint(250, 95), CFPoint(350, 103)}},
    };
    for(const Case& c : cases) {
        CWordFragments words;
        int i = 0;
        for(const CFPoint& centre : c.centres) {
            words.InsertAt(PlacedWord(centre, 0, 60, 20, 4, i++), 0);
        }
        // No line direction yet: along the horizontal.
        Image::BuildWords({}, words);
        std::vector<int> expected(words.Size());
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(Indexes(words), expected) << c.name;
    }
}

TEST(WordsReadingOrder, AlongThePositionOfTheWordsLeadingCorner)
{
    // The long word starts left of the short one although its centre lies to the right.
    CWordFragments words = {PlacedWord(CFPoint(100, 100), 0, 40, 20, 3, 1),
                            PlacedWord(CFPoint(120, 100), 0, 200, 20, 9, 0)};
    Image::BuildWords({CHomogeneousPoint2D(1, 0, 0, false)}, words);
    EXPECT_EQ(Indexes(words), (std::vector<int>{0, 1}));
}

TEST(WordsReadingOrder, FewerThanTwoWordsAndBrokenPreconditions)
{
    CWordFragments one = {PlacedWord(CFPoint(10, 10), 0, 40, 0, 3)};
    const CPtr<CTextWordFragment> only = one[0];
    Image::BuildWords({}, one);
    ASSERT_EQ(one.Size(), 1);
    EXPECT_EQ(one[0], only);

    CWordFragments flat = {PlacedWord(CFPoint(10, 10), 0, 40, 0, 3), PlacedWord(CFPoint(90, 10), 0, 40, 0, 3)};
    EXPECT_THROW(Image::BuildWords({}, flat), BObj::CInternalError);
    CWordFragments unmeasured = {PlacedWord(CFPoint(10, 10), 0, 40, 10, 3), PlacedWord(CFPoint(90, 10), 0, 40, 10, 3)};
    unmeasured[1]->ArePropertiesComputed = 0;
    EXPECT_THROW(Image::BuildWords({}, unmeasured), BObj::CInternalError);
}

std::set<const CTextWordFragment*> Objects(const CWordFragments& words)
{
    std::set<const CTextWordFragment*> objects;
    for(const CPtr<CTextWordFragment>& word : words) {
        objects.insert(word.Ptr());
    }
    return objects;
}

// Three lines of three words each, drawn with the given direction: through
// a vanishing point, or parallel at an angle. Index = reading position.
CWordFragments Block(const CHomogeneousPoint2D& direction)
{
    CWordFragments words;
    for(int line = 0; line < 3; line++) {
        const CFPoint start(60, 150 + 110.0 * line);
        const double degrees =
            direction.IsAtInfinity()
                ? std::atan2(direction.y, direction.x) / Degree
                : std::atan2(direction.ToPoint().y - start.y, direction.ToPoint().x - start.x) / Degree;
        for(int k = 0; k < 3; k++) {
            const double scale = 1.0 - 0.1 * k;
            words.Add(
                PlacedWord(PointAt(start, degrees, 40 + 150.0 * k), degrees, 100 * scale, 20 * scale, 5, 3 * line + k));
        }
    }
    return words;
}

TEST(WordsReadingOrder, TheSegLinksCallOrder)
{
    for(const CHomogeneousPoint2D& drawn :
        {CHomogeneousPoint2D(CFPoint(1500, 250)),
         CHomogeneousPoint2D(std::cos(-15 * Degree), std::sin(-15 * Degree), 0, false)}) {
        const CWordFragments block = Block(drawn);
        // The merger's own order: a shuffle.
        CWordFragments fragments;
        for(int i : {4, 8, 0, 6, 2, 7, 1, 5, 3}) {
            fragments.Add(block[i]);
        }
        CLineDirections lines;
        Image::FitLines(2, BObj::CRect(), fragments, lines);
        ASSERT_EQ(lines.Size(), 1);
        CLineDirections builderLines = lines;
        Image::BuildWords(builderLines, fragments);
        EXPECT_EQ(Indexes(fragments), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8})) << drawn.w;
        EXPECT_EQ(Objects(fragments), Objects(block));
    }
}

TEST(WordsReadingOrder, TheSegLinksCallOrderWithOneFragment)
{
    CWordFragments fragments = {PlacedWord(CFPoint(200, 100), -30, 80, 16, 4, 7)};
    const CPtr<CTextWordFragment> only = fragments[0];
    CLineDirections lines;
    Image::FitLines(2, BObj::CRect(), fragments, lines);
    ASSERT_EQ(lines.Size(), 1);
    EXPECT_EQ(lines[0].w, 0.0);
    EXPECT_NEAR(std::fabs(lines[0].y / lines[0].x), std::tan(30 * Degree), 1e-9);
    Image::BuildWords(lines, fragments);
    ASSERT_EQ(fragments.Size(), 1);
    EXPECT_EQ(fragments[0], only);
    EXPECT_EQ(only->Index, 7);
}

} // namespace
