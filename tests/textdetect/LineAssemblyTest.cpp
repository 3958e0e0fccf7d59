// Line assembly of the lines tracker across overlapping chunks.
#include "support/ErrorChecks.h"
#include "textdetect/LineAssembly.h"
#include "regions/RegionObjects.h"
#include <gtest/gtest.h>

using namespace Image;

namespace {

using TLists = std::vector<std::vector<int>>;

// Line i: cumulative profile (p, 1) over [100 i, 100 i + 100) along the line,
// holding the fragments 10 i and 10 i + 1.
CLineSet Lines(std::initializer_list<double> profiles)
{
    CLineSet lines;
    int i = 0;
    for(const double p : profiles) {
        CLineModel model;
        model.Profile = CLinesTrackerProfile(2, 0, {p, 1}, 0);
        model.Extent = CreateEmptyRegion();
        model.Extent->SetRect(BObj::CRect(100 * i, 0, 100 * i + 100, 1));
        model.Fragments = {10 * i, 10 * i + 1};
        model.Centroid = CFPoint(100 * i + 50, 0);
        model.MeanHeight = 10;
        model.Weight = 100;
        lines.Models.Add(model);
        lines.Fragments.Add(BObj::CArray<int>{10 * i, 10 * i + 1});
        ++i;
    }
    return lines;
}

TLists Lists(const BObj::CArray<BObj::CArray<int>>& lists)
{
    TLists result;
    for(const auto& list : lists) {
        result.emplace_back(list.begin(), list.end());
    }
    return result;
}

TLists Assemble(const CLineSet& input, const BObj::CArray<BObj::CArray<int>>& chunks, CLineSet& output)
{
    AssembleLines(CLineMergeSettings{0.1, false}, input, chunks, output);
    EXPECT_EQ(output.Models.Size(), output.Fragments.Size());
    return Lists(output.Fragments);
}

} // namespace

TEST(LineAssemblyTest, SingleChunkResultsGoOutUnchanged)
{
    // Lines 0 and 2 match, 1 does not: one chunk, so nothing is clustered again.
    const CLineSet input = Lines({0.5, 0.9, 0.5});
    CLineSet output;
    EXPECT_EQ((TLists{{0, 1, 20, 21}, {10, 11}}), Assemble(input, {{0, 1, 2}}, output));
    EXPECT_EQ(BObj::CRect(0, 0, 300, 1), output.Models[0].Extent->GetBoundingRect());
    EXPECT_EQ(0.9, output.Models[1].Profile[0]);
}

TEST(LineAssemblyTest, ResultsSharingLinesJoinTransitively)
{
    // Chunks {0, 1}, {1, 2} and {2, 3} each merge into one result; the first
    // and the last share no line but join through the middle one, so lines
    // 0 to 3 are clustered again as one set. Line 4 stays on its own, after them.
    const CLineSet input = Lines({0.5, 0.5, 0.5, 0.5, 0.9});
    CLineSet output;
    EXPECT_EQ((TLists{{0, 1, 10, 11, 20, 21, 30, 31}, {40, 41}}),
              Assemble(input, {{0, 1}, {1, 2}, {2, 3}, {4}}, output));
    EXPECT_EQ(BObj::CRect(0, 0, 400, 1), output.Models[0].Extent->GetBoundingRect());
    EXPECT_EQ(400, output.Models[0].Weight);
}

TEST(LineAssemblyTest, SharedLineIsClusteredOnceFromTheInputModels)
{
    // Line 1 lies in both chunks; in the first it joins line 0, in the second
    // it stays apart from line 2. The joined set {0, 1, 2} is clustered
    // again, each fragment ending in one line; line 3 (a chunk of its own)
    // comes after, and the output's earlier lines stay first.
    const CLineSet input = Lines({0.5, 0.5, 0.9, 0.2});
    CLineSet output = Lines({0.3});
    EXPECT_EQ((TLists{{0, 1}, {0, 1, 10, 11}, {20, 21}, {30, 31}}), Assemble(input, {{0, 1}, {1, 2}, {3}}, output));
}

TEST(LineAssemblyTest, LineSetsOfUnequalLengthsAreRefused)
{
    CLineSet input = Lines({0.5, 0.5});
    input.Fragments.DeleteAt(1);
    CLineSet output;
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { AssembleLines({0.1, false}, input, {{0}}, output); }));
}

TEST(LineAssemblyTest, ComponentsComeOutInTheOrderOfTheirRootEntries)
{
    // Entries: chunk {0, 1} gives e0 = {0} and e1 = {1}; chunk {1, 2} merges
    // lines 1 and 2 into e2; chunk {0, 3} gives e3 = {0} and e4 = {3}. The
    // pair (e0, e3) joins first with root e3, then (e1, e2) with root e2, so
    // the component of lines 1 and 2 comes out before that of line 0; the
    // untouched e4 comes last.
    const CLineSet input = Lines({0.5, 0.9, 0.9, 0.2});
    CLineSet output;
    EXPECT_EQ((TLists{{10, 11, 20, 21}, {0, 1}, {30, 31}}), Assemble(input, {{0, 1}, {1, 2}, {0, 3}}, output));
    EXPECT_EQ(BObj::CRect(100, 0, 300, 1), output.Models[0].Extent->GetBoundingRect());
    EXPECT_EQ(0.5, output.Models[1].Profile[0]);
    // Untouched entries come after every component, even those added before
    // it: e0 = {3} and e1 = {0} stay alone, e2 = {1} and e3 = {1, 2} join.
    CLineSet later;
    EXPECT_EQ((TLists{{10, 11, 20, 21}, {30, 31}, {0, 1}}), Assemble(input, {{3}, {0, 1}, {1, 2}}, later));
}
