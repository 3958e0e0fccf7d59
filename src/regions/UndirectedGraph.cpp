/*
 * Holds a graph as neighbour lists and answers two questions on it: which vertices hang together,
 * and which sets of mutually joined vertices cannot be enlarged. Components come from a flood fill
 * with an explicit stack. The cliques come from a recursive search with pivoting that reads the
 * neighbour lists as bit sets and is bounded by a number of calls.
 */
#include "regions/UndirectedGraph.h"
#include <utility>

namespace Image {

CUndirectedGraph::CUndirectedGraph(int count)
{
    Reset(count);
}

void CUndirectedGraph::Reset(int count)
{
    BObjAssert(count >= 1);
    adjacency.FreeBuffer();
    adjacency.SetSize(count);
    componentLabels.FreeBuffer();
    vertexCount = count;
}

void CUndirectedGraph::checkVertex(int v) const
{
    BObjAssert(v >= 0 && v < vertexCount);
}

void CUndirectedGraph::AddEdge(int a, int b)
{
    checkVertex(a);
    checkVertex(b);
    BObjAssert(a != b);
    // Repeated edges are stored again. They change neither components nor cliques, but they raise
    // the degree that choosePivot compares.
    adjacency[a].Add(b);
    adjacency[b].Add(a);
}

const BObj::CArray<int>& CUndirectedGraph::GetAdjacentVertices(int v) const
{
    checkVertex(v);
    return adjacency[v];
}

void CUndirectedGraph::FindConnectedComponents(BObj::CArray<BObj::CArray<int>>& components)
{
    componentLabels.DeleteAll();
    componentLabels.Add(-1, vertexCount);
    int label = 0;
    // An explicit stack: a component may hold every vertex of the graph.
    BObj::CArray<int> stack;
    for(int v = 0; v < vertexCount; ++v) {
        if(componentLabels[v] != -1) {
            continue;
        }
        componentLabels[v] = label;
        stack.Add(v);
        while(!stack.IsEmpty()) {
            const int current = stack.Last();
            stack.DeleteLast();
            for(const int next : adjacency[current]) {
                if(componentLabels[next] == -1) {
                    // Labelled when pushed, not when popped, so a vertex enters the stack once.
                    componentLabels[next] = label;
                    stack.Add(next);
                }
            }
        }
        ++label;
    }
    components.FreeBuffer();
    components.SetSize(label);
    // Ascending order sorts each component, and components follow their smallest vertex: four
    // vertices with the edge 0-2 give {0, 2}, {1}, {3}.
    for(int v = 0; v < vertexCount; ++v) {
        components[componentLabels[v]].Add(v);
    }
}

// Keeps a pointer to the graph, which must outlive the finder.
CMaximalCliquesFinder::CMaximalCliquesFinder(const CUndirectedGraph& searchedGraph) :
    graph(&searchedGraph)
{
}

bool CMaximalCliquesFinder::FindMaximalCliques(BObj::CArray<BObj::CDynamicBitSet>& cliques, int limit)
{
    callLimit = limit;
    callCount = 0;
    foundCliques.FreeBuffer();
    BObj::CDynamicBitSet r;
    BObj::CDynamicBitSet p;
    p.Include(0, graph->GetVertexCount());
    BObj::CDynamicBitSet x;
    expand(r, p, x);
    cliques = std::move(foundCliques);
    foundCliques.FreeBuffer();
    // False means the call count reached the limit; the cliques found so far are still handed
    // over. Two joined vertices take three calls, so limit 4 returns true and limit 3 false.
    return callCount < callLimit;
}

BObj::CDynamicBitSet CMaximalCliquesFinder::neighbourSet(int v) const
{
    BObj::CDynamicBitSet set;
    for(const int n : graph->GetAdjacentVertices(v)) {
        set.Include(n);
    }
    return set;
}

int CMaximalCliquesFinder::choosePivot(const BObj::CDynamicBitSet& p, const BObj::CDynamicBitSet& x) const
{
    int pivot = -1;
    int best = -1;
    for(const BObj::CDynamicBitSet* set : {&p, &x}) {
        for(int v = set->FindFirstElement(); v != -1; v = set->FindNextElement(v)) {
            const int degree = graph->GetAdjacentVertices(v).Size();
            if(degree > best) {
                best = degree;
                pivot = v;
            }
        }
    }
    // Holds because expand returns first when both sets are empty.
    BObjAssert(pivot != -1);
    return pivot;
}

// The Bron-Kerbosch step: r is the clique so far, p the vertices that can still extend it, x those
// that could but were already tried. A non-empty x with an empty p means r is not maximal, and
// nothing is reported.
void CMaximalCliquesFinder::expand(BObj::CDynamicBitSet& r, BObj::CDynamicBitSet& p, BObj::CDynamicBitSet& x)
{
    ++callCount;
    if(callCount > callLimit) {
        return;
    }
    if(p.IsEmpty() && x.IsEmpty()) {
        foundCliques.Add(r);
        return;
    }
    // Every maximal clique here contains the pivot or a vertex not joined to it, so the pivot's
    // neighbours need no branch of their own. The set is a copy because p shrinks in the loop.
    const BObj::CDynamicBitSet candidates = p - neighbourSet(choosePivot(p, x));
    for(int v = candidates.FindFirstElement(); v != -1; v = candidates.FindNextElement(v)) {
        const BObj::CDynamicBitSet neighbours = neighbourSet(v);
        BObj::CDynamicBitSet nextP = p & neighbours;
        BObj::CDynamicBitSet nextX = x & neighbours;
        r.Include(v);
        expand(r, nextP, nextX);
        r.Exclude(v);
        // Moving v from p to x keeps later branches from reporting its cliques again.
        p.Exclude(v);
        x.Include(v);
    }
}

} // namespace Image
