// Run-length line operations and CRLEImageData.
#include "ToolsetTestSupport.h"
#include "toolset/RLEImageData.h"
#include "brioobj/Errors.h"

namespace {

using namespace ToolsetTest;

// Two input lines and the runs expected from combining them. Runs are half-open pairs of start and
// end, in ascending order.
struct CLinePair {
    CRuns A;
    CRuns B;
    CRuns Intersection;
    CRuns Union;
};

TEST(RLELines, IntersectAndUniteTwoLines)
{
    // Touching runs share no pixel but unite into one: {0, 5} and {5, 10} give nothing and {0,
    // 10}. In the fifth case {2, 4} closes the gap between {1, 2} and {4, 5}, so the union has {1,
    // 5}, and {8, 12} overlaps {11, 20} in {11, 12}.
    const CLinePair cases[] = {
        {{}, {}, {}, {}},
        {{{0, 5}}, {{5, 10}}, {}, {{0, 10}}},
        {{{0, 3}, {6, 9}}, {{2, 7}}, {{2, 3}, {6, 7}}, {{0, 9}}},
        {{{0, 10}}, {{2, 4}, {6, 8}}, {{2, 4}, {6, 8}}, {{0, 10}}},
        {{{1, 2}, {4, 5}, {8, 12}}, {{2, 4}, {11, 20}}, {{11, 12}}, {{1, 5}, {8, 20}}},
        {{{3, 6}}, {}, {}, {{3, 6}}},
        {{{0, 2}, {5, 7}}, {{0, 2}, {5, 7}}, {{0, 2}, {5, 7}}, {{0, 2}, {5, 7}}},
    };
    for(const CLinePair& c : cases) {
        const std::vector<DWORD> a = Line(c.A);
        const std::vector<DWORD> b = Line(c.B);
        // A union has at most as many runs as both lines together, and it needs one terminator
        // where the inputs have two, so this size is enough for either operation.
        std::vector<DWORD> out(a.size() + b.size(), 0);
        DWORD* end = Image::IntersectRLELines(a.data(), b.data(), out.data());
        // The returned pointer is one past the terminator, hence the extra 1 in the size checks.
        EXPECT_EQ(end[-1], Image::RLETerminator);
        EXPECT_EQ(static_cast<std::size_t>(end - out.data()), c.Intersection.size() + 1);
        EXPECT_EQ(RunsOf(out.data()), c.Intersection);
        // The buffer is reused without clearing. Words left from the longer result do not matter,
        // because reading stops at the first terminator.
        end = Image::UniteRLELines(a.data(), b.data(), out.data());
        EXPECT_EQ(static_cast<std::size_t>(end - out.data()), c.Union.size() + 1);
        EXPECT_EQ(RunsOf(out.data()), c.Union);
        // Both operations are symmetric.
        Image::UniteRLELines(b.data(), a.data(), out.data());
        EXPECT_EQ(RunsOf(out.data()), c.Union);
        Image::IntersectRLELines(b.data(), a.data(), out.data());
        EXPECT_EQ(RunsOf(out.data()), c.Intersection);
    }
}

TEST(RLELines, DestinationEndIsNeverPassed)
{
    const std::vector<DWORD> a = Line({{0, 2}, {4, 6}});
    const std::vector<DWORD> b = Line({{8, 9}});
    // The union has three separate runs and a terminator, four words in all, so the limit of three
    // must stop it.
    DWORD out[3] = {0, 0, 0};
    EXPECT_THROW(Image::UniteRLELines(a.data(), b.data(), out, out + 3), BObj::CInternalError);
    // Line a takes three words, two runs and the terminator, and the limit leaves room for two.
    EXPECT_THROW(Image::CopyRLELines(a.data(), out, 1, out + 2), BObj::CInternalError);
}

TEST(RLELines, CopyWithShiftAndExtent)
{
    std::vector<DWORD> lines = Line({{1, 4}});
    const std::vector<DWORD> empty = Line({});
    lines.insert(lines.end(), empty.begin(), empty.end());
    std::vector<DWORD> out(lines.size());
    // Moves two lines by 3 pixels: the run {1, 4} becomes {4, 7}, and the empty second line is
    // copied as its terminator alone. The shift must leave terminators unchanged, or the lines
    // would lose their ends.
    DWORD* end = Image::CopyRLELinesShifted(lines.data(), out.data(), 3, 2);
    EXPECT_EQ(end, out.data() + 3);
    EXPECT_EQ(RunsOf(out.data()), (CRuns{{4, 7}}));
    EXPECT_EQ(out[2], Image::RLETerminator);
    // Copying no lines writes nothing and returns the destination itself.
    EXPECT_EQ(Image::CopyRLELines(lines.data(), out.data(), 0), out.data());
    // A shift of -2 would move the run's start from 1 to -1.
    EXPECT_THROW(Image::CopyRLELinesShifted(lines.data(), out.data(), -2, 1), BObj::CInternalError);

    // Top and Bottom are the first and last lines with runs; Least and Greatest are the smallest
    // start and largest end over all lines.
    struct CExtentCase {
        std::vector<CRuns> Lines;
        int Top, Bottom, Least, Greatest;
    };
    // Without runs Top is the line count, Bottom is 0 and Least keeps the largest int, so Top >
    // Bottom marks the empty result. In the last case the extremes come from different lines, 1
    // from the third and 9 from the first.
    const CExtentCase cases[] = {
        {{{}, {{2, 5}}, {}}, 1, 1, 2, 5},
        {{{}, {}, {}}, 3, 0, 0x7FFFFFFF, 0},
        {{{{7, 9}}, {}, {{1, 3}, {4, 6}}, {}, {}}, 0, 2, 1, 9},
    };
    for(const CExtentCase& c : cases) {
        std::vector<DWORD> words;
        for(const CRuns& runs : c.Lines) {
            const std::vector<DWORD> line = Line(runs);
            words.insert(words.end(), line.begin(), line.end());
        }
        // No case expects -1, so an output that was never written shows up.
        int top = -1, bottom = -1, least = -1, greatest = -1;
        const DWORD* after = Image::CalculateRLELinesExtent(words.data(), top, bottom, least, greatest,
            static_cast<int>(c.Lines.size()));
        EXPECT_EQ(after, words.data() + words.size());
        EXPECT_EQ(top, c.Top);
        EXPECT_EQ(bottom, c.Bottom);
        EXPECT_EQ(least, c.Least);
        EXPECT_EQ(greatest, c.Greatest);
    }
    int top = -1, bottom = -1, least = -1, greatest = -1;
    EXPECT_EQ(Image::CalculateRLELinesExtent(lines.data(), top, bottom, least, greatest, 0), lines.data());
    EXPECT_EQ(least, 0x7FFFFFFF);
}

TEST(RLEImageData, OneBlockWithMarkers)
{
    BObj::CPtr<Image::CRLEImageData> data(Image::CRLEImageData::Create(4));
    EXPECT_EQ(data->GetCapacity(), 4);
    EXPECT_EQ(data->GetLeadingMarker(), Image::RLETerminator);
    // A terminator stands directly before the first line, so index -1 may be read.
    EXPECT_EQ(data->GetLines()[-1], Image::RLETerminator);
    EXPECT_TRUE(data->IsGuardIntact());
    // With a capacity of 4 words the valid indexes are 0 to 3; index 4 is where the guard begins,
    // and changing it must be noticed.
    data->GetLines()[4] = 0;
    EXPECT_FALSE(data->IsGuardIntact());
    EXPECT_THROW(Image::CRLEImageData::Create(-1), BObj::CInternalError);
    BObj::CPtr<Image::CRLEImageData> none;
    // A call through an empty pointer must end in an internal error and not in a crash.
    EXPECT_THROW(none->GetHeight(), BObj::CInternalError);
}

} // namespace
