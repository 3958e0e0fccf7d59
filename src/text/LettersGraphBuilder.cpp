/*
 * Builds graphs whose vertices are letters: one joining neighbouring letters by pair quality, one
 * joining different words at their closest letters, and a plain path made by adding a letter to a
 * chain. Letters have to pass through RegisterLetter first, which ties each of them to a
 * one-letter fragment kept both in the letter map and in the grid. The edge searches go from a
 * vertex to its fragment, ask the grid for nearby fragments, and come back to vertices through a
 * temporary map keyed by fragment address. Broken preconditions are caught by assertions, not
 * reported to the caller.
 */
#include "text/LettersGraphBuilder.h"
#include "geometry/Numeric.h"
#include "brioobj/HashTable.h"
#include "brioobj/Sort.h"
#include <algorithm>
#include <cstdint>

namespace Image {

namespace {

using CGraph = CUndirectedWeightedLettersGraph;
using CFragmentVertexMap = BObj::CMap<const CTextWordFragment*, int, CFragmentIdentityHash>;

constexpr int InitialHashSize = 31;

int LowBits(const void* pointer)
{
    // Where pointers are wider than 32 bits the upper part is dropped, so different addresses may
    // give the same value. That is enough for hashing, as equality compares the full pointers.
    return static_cast<int>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer)));
}

// An ordered pair of fragments, hashed by their letter-set hashes.
struct CFragmentPair {
    // Plain pointers that own nothing: the fragments must outlive any table that holds the pair.
    const CTextWordFragment* First;
    const CTextWordFragment* Second;
};

struct CFragmentPairHash {
    static int HashKey(const CFragmentPair& pair)
    {
        // The order of the pair matters: letter-set hashes 3 and 5 give 3 * 32 + 5 = 101, reversed
        // 5 * 32 + 3 = 163. Whoever wants an unordered pair must look up both orders.
        return static_cast<int>(pair.First->LetterSetHash * 32U + pair.Second->LetterSetHash);
    }
    static bool IsEqual(const CFragmentPair& a, const CFragmentPair& b)
    {
        // Compares identity, so two distinct fragments with the same letters remain different keys
        // although their hashes agree.
        return a.First == b.First && a.Second == b.Second;
    }
};

// An ordered pair of words, hashed by the low bits of their addresses.
struct CWordPair {
    const CTextWordFragmentExt* First;
    const CTextWordFragmentExt* Second;
};

struct CWordPairHash {
    static int HashKey(const CWordPair& pair)
    {
        // Computed unsigned, so that a large address wraps round instead of overflowing a signed
        // integer.
        return static_cast<int>(static_cast<std::uint32_t>(LowBits(pair.First)) * 32U +
                                static_cast<std::uint32_t>(LowBits(pair.Second)));
    }
    static bool IsEqual(const CWordPair& a, const CWordPair& b) { return a.First == b.First && a.Second == b.Second; }
};

bool IsLetterOrDoubtful(const CTextLetter& letter)
{
    return letter.Decision == CTextLetter::Letter || letter.Decision == CTextLetter::Doubtful;
}

// The size of a word in grid searches: the larger letter extent of a
// single letter, the mean pitch of a longer word.
double WordSize(const CTextWordFragment& word)
{
    if(word.Letters.Size() == 1) {
        return std::max(word.MeanLetterHeight, word.MeanLetterWidth);
    }
    return word.MeanPitch;
}

const CTextWordFragmentExt* WordOf(const CWordEndMap& words, const CTextLetter* letter)
{
    // Every letter asked for must be a key of the map with a word behind it; the returned pointer
    // does not own the word.
    const BObj::CPtr<CTextWordFragmentExt>* word = words.Lookup(letter);
    BObjAssert(word != nullptr && *word != nullptr);
    return word->Ptr();
}

} // namespace

CLettersGraphBuilder::CLettersGraphBuilder(const BObj::CPtr<CTextWordFragmentPropertiesCalculator>& calculator,
                                           const CWordQualityEstimator& estimator, CLetterFragmentsMap& letterFragments)
    : calculator(calculator), estimator(estimator), letterFragments(letterFragments)
{
    BObjAssert(calculator != nullptr);
}

const BObj::CPtr<CTextWordFragment>& CLettersGraphBuilder::fragmentOf(const CTextLetter* letter) const
{
    // The result refers to the entry inside the map, so it should not be held across changes to
    // the map. A letter that was never registered fails the assertion.
    const BObj::CPtr<CTextWordFragment>* fragment = letterFragments.Lookup(letter);
    BObjAssert(fragment != nullptr && *fragment != nullptr);
    return *fragment;
}

void CLettersGraphBuilder::RegisterLetter(const BObj::CPtr<CTextLetter>& letter, CWordFragmentsGrid& grid)
{
    // A letter may be registered only once; a second fragment would replace the first in the map
    // while the grid still held the old one.
    BObjAssert(letter != nullptr && !letterFragments.Has(letter.Ptr()));
    BObj::CPtr<CTextWordFragment> fragment;
    MakeOneLetterFragment(fragment, letter);
    calculator->CalculateProperties(fragment);
    // Map and grid receive the same fragment object. The edge searches match the grid's results to
    // vertices by address, so a copy in either place would never be recognised.
    letterFragments.Set(letter.Ptr(), fragment);
    grid.AddFragment(fragment);
}

BObj::CPtr<CUndirectedWeightedLettersGraph>
CLettersGraphBuilder::BuildLettersGraph(const CWordFragmentsGrid& grid) const
{
    BObj::CPtr<CGraph> graph(new CGraph(calculator));
    BObj::CArray<CTextLetter*> letters;
    for(const BObj::CPtr<CTextWordFragment>& fragment : grid.GetFragments()) {
        // The grid must hold nothing but one-letter fragments whose letter was judged letter or
        // doubtful, since each fragment becomes one vertex.
        BObjAssert(fragment->Letters.Size() == 1 && IsLetterOrDoubtful(*fragment->Letters[0]));
        letters.Add(fragment->Letters[0].Ptr());
    }
    if(letters.IsEmpty()) {
        // With no letters the graph is returned without Init having been called.
        return graph;
    }
    graph->Init(letters, false);
    for(int v = 0; v < graph->GetVertexCount(); v++) {
        // State 0 marks a sure letter, 1 a doubtful one.
        graph->SetVertexState(v, graph->GetLetter(v)->Decision == CTextLetter::Letter ? 0 : 1);
    }
    AddNeighbourEdges(*graph, grid);
    for(int i = 0; i < graph->GetEdgeCount(); i++) {
        CWeightedGraphEdge& edge = *graph->GetEdge(i);
        const bool bothLetters = graph->GetLetter(edge.GetFirstVertex())->Decision == CTextLetter::Letter &&
                                 graph->GetLetter(edge.GetSecondVertex())->Decision == CTextLetter::Letter;
        // An edge is as sure as its weaker end: letter with letter gives 0, letter with doubtful
        // or two doubtful ones give 1. This runs after the edges exist, as it walks over them.
        edge.State = bothLetters ? 0 : 1;
    }
    return graph;
}

namespace {

// The one-letter fragment of every vertex's letter -> the vertex.
CFragmentVertexMap MakeFragmentVertexMap(const CGraph& graph, const CLetterFragmentsMap& letterFragments)
{
    CFragmentVertexMap map(InitialHashSize);
    for(int v = 0; v < graph.GetVertexCount(); v++) {
        const BObj::CPtr<CTextWordFragment>* fragment = letterFragments.Lookup(graph.GetLetter(v));
        BObjAssert(fragment != nullptr && *fragment != nullptr);
        // The vertex numbers are valid only for this graph, so the map is made anew for each edge
        // search.
        map.Set(fragment->Ptr(), v);
    }
    return map;
}

// The vertex of a fragment of the map, checked against the vertex's letter.
int CheckedVertex(const CGraph& graph, const CFragmentVertexMap& map, const CTextWordFragment& fragment)
{
    const int* v = map.Lookup(&fragment);
    // Guards against a fragment whose entry no longer fits the graph: it must still hold exactly
    // the letter of the vertex found.
    BObjAssert(v != nullptr && fragment.Letters.Size() == 1 && fragment.Letters[0].Ptr() == graph.GetLetter(*v));
    return *v;
}

} // namespace

void CLettersGraphBuilder::AddNeighbourEdges(CGraph& graph, const CWordFragmentsGrid& grid) const
{
    if(graph.GetVertexCount() < 2) {
        return;
    }
    BObjAssert(graph.GetEdgeCount() == 0);
    const CFragmentVertexMap vertices = MakeFragmentVertexMap(graph, letterFragments);
    // Two close letters usually find each other, once from each side. The table lets the pair be
    // estimated from the first side only, including pairs whose quality was too low for an edge.
    BObj::CHashTable<CFragmentPair, CFragmentPairHash> tested(InitialHashSize);
    BObj::CArray<CTextWordFragment*> neighbours;
    for(int i = 0; i < graph.GetVertexCount(); i++) {
        const CTextWordFragment& fragment = *fragmentOf(graph.GetLetter(i));
        BObjAssert(CheckedVertex(graph, vertices, fragment) == i);
        const double size = std::max(fragment.MeanLetterHeight, fragment.MeanLetterWidth);
        // The reach grows with the letter's larger mean extent, but never falls below 15. A 12x20
        // letter searches max(15, 40) = 40 around it, a 4x6 one max(15, 12) = 15. The reach
        // differs per letter, so a pair may be found from the larger letter's side alone.
        const int margin = std::max(15, Zentrope::CeilToInt(2.0 * size));
        grid.FindNeighbours(fragment, margin, neighbours);
        for(const CTextWordFragment* neighbour : neighbours) {
            if(!vertices.Has(neighbour)) {
                continue;
            }
            const int j = CheckedVertex(graph, vertices, *neighbour);
            BObjAssert(j != i);
            if(tested.Has(CFragmentPair{neighbour, &fragment})) {
                continue;
            }
            BObjAssert(tested.Add(CFragmentPair{&fragment, neighbour}));
            const double quality = static_cast<double>(estimator.EstimateLetterPairQuality(fragment, *neighbour));
            // A quality of exactly 0.1 gives no edge; above that the quality becomes the edge's
            // weight.
            if(quality > 0.1) {
                graph.AddEdge(i, j, quality, 0);
            }
        }
    }
}

BObj::CPtr<CUndirectedWeightedLettersGraph>
CLettersGraphBuilder::BuildContactGraph(const CWordEndMap& words, const CWordFragmentsGrid& grid) const
{
    BObj::CArray<CTextLetter*> letters;
    for(const auto& entry : words) {
        letters.Add(const_cast<CTextLetter*>(entry.Key));
    }
    // Vertices are numbered in the order of this array, so sorting by Index makes the numbering
    // independent of the map's iteration order.
    BObj::QuickSort(letters, [](const CTextLetter* a, const CTextLetter* b) { return a->Index < b->Index; });
    BObj::CPtr<CGraph> graph(new CGraph(calculator));
    graph->Init(letters, false);
    AddClosestLetterEdges(*graph, grid, words);
    return graph;
}

void CLettersGraphBuilder::AddClosestLetterEdges(CGraph& graph, const CWordFragmentsGrid& grid,
                                                 const CWordEndMap& words) const
{
    if(graph.GetVertexCount() < 2) {
        return;
    }
    BObjAssert(graph.GetEdgeCount() == 0);
    const CFragmentVertexMap vertices = MakeFragmentVertexMap(graph, letterFragments);
    // Holds for each pair of words the shortest connection found so far, with the distance as the
    // edge's weight. These edges are working records and do not enter the graph themselves.
    BObj::CMap<CWordPair, BObj::CPtr<CWeightedGraphEdge>, CWordPairHash> closest(InitialHashSize);
    BObj::CArray<CTextWordFragment*> neighbours;
    for(int i = 0; i < graph.GetVertexCount(); i++) {
        const CTextLetter* letter = graph.GetLetter(i);
        const CTextWordFragmentExt* word = WordOf(words, letter);
        const double size = WordSize(*word->Fragment);
        grid.FindNeighbours(*fragmentOf(letter), Zentrope::Round(4.0 * size), neighbours);
        for(const CTextWordFragment* neighbour : neighbours) {
            if(!vertices.Has(neighbour)) {
                continue;
            }
            const int j = CheckedVertex(graph, vertices, *neighbour);
            const CTextWordFragmentExt* other = WordOf(words, graph.GetLetter(j));
            // Letters of the same word are not joined here; the graph only tells which words come
            // near each other.
            if(other == word) {
                continue;
            }
            const double distance = Zentrope::Distance(letter->Centre, graph.GetLetter(j)->Centre);
            // The smaller word sets the limit: sizes 10 and 25 allow a distance of 40, although
            // the search from the larger word reaches 100. Taking the minimum makes the test the
            // same from either side.
            if(distance > std::min(4.0 * size, 4.0 * WordSize(*other->Fragment))) {
                continue;
            }
            // The pair is stored in whichever order it was met first, so both orders are looked up
            // and at most one may exist.
            BObj::CPtr<CWeightedGraphEdge>* forward = closest.Lookup(CWordPair{word, other});
            BObj::CPtr<CWeightedGraphEdge>* backward = closest.Lookup(CWordPair{other, word});
            BObjAssert(forward == nullptr || backward == nullptr);
            BObj::CPtr<CWeightedGraphEdge>* stored = forward != nullptr ? forward : backward;
            if(stored == nullptr) {
                closest.Set(CWordPair{word, other},
                            BObj::CPtr<CWeightedGraphEdge>(new CWeightedGraphEdge(i, j, distance, 1)));
            } else if(distance < (*stored)->Weight) {
                *stored = new CWeightedGraphEdge(i, j, distance, 1);
            }
        }
    }
    for(const auto& entry : closest) {
        // The distance has done its work in choosing the letters; each connection enters the graph
        // with the same weight 1.
        graph.AddEdge(entry.Value->GetFirstVertex(), entry.Value->GetSecondVertex(), 1.0, 0);
    }
}

BObj::CPtr<CUndirectedWeightedLettersGraph> CLettersGraphBuilder::AppendLetterToChain(const CGraph& chain,
                                                                                      CTextLetter* letter)
{
    BObjAssert(letter != nullptr && chain.GetVertexCount() >= 1);
    BObj::CArray<CTextLetter*> letters;
    // A lone vertex has no edges and would fail the check for chain ends below, so it is handled
    // apart.
    if(chain.GetVertexCount() == 1) {
        BObjAssert(chain.GetLetter(0) != letter);
        letters.Add(chain.GetLetter(0));
    } else {
        CGraph::CEdges edges;
        BObj::CArray<int> ends;
        for(int v = 0; v < chain.GetVertexCount(); v++) {
            chain.GetIncidentEdges(v, edges);
            // In a chain each inner vertex has two edges and each end has one; a branch or an
            // isolated vertex is rejected here.
            BObjAssert(edges.Size() == 1 || edges.Size() == 2);
            if(edges.Size() == 1) {
                ends.Add(v);
            }
        }
        BObjAssert(ends.Size() == 2);
        const double firstDistance = Zentrope::Distance(chain.GetLetter(ends[0])->Centre, letter->Centre);
        const double secondDistance = Zentrope::Distance(chain.GetLetter(ends[1])->Centre, letter->Centre);
        int previous = -1;
        // Starts at the end farther from the new letter, so that the walk finishes next to it. For
        // a chain A-B-C and a letter X nearer to C the order becomes A, B, C, X. At equal
        // distances the walk starts at the second end and the letter joins the first.
        int current = firstDistance > secondDistance ? ends[0] : ends[1];
        for(;;) {
            letters.Add(chain.GetLetter(current));
            chain.GetIncidentEdges(current, edges);
            int next = -1;
            for(const CWeightedGraphEdge* edge : edges) {
                // The neighbour just left is skipped, which keeps the walk going one way. At the
                // start previous is -1 and matches no vertex; at the far end no neighbour remains,
                // so next stays -1 and the loop ends.
                if(edge->GetOtherVertex(current) != previous) {
                    next = edge->GetOtherVertex(current);
                }
            }
            if(next == -1) {
                break;
            }
            // Stops a walk that would take in more letters than the chain has vertices.
            BObjAssert(letters.Size() < chain.GetVertexCount());
            previous = current;
            current = next;
        }
        // Also catches a graph with two ends plus a separate ring: each vertex passes the edge
        // count, but the walk would miss the ring.
        BObjAssert(letters.Size() == chain.GetVertexCount());
    }
    letters.Add(letter);
    // The chain itself is left unchanged. The new graph is made without the calculator that the
    // other two receive.
    BObj::CPtr<CGraph> path(new CGraph);
    path->Init(letters, false);
    for(int k = 0; k + 1 < letters.Size(); k++) {
        // Vertex k is letters[k], so joining neighbours in the array gives the path. The weights
        // of the old chain are not carried over.
        path->AddEdge(k, k + 1, 1.0, 0);
    }
    return path;
}

} // namespace Image
