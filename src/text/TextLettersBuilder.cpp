/*
 * Groups the pieces of broken characters and puts one merged letter in place of each group. Build
 * turns every input letter into a one-letter fragment in a grid, links near neighbours by scored
 * edges and splits that graph into components. In each component the best open edge is accepted
 * again and again, and the edges around the grown fragment are rescored after every step. Edge
 * states carry the outcome from step to step, and the accepted edges alone decide the final
 * groups. The enclosure merge is separate, with its own grid and graph, but ends in the same step
 * from components to letters.
 */
#include "text/TextLettersBuilder.h"
#include "toolset/ImageHelpers.h"
#include "geometry/Line2D.h"
#include "geometry/Numeric.h"
#include "regions/MSERBuilder.h"
#include "regions/RegionConvexHull.h"
#include "brioobj/HashTable.h"
#include "brioobj/Sort.h"
#include <algorithm>
#include <cstdint>

namespace Image {

namespace {

constexpr int InitialHashSize = 31;
// An edge starts open and may be picked as the best one. An accepted edge ties its ends into one
// group. A superseded edge is not picked, because another edge stands for the same two fragments.
constexpr int OpenEdge = 0;
constexpr int AcceptedEdge = 2;
constexpr int SupersededEdge = 3;
constexpr int JoinedVertex = 3;
// The best edge is accepted down to this weight.
constexpr double AcceptedWeight = 0.5;
// Neighbours are looked for within twice a letter's size, at least this far.
constexpr int MinNeighbourMargin = 15;

// An ordered pair of objects (letters or fragments), compared by identity.
struct CObjectPair {
    const void* First;
    const void* Second;
    bool operator==(const CObjectPair&) const = default;
    int HashKey() const
    {
        // Only the low bits of each address enter the hash, and the unsigned arithmetic may wrap.
        // The factor makes order count, so code that wants a pair in either order has to store or
        // test both.
        const auto low = [](const void* p) { return static_cast<BObj::DWORD>(reinterpret_cast<std::uintptr_t>(p)); };
        return static_cast<int>(low(First) * 33u + low(Second));
    }
};

using CPairSet = BObj::CHashTable<CObjectPair>;
using CPairWeights = BObj::CMap<CObjectPair, double>;

// The upper median of the larger sides of the letters of decision 1; 0 without such letters.
int MedianLetterSide(const BObj::CArray<CTextLetter*>& letters)
{
    BObj::CArray<int> sides;
    for(const CTextLetter* letter : letters) {
        if(letter->Decision == CTextLetter::Letter) {
            sides.Add(GetMaxSide(*letter));
        }
    }
    if(sides.IsEmpty()) {
        return 0;
    }
    BObj::QuickSort(sides.GetPtr(), sides.Size());
    return sides[sides.Size() / 2];
}

// A new region of the union of the letters' regions.
BObj::CPtr<IRegion> UniteRegions(const BObj::CArray<CTextLetter*>& letters)
{
    BObj::CPtr<IRegion> region = CreateRegion();
    for(const CTextLetter* letter : letters) {
        region->Unite(*letter->Region);
    }
    return region;
}

BObj::CArray<CTextLetter*> LettersOf(const CTextWordFragment& fragment)
{
    BObj::CArray<CTextLetter*> letters;
    for(const BObj::CPtr<CTextLetter>& letter : fragment.Letters) {
        letters.Add(letter.Ptr());
    }
    return letters;
}

BObj::CArray<CTextLetter*> LettersOf(const CTextLettersBuilder::CLetters& letters)
{
    BObj::CArray<CTextLetter*> pointers;
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        BObjAssert(letter != nullptr);
        pointers.Add(letter.Ptr());
    }
    return pointers;
}

// Every component of the graph: its letter itself when alone, else one merged letter.
void AppendComponentLetters(const BObj::CArray<BObj::CPtr<CUndirectedWeightedLettersGraph>>& components,
                            CTextLettersBuilder::CLetters& result)
{
    for(const BObj::CPtr<CUndirectedWeightedLettersGraph>& component : components) {
        const BObj::CArray<CTextLetter*>& letters = component->GetLetters();
        if(letters.Size() == 1) {
            result.Add(BObj::CPtr<CTextLetter>(letters[0]));
        } else {
            result.Add(CTextLettersBuilder::MakeMergedLetter(letters));
        }
    }
}

} // namespace

CTextLettersBuilder::CTextLettersBuilder(const CLetters& letters) : inputLetters(letters), letterIndex(InitialHashSize)
{
}

void CTextLettersBuilder::Build(CLetters& result)
{
    // Complete letters, each object once: vertices are found by their letter.
    BObj::CHashTable<const CTextLetter*> distinct(InitialHashSize);
    for(const BObj::CPtr<CTextLetter>& letter : inputLetters) {
        BObjAssert(letter != nullptr && letter->IsCompleted != 0);
        BObjAssert(distinct.Add(letter.Ptr()));
    }
    grid = new CWordFragmentsGrid(GetWordFragmentsGridCellSize());
    for(const BObj::CPtr<CTextLetter>& letter : inputLetters) {
        BObj::CPtr<CTextWordFragment> fragment;
        MakeOneLetterFragment(fragment, letter);
        grid->AddFragment(fragment);
    }
    const BObj::CPtr<CGraph> pieces = buildPiecesGraph();
    BObj::CArray<BObj::CPtr<CGraph>> components;
    pieces->SplitIntoComponents(components, true);
    // Built apart from `result`, which may be the input array itself.
    CLetters built;
    for(const BObj::CPtr<CGraph>& component : components) {
        buildLettersOfComponent(*component, built);
    }
    scores.ClearCaches();
    grid = nullptr;
    result = std::move(built);
}

// Vertices are numbered in the order of the grid's list, so index i names the same piece in
// `fragments`, `letters` and the graph. Only pairs that get an edge here can be joined directly,
// as the later rounds rescore edges but add none.
BObj::CPtr<CUndirectedWeightedLettersGraph> CTextLettersBuilder::buildPiecesGraph()
{
    const BObj::CArray<BObj::CPtr<CTextWordFragment>>& fragments = grid->GetFragments();
    BObj::CArray<CTextLetter*> letters;
    BObj::CMap<BObj::CPtr<CTextWordFragment>, int, CFragmentIdentityHash> vertexOfFragment(InitialHashSize);
    for(const BObj::CPtr<CTextWordFragment>& fragment : fragments) {
        BObjAssert(fragment->Letters.Size() == 1);
        vertexOfFragment.Set(fragment, letters.Size());
        letters.Add(fragment->Letters[0].Ptr());
    }
    BObj::CPtr<CGraph> graph(new CGraph);
    graph->Init(letters, false);
    const int median = MedianLetterSide(letters);
    CPairSet examined(InitialHashSize);
    BObj::CArray<CTextWordFragment*> neighbours;
    for(int i = 0; i < fragments.Size(); ++i) {
        const CTextWordFragment& fragment = *fragments[i];
        CTextLetter& letter = *letters[i];
        const int side = GetMaxSide(letter);
        grid->FindNeighbours(fragment, std::max(Zentrope::CeilToInt(2.0 * side), MinNeighbourMargin), neighbours);
        for(CTextWordFragment* neighbour : neighbours) {
            // The pair was already handled from the neighbour's side. Without this test two
            // letters that find each other would get two edges.
            if(examined.Has(CObjectPair{neighbour, &fragment})) {
                continue;
            }
            examined.Add(CObjectPair{&fragment, neighbour});
            const int j = vertexOfFragment.Get(BObj::CPtr<CTextWordFragment>(neighbour));
            CTextLetter& other = *letters[j];
            // The smaller side sets how far apart the pieces may lie, but never less than the
            // median letter side, so a small dot can still reach its stem. With a median of 20 and
            // sides of 10 and 40 the limit is max(20, 10) = 20.
            const double size = std::max(median, std::min(side, GetMaxSide(other)));
            // Each letter is taken as a circle around its centre, and overlapping circles have gap
            // 0. Centres 50 apart with radii 12 and 8 leave a gap of 30, which a limit of 20 turns
            // away before the costlier scoring.
            const double gap =
                std::max(Zentrope::Distance(letter.Centre, other.Centre) - (letter.Radius + other.Radius), 0.0);
            if(size <= gap) {
                continue;
            }
            double hullGap = 0.0;
            const CQuality quality = scores.EstimateLettersPairQuality(letter, other, hullGap);
            // The scoring call fills `hullGap`, so it must come before this test. The edge is
            // added whatever its quality, since a weight below the acceptance bound may still rise
            // when the edge is rescored.
            if(size > hullGap && CLetterGroupingScores::AreLettersCompatible(letter, other)) {
                graph->AddEdge(i, j, static_cast<double>(quality), OpenEdge);
            }
        }
    }
    return graph;
}

int CTextLettersBuilder::vertexOf(const CTextLetter* letter) const
{
    return letterIndex.Get(letter);
}

// Runs a strict round, measures the groups it formed and, if at least one consists only of letters
// of decision Letter, runs a lenient round over the edges still open. The letter index and
// strictness are set anew each time, because the previous component leaves its own behind or
// cleared.
void CTextLettersBuilder::buildLettersOfComponent(CGraph& component, CLetters& result)
{
    letterIndex.DeleteAll();
    for(int v = 0; v < component.GetVertexCount(); ++v) {
        letterIndex.Set(component.GetLetter(v), v);
    }
    scores.ClearFragmentHulls();
    scores.SetStrict(true);
    mergeByBestEdges(component);

    // The size of the characters found so far: the groups of letters only.
    CComponents groups;
    collectMergedGroups(component, groups);
    int referenceWidth = 0;
    int referenceHeight = 0;
    bool hasLetterGroup = false;
    // A letter that joined nothing is a group of one here and counts too. Width and height are
    // maximised separately: boxes of 10 x 30 and 25 x 20 give a reference of 25 x 30.
    for(const BObj::CPtr<CGraph>& groupGraph : groups) {
        const BObj::CArray<CTextLetter*>& group = groupGraph->GetLetters();
        const bool lettersOnly = std::all_of(group.begin(), group.end(), [](const CTextLetter* letter) {
            return letter->Decision == CTextLetter::Letter;
        });
        if(lettersOnly) {
            hasLetterGroup = true;
            const BObj::CRect box = GetLettersBoundingRect(group);
            referenceWidth = std::max(referenceWidth, box.Width());
            referenceHeight = std::max(referenceHeight, box.Height());
        }
    }
    scores.SetReferenceSize(referenceWidth, referenceHeight);
    if(hasLetterGroup) {
        scores.SetStrict(false);
        // The open edges still carry their earlier weights. Without rescoring, the second round
        // would stop at once, since the first one ended with no open edge of at least 0.5.
        reweightOpenEdges(component);
        mergeByBestEdges(component);
    }
    scores.ClearFragmentHulls();
    letterIndex.DeleteAll();
    makeLettersFromGroups(component, result);
}

// Every round turns one open edge into an accepted one and nothing opens an edge again, so the
// loop must end. The search starts afresh each time because a merge changes the weights around the
// new fragment.
void CTextLettersBuilder::mergeByBestEdges(CGraph& component)
{
    for(CWeightedGraphEdge* best = FindBestOpenEdge(component); best != nullptr; best = FindBestOpenEdge(component)) {
        best->State = AcceptedEdge;
        component.SetVertexState(best->GetFirstVertex(), JoinedVertex);
        component.SetVertexState(best->GetSecondVertex(), JoinedVertex);
        component.JoinFragments(best->GetFirstVertex(), best->GetSecondVertex());
        const BObj::CPtr<CTextWordFragment> fragment = component.GetTrackedFragment(best->GetFirstVertex());
        CLetterHullPolygon hull;
        // The hull of the grown fragment has to reach the scores before the edges around it are
        // rescored, so that they are not rated with a hull of its former shape.
        calculateFragmentHull(*fragment, hull);
        scores.SetFragmentHull(fragment, hull);
        reweightAround(component, fragment);
    }
}

CWeightedGraphEdge* CTextLettersBuilder::FindBestOpenEdge(const CUndirectedWeightedLettersGraph& graph)
{
    CWeightedGraphEdge* best = nullptr;
    for(int i = 0; i < graph.GetEdgeCount(); ++i) {
        CWeightedGraphEdge* edge = graph.GetEdge(i);
        if(edge->State == OpenEdge && (best == nullptr || edge->Weight > best->Weight)) {
            best = edge;
        }
    }
    return best != nullptr && best->Weight >= AcceptedWeight ? best : nullptr;
}

// Treats each edge of the merged fragment by what lies at its other end: the same fragment,
// another fragment or a lone letter. Scores are taken against the whole fragment, so an edge that
// was good between two pieces can lose its weight once the group has grown.
void CTextLettersBuilder::reweightAround(CGraph& component, const BObj::CPtr<CTextWordFragment>& fragment)
{
    // Only the first edge towards each other fragment stays open.
    BObj::CMap<BObj::CPtr<CTextWordFragment>, double, CFragmentIdentityHash> fragmentWeights(InitialHashSize);
    CGraph::CEdges edges;
    for(const BObj::CPtr<CTextLetter>& letter : fragment->Letters) {
        const int v = vertexOf(letter.Ptr());
        component.GetIncidentEdges(v, edges);
        for(CWeightedGraphEdge* edge : edges) {
            const int w = edge->GetOtherVertex(v);
            const BObj::CPtr<CTextWordFragment> other = component.GetTrackedFragment(w);
            if(other == fragment) {
                BObjAssert(component.GetVertexState(w) == JoinedVertex);
                // Both ends are already in one group, so accepting the edge changes no grouping.
                // It must leave the open state all the same, or it could be picked later and join
                // a fragment with itself.
                edge->State = AcceptedEdge;
            } else if(other != nullptr) {
                if(const double* weight = fragmentWeights.Lookup(other)) {
                    edge->Weight = *weight;
                    edge->State = SupersededEdge;
                } else {
                    edge->Weight = static_cast<double>(scores.EstimateFragmentsPairQuality(other, fragment));
                    fragmentWeights.Set(other, edge->Weight);
                }
            } else {
                edge->Weight =
                    static_cast<double>(scores.EstimateLetterToFragmentQuality(*component.GetLetter(w), fragment));
            }
        }
    }
}

// A null tracked fragment marks a letter that has joined nothing, which gives three cases: two
// fragments, two lone letters, or one of each. Weights can be shared under the objects' addresses
// because no merge happens during this loop.
void CTextLettersBuilder::reweightOpenEdges(CGraph& component)
{
    CPairWeights weights(InitialHashSize);
    for(int i = 0; i < component.GetEdgeCount(); ++i) {
        CWeightedGraphEdge* edge = component.GetEdge(i);
        if(edge->State != OpenEdge) {
            continue;
        }
        const int a = edge->GetFirstVertex();
        const int b = edge->GetSecondVertex();
        const BObj::CPtr<CTextWordFragment> first = component.GetTrackedFragment(a);
        const BObj::CPtr<CTextWordFragment> second = component.GetTrackedFragment(b);
        if(first != nullptr && second != nullptr) {
            // An open edge cannot lie inside one fragment, since every merge accepts the edges
            // within the new fragment.
            BObjAssert(first != second);
            const CObjectPair key{first.Ptr(), second.Ptr()};
            // On a hit the lookup writes the stored weight straight into the edge. Both orders are
            // stored below, as another edge may name the fragments the other way round; in the
            // mixed case the letter always comes first, so one entry is enough.
            if(!weights.Lookup(key, edge->Weight)) {
                edge->Weight = static_cast<double>(scores.EstimateFragmentsPairQuality(first, second));
                weights.Set(key, edge->Weight);
                weights.Set(CObjectPair{second.Ptr(), first.Ptr()}, edge->Weight);
            }
        } else if(first == nullptr && second == nullptr) {
            double hullGap = 0.0;
            edge->Weight = static_cast<double>(
                scores.EstimateLettersPairQuality(*component.GetLetter(a), *component.GetLetter(b), hullGap));
        } else {
            CTextLetter* lone = component.GetLetter(first == nullptr ? a : b);
            const BObj::CPtr<CTextWordFragment>& fragment = first == nullptr ? second : first;
            const CObjectPair key{lone, fragment.Ptr()};
            if(!weights.Lookup(key, edge->Weight)) {
                edge->Weight = static_cast<double>(scores.EstimateLetterToFragmentQuality(*lone, fragment));
                weights.Set(key, edge->Weight);
            }
        }
    }
}

// The second graph holds the same letters in the same order, so vertex numbers carry over. With
// four letters and accepted edges 0-1 and 1-2 the groups are {0, 1, 2} and {3}.
void CTextLettersBuilder::collectMergedGroups(const CGraph& component, CComponents& groups)
{
    CGraph accepted;
    accepted.Init(component.GetLetters(), false);
    for(int i = 0; i < component.GetEdgeCount(); ++i) {
        const CWeightedGraphEdge* edge = component.GetEdge(i);
        if(edge->State == AcceptedEdge) {
            accepted.AddEdge(edge->GetFirstVertex(), edge->GetSecondVertex(), edge->Weight, OpenEdge);
        }
    }
    accepted.SplitIntoComponents(groups, false);
}

void CTextLettersBuilder::makeLettersFromGroups(const CGraph& component, CLetters& result)
{
    CComponents groups;
    collectMergedGroups(component, groups);
    AppendComponentLetters(groups, result);
}

void CTextLettersBuilder::calculateFragmentHull(const CTextWordFragment& fragment, CLetterHullPolygon& hull)
{
    const BObj::CPtr<IRegion> region = UniteRegions(LettersOf(fragment));
    CalculateRegionHullPolygon(region.Ptr(), hull);
}

BObj::CPtr<CTextLetter> CTextLettersBuilder::MakeMergedLetter(const BObj::CArray<CTextLetter*>& letters)
{
    BObjAssert(letters.Size() >= 2);
    const CTextLetter& first = *letters[0];
    BObj::CPtr<CTextLetter> merged(new CTextLetter(UniteRegions(letters), first.Polarity));
    merged->ClassificationState = first.ClassificationState;
    merged->Index = first.Index;
    merged->Decision = CTextLetter::Doubtful;
    merged->StrokeWidth = -1.0;
    merged->StrokeWidthTolerance = -1.0;
    double levelSum = 0.0;
    BObj::INT64 levelArea = 0;
    double spread = -1.0;
    for(const CTextLetter* part : letters) {
        if(part->Decision == CTextLetter::Letter) {
            merged->Decision = CTextLetter::Letter;
        }
        merged->StrokeWidth = std::max(merged->StrokeWidth, part->StrokeWidth);
        merged->StrokeWidthTolerance = std::max(merged->StrokeWidthTolerance, part->StrokeWidthTolerance);
        // A negative level means the part has none: it adds its region but no weight. Areas of 100
        // and 300 with levels 40 and 80 give (4000 + 24000) / 400 = 70, while the spread is the
        // largest, not an average.
        if(part->MeanLevel >= 0.0) {
            BObjAssert(part->LevelSpread >= 0.0);
            const int area = part->Region->GetArea();
            levelSum += static_cast<double>(area) * part->MeanLevel;
            levelArea += area;
            spread = std::max(spread, part->LevelSpread);
        }
    }
    if(levelArea >= 1) {
        merged->MeanLevel = levelSum / static_cast<double>(levelArea);
        merged->LevelSpread = spread;
    } else {
        merged->MeanLevel = -1.0;
        merged->LevelSpread = -1.0;
    }
    CompleteTextLetter(*merged);
    return merged;
}

// Every connected component of the enclosure graph becomes one letter, so chains count: if A
// encloses B and B encloses C, all three are merged. The result is assigned last, so it may be the
// input array itself.
void CTextLettersBuilder::MergeEnclosedLetters(const CLetters& letters, CLetters& result)
{
    const BObj::CArray<CTextLetter*> pointers = LettersOf(letters);
    CLetters merged;
    if(pointers.IsEmpty()) {
        result = std::move(merged);
        return;
    }
    BObj::CMap<const CTextLetter*, int> inputIndex(InitialHashSize);
    for(int i = 0; i < pointers.Size(); ++i) {
        inputIndex.Set(pointers[i], i);
    }
    CGraph enclosures;
    enclosures.Init(pointers, false);
    CWordFragmentsGrid letterGrid(GetWordFragmentsGridCellSize());
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        BObj::CPtr<CTextWordFragment> fragment;
        MakeOneLetterFragment(fragment, letter);
        letterGrid.AddFragment(fragment);
    }
    BObj::CArray<CTextWordFragment*> neighbours;
    BObj::CArray<CTextLetter*> candidates;
    for(const BObj::CPtr<CTextWordFragment>& fragment : letterGrid.GetFragments()) {
        const CTextLetter* letter = fragment->Letters[0].Ptr();
        // Letters of any other decision gather nothing, but a neighbour can still take them in, as
        // the candidates are not filtered by decision.
        if(letter->Decision != CTextLetter::Letter && letter->Decision != CTextLetter::Doubtful) {
            continue;
        }
        letterGrid.FindNeighbours(*fragment, 0.0, neighbours);
        const BObj::CRect box = letter->Region->GetBoundingRect();
        candidates.DeleteAll();
        for(const CTextWordFragment* neighbour : neighbours) {
            CTextLetter* other = neighbour->Letters[0].Ptr();
            // The hull lies within the bounding box, so a region that leaves the box cannot be
            // inside the hull. Testing the box first means the hull is computed only when a
            // candidate is left.
            if(other != letter && other->Region->IsInsideRect(box)) {
                candidates.Add(other);
            }
        }
        if(candidates.IsEmpty()) {
            continue;
        }
        const BObj::CPtr<IRegion> hull = CalculateRegionConvexHull(letter->Region);
        for(const CTextLetter* other : candidates) {
            if(hull->Contains(*other->Region)) {
                enclosures.AddEdge(inputIndex.Get(letter), inputIndex.Get(other), 1.0, OpenEdge);
            }
        }
    }
    BObj::CArray<BObj::CPtr<CGraph>> components;
    enclosures.SplitIntoComponents(components, false);
    AppendComponentLetters(components, merged);
    result = std::move(merged);
}

} // namespace Image
