// The word fragments grid: the cells letters cover, neighbour queries with
// margins, and the misuse it refuses.
#include "text/WordFragmentsGrid.h"
#include "toolset/ImageHelpers.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace {

using BObj::CPoint;
using BObj::CPtr;
using BObj::CRect;
using Image::CTextLetter;
using Image::CTextWordFragment;
using Image::CWordFragmentsGrid;
using TestSupport::InternalErrorSource;

using CCellSet = std::set<std::pair<int, int>>;

// Builds a fragment with one letter per rectangle, each letter's Index being its rectangle's
// position in the list. Only the letters and the hash are set here; no properties calculator is
// run, so a test that needs lines or mean sizes has to set them itself.
CPtr<CTextWordFragment> FragmentOfRects(const std::vector<CRect>& rects)
{
    CPtr<CTextWordFragment> fragment(new CTextWordFragment);
    int index = 0;
    for(const CRect& rect : rects) {
        CPtr<CTextLetter> letter(new CTextLetter(Image::CreateRectRegion(rect), 1));
        letter->Index = index++;
        fragment->Letters.Add(letter);
    }
    // Taken after the loop, since the hash covers the letter set and must see every letter.
    fragment->LetterSetHash = Image::CalculateLetterSetHash(*fragment);
    return fragment;
}

// Returns a set so that tests compare cells whatever order the grid lists them in. A set would
// also swallow repeats, hence the check on each insertion.
CCellSet CoveredCells(const CWordFragmentsGrid& grid, const CTextWordFragment& fragment, int margin)
{
    BObj::CArray<CPoint> cells;
    grid.GetCoveredCells(fragment, margin, cells);
    CCellSet result;
    for(const CPoint& cell : cells) {
        EXPECT_TRUE(result.emplace(cell.x, cell.y).second) << "cell listed twice";
    }
    return result;
}

// Keeps the order in which the grid reports fragments, so the comparisons below check order as
// well as content. The pointers are raw: the caller must keep the fragments alive.
std::vector<const CTextWordFragment*> Neighbours(const CWordFragmentsGrid& grid, const CTextWordFragment& query,
                                                 double margin)
{
    BObj::CArray<CTextWordFragment*> found;
    grid.FindNeighbours(query, margin, found);
    return std::vector<const CTextWordFragment*>(found.begin(), found.end());
}

struct CCellsCase {
    CRect Rect;
    int Margin;
    CCellSet Cells;
};

TEST(WordFragmentsGrid, CellsOfALetterRectangle)
{
    // Right and bottom are exclusive: with cells of 30, right = 30 ends at pixel 29 in column 0,
    // while 31 takes in pixel 30 of column 1. Negative coordinates round down, not towards zero,
    // so pixel -1 is in cell -1 and pixel -31 in cell -2. Margin 5 turns 5..25 into [0, 30), still
    // one cell; margin 6 gives [-1, 31) and nine cells.
    const CCellsCase cases[] = {
        {CRect(0, 0, 30, 30), 0, {{0, 0}}},
        {CRect(0, 0, 31, 30), 0, {{0, 0}, {1, 0}}},
        {CRect(0, 0, 30, 31), 0, {{0, 0}, {0, 1}}},
        {CRect(-1, 0, 5, 5), 0, {{-1, 0}, {0, 0}}},
        {CRect(-30, -30, 0, 0), 0, {{-1, -1}}},
        {CRect(-31, 2, -30, 3), 0, {{-2, 0}}},
        {CRect(5, 5, 25, 25), 5, {{0, 0}}},
        {CRect(5, 5, 25, 25), 6, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}},
        {CRect(59, 61, 61, 62), 0, {{1, 2}, {2, 2}}},
    };
    // No fragment is added: the covered cells depend only on the cell size, the letters and the
    // margin.
    const CWordFragmentsGrid grid(30);
    for(const CCellsCase& c : cases) {
        EXPECT_EQ(CoveredCells(grid, *FragmentOfRects({c.Rect}), c.Margin), c.Cells)
            << c.Rect.left << "," << c.Rect.top << "," << c.Rect.right << "," << c.Rect.bottom << " margin "
            << c.Margin;
    }
}

TEST(WordFragmentsGrid, CellsOfSeveralLettersAreListedOnce)
{
    const CWordFragmentsGrid grid(30);
    // All three letters cover cell (0, 0); only the second, with pixels 5 to 39, reaches column 1.
    const auto fragment = FragmentOfRects({CRect(0, 0, 10, 10), CRect(5, 5, 40, 12), CRect(20, 0, 25, 5)});
    EXPECT_EQ(CoveredCells(grid, *fragment, 0), (CCellSet{{0, 0}, {1, 0}}));
    EXPECT_NE(InternalErrorSource([&] { CoveredCells(grid, *fragment, -1); }), "");
}

TEST(WordFragmentsGrid, MarginsWidenTheQueryByWholePixels)
{
    CWordFragmentsGrid grid(30);
    // The three lie in columns 0, 1 and 3. Only the query is widened: at margin 50 the right one
    // becomes [-20, 90), whose last pixel 89 is in column 2, so the far one is not met.
    const auto left = FragmentOfRects({CRect(0, 0, 30, 20)});
    const auto right = FragmentOfRects({CRect(30, 0, 40, 20)});
    const auto far = FragmentOfRects({CRect(90, 0, 100, 20)});
    grid.AddFragment(left);
    grid.AddFragment(right);
    grid.AddFragment(far);
    // Touching rectangles are not neighbours by themselves; they must share a cell.
    EXPECT_TRUE(Neighbours(grid, *left, 0.0).empty());
    // 0.2 rounds up to one pixel, which reaches the next column of cells.
    EXPECT_EQ(Neighbours(grid, *left, 0.2), std::vector<const CTextWordFragment*>{right.Ptr()});
    EXPECT_EQ(Neighbours(grid, *right, 0.2), std::vector<const CTextWordFragment*>{left.Ptr()});
    // 50.5 rounds up to 51: [-21, 91) reaches column 3, where the far one starts.
    EXPECT_EQ(Neighbours(grid, *right, 50.0), std::vector<const CTextWordFragment*>{left.Ptr()});
    EXPECT_EQ(Neighbours(grid, *right, 50.5), (std::vector<const CTextWordFragment*>{left.Ptr(), far.Ptr()}));
    // Rounded up, -0.5 would become 0, so the sign has to be checked before rounding.
    EXPECT_NE(InternalErrorSource([&] { Neighbours(grid, *left, -0.5); }), "");
    // 1e12 pixels do not fit in an int.
    EXPECT_NE(InternalErrorSource([&] { Neighbours(grid, *left, 1e12); }), "");
}

TEST(WordFragmentsGrid, NeighboursComeOnceAndNeverTheQueryItself)
{
    CWordFragmentsGrid grid(30);
    // Both span the same six cells.
    const auto a = FragmentOfRects({CRect(0, 0, 85, 10), CRect(0, 40, 85, 50)});
    const auto b = FragmentOfRects({CRect(10, 5, 80, 45)});
    // Lies in cell (2, 1) alone, which the other two also cover.
    const auto c = FragmentOfRects({CRect(70, 40, 75, 45)});
    grid.AddFragment(a);
    grid.AddFragment(b);
    grid.AddFragment(c);
    // The first two meet in six cells, yet each is reported once.
    EXPECT_EQ(Neighbours(grid, *a, 0.0), (std::vector<const CTextWordFragment*>{b.Ptr(), c.Ptr()}));
    EXPECT_EQ(Neighbours(grid, *b, 0.0), (std::vector<const CTextWordFragment*>{a.Ptr(), c.Ptr()}));
    // The same operations give the same order.
    EXPECT_EQ(Neighbours(grid, *c, 0.0), Neighbours(grid, *c, 0.0));
    ASSERT_EQ(grid.GetFragments().Size(), 3);
    EXPECT_EQ(grid.GetFragments()[1].Ptr(), b.Ptr());
}

TEST(WordFragmentsGrid, FragmentsAreToldApartByIdentity)
{
    CWordFragmentsGrid grid(30);
    const auto a = FragmentOfRects({CRect(0, 0, 10, 10)});
    const auto twin = FragmentOfRects({CRect(0, 0, 10, 10)});
    // Equal hashes are the premise here: if they differed, the test would not show that the hash
    // is not used as identity.
    ASSERT_EQ(a->LetterSetHash, twin->LetterSetHash);
    grid.AddFragment(a);
    grid.AddFragment(twin);
    EXPECT_EQ(Neighbours(grid, *a, 0.0), std::vector<const CTextWordFragment*>{twin.Ptr()});
    EXPECT_NE(InternalErrorSource([&] { grid.AddFragment(a); }), "");
    // The refused second add leaves no extra entry.
    EXPECT_EQ(grid.GetFragments().Size(), 2);
    // Has the same cells and hash as the stored ones, but a neighbour query accepts only a
    // fragment that was itself added.
    const auto stranger = FragmentOfRects({CRect(0, 0, 10, 10)});
    EXPECT_NE(InternalErrorSource([&] { Neighbours(grid, *stranger, 0.0); }), "");
}

TEST(WordFragmentsGrid, CellSizeMustBePositive)
{
    // The constructor itself refuses the size, before any fragment or query.
    EXPECT_NE(InternalErrorSource([] { CWordFragmentsGrid grid(0); }), "");
    EXPECT_NE(InternalErrorSource([] { CWordFragmentsGrid grid(-30); }), "");
}

} // namespace
