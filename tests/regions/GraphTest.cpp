/*
 * Checks connected components, the search for maximal cliques and the disjoint sets on small
 * graphs whose answers can be listed by hand. Helpers turn the library's arrays and bit sets into
 * nested vectors, so results compare directly with literals. The clique finder works on a finished
 * graph and counts its recursive calls against a cap given by the caller, and that count decides
 * what it returns. The disjoint sets need Reset and then MakeSet for an element before it can be
 * joined.
 */
#include "InternalErrorMatcher.h"
#include "regions/DisjointSetUnion.h"
#include "regions/UndirectedGraph.h"
#include <algorithm>
#include <vector>

using namespace Image;

namespace {

std::vector<std::vector<int>> Components(CUndirectedGraph& graph)
{
    BObj::CArray<BObj::CArray<int>> components;
    graph.FindConnectedComponents(components);
    std::vector<std::vector<int>> result;
    for(const auto& component : components) {
        result.emplace_back(component.begin(), component.end());
    }
    return result;
}

// Walks the set bits upwards until -1, so the members of a clique come out in ascending order. The
// cliques themselves keep the order in which the finder reported them.
std::vector<std::vector<int>> Members(const BObj::CArray<BObj::CDynamicBitSet>& cliques)
{
    std::vector<std::vector<int>> result;
    for(const auto& clique : cliques) {
        std::vector<int> members;
        for(int v = clique.FindFirstElement(); v != -1; v = clique.FindNextElement(v)) {
            members.push_back(v);
        }
        result.push_back(members);
    }
    return result;
}

CUndirectedGraph TriangleWithTail()
{
    CUndirectedGraph graph(4);
    graph.AddEdge(0, 1);
    graph.AddEdge(1, 2);
    graph.AddEdge(2, 0);
    graph.AddEdge(2, 3);
    return graph;
}

} // namespace

TEST(UndirectedGraphTest, ComponentsAreNumberedByTheirSmallestVertex)
{
    CUndirectedGraph single(1);
    EXPECT_EQ(Components(single), (std::vector<std::vector<int>>{{0}}));

    CUndirectedGraph graph(5);
    graph.AddEdge(3, 1);
    graph.AddEdge(4, 0);
    EXPECT_EQ(Components(graph), (std::vector<std::vector<int>>{{0, 4}, {1, 3}, {2}}));
    // Read after Components has run the search. The entry at each vertex is the number of its
    // component, so vertex 3 has 1 and vertex 4 has 0.
    const auto& labels = graph.GetComponentLabels();
    EXPECT_EQ(std::vector<int>(labels.begin(), labels.end()), (std::vector<int>{0, 1, 2, 1, 0}));
}

TEST(UndirectedGraphTest, OneLongPathIsOneComponent)
{
    const int n = 200000;
    CUndirectedGraph graph(n);
    // Walked from vertex 0 the path is 200000 vertices deep. A search that recursed once per
    // vertex could run out of stack here.
    for(int v = n - 1; v > 0; --v) {
        graph.AddEdge(v, v - 1);
    }
    const auto components = Components(graph);
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].size(), static_cast<size_t>(n));
    EXPECT_EQ(components[0].back(), n - 1);
}

TEST(UndirectedGraphTest, EdgesAreListedAsAddedWithoutDuplicateCheck)
{
    CUndirectedGraph graph(5);
    graph.AddEdge(1, 2);
    graph.AddEdge(1, 2);
    graph.AddEdge(1, 4);
    const auto& ones = graph.GetAdjacentVertices(1);
    // A repeated edge is listed twice at both ends, so vertex 2 has two entries for vertex 1.
    EXPECT_EQ(std::vector<int>(ones.begin(), ones.end()), (std::vector<int>{2, 2, 4}));
    EXPECT_EQ(graph.GetAdjacentVertices(2).Size(), 2);

    graph.Reset(3);
    EXPECT_EQ(graph.GetVertexCount(), 3);
    EXPECT_TRUE(graph.GetAdjacentVertices(1).IsEmpty());
}

TEST(UndirectedGraphTest, BrokenPreconditionsAreInternalErrors)
{
    EXPECT_INTERNAL_ERROR(CUndirectedGraph(0));
    CUndirectedGraph graph(5);
    EXPECT_INTERNAL_ERROR(graph.AddEdge(2, 2));
    EXPECT_INTERNAL_ERROR(graph.AddEdge(0, 5));
    EXPECT_INTERNAL_ERROR(graph.AddEdge(-1, 0));
    EXPECT_INTERNAL_ERROR(graph.GetAdjacentVertices(5));
    EXPECT_INTERNAL_ERROR(graph.Reset(0));
}

TEST(MaximalCliquesFinderTest, FindsEveryMaximalCliqueOnceInSearchOrder)
{
    const CUndirectedGraph graph = TriangleWithTail();
    CMaximalCliquesFinder finder(graph);
    BObj::CArray<BObj::CDynamicBitSet> cliques;
    EXPECT_TRUE(finder.FindMaximalCliques(cliques, 1000));
    EXPECT_EQ(Members(cliques), (std::vector<std::vector<int>>{{0, 1, 2}, {2, 3}}));
    // The search of this graph takes exactly five recursive calls.
    EXPECT_EQ(finder.GetCallCount(), 5);
}

TEST(MaximalCliquesFinderTest, CallCapDecidesTheResult)
{
    const CUndirectedGraph graph = TriangleWithTail();
    CMaximalCliquesFinder finder(graph);
    BObj::CArray<BObj::CDynamicBitSet> cliques;
    // Leftover entries that must be gone after a search that reports nothing.
    cliques.SetSize(3);

    // Only the first call runs, and it reports nothing because P is not empty.
    EXPECT_FALSE(finder.FindMaximalCliques(cliques, 1));
    EXPECT_TRUE(cliques.IsEmpty());

    // A search that used exactly the cap reports false although it finished:
    // callers rely on this reading of the cap.
    EXPECT_FALSE(finder.FindMaximalCliques(cliques, 5));
    EXPECT_EQ(Members(cliques), (std::vector<std::vector<int>>{{0, 1, 2}, {2, 3}}));
    // True needs fewer calls than the cap: this search makes 5, so a cap of 5 is too small and 6
    // is enough.
    EXPECT_TRUE(finder.FindMaximalCliques(cliques, 6));

    // Cut in the middle: the cliques found so far.
    EXPECT_FALSE(finder.FindMaximalCliques(cliques, 4));
    // The clique {2, 3} turns up in the fifth call, which a cap of 4 cuts off.
    EXPECT_EQ(Members(cliques), (std::vector<std::vector<int>>{{0, 1, 2}}));
}

TEST(MaximalCliquesFinderTest, CompleteMultipartiteGraphHasEveryTransversal)
{
    // Three parts of three vertices; vertices of different parts are joined.
    // Each maximal clique takes one vertex of each part: 27 cliques.
    CUndirectedGraph graph(9);
    for(int a = 0; a < 9; ++a) {
        for(int b = a + 1; b < 9; ++b) {
            // a / 3 is the part: vertices 0 to 2, 3 to 5 and 6 to 8.
            if(a / 3 != b / 3) {
                graph.AddEdge(a, b);
            }
        }
    }
    CMaximalCliquesFinder finder(graph);
    BObj::CArray<BObj::CDynamicBitSet> cliques;
    EXPECT_TRUE(finder.FindMaximalCliques(cliques, 100000));
    const auto members = Members(cliques);
    ASSERT_EQ(members.size(), 27u);
    for(const auto& clique : members) {
        ASSERT_EQ(clique.size(), 3u);
        EXPECT_NE(clique[0] / 3, clique[1] / 3);
        EXPECT_NE(clique[1] / 3, clique[2] / 3);
        EXPECT_NE(clique[0] / 3, clique[2] / 3);
    }
    std::vector<std::vector<int>> sorted = members;
    std::sort(sorted.begin(), sorted.end());
    // unique returns the end only when no two sorted neighbours are equal, so no clique was
    // reported twice.
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
}

TEST(MaximalCliquesFinderTest, IsolatedVerticesAreCliquesOfTheirOwn)
{
    CUndirectedGraph graph(3);
    graph.AddEdge(0, 2);
    CMaximalCliquesFinder finder(graph);
    BObj::CArray<BObj::CDynamicBitSet> cliques;
    EXPECT_TRUE(finder.FindMaximalCliques(cliques, 100));
    auto members = Members(cliques);
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::vector<int>>{{0, 2}, {1}}));
}

TEST(DisjointSetUnionTest, MembershipFindAndUnionByRank)
{
    CDisjointSetUnion sets;
    EXPECT_FALSE(sets.IsInitialized());
    sets.Reset(4);
    EXPECT_TRUE(sets.IsInitialized());
    // -2 marks an element that has not been made a set, as opposed to -1, which is the parent of a
    // root.
    EXPECT_EQ(sets.Find(2), -2);

    EXPECT_EQ(sets.MakeSet(0), 0);
    EXPECT_EQ(sets.MakeSet(1), 1);
    EXPECT_EQ(sets.Union(0, 0), 0);
    EXPECT_EQ(sets.GetRank(0), 0);
    // On equal ranks the root of the first argument stays root and its rank grows by one. For the
    // same reason Union(1, 0) on the fresh sets below gives 1.
    EXPECT_EQ(sets.Union(0, 1), 0);
    EXPECT_EQ(sets.GetRank(0), 1);
    EXPECT_EQ(sets.Find(1), 0);
    // A root of lower rank goes under the other.
    EXPECT_EQ(sets.MakeSet(2), 2);
    EXPECT_EQ(sets.Union(2, 0), 0);
    EXPECT_EQ(sets.GetRank(0), 1);

    CDisjointSetUnion fresh;
    fresh.Reset(2);
    fresh.MakeSet(0);
    fresh.MakeSet(1);
    EXPECT_EQ(fresh.Union(1, 0), 1);
    EXPECT_EQ(fresh.Find(0), 1);

    EXPECT_INTERNAL_ERROR(fresh.Reset(0));
}

TEST(DisjointSetUnionTest, FindCompressesTheWholePath)
{
    CDisjointSetUnion sets;
    sets.Reset(5);
    for(int i = 0; i < 5; ++i) {
        sets.MakeSet(i);
    }
    // A chain 4 -> 3 -> 2 -> 1 -> 0 laid out by hand.
    for(int i = 1; i < 5; ++i) {
        // Union by rank could not build a chain this long from five elements, so the parents are
        // set directly.
        sets.SetParent(i, i - 1);
    }
    // The walk from 4 passes 3, 2 and 1, and each of them hangs directly under 0 afterwards.
    EXPECT_EQ(sets.Find(4), 0);
    for(int i = 1; i < 5; ++i) {
        EXPECT_EQ(sets.GetParent(i), 0) << i;
    }
    EXPECT_EQ(sets.GetParent(0), -1);
}
