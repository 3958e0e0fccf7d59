// The graphs on which the words builder grows words: each letter becomes a
// one-letter fragment in a word fragments grid; the letters of a grid become
// the vertices of a letters graph whose edges join grid neighbours by their
// pair quality; the contact graph joins neighbouring words through their
// closest letters; and a chain of letters is laid out as a path with a new
// letter at its end. Broken preconditions are internal errors.
//
// Vertex states of a new letters graph: 0 for a letter (decision 1), 1 for
// a doubtful one (decision 2); edge states: 0 when both letters have
// decision 1, else 1.
#pragma once
#include "text/UndirectedWeightedLettersGraph.h"
#include "text/WordChains.h"
#include "text/WordFragmentsGrid.h"
#include "text/WordQualityEstimator.h"
#include "brioobj/Ptr.h"

namespace Image {

class CLettersGraphBuilder {
public:
    using CGraph = CUndirectedWeightedLettersGraph;

    // The calculator must not be null; the estimator and the map are not
    // copied and must outlive the builder.
    CLettersGraphBuilder(const BObj::CPtr<CTextWordFragmentPropertiesCalculator>& calculator,
                         const CWordQualityEstimator& estimator, CLetterFragmentsMap& letterFragments);

    const BObj::CPtr<CTextWordFragmentPropertiesCalculator>& GetCalculator() const { return calculator; }
    const CWordQualityEstimator& GetEstimator() const { return estimator; }
    const CLetterFragmentsMap& GetLetterFragments() const { return letterFragments; }

    // The letter's one-letter fragment with its properties goes into the
    // map and the grid; a letter already in the map is an internal error.
    void RegisterLetter(const BObj::CPtr<CTextLetter>& letter, CWordFragmentsGrid& grid);
    // The letters of the grid's fragments (each of one letter, decision 1 or
    // 2) in insertion order, with their neighbour edges and initial states.
    BObj::CPtr<CGraph> BuildLettersGraph(const CWordFragmentsGrid& grid) const;
    // An edge (state 0) for every pair of grid neighbours whose pair
    // quality exceeds 0.1, each unordered pair tested once. The graph must
    // have no edges.
    void AddNeighbourEdges(CGraph& graph, const CWordFragmentsGrid& grid) const;
    // The map's letters sorted by letter index, joined by AddClosestLetterEdges.
    BObj::CPtr<CGraph> BuildContactGraph(const CWordEndMap& words, const CWordFragmentsGrid& grid) const;
    // One edge (weight 1, state 0) per pair of different words that come
    // close, between their closest pair of letters. The graph must have no edges.
    void AddClosestLetterEdges(CGraph& graph, const CWordFragmentsGrid& grid, const CWordEndMap& words) const;

    // A path graph of the chain's letters, from the end farther from the
    // letter, followed by the letter; no calculator, no tracker. The chain
    // must be one letter other than the new one, or a simple path.
    static BObj::CPtr<CGraph> AppendLetterToChain(const CGraph& chain, CTextLetter* letter);

private:
    BObj::CPtr<CTextWordFragmentPropertiesCalculator> calculator;
    const CWordQualityEstimator& estimator;
    CLetterFragmentsMap& letterFragments;

    const BObj::CPtr<CTextWordFragment>& fragmentOf(const CTextLetter* letter) const;
};

} // namespace Image
