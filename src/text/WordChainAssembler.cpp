/*
 * Builds words by repeatedly joining the best-scored pair of letters on a clone of the graph.
 * Seeding and growing take edges from a score queue and pass them to one accepting step, which
 * updates edge state, vertex states and tracked fragments and reports the vertices whose edges
 * need scoring again. Chains are then cut out as components over accepted edges, merged, cut out
 * again and extended with stray letters from the grid. From that extension on, the list of chains
 * and not the working graph holds the result. The simple variant stops after seeding.
 */
#include "text/WordChainAssembler.h"
#include "toolset/ImageHelpers.h"
#include "brioobj/HashTable.h"
#include <algorithm>
#include <queue>
#include <unordered_map>
#include <vector>

namespace Image {

namespace {

using CGraph = CUndirectedWeightedLettersGraph;
using CLetterSet = BObj::CHashTable<const CTextLetter*, CLetterPointerHash>;

constexpr double LowestJoinScore = 0.2;

// The other ends of v's listed edges except x as they stay after the join
// of (x, v) closes edges: an inner letter keeps only its accepted edges, a
// chain end loses its other edges into its own chain.
void GetNeighboursLeftAfterJoin(const CGraph& graph, int v, int x, BObj::CArray<int>& neighbours)
{
    const bool inner = GetNextChainVertex(graph, x, v) != -1;
    // Members of a joined set share one fragment object, so comparing pointers tells whether w is
    // in v's chain. The join must be done first; a letter that was never joined has a null
    // fragment, which cannot match.
    const BObj::CPtr<CTextWordFragment> chain = graph.GetTrackedFragment(v);
    CGraph::CEdges edges;
    graph.GetIncidentEdges(v, edges);
    for(const CWeightedGraphEdge* edge : edges) {
        const int w = edge->GetOtherVertex(v);
        if(w == x) {
            continue;
        }
        if(edge->State != 2 && (inner || graph.GetTrackedFragment(w) == chain)) {
            continue;
        }
        neighbours.Add(w);
    }
}

// The end of the chain reached from b away from a (a and b joined by an accepted edge).
int ChainEnd(const CGraph& graph, int a, int b)
{
    int previous = a;
    int end = b;
    // The walk ends because the tracker refuses to join two letters of one set, so a chain has no
    // cycle. In chain 4-7-2, ChainEnd(graph, 4, 7) steps from 7 to 2 and stops.
    for(int next = GetNextChainVertex(graph, previous, end); next != -1;
        next = GetNextChainVertex(graph, previous, end)) {
        previous = end;
        end = next;
    }
    return end;
}

// The edges of a graph by their score, best first and the first edge of
// equal scores first; a negative score leaves an edge out. Edges whose score
// may have changed are pushed again; an entry whose score no longer holds is
// dropped when met, so the best entry is what a scan of all edges in edge
// order would choose, without scanning them for every choice.
template<class TScore>
class CEdgeQueue {
public:
    // Edges must not be added while the queue lives: the index map is filled here, and PushEdgesOf
    // looks edges up with at, which throws for an unknown one.
    CEdgeQueue(const CGraph& graph, const TScore& score) : graph(graph), score(score)
    {
        indexes.reserve(static_cast<size_t>(graph.GetEdgeCount()));
        for(int i = 0; i < graph.GetEdgeCount(); i++) {
            indexes.emplace(graph.GetEdge(i), i);
            push(i);
        }
    }

    // The best edge, or null when no edge has a score.
    CWeightedGraphEdge* Best()
    {
        // An entry counts while its stored score equals the present one. If an edge falls from 0.6
        // to 0.45, its 0.6 entry is popped, and it can be chosen again only through an entry
        // pushed with the new score, so callers must push what they re-score. The returned entry
        // stays in the heap and goes stale once its edge is accepted.
        while(!entries.empty()) {
            const CEntry& top = entries.top();
            CWeightedGraphEdge* edge = graph.GetEdge(top.Index);
            if(score(*edge) == top.Score) {
                return edge;
            }
            entries.pop();
        }
        return nullptr;
    }

    // The listed edges of the vertices, with their present scores.
    void PushEdgesOf(const BObj::CArray<int>& vertices)
    {
        CGraph::CEdges edges;
        for(int v : vertices) {
            graph.GetIncidentEdges(v, edges);
            for(const CWeightedGraphEdge* edge : edges) {
                push(indexes.at(edge));
            }
        }
    }

private:
    struct CEntry {
        double Score;
        int Index;
    };
    struct CWorse {
        bool operator()(const CEntry& a, const CEntry& b) const
        {
            // The priority queue puts its largest element on top, so the worse entry must compare
            // as smaller. Of two edges scoring 0.5 with indexes 3 and 8, edge 3 comes out first.
            return a.Score < b.Score || (a.Score == b.Score && a.Index > b.Index);
        }
    };

    const CGraph& graph;
    const TScore& score;
    std::unordered_map<const CWeightedGraphEdge*, int> indexes;
    std::priority_queue<CEntry, std::vector<CEntry>, CWorse> entries;

    void push(int index)
    {
        const double value = score(*graph.GetEdge(index));
        if(value >= 0.0) {
            entries.push(CEntry{value, index});
        }
    }
};

// Letters whose classification state is not 0, and how many of them have decision 1.
void CountClassifiedLetters(const CGraph& chain, int& classified, int& letters)
{
    classified = 0;
    letters = 0;
    for(const CTextLetter* letter : chain.GetLetters()) {
        if(letter->ClassificationState != 0) {
            classified++;
            if(letter->Decision == CTextLetter::Letter) {
                letters++;
            }
        }
    }
}

BObj::CPtr<IRegion> MakeZone(const CTextWordFragment& word, const CFloatRect& right, const CFloatRect& left)
{
    BObj::CPtr<IRegion> zone = CreateRegion();
    BObjAssert(zone != nullptr);
    zone->Unite(*MakeFrameRectRegion(word.Frame, right));
    zone->Unite(*MakeFrameRectRegion(word.Frame, left));
    return zone;
}

// The two zones past a chain's ends in which a stray letter may continue it.
struct CChainZones {
    BObj::CPtr<IRegion> Wide;
    BObj::CPtr<IRegion> Narrow;
    int Chain = -1;
};

CChainZones MakeChainZones(const CTextWordFragment& word, int chain)
{
    const CFloatRect& box = word.BoundingRect;
    // With mean width 20, mean height 30 and MaxGap 5, the wide zone reaches 23 past the box and 3
    // above and below it, and the narrow one reaches 8. A letter must lie inside the wide zone and
    // touch the narrow one, so a small letter floating far from the end is left out.
    const double along = 1.15 * word.MeanLetterWidth;
    const double across = 0.1 * word.MeanLetterHeight;
    const double narrow = std::max(0.4 * word.MeanLetterWidth, word.MaxGap);
    CChainZones zones;
    zones.Wide = MakeZone(word, CFloatRect(box.right, box.top - across, box.right + along, box.bottom + across),
                          CFloatRect(box.left - along, box.top - across, box.left, box.bottom + across));
    zones.Narrow = MakeZone(word, CFloatRect(box.right, box.top, box.right + narrow, box.bottom),
                            CFloatRect(box.left - narrow, box.top, box.left, box.bottom));
    zones.Chain = chain;
    return zones;
}

bool IsAttachable(const CTextLetter& letter)
{
    return letter.Decision == CTextLetter::Letter || (letter.Decision == CTextLetter::Doubtful && letter.Class == 3);
}

} // namespace

CWordChainAssembler::CWordChainAssembler(const CLettersGraphBuilder& graphBuilder, const BObj::CRect& searchRect)
    : graphBuilder(graphBuilder), searchRect(searchRect)
{
}

void CWordChainAssembler::GetOtherNeighbours(const CGraph& graph, int v, int x, BObj::CArray<int>& neighbours)
{
    neighbours.DeleteAll();
    CGraph::CEdges edges;
    graph.GetIncidentEdges(v, edges);
    for(const CWeightedGraphEdge* edge : edges) {
        if(edge->GetOtherVertex(v) != x) {
            neighbours.Add(edge->GetOtherVertex(v));
        }
    }
}

void CWordChainAssembler::acceptEdge(CGraph& graph, CWeightedGraphEdge& edge, BObj::CArray<int>& touched) const
{
    const int a = edge.GetFirstVertex();
    const int b = edge.GetSecondVertex();
    // The accepted state and the joined fragment must be in place before neighbours are gathered,
    // since that step relies on them. The edge must link two different sets, or the tracker's join
    // fails its assertion.
    edge.State = 2;
    graph.SetVertexState(a, 3);
    graph.SetVertexState(b, 3);
    graph.JoinFragments(a, b);
    BObj::CArray<int> neighbours;
    GetNeighboursLeftAfterJoin(graph, a, b, neighbours);
    GetNeighboursLeftAfterJoin(graph, b, a, neighbours);
    UpdateAfterJoin(graph, a, b, neighbours,
                    CChainScoring{graphBuilder.GetEstimator(), graphBuilder.GetLetterFragments()});
    touched.DeleteAll();
    touched.Add(a);
    touched.Add(b);
    // If edge 5-6 joins chains 2-5 and 6-9, the far ends added here are 9 and 2.
    touched.Add(ChainEnd(graph, a, b));
    touched.Add(ChainEnd(graph, b, a));
    touched.Add(neighbours);
}

bool CWordChainAssembler::SeedChains(CGraph& graph, double factor) const
{
    const auto score = [&graph, factor](const CWeightedGraphEdge& edge) {
        if(edge.State != 0) {
            return -1.0;
        }
        // A factor below 1 favours extending a chain over starting one: at 0.75 a free pair of
        // weight 0.8 scores 0.6 and loses to a chain edge of weight 0.65.
        const bool bothFree =
            graph.GetVertexState(edge.GetFirstVertex()) == 0 && graph.GetVertexState(edge.GetSecondVertex()) == 0;
        return bothFree ? edge.Weight * factor : edge.Weight;
    };
    CEdgeQueue<decltype(score)> queue(graph, score);
    bool accepted = false;
    BObj::CArray<int> touched;
    for(;;) {
        CWeightedGraphEdge* best = queue.Best();
        if(best == nullptr || score(*best) < LowestJoinScore) {
            return accepted;
        }
        acceptEdge(graph, *best, touched);
        accepted = true;
        // The joined letters have left state 0, so at factor 0.75 their open edge to a free
        // letter, if it still weighs 0.5, rises from 0.375 to 0.5. Its old entry no longer
        // matches, and without this push the edge would be lost.
        queue.PushEdgesOf(touched);
    }
}

void CWordChainAssembler::GrowChains(CGraph& graph) const
{
    // A woken letter gets state 0, not 3, so it wakes nobody in this pass. Letters further out are
    // woken in the loop below, once the letter next to them has been attached.
    for(int i = 0; i < graph.GetEdgeCount(); i++) {
        CWeightedGraphEdge& edge = *graph.GetEdge(i);
        if(edge.State != 1) {
            continue;
        }
        const int first = edge.GetFirstVertex();
        const int second = edge.GetSecondVertex();
        if(graph.GetVertexState(first) == 3 && graph.GetVertexState(second) != 2) {
            edge.State = 0;
            graph.SetVertexState(second, 0);
        } else if(graph.GetVertexState(second) == 3 && graph.GetVertexState(first) != 2) {
            edge.State = 0;
            graph.SetVertexState(first, 0);
        }
    }
    const auto score = [&graph](const CWeightedGraphEdge& edge) {
        const bool atChain =
            graph.GetVertexState(edge.GetFirstVertex()) == 3 || graph.GetVertexState(edge.GetSecondVertex()) == 3;
        return edge.State == 0 && atChain ? edge.Weight : -1.0;
    };
    CEdgeQueue<decltype(score)> queue(graph, score);
    BObj::CArray<int> touched;
    for(;;) {
        CWeightedGraphEdge* best = queue.Best();
        if(best == nullptr || best->Weight < LowestJoinScore) {
            return;
        }
        const int a = best->GetFirstVertex();
        const int b = best->GetSecondVertex();
        // Noted before acceptEdge, which puts both ends in state 3 and hides which one was new. It
        // stays -1 when the edge links two chains.
        int attached = -1;
        if(graph.GetVertexState(a) != 3 || graph.GetVertexState(b) != 3) {
            attached = graph.GetVertexState(b) == 3 ? a : b;
        }
        acceptEdge(graph, *best, touched);
        if(attached != -1) {
            CGraph::CEdges edges;
            graph.GetIncidentEdges(attached, edges);
            for(CWeightedGraphEdge* edge : edges) {
                const int other = edge->GetOtherVertex(attached);
                if(edge->State == 1 && graph.GetVertexState(other) != 2) {
                    edge->State = 0;
                    graph.SetVertexState(other, 0);
                }
            }
        }
        // Pushed after the waking loop so that edges just opened are scored too; the attached
        // letter is a joined end and therefore in touched.
        queue.PushEdgesOf(touched);
    }
}

void CWordChainAssembler::GetChains(const CGraph& graph, CGraphs& chains, bool keepSingleLetters) const
{
    chains.DeleteAll();
    if(graph.GetVertexCount() == 0) {
        return;
    }
    // SplitIntoComponents follows open edges as well, so the accepted ones are first copied to a
    // graph of their own. Letters keep vertex order, not chain order: chain 4-7-2 gives letters 2,
    // 4, 7.
    CGraph accepted(graphBuilder.GetCalculator());
    accepted.Init(graph.GetLetters(), false);
    for(int i = 0; i < graph.GetEdgeCount(); i++) {
        const CWeightedGraphEdge& edge = *graph.GetEdge(i);
        if(edge.State == 2) {
            accepted.AddEdge(edge.GetFirstVertex(), edge.GetSecondVertex(), edge.Weight, 0);
        }
    }
    accepted.SplitIntoComponents(chains, false);
    if(keepSingleLetters) {
        return;
    }
    CGraphs longer;
    for(const BObj::CPtr<CGraph>& chain : chains) {
        if(chain->GetVertexCount() > 1) {
            longer.Add(chain);
        }
    }
    chains = longer;
}

bool CWordChainAssembler::meetsSearchRect(const CGraph& chain) const
{
    for(const CTextLetter* letter : chain.GetLetters()) {
        BObjAssert(letter->Region != nullptr);
        if(letter->Region->IntersectsRect(searchRect)) {
            return true;
        }
    }
    return false;
}

void CWordChainAssembler::AssembleWords(const CGraph& graph, const CWordFragmentsGrid& grid, bool thresholdFlag,
                                        const IRegion& otherCoverage, CWords& accepted, CWords& weak) const
{
    BObj::CPtr<CGraph> work;
    graph.Clone(work, true);
    accepted.DeleteAll();
    weak.DeleteAll();
    SeedChains(*work, 0.75);
    GrowChains(*work);

    CTextWordFragmentPropertiesCalculator& calculator = *graphBuilder.GetCalculator();
    CGraphs chains;
    GetChains(*work, chains, true);
    MergeChains(
        *work, chains, [&](const CWordEndMap& words) { return graphBuilder.BuildContactGraph(words, grid); },
        graphBuilder.GetEstimator(), calculator);
    // Cut out again so that the list reflects the edges accepted in the working graph after
    // merging.
    GetChains(*work, chains, true);
    AttachSingleLetters(grid, otherCoverage, chains);

    for(const BObj::CPtr<CGraph>& chain : chains) {
        if(!meetsSearchRect(*chain)) {
            continue;
        }
        const BObj::CPtr<CTextWordFragment> word = MakeFragmentFromGraph(*chain, calculator);
        if(chain->GetVertexCount() == 1) {
            weak.Add(word);
            continue;
        }
        int classified = 0;
        int letters = 0;
        CountClassifiedLetters(*chain, classified, letters);
        // With the flag, 9 classified letters require max(2, 9 / 2) = 4 by integer division, so a
        // chain with 3 goes to weak; without it 2 are enough.
        const int threshold = thresholdFlag ? std::max(2, classified / 2) : 2;
        (letters < threshold ? weak : accepted).Add(word);
    }
}

void CWordChainAssembler::AssembleSimpleWords(const CGraph& graph, CWords& words) const
{
    BObj::CPtr<CGraph> work;
    graph.Clone(work, true);
    words.DeleteAll();
    // Chains are not grown, merged or tested against the search rectangle here, and one short of
    // letters is dropped instead of being listed as weak.
    SeedChains(*work, 0.75);
    CGraphs chains;
    GetChains(*work, chains, false);
    for(const BObj::CPtr<CGraph>& chain : chains) {
        BObjAssert(chain->GetVertexCount() >= 2);
        int classified = 0;
        int letters = 0;
        CountClassifiedLetters(*chain, classified, letters);
        if(letters >= std::max(2, classified / 2)) {
            words.Add(MakeFragmentFromGraph(*chain, *graphBuilder.GetCalculator()));
        }
    }
}

void CWordChainAssembler::AttachSingleLetters(const CWordFragmentsGrid& grid, const IRegion& otherCoverage,
                                              CGraphs& chains) const
{
    BObj::CArray<CChainZones> zones;
    CLetterSet inWords;
    for(int k = 0; k < chains.Size(); k++) {
        if(chains[k]->GetVertexCount() < 2) {
            continue;
        }
        const BObj::CPtr<CTextWordFragmentExt> word = MakeWordRecord(*chains[k], *graphBuilder.GetCalculator());
        // Zones are measured once, before letters are attached, so an attached letter does not
        // extend its chain's reach. They name chains by index, which is why deletions wait until
        // the end.
        zones.Add(MakeChainZones(*word->Fragment, k));
        for(const CTextLetter* letter : chains[k]->GetLetters()) {
            inWords.Add(letter);
        }
    }
    CLetterSet attached;
    // Candidates come from the grid and not from the single-letter chains, so a letter outside the
    // graph can be attached too.
    for(const BObj::CPtr<CTextWordFragment>& fragment : grid.GetFragments()) {
        BObjAssert(fragment->Letters.Size() == 1);
        CTextLetter* letter = fragment->Letters[0].Ptr();
        if(!IsAttachable(*letter) || otherCoverage.Contains(*letter->Region) || inWords.Has(letter)) {
            continue;
        }
        for(const CChainZones& zone : zones) {
            if(zone.Wide->Contains(*letter->Region) && zone.Narrow->Intersects(*letter->Region)) {
                chains[zone.Chain] = CLettersGraphBuilder::AppendLetterToChain(*chains[zone.Chain], letter);
                attached.Add(letter);
                break;
            }
        }
    }
    // Without this an attached letter would also remain as a chain of its own. Walking backwards
    // keeps the indexes still to be visited valid after DeleteAt.
    for(int k = chains.Size() - 1; k >= 0; k--) {
        if(chains[k]->GetVertexCount() == 1 && attached.Has(chains[k]->GetLetter(0))) {
            chains.DeleteAt(k);
        }
    }
}

} // namespace Image
