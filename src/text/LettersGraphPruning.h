// The graphs on which the words builder assembles words: the pruned letters
// graph of a pass, in which doubtful letters strongly linked (weight at
// least 0.2) to accepted letters are accepted in turn and everything not
// accepted is dropped, and the same graph re-weighted by fresh letter pair
// qualities once line directions are known. Broken preconditions are
// internal errors.
#pragma once
#include "text/UndirectedWeightedLettersGraph.h"
#include "text/WordChains.h"
#include "text/WordQualityEstimator.h"
#include "brioobj/Ptr.h"

namespace Image {

// A new graph, sharing graph's calculator, of the letters in state 0 once
// the doubtful letters (state 1) reached through a chain of strong links
// from a letter in state 0 or 3 are put in state 0 in graph itself. A
// vertex keeps state 1 in the new graph when it had no strong link to a
// letter of decision 1; an edge between two kept letters gets state 1 when
// either letter has state 1, else 0, and keeps its weight.
BObj::CPtr<CUndirectedWeightedLettersGraph> BuildPrunedLettersGraph(CUndirectedWeightedLettersGraph& graph);

// A new graph, sharing graph's calculator, of the same letters and vertex
// states whose edges are those of graph weighted by the estimator's letter
// pair quality of their one-letter fragments, the edges of quality at most
// 0.1 dropped. Every letter must have its fragment in the map.
BObj::CPtr<CUndirectedWeightedLettersGraph> ReweightLettersGraph(const CUndirectedWeightedLettersGraph& graph,
                                                                 const CWordQualityEstimator& estimator,
                                                                 const CLetterFragmentsMap& letterFragments);

} // namespace Image
