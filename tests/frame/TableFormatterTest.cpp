#include "frame/TableFormatter.h"
#include "brioobj/Errors.h"
#include <gtest/gtest.h>

using namespace Zentrope;

TEST(TableFormatter, AlignsColumnsToTheWidestTextAndTwoCharactersOfGap)
{
    CTableFormatter table;
    table.SetCell(0, 0, u"a", CTableFormatter::A_Left);
    table.SetCell(0, 1, u"bb", CTableFormatter::A_Right);
    table.SetCell(1, 0, u"cccc", CTableFormatter::A_Left);
    table.SetCell(1, 1, u"d", CTableFormatter::A_Right);
    EXPECT_EQ(table.GetColumnPositions(), (std::vector<int>{0, 6, 10}));
    EXPECT_EQ(table.GetRowText(0).Str(), u"a     bb");
    EXPECT_EQ(table.GetRowText(1).Str(), u"cccc   d");
    EXPECT_EQ(table.GetText(u"\n").Str(), u"a     bb\ncccc   d\n");
    // A change recomputes the positions.
    table.SetCell(1, 0, u"cccccc", CTableFormatter::A_Left);
    EXPECT_EQ(table.GetColumnPositions(), (std::vector<int>{0, 8, 12}));
    EXPECT_EQ(table.GetRowText(0).Str(), u"a       bb");
}

TEST(TableFormatter, CentresAndSkipsEmptyCells)
{
    CTableFormatter table;
    table.SetCell(0, 0, u"12345", CTableFormatter::A_Left); // column 0 ends at 7
    table.SetCell(1, 0, u"x", CTableFormatter::A_Center);
    table.SetCell(2, 2, u"z", CTableFormatter::A_Left);
    EXPECT_EQ(table.GetColumnPositions(), (std::vector<int>{0, 7, 9, 12}));
    EXPECT_EQ(table.GetRowText(1).Str(), u"  x");
    // Empty cells take no room: the row starts its only cell at its position.
    EXPECT_EQ(table.GetRowText(2).Str(), u"         z");
}

TEST(TableFormatter, CreatesRowsAsNeededAndRejectsBadIndexes)
{
    CTableFormatter table;
    EXPECT_TRUE(table.GetText(u"\n").IsEmpty());
    table.SetCell(3, 0, u"last", CTableFormatter::A_Right);
    ASSERT_EQ(table.GetRowCount(), 4);
    for(int row = 0; row < 3; row++) {
        EXPECT_TRUE(table.GetRowText(row).IsEmpty());
    }
    EXPECT_EQ(table.GetText(u"|").Str(), u"|||last|");
    EXPECT_THROW(table.SetCell(-1, 0, u"x", 0), BObj::CInternalError);
    EXPECT_THROW(table.SetCell(0, -1, u"x", 0), BObj::CInternalError);
    EXPECT_THROW(table.GetRowText(4), BObj::CInternalError);
    table.SetCell(0, 0, u"x", 7);
    EXPECT_THROW(table.GetRowText(0), BObj::CInternalError);
    // An unknown alignment in an empty cell is never looked at.
    table.SetCell(0, 0, u"", 7);
    EXPECT_TRUE(table.GetRowText(0).IsEmpty());
}
