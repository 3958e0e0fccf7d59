// Turns pieces of letters into whole letters: the strokes of one character,
// the parts of a broken letter, a dot and its stem. Build groups
// neighbouring letters by a greedy merge of the best edges of a weighted
// letters graph, first strictly over letters, then leniently over all
// letters against the size of the characters already found, and replaces
// each group by one merged letter. MergeEnclosedLetters merges every letter
// with the letters whose regions lie inside its convex hull. A plain object
// for one call.
#pragma once
#include "text/LetterGroupingScores.h"
#include "text/UndirectedWeightedLettersGraph.h"
#include "text/WordFragmentsGrid.h"
#include "brioobj/Array.h"
#include "brioobj/Map.h"
#include "brioobj/Ptr.h"

namespace Image {

class CTextLettersBuilder {
public:
    using CLetters = BObj::CArray<BObj::CPtr<CTextLetter>>;

    // The letters must be complete and have positive stroke widths; the
    // array is borrowed and must outlive the builder.
    explicit CTextLettersBuilder(const CLetters& letters);
    CTextLettersBuilder(const CTextLettersBuilder&) = delete;
    CTextLettersBuilder& operator=(const CTextLettersBuilder&) = delete;

    // `result` := the letters after grouping: unmerged letters themselves,
    // each group one new merged letter, component by component.
    void Build(CLetters& result);

    // `result` := the letters with every letter whose region lies inside the
    // convex hull of a letter of decision 1 or 2 merged into it.
    static void MergeEnclosedLetters(const CLetters& letters, CLetters& result);

    // One new completed letter of the union of at least two letters'
    // regions, with the first letter's polarity, classification state and
    // index; decision 1 when a part has it, else 2; the largest stroke
    // width and tolerance; the area-weighted level of the parts that have one.
    static BObj::CPtr<CTextLetter> MakeMergedLetter(const BObj::CArray<CTextLetter*>& letters);

    // The open edge (state 0) of the largest weight, the first of equal
    // ones; null when there is none or its weight is below 0.5.
    static CWeightedGraphEdge* FindBestOpenEdge(const CUndirectedWeightedLettersGraph& graph);

private:
    using CGraph = CUndirectedWeightedLettersGraph;
    using CComponents = BObj::CArray<BObj::CPtr<CUndirectedWeightedLettersGraph>>;

    const CLetters& inputLetters;
    BObj::CPtr<CWordFragmentsGrid> grid;
    // Vertex of each letter in the component being built.
    BObj::CMap<const CTextLetter*, int> letterIndex;
    CLetterGroupingScores scores;

    BObj::CPtr<CGraph> buildPiecesGraph();
    void buildLettersOfComponent(CGraph& component, CLetters& result);
    void mergeByBestEdges(CGraph& component);
    void reweightAround(CGraph& component, const BObj::CPtr<CTextWordFragment>& fragment);
    void reweightOpenEdges(CGraph& component);
    // The groups joined by accepted edges, as graphs of their letters.
    static void collectMergedGroups(const CGraph& component, CComponents& groups);
    static void makeLettersFromGroups(const CGraph& component, CLetters& result);
    static void calculateFragmentHull(const CTextWordFragment& fragment, CLetterHullPolygon& hull);
    int vertexOf(const CTextLetter* letter) const;
};

} // namespace Image
