/*
 * Spreads acceptance along strong links and copies the accepted letters into a smaller graph;
 * separately, rebuilds a graph with fresh edge weights. Pruning first gathers the support of each
 * doubtful vertex, then accepts supported vertices one at a time, passing their strong links on to
 * neighbours still doubtful. Only then are vertices renumbered and edges copied. The caller's
 * graph keeps the new states after pruning, while re-weighting leaves its input unchanged.
 */
#include "text/LettersGraphPruning.h"
#include <algorithm>

namespace Image {

namespace {

using CGraph = CUndirectedWeightedLettersGraph;

constexpr double StrongLinkWeight = 0.2;
constexpr int Accepted = 0;
constexpr int Doubtful = 1;
constexpr int InChain = 3;

// The strong links of a doubtful vertex to accepted letters.
struct CSupport {
    // True from the first scan until the vertex is accepted, in step with its Doubtful state in
    // the graph.
    bool IsPending = false;
    int Count = 0;
    double Sum = 0.0;
    double Maximum = 0.0;

    void Add(double weight)
    {
        Count++;
        Sum += weight;
        Maximum = std::max(Maximum, weight);
    }
    // One link of weight 0.2 gives Count 1, Sum 0.2 and Maximum 0.2 and passes; Count 0 fails the
    // first test, so the division is never by zero.
    bool IsStrongEnough() const
    {
        return Count >= 1 && !(Count == 1 && Sum < 0.15) && (Maximum >= 0.15 || Sum / Count >= 0.1);
    }
};

// State 3 lends support here, yet such a vertex is left out of the pruned graph, which takes state
// 0 alone.
bool IsAcceptedState(int state)
{
    return state == Accepted || state == InChain;
}

// The first pending vertex whose support accepts it, or -1.
int FindSupported(const BObj::CArray<CSupport>& support)
{
    for(int v = 0; v < support.Size(); v++) {
        if(support[v].IsPending && support[v].IsStrongEnough()) {
            return v;
        }
    }
    return -1;
}

} // namespace

BObj::CPtr<CGraph> BuildPrunedLettersGraph(CGraph& graph)
{
    const int n = graph.GetVertexCount();
    BObj::CArray<CSupport> support;
    support.Add(CSupport(), n);
    BObj::CArray<bool> unsupported;
    unsupported.Add(false, n);
    CGraph::CEdges edges;
    for(int v = 0; v < n; v++) {
        if(graph.GetVertexState(v) != Doubtful) {
            continue;
        }
        support[v].IsPending = true;
        int byLetters = 0;
        graph.GetIncidentEdges(v, edges);
        for(const CWeightedGraphEdge* edge : edges) {
            const int w = edge->GetOtherVertex(v);
            if(IsAcceptedState(graph.GetVertexState(w)) && edge->Weight >= StrongLinkWeight) {
                support[v].Add(edge->Weight);
                byLetters += graph.GetLetter(w)->Decision == CTextLetter::Letter ? 1 : 0;
            }
        }
        // Settled before any doubtful letter is accepted, so a letter supported only by newly
        // accepted ones gets state 1 in the pruned graph.
        unsupported[v] = byLetters == 0;
    }
    // Each round accepts one vertex and ends its pending state, so at most n rounds run. With
    // links 0-1 and 1-2 of weight 0.3 and only vertex 0 accepted, the first round takes 1, whose
    // link lets the second take 2.
    for(int v = FindSupported(support); v >= 0; v = FindSupported(support)) {
        graph.SetVertexState(v, Accepted);
        graph.GetIncidentEdges(v, edges);
        for(const CWeightedGraphEdge* edge : edges) {
            const int w = edge->GetOtherVertex(v);
            if(graph.GetVertexState(w) == Doubtful && edge->Weight >= StrongLinkWeight) {
                BObjAssert(support[w].IsPending);
                support[w].Add(edge->Weight);
            }
        }
        support[v].IsPending = false;
    }

    // Maps old vertex indices to new ones, -1 for a dropped vertex: final states 0, 1, 0 give 0,
    // -1, 1.
    BObj::CArray<int> kept;
    kept.Add(-1, n);
    BObj::CArray<CTextLetter*> letters;
    for(int v = 0; v < n; v++) {
        if(graph.GetVertexState(v) == Accepted) {
            kept[v] = letters.Size();
            letters.Add(graph.GetLetter(v));
        }
    }
    BObj::CPtr<CGraph> pruned(new CGraph(graph.GetPropertiesCalculator()));
    pruned->Init(letters, false);
    for(int v = 0; v < n; v++) {
        if(kept[v] >= 0) {
            pruned->SetVertexState(kept[v], unsupported[v] ? Doubtful : Accepted);
        }
    }
    for(int i = 0; i < graph.GetEdgeCount(); i++) {
        const CWeightedGraphEdge* edge = graph.GetEdge(i);
        const int a = kept[edge->GetFirstVertex()];
        const int b = kept[edge->GetSecondVertex()];
        if(a >= 0 && b >= 0) {
            // Reads the states of the new graph, so they must be set before this loop.
            const bool doubtful = pruned->GetVertexState(a) == Doubtful || pruned->GetVertexState(b) == Doubtful;
            pruned->AddEdge(a, b, edge->Weight, doubtful ? 1 : 0);
        }
    }
    return pruned;
}

BObj::CPtr<CGraph> ReweightLettersGraph(const CGraph& graph, const CWordQualityEstimator& estimator,
                                        const CLetterFragmentsMap& letterFragments)
{
    BObj::CPtr<CGraph> reweighted(new CGraph(graph.GetPropertiesCalculator()));
    reweighted->Init(graph.GetLetters(), false);
    for(int v = 0; v < graph.GetVertexCount(); v++) {
        reweighted->SetVertexState(v, graph.GetVertexState(v));
    }
    const auto fragmentOf = [&](int v) -> const CTextWordFragment& {
        const BObj::CPtr<CTextWordFragment>* fragment = letterFragments.Lookup(graph.GetLetter(v));
        BObjAssert(fragment != nullptr && *fragment != nullptr);
        return **fragment;
    };
    for(int i = 0; i < graph.GetEdgeCount(); i++) {
        const CWeightedGraphEdge* edge = graph.GetEdge(i);
        const int a = edge->GetFirstVertex();
        const int b = edge->GetSecondVertex();
        const double quality = static_cast<double>(estimator.EstimateLetterPairQuality(fragmentOf(a), fragmentOf(b)));
        if(quality > 0.1) {
            reweighted->AddEdge(a, b, quality, edge->State);
        }
    }
    return reweighted;
}

} // namespace Image
