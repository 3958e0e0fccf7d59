// The greedy assembly of words from a letters graph: chains of letters grow
// by the best remaining pair down to a quality of 0.2, each join re-weighting
// the edges at the chain's ends and blocking letters between the two joined
// ones; neighbouring chains are merged, the chains cut out as components,
// stray letters attached at chain ends, and each chain sorted into accepted
// words, weak words or dropped. Vertex states: 0 free, 1 set aside, 2
// blocked, 3 in a chain; edge states: 0 open, 1 set aside, 2 accepted, 3
// closed. Broken preconditions are internal errors.
#pragma once
#include "text/LettersGraphBuilder.h"
#include "image/Region.h"
#include "brioobj/Rect.h"

namespace Image {

class CWordChainAssembler {
public:
    using CGraph = CUndirectedWeightedLettersGraph;
    using CGraphs = BObj::CArray<BObj::CPtr<CGraph>>;
    using CWords = BObj::CArray<BObj::CPtr<CTextWordFragment>>;

    // A word needs a letter whose region meets the search rectangle. The
    // graph builder is not copied and must outlive the assembler.
    CWordChainAssembler(const CLettersGraphBuilder& graphBuilder, const BObj::CRect& searchRect);

    // Accepted words and weak words of the graph (which is not changed); with
    // the threshold flag a chain needs decision-1 letters for at least half
    // its classified letters. `otherCoverage` covers the other pass's letters.
    void AssembleWords(const CGraph& graph, const CWordFragmentsGrid& grid, bool thresholdFlag,
                       const IRegion& otherCoverage, CWords& accepted, CWords& weak) const;
    // The seeded chains of two or more letters that hold enough decision-1
    // letters, as fragments with computed properties.
    void AssembleSimpleWords(const CGraph& graph, CWords& words) const;

    // Accepts the best open edge while its score (the weight, times the
    // factor when both letters are free) is at least 0.2. The graph needs a
    // tracker. True when an edge was accepted.
    bool SeedChains(CGraph& graph, double factor) const;
    // Opens the set-aside edges of chain letters to their doubtful
    // neighbours, then accepts the heaviest open edge at a chain while its
    // weight is at least 0.2, waking the new letter's doubtful neighbours.
    // The graph needs a tracker that holds its chains.
    void GrowChains(CGraph& graph) const;
    // The connected components over accepted edges; without single letters
    // only those of two or more letters.
    void GetChains(const CGraph& graph, CGraphs& chains, bool keepSingleLetters) const;
    // Appends the grid's stray letters that continue a chain of two or more
    // letters just past one of its ends to the first such chain.
    void AttachSingleLetters(const CWordFragmentsGrid& grid, const IRegion& otherCoverage, CGraphs& chains) const;

    // The other ends of v's listed edges except x, in adjacency order.
    static void GetOtherNeighbours(const CGraph& graph, int v, int x, BObj::CArray<int>& neighbours);

private:
    const CLettersGraphBuilder& graphBuilder;
    const BObj::CRect searchRect;

    // Joins the edge's letters into one chain with the chain upkeep; touched
    // := the vertices whose edges may have changed score.
    void acceptEdge(CGraph& graph, CWeightedGraphEdge& edge, BObj::CArray<int>& touched) const;
    bool meetsSearchRect(const CGraph& chain) const;
};

} // namespace Image
