// The weighted letters graph: edges and their states, incident edges,
// components, clones, and the tracker of joined fragments.
#include "text/UndirectedWeightedLettersGraph.h"
#include "toolset/ImageHelpers.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

using BObj::CPtr;
using Image::CTextLetter;
using Image::CTextWordFragment;
using Image::CUndirectedWeightedLettersGraph;
using Image::CWeightedGraphEdge;
using TestSupport::InternalErrorSource;

using CGraphPtr = CPtr<CUndirectedWeightedLettersGraph>;

// Letters that the graphs of a test borrow.
class CLetters {
public:
    // Letters are 2 by 2 squares at a pitch of 3, a thousand to a row, so neighbours stay one
    // pixel apart: letter 1001 gets x = 3 and y = 3. Index equals the position in the array, which
    // is what lets the tests name letters by number.
    explicit CLetters(int count)
    {
        for(int i = 0; i < count; ++i) {
            const int x = 3 * (i % 1000);
            const int y = 3 * (i / 1000);
            CPtr<CTextLetter> letter(new CTextLetter(Image::CreateRectRegion(BObj::CRect(x, y, x + 2, y + 2)), 1));
            letter->Index = i;
            Image::CompleteTextLetter(*letter);
            owned.push_back(letter);
            pointers.Add(letter.Ptr());
        }
    }
    const BObj::CArray<CTextLetter*>& Pointers() const { return pointers; }
    CTextLetter* operator[](int i) const { return owned[static_cast<size_t>(i)].Ptr(); }

private:
    // The references here keep the bare addresses in pointers valid, so a CLetters has to outlive
    // the use of each graph initialised from it.
    std::vector<CPtr<CTextLetter>> owned;
    BObj::CArray<CTextLetter*> pointers;
};

CGraphPtr MakeGraph(const CLetters& letters, bool withTracker,
                    const CPtr<Image::CTextWordFragmentPropertiesCalculator>& calculator = nullptr)
{
    CGraphPtr graph(new CUndirectedWeightedLettersGraph(calculator));
    graph->Init(letters.Pointers(), withTracker);
    return graph;
}

// Position in the result is the vertex number within this graph, while the value is the letter's
// Index in CLetters. For a component the two differ, which shows how vertices were renumbered.
std::vector<int> Letters(const CUndirectedWeightedLettersGraph& graph)
{
    std::vector<int> indexes;
    for(CTextLetter* letter : graph.GetLetters()) {
        indexes.push_back(letter->Index);
    }
    return indexes;
}

// Keeps the fragment's own order, so the tracker tests can check in which order two sets were
// joined.
std::vector<int> Letters(const CTextWordFragment& fragment)
{
    std::vector<int> indexes;
    for(const CPtr<CTextLetter>& letter : fragment.Letters) {
        indexes.push_back(letter->Index);
    }
    return indexes;
}

// Copies an edge by value, so edges of different graphs can be compared. The defaulted comparison
// is exact even for Weight, which works because the expected weights are the same literals that
// were passed to AddEdge.
struct CEdgeView {
    int First;
    int Second;
    double Weight;
    int State;
    bool operator==(const CEdgeView&) const = default;
};

// Edges come in index order, unsorted, so comparing with a list also checks that order.
std::vector<CEdgeView> Edges(const CUndirectedWeightedLettersGraph& graph)
{
    std::vector<CEdgeView> edges;
    for(int i = 0; i < graph.GetEdgeCount(); ++i) {
        const CWeightedGraphEdge* edge = graph.GetEdge(i);
        edges.push_back(CEdgeView{edge->GetFirstVertex(), edge->GetSecondVertex(), edge->Weight, edge->State});
    }
    return edges;
}

std::vector<const CWeightedGraphEdge*> Incident(const CUndirectedWeightedLettersGraph& graph, int v)
{
    CUndirectedWeightedLettersGraph::CEdges edges;
    graph.GetIncidentEdges(v, edges);
    return std::vector<const CWeightedGraphEdge*>(edges.begin(), edges.end());
}

TEST(UndirectedWeightedLettersGraph, EdgesKeepTheSmallerVertexFirst)
{
    const CLetters letters(6);
    const CGraphPtr graph = MakeGraph(letters, false);
    CWeightedGraphEdge* edge = graph->AddEdge(5, 2, 0.75, 0);
    EXPECT_EQ(edge->GetFirstVertex(), 2);
    EXPECT_EQ(edge->GetSecondVertex(), 5);
    EXPECT_EQ(edge->GetOtherVertex(2), 5);
    EXPECT_EQ(edge->GetOtherVertex(5), 2);
    // Built directly without a state, an edge starts in state 1, whereas the graphs here pass a
    // state to AddEdge explicitly.
    EXPECT_EQ(CWeightedGraphEdge(1, 0, 0.5).State, 1);
    EXPECT_EQ(graph->GetLetter(4), letters[4]);
    // With six letters the valid vertices are 0 to 5, and only edge 0 exists. The last two calls
    // use valid vertices and fail because this graph was made without a tracker.
    for(const auto& misuse : std::vector<std::function<void()>>{
            [&] { graph->AddEdge(3, 3, 1.0, 0); },
            [&] { graph->AddEdge(-1, 3, 1.0, 0); },
            [&] { graph->AddEdge(0, 6, 1.0, 0); },
            [&] { graph->GetLetter(6); },
            [&] { graph->GetEdge(1); },
            [&] { graph->FindEdge(0, 7); },
            [&] { Incident(*graph, -1); },
            [&] { graph->SetVertexState(6, 1); },
            [&] { graph->GetTrackedFragment(0); },
            [&] { graph->JoinFragments(0, 1); },
        }) {
        EXPECT_NE(InternalErrorSource(misuse), "");
    }
    // The rejected AddEdge calls must leave nothing behind, so only the first edge is counted.
    EXPECT_EQ(graph->GetEdgeCount(), 1);
}

TEST(UndirectedWeightedLettersGraph, FindEdgeTakesTheFirstOfParallelEdges)
{
    const CLetters letters(4);
    const CGraphPtr graph = MakeGraph(letters, false);
    graph->AddEdge(0, 1, 0.1, 0);
    // Given as 3, 1 but stored as 1, 3, so this edge and the next are parallel although their
    // arguments are swapped.
    CWeightedGraphEdge* first = graph->AddEdge(3, 1, 0.2, 0);
    graph->AddEdge(1, 3, 0.3, 0);
    EXPECT_EQ(graph->FindEdge(1, 3), first);
    EXPECT_EQ(graph->FindEdge(3, 1), first);
    EXPECT_EQ(graph->FindEdge(0, 3), nullptr);
    // Parallel edges are not merged: the edge to 0 and both edges to 3 are listed.
    EXPECT_EQ(Incident(*graph, 1).size(), 3u);
}

TEST(UndirectedWeightedLettersGraph, ExcludedEdgesAreInvisible)
{
    const CLetters letters(4);
    const CGraphPtr graph = MakeGraph(letters, false);
    CWeightedGraphEdge* open = graph->AddEdge(0, 1, 0.9, 0);
    CWeightedGraphEdge* excluded = graph->AddEdge(1, 2, 0.8, 3);
    CWeightedGraphEdge* inside = graph->AddEdge(0, 1, 0.7, 3);
    graph->AddEdge(2, 3, 0.6, 1);
    // Vertex 1 touches three edges, but the two in state 3 are left out.
    EXPECT_EQ(Incident(*graph, 1), std::vector<const CWeightedGraphEdge*>{open});
    // Unlike GetIncidentEdges, FindEdge does return an edge in state 3, so a caller has to look at
    // State itself.
    EXPECT_EQ(graph->FindEdge(2, 1), excluded);
    EXPECT_EQ(graph->FindEdge(1, 0), open);
    (void)inside;

    // Linked only by an excluded edge, 1 and 2 fall apart; the excluded
    // edge across them and the one inside {0, 1} are dropped.
    BObj::CArray<CGraphPtr> components;
    graph->SplitIntoComponents(components, false);
    ASSERT_EQ(components.Size(), 2);
    EXPECT_EQ(Letters(*components[0]), (std::vector<int>{0, 1}));
    EXPECT_EQ(Edges(*components[0]), (std::vector<CEdgeView>{{0, 1, 0.9, 0}}));
    EXPECT_EQ(Letters(*components[1]), (std::vector<int>{2, 3}));
    // Letters 2 and 3 become vertices 0 and 1 of the new graph, and the edge's state 1 is reset to
    // 0.
    EXPECT_EQ(Edges(*components[1]), (std::vector<CEdgeView>{{0, 1, 0.6, 0}}));
}

TEST(UndirectedWeightedLettersGraph, ComponentsAreNumberedByTheirLowestVertex)
{
    const CLetters letters(7);
    const CGraphPtr graph = MakeGraph(letters, true);
    graph->AddEdge(6, 1, 0.5, 2);
    graph->AddEdge(4, 0, 0.25, 1);
    graph->AddEdge(1, 3, 0.125, 0);
    // This vertex state and the join below are set only to show that components do not inherit
    // them. A vertex in state 3 still stays connected, as an edge in state 3 would not be.
    graph->SetVertexState(1, 3);
    graph->JoinFragments(1, 6);
    BObj::CArray<CGraphPtr> components;
    graph->SplitIntoComponents(components, true);
    ASSERT_EQ(components.Size(), 4);
    EXPECT_EQ(Letters(*components[0]), (std::vector<int>{0, 4}));
    EXPECT_EQ(Edges(*components[0]), (std::vector<CEdgeView>{{0, 1, 0.25, 0}}));
    EXPECT_EQ(Letters(*components[1]), (std::vector<int>{1, 3, 6}));
    // Vertices are renumbered in ascending order, so 1, 3, 6 become 0, 1, 2, while edges keep the
    // source's order. Edge 1-6 was added first and becomes 0-2, ahead of 1-3, which becomes 0-1.
    EXPECT_EQ(Edges(*components[1]), (std::vector<CEdgeView>{{0, 2, 0.5, 0}, {0, 1, 0.125, 0}}));
    EXPECT_EQ(Letters(*components[2]), (std::vector<int>{2}));
    EXPECT_EQ(Letters(*components[3]), (std::vector<int>{5}));
    // New states and trackers of singletons.
    EXPECT_EQ(components[1]->GetVertexState(0), 0);
    ASSERT_TRUE(components[1]->HasTracker());
    EXPECT_EQ(components[1]->GetTrackedFragment(0), nullptr);
    // Each component owns copies of the edges, so changing a state there does not reach the source
    // graph.
    EXPECT_NE(components[1]->GetEdge(0), graph->GetEdge(0));

    graph->SplitIntoComponents(components, false);
    EXPECT_FALSE(components[0]->HasTracker());
    CUndirectedWeightedLettersGraph empty;
    // The array still holds the four components of the previous call; splitting a graph with no
    // vertices has to empty it, not leave it as it was.
    empty.SplitIntoComponents(components, true);
    EXPECT_EQ(components.Size(), 0);
}

// The size is the point: a traversal that recursed once per vertex could go 50000 calls deep on
// this chain and exhaust the stack.
TEST(UndirectedWeightedLettersGraph, ALongChainIsOneComponent)
{
    const CLetters letters(50000);
    const CGraphPtr graph = MakeGraph(letters, false);
    for(int v = 1; v < 50000; ++v) {
        graph->AddEdge(v, v - 1, 1.0, 0);
    }
    BObj::CArray<CGraphPtr> components;
    graph->SplitIntoComponents(components, false);
    ASSERT_EQ(components.Size(), 1);
    EXPECT_EQ(components[0]->GetEdgeCount(), 49999);
}

// The four edges carry states 0 to 3, one each, so a single clone shows every case. States 0 and 1
// are kept, 2 goes back to 0 and 3 is dropped. This differs from SplitIntoComponents, which also
// resets state 1.
TEST(UndirectedWeightedLettersGraph, CloneDropsExcludedEdgesAndReopensAcceptedOnes)
{
    const CLetters letters(4);
    const CGraphPtr graph = MakeGraph(letters, true);
    graph->AddEdge(0, 1, 0.1, 0);
    graph->AddEdge(1, 2, 0.2, 1);
    graph->AddEdge(2, 3, 0.3, 2);
    graph->AddEdge(3, 0, 0.4, 3);
    graph->SetVertexState(0, 1);
    graph->SetVertexState(1, 2);
    graph->SetVertexState(2, 3);
    graph->JoinFragments(2, 3);
    CGraphPtr clone;
    graph->Clone(clone, true);
    EXPECT_EQ(Letters(*clone), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Edges(*clone), (std::vector<CEdgeView>{{0, 1, 0.1, 0}, {1, 2, 0.2, 1}, {2, 3, 0.3, 0}}));
    // Vertex states follow another rule than edges: 1 and 2 survive, and only 3 is reset to 0.
    EXPECT_EQ(std::vector<int>({clone->GetVertexState(0), clone->GetVertexState(1), clone->GetVertexState(2),
                                clone->GetVertexState(3)}),
              (std::vector<int>{1, 2, 0, 0}));
    // The clone gets a tracker of its own with no joins in it, although 2 and 3 are joined in the
    // source.
    EXPECT_EQ(clone->GetTrackedFragment(2), nullptr);
    // Independent edges: the source keeps its states.
    clone->GetEdge(0)->State = 2;
    EXPECT_EQ(graph->GetEdge(0)->State, 0);

    graph->Clone(clone, false);
    EXPECT_FALSE(clone->HasTracker());
    CUndirectedWeightedLettersGraph empty;
    // Asking for a tracker has no effect when there are no vertices, just as with Init on an empty
    // array.
    empty.Clone(clone, true);
    EXPECT_EQ(clone->GetVertexCount(), 0);
    EXPECT_FALSE(clone->HasTracker());
}

TEST(UndirectedWeightedLettersGraph, TrackerJoinsSetsInOrder)
{
    const CLetters letters(5);
    const CGraphPtr graph = MakeGraph(letters, true);
    EXPECT_EQ(graph->GetTrackedFragment(3), nullptr);
    const CPtr<CTextWordFragment> pair = graph->JoinFragments(3, 1);
    EXPECT_EQ(graph->GetTrackedFragment(3), pair);
    EXPECT_EQ(graph->GetTrackedFragment(1), pair);
    EXPECT_EQ(Letters(*pair), (std::vector<int>{3, 1}));
    // The hash runs over the indexes in ascending order, not in fragment order: 1 · 33 + 3 = 36,
    // where the order 3, 1 would give 100. The same set of letters therefore hashes alike however
    // it was joined.
    EXPECT_EQ(pair->LetterSetHash, (1u * 33 + 3) % 65713);
    // Both vertices already belong to one set, and joining a set with itself is an error, as is
    // naming the same vertex twice.
    EXPECT_NE(InternalErrorSource([&] { graph->JoinFragments(1, 3); }), "");
    EXPECT_NE(InternalErrorSource([&] { graph->JoinFragments(2, 2); }), "");
    EXPECT_NE(InternalErrorSource([&] { graph->GetTrackedFragment(5); }), "");

    // A letter's set comes first when it is the first argument.
    const CPtr<CTextWordFragment> triple = graph->JoinFragments(4, 1);
    EXPECT_EQ(Letters(*triple), (std::vector<int>{4, 3, 1}));
    // Vertex 3 was not an argument of the last join, yet it must point to the new fragment too: a
    // join updates every member of both sets.
    for(const int v : {1, 3, 4}) {
        EXPECT_EQ(graph->GetTrackedFragment(v), triple);
    }
    graph->JoinFragments(0, 2);
    // An argument stands for its whole set, so this joins {0, 2} with {4, 3, 1} and keeps the
    // order inside each.
    const CPtr<CTextWordFragment> all = graph->JoinFragments(2, 3);
    EXPECT_EQ(Letters(*all), (std::vector<int>{0, 2, 4, 3, 1}));
    EXPECT_EQ(graph->GetTrackedFragment(0), all);
}

TEST(UndirectedWeightedLettersGraph, JoinedFragmentsGetTheirPropertiesAtOnce)
{
    const CLetters letters(4);
    const CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator(
        new Image::CTextWordFragmentPropertiesCalculator(nullptr));
    const CGraphPtr graph = MakeGraph(letters, true, calculator);
    const CPtr<CTextWordFragment> pair = graph->JoinFragments(3, 1);
    EXPECT_EQ(pair->ArePropertiesComputed, 1);
    // The properties put the letters in reading order.
    EXPECT_EQ(Letters(*pair), (std::vector<int>{1, 3}));
    // Reordering the letters leaves the hash unchanged, as it depends on the set alone.
    EXPECT_EQ(pair->LetterSetHash, (1u * 33 + 3) % 65713);

    // Graphs made from this one share the calculator.
    graph->AddEdge(0, 2, 1.0, 0);
    CGraphPtr clone;
    graph->Clone(clone, true);
    EXPECT_EQ(clone->GetPropertiesCalculator(), calculator);
    EXPECT_EQ(clone->JoinFragments(2, 0)->ArePropertiesComputed, 1);
    BObj::CArray<CGraphPtr> components;
    graph->SplitIntoComponents(components, true);
    // The one edge links 0 and 2, leaving 1 and 3 alone. The tracker's join of 3 and 1 does not
    // connect them.
    ASSERT_EQ(components.Size(), 3);
    EXPECT_EQ(components[0]->GetPropertiesCalculator(), calculator);
    // Vertices 0 and 1 of this component are letters 0 and 2.
    EXPECT_EQ(components[0]->JoinFragments(0, 1)->ArePropertiesComputed, 1);
    // Without a calculator nothing is computed.
    EXPECT_EQ(MakeGraph(letters, true)->JoinFragments(0, 1)->ArePropertiesComputed, 0);
}

TEST(UndirectedWeightedLettersGraph, InitWithoutLettersClears)
{
    const CLetters letters(3);
    const CGraphPtr graph = MakeGraph(letters, true);
    graph->AddEdge(0, 1, 1.0, 0);
    // Init can be called again on a used graph. An empty array removes vertices and edges, and
    // drops the tracker even though one is requested.
    graph->Init(BObj::CArray<CTextLetter*>(), true);
    EXPECT_EQ(graph->GetVertexCount(), 0);
    EXPECT_EQ(graph->GetEdgeCount(), 0);
    EXPECT_FALSE(graph->HasTracker());
    // The cleared graph is usable again, with vertex states starting from 0.
    graph->Init(letters.Pointers(), false);
    EXPECT_EQ(graph->GetVertexCount(), 3);
    EXPECT_EQ(graph->GetVertexState(2), 0);
    EXPECT_FALSE(graph->HasTracker());
}

} // namespace
