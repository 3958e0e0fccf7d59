// An undirected graph over a fixed number of vertices, its connected
// components, and the maximal cliques of such a graph (Bron-Kerbosch search
// with pivoting and a cap on the number of recursive calls).
#pragma once
#include "brioobj/Array.h"
#include "brioobj/DynamicBitSet.h"

namespace Image {

class CUndirectedGraph {
public:
    // No vertices until Reset.
    CUndirectedGraph() = default;
    // vertexCount >= 1 (internal error otherwise).
    explicit CUndirectedGraph(int vertexCount);

    // Drops all edges and labels and sets the new count (>= 1).
    void Reset(int vertexCount);
    int GetVertexCount() const { return vertexCount; }

    // Appends b to a's neighbours and a to b's. Both must be vertices and
    // differ. The same edge added twice is listed twice.
    void AddEdge(int a, int b);
    // v's neighbours in insertion order.
    const BObj::CArray<int>& GetAdjacentVertices(int v) const;

    // One ascending vertex list per component; component 0 holds vertex 0
    // and components are numbered by their smallest vertex. The labels stay
    // in GetComponentLabels.
    void FindConnectedComponents(BObj::CArray<BObj::CArray<int>>& components);
    const BObj::CArray<int>& GetComponentLabels() const { return componentLabels; }

private:
    int vertexCount = 0;
    BObj::CArray<BObj::CArray<int>> adjacency;
    BObj::CArray<int> componentLabels;

    void checkVertex(int v) const;
};

class CMaximalCliquesFinder {
public:
    // The graph is not owned and must outlive the finder.
    explicit CMaximalCliquesFinder(const CUndirectedGraph& graph);

    // Replaces `cliques` with the maximal cliques found (bit v set for every
    // member v), in the depth-first order of the search. True when fewer
    // recursive calls than callLimit were made: a search that needed exactly
    // callLimit calls reports false although it finished. A search cut by the
    // cap returns false with the cliques found so far.
    bool FindMaximalCliques(BObj::CArray<BObj::CDynamicBitSet>& cliques, int callLimit);

    int GetCallCount() const { return callCount; }

private:
    const CUndirectedGraph* graph;
    int callLimit = 0;
    int callCount = 0;
    BObj::CArray<BObj::CDynamicBitSet> foundCliques;

    void expand(BObj::CDynamicBitSet& r, BObj::CDynamicBitSet& p, BObj::CDynamicBitSet& x);
    int choosePivot(const BObj::CDynamicBitSet& p, const BObj::CDynamicBitSet& x) const;
    BObj::CDynamicBitSet neighbourSet(int v) const;
};

} // namespace Image
