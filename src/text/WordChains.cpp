/*
 * Keeps letter chains consistent while words grow along the accepted edges of a weighted graph,
 * then merges whole chains into longer words. After an edge is accepted, UpdateAfterJoin closes
 * edges that can no longer be used and re-scores both ends of the grown chain. MergeChains turns
 * chains into records keyed by their end letters, repeatedly takes the heaviest open contact edge
 * and writes each join back into the letters graph. Edge states steer both: the chain walk follows
 * accepted edges, and the merge selection considers open ones. The region and line-direction
 * functions at the end share no state with the chain code.
 */
#include "text/WordChains.h"
#include "toolset/ImageHelpers.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace Image {

namespace {

using CGraph = CUndirectedWeightedLettersGraph;
using CVertexMap = BObj::CMap<const CTextLetter*, int, CLetterPointerHash>;

constexpr double Pi = std::numbers::pi;

void CloseEdge(CWeightedGraphEdge& edge)
{
    edge.State = CWeightedGraphEdge::ExcludedState;
    edge.Weight = 0.0;
}

// The numbers hold as long as the graph keeps its vertices; adding edges does not disturb them.
CVertexMap MakeVertexMap(const CGraph& graph)
{
    CVertexMap map;
    for(int v = 0; v < graph.GetVertexCount(); v++) {
        map.Set(graph.GetLetter(v), v);
    }
    return map;
}

int VertexOf(const CVertexMap& map, const CTextLetter* letter)
{
    const int* v = map.Lookup(letter);
    BObjAssert(v != nullptr);
    return *v;
}

// The result refers to the entry inside the map, so a caller that goes on to replace entries must
// copy the pointer first, as the merge loop does.
const BObj::CPtr<CTextWordFragmentExt>& RecordOf(const CWordEndMap& map, const CTextLetter* letter)
{
    const BObj::CPtr<CTextWordFragmentExt>* record = map.Lookup(letter);
    BObjAssert(record != nullptr && *record != nullptr);
    return *record;
}

// The end of the record other than `end`.
CTextLetter* OtherEnd(const CTextWordFragmentExt& record, const CTextLetter* end)
{
    // For a one-letter record both ends are the same letter, so this branch returns that letter
    // itself.
    if(record.FirstEnd == end) {
        return record.SecondEnd;
    }
    BObjAssert(record.SecondEnd == end);
    return record.FirstEnd;
}

double LetterDistance(const CTextLetter* a, const CTextLetter* b)
{
    return Zentrope::Distance(a->Centre, b->Centre);
}

BObj::CPtr<IRegion> PolygonRegion(const BObj::CPoint* corners, int count)
{
    BObj::CPtr<IRegion> region = CreateRegion();
    BObjAssert(region != nullptr);
    region->SetPolygon(corners, count);
    return region;
}

BObj::CPoint RoundedPoint(const CFPoint& p)
{
    return BObj::CPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

} // namespace

void CloseVertexEdges(CUndirectedWeightedLettersGraph& graph, int v)
{
    CGraph::CEdges edges;
    graph.GetIncidentEdges(v, edges);
    for(CWeightedGraphEdge* edge : edges) {
        if(edge->State != 2) {
            CloseEdge(*edge);
        }
    }
}

// Counts the accepted edges at v: one makes v an end, two put it inside the chain. With accepted
// edges 4-7 and 7-9, p = 4 and v = 7 give 9, while p = 7 and v = 9 give -1. No accepted edge,
// three of them, or a single one that does not lead to p is an internal error.
int GetNextChainVertex(const CUndirectedWeightedLettersGraph& graph, int p, int v)
{
    CGraph::CEdges edges;
    graph.GetIncidentEdges(v, edges);
    int accepted = 0;
    int next = -1;
    for(const CWeightedGraphEdge* edge : edges) {
        if(edge->State != 2) {
            continue;
        }
        ++accepted;
        const int w = edge->GetOtherVertex(v);
        if(w != p) {
            BObjAssert(next == -1 || next == w);
            next = w;
        }
    }
    if(accepted == 1) {
        BObjAssert(next == -1);
        return -1;
    }
    BObjAssert(accepted == 2 && next != -1);
    return next;
}

// Walks from b to the last vertex of the chain and scores the edges there. The chain must be an
// open path: in a ring no vertex has a single accepted edge, so the walk would not end.
void ReweightChainEnd(CUndirectedWeightedLettersGraph& graph, int a, int b, const CChainScoring& scoring)
{
    int end = b;
    for(int x = GetNextChainVertex(graph, a, b); x != -1;) {
        // The step is looked up before `end` moves on, because GetNextChainVertex needs the vertex
        // the walk came from. For the chain 1-2-5-7 with a = 1 and b = 2, `end` becomes 2, 5 and
        // then 7.
        const int following = GetNextChainVertex(graph, end, x);
        end = x;
        x = following;
    }
    const BObj::CPtr<CTextWordFragment> fragment = graph.GetTrackedFragment(end);
    BObjAssert(fragment != nullptr);
    const CTextLetter& endLetter = *graph.GetLetter(end);
    CGraph::CEdges edges;
    graph.GetIncidentEdges(end, edges);
    for(CWeightedGraphEdge* edge : edges) {
        // Accepted edges are the chain itself and closed ones stay closed. An edge set aside does
        // get a new weight, but keeps its state.
        if(edge->State == 2 || edge->State == CWeightedGraphEdge::ExcludedState) {
            continue;
        }
        const int w = edge->GetOtherVertex(end);
        const BObj::CPtr<CTextWordFragment> other = graph.GetTrackedFragment(w);
        // Both letters belong to the same tracked fragment, so accepting this edge would bend the
        // chain into a ring.
        if(other == fragment) {
            CloseEdge(*edge);
        } else if(other != nullptr) {
            edge->Weight = static_cast<double>(
                scoring.Estimator.EstimateFragmentJoinQuality(*fragment, endLetter, *other, *graph.GetLetter(w)));
        } else {
            // A letter without a tracked fragment stands alone, and its one-letter fragment must
            // be present in the map.
            const BObj::CPtr<CTextWordFragment>* single = scoring.LetterFragments.Lookup(graph.GetLetter(w));
            BObjAssert(single != nullptr && *single != nullptr);
            edge->Weight =
                static_cast<double>(scoring.Estimator.EstimateLetterAttachQuality(*fragment, endLetter, **single));
        }
    }
}

void UpdateAfterJoin(CUndirectedWeightedLettersGraph& graph, int a, int b, const BObj::CArray<int>& otherNeighbours,
                     const CChainScoring& scoring)
{
    // A vertex beyond b means that b now has two accepted edges. A third would break the path, so
    // its other edges are closed; the same holds for a below.
    if(GetNextChainVertex(graph, a, b) != -1) {
        CloseVertexEdges(graph, b);
    }
    if(GetNextChainVertex(graph, b, a) != -1) {
        CloseVertexEdges(graph, a);
    }
    // The first call reaches the end on b's side, the second the one on a's side. For a newly
    // joined pair these are b and a themselves.
    ReweightChainEnd(graph, a, b, scoring);
    ReweightChainEnd(graph, b, a, scoring);

    const CTextLetter& la = *graph.GetLetter(a);
    const CTextLetter& lb = *graph.GetLetter(b);
    const Zentrope::CLine2D line(la.Centre, lb.Centre);
    const CFPoint middle = Zentrope::MiddlePoint(la.Centre, lb.Centre);
    // The normal of the joining line serves as the direction here, so this line crosses it at
    // right angles midway between the two centres.
    const Zentrope::CLine2D across = Zentrope::LineThroughPoint(CFPoint(line.a, line.b), middle);
    const double half = std::fabs(Zentrope::SignedDistance(la.Centre, across));
    const double reach = std::max(la.Radius, lb.Radius);
    for(int k : otherNeighbours) {
        const CFPoint& centre = graph.GetLetter(k)->Centre;
        const double along = Zentrope::SignedDistance(centre, across);
        // With centres (0, 0) and (10, 0) and radii 3 and 4, `half` is 5 and `reach` is 4. A
        // neighbour at (2, 3) is blocked, while (2, 5) is too far from the line and (12, 0) lies
        // beyond the pair.
        if(along >= -half && along <= half && std::fabs(Zentrope::SignedDistance(centre, line)) <= reach) {
            CloseVertexEdges(graph, k);
            graph.SetVertexState(k, 2);
        }
    }
}

BObj::CPtr<CTextWordFragment> MakeFragmentFromGraph(const CUndirectedWeightedLettersGraph& graph,
                                                    CTextWordFragmentPropertiesCalculator& calculator)
{
    BObj::CPtr<CTextWordFragment> fragment(new CTextWordFragment);
    for(CTextLetter* letter : graph.GetLetters()) {
        fragment->Letters.Add(BObj::CPtr<CTextLetter>(letter));
    }
    calculator.CalculateProperties(fragment);
    return fragment;
}

BObj::CPtr<CTextWordFragmentExt> MakeWordRecord(const CUndirectedWeightedLettersGraph& chain,
                                                CTextWordFragmentPropertiesCalculator& calculator)
{
    BObjAssert(chain.GetVertexCount() >= 1);
    BObj::CPtr<CTextWordFragmentExt> record(new CTextWordFragmentExt);
    record->Fragment = new CTextWordFragment;
    if(chain.GetVertexCount() == 1) {
        record->Fragment->Letters.Add(BObj::CPtr<CTextLetter>(chain.GetLetter(0)));
        record->FirstEnd = record->SecondEnd = chain.GetLetter(0);
    } else {
        // Ends are recognised by their number of listed edges, whatever the states, so the chain
        // graph may list no edges besides those of the path. Letters go into the fragment in
        // vertex order, which need not be the order along the chain.
        BObj::CArray<CTextLetter*> ends;
        CGraph::CEdges edges;
        for(int v = 0; v < chain.GetVertexCount(); v++) {
            chain.GetIncidentEdges(v, edges);
            BObjAssert(edges.Size() == 1 || edges.Size() == 2);
            record->Fragment->Letters.Add(BObj::CPtr<CTextLetter>(chain.GetLetter(v)));
            if(edges.Size() == 1) {
                ends.Add(chain.GetLetter(v));
            }
        }
        BObjAssert(ends.Size() == 2);
        record->FirstEnd = ends[0];
        record->SecondEnd = ends[1];
    }
    calculator.CalculateProperties(record->Fragment);
    return record;
}

BObj::CPtr<CTextWordFragmentExt> MergeWordRecords(const CTextWordFragmentExt& first,
                                                  const CTextWordFragmentExt& second, const CTextLetter* a,
                                                  const CTextLetter* b,
                                                  CTextWordFragmentPropertiesCalculator& calculator)
{
    BObjAssert(first.Fragment->Letters.Size() >= 2 || second.Fragment->Letters.Size() >= 2);
    BObj::CPtr<CTextWordFragmentExt> record(new CTextWordFragmentExt);
    MakeJoinedFragment(record->Fragment, *first.Fragment, *second.Fragment);
    calculator.CalculateProperties(record->Fragment);
    // Joining the chain with ends A and C to the single letter D, at a = C and b = D, gives the
    // new ends A and D, because the other end of a one-letter record is the letter itself.
    record->FirstEnd = OtherEnd(first, a);
    record->SecondEnd = OtherEnd(second, b);
    return record;
}

void MergeChains(CUndirectedWeightedLettersGraph& graph,
                 const BObj::CArray<BObj::CPtr<CUndirectedWeightedLettersGraph>>& chains,
                 const CContactGraphMaker& makeContactGraph, const CWordQualityEstimator& estimator,
                 CTextWordFragmentPropertiesCalculator& calculator)
{
    // Letters set aside or blocked are left out of the merge when they form a one-letter chain;
    // longer chains are not checked against this map.
    BObj::CMap<const CTextLetter*, int, CLetterPointerHash> setAside;
    for(int v = 0; v < graph.GetVertexCount(); v++) {
        if(graph.GetVertexState(v) == 1 || graph.GetVertexState(v) == 2) {
            setAside.Set(graph.GetLetter(v), v);
        }
    }
    CWordEndMap endMap;
    for(const BObj::CPtr<CUndirectedWeightedLettersGraph>& chain : chains) {
        if(chain->GetVertexCount() == 1 && setAside.Has(chain->GetLetter(0))) {
            continue;
        }
        const BObj::CPtr<CTextWordFragmentExt> record = MakeWordRecord(*chain, calculator);
        if(record->Fragment->Letters.Size() == 1) {
            BObjAssert(record->FirstEnd == record->SecondEnd);
        }
        // A one-letter record is set twice under the same key, which leaves one entry.
        endMap.Set(record->FirstEnd, record);
        endMap.Set(record->SecondEnd, record);
    }
    if(endMap.IsEmpty()) {
        return;
    }
    const BObj::CPtr<CGraph> contacts = makeContactGraph(endMap);
    BObjAssert(contacts != nullptr);
    const CVertexMap contactVertices = MakeVertexMap(*contacts);
    // Stays valid during the merge, since the loop below adds edges to the graph but no vertices.
    const CVertexMap graphVertices = MakeVertexMap(graph);
    for(int i = 0; i < contacts->GetEdgeCount(); i++) {
        CWeightedGraphEdge& edge = *contacts->GetEdge(i);
        const CTextLetter* la = contacts->GetLetter(edge.GetFirstVertex());
        const CTextLetter* lb = contacts->GetLetter(edge.GetSecondVertex());
        BObjAssert(la != lb);
        const BObj::CPtr<CTextWordFragmentExt>& ea = RecordOf(endMap, la);
        const BObj::CPtr<CTextWordFragmentExt>& eb = RecordOf(endMap, lb);
        // The two ends of one word must not be linked in the contact graph.
        BObjAssert(ea != eb);
        edge.Weight = static_cast<double>(estimator.EstimateMergeQuality(ea->Fragment, eb->Fragment,
                                                                         LetterDistance(la, lb)));
    }
    // Every round closes the edge it picked and nothing reopens an edge, so there are at most as
    // many merges as contact edges. Among equal weights the first edge wins.
    for(;;) {
        CWeightedGraphEdge* best = nullptr;
        double bestWeight = -1.0;
        for(int i = 0; i < contacts->GetEdgeCount(); i++) {
            CWeightedGraphEdge* edge = contacts->GetEdge(i);
            if(edge->State == 0 && edge->Weight > bestWeight) {
                best = edge;
                bestWeight = edge->Weight;
            }
        }
        if(best == nullptr || bestWeight < 0.5) {
            break;
        }
        CTextLetter* a = contacts->GetLetter(best->GetFirstVertex());
        CTextLetter* b = contacts->GetLetter(best->GetSecondVertex());
        // Copies, not references: the map entries of a and b are replaced below, while the old
        // records are still needed for their letter counts and for the comparisons with ew.
        const BObj::CPtr<CTextWordFragmentExt> ea = RecordOf(endMap, a);
        const BObj::CPtr<CTextWordFragmentExt> eb = RecordOf(endMap, b);
        BObjAssert(ea != eb);
        const BObj::CPtr<CTextWordFragmentExt> merged = MergeWordRecords(*ea, *eb, a, b, calculator);
        // The joined letters a and b are redirected along with the new ends, so a lookup through
        // any of the four yields the merged word. For a one-letter part, the joined letter is also
        // a new end and is simply set twice.
        for(const CTextLetter* end : {static_cast<const CTextLetter*>(a), static_cast<const CTextLetter*>(b),
                                      static_cast<const CTextLetter*>(merged->FirstEnd),
                                      static_cast<const CTextLetter*>(merged->SecondEnd)}) {
            BObjAssert(endMap.Has(end));
            endMap.Set(end, merged);
        }
        CloseEdge(*best);
        // In a longer word the joined letter has become an inner one and must not be joined again;
        // later merges will not refresh its record either. The letter of a one-letter word is
        // still an end, so its edges stay open.
        if(ea->Fragment->Letters.Size() > 1) {
            CloseVertexEdges(*contacts, best->GetFirstVertex());
        }
        if(eb->Fragment->Letters.Size() > 1) {
            CloseVertexEdges(*contacts, best->GetSecondVertex());
        }
        // Both new ends now stand for a longer fragment, so the weights computed for the old parts
        // no longer apply.
        for(const CTextLetter* u : {merged->FirstEnd, merged->SecondEnd}) {
            const int uv = VertexOf(contactVertices, u);
            CGraph::CEdges edges;
            contacts->GetIncidentEdges(uv, edges);
            for(CWeightedGraphEdge* edge : edges) {
                if(edge->State == 1) {
                    continue;
                }
                const CTextLetter* w = contacts->GetLetter(edge->GetOtherVertex(uv));
                const BObj::CPtr<CTextWordFragmentExt>& ew = RecordOf(endMap, w);
                // A neighbour that still maps to ea or eb is a letter that became inner in an
                // earlier merge, so it too lies within the merged word. A closed edge may receive
                // a weight here, but its state keeps it out of the selection.
                if(ew != merged && ew != ea && ew != eb) {
                    edge->Weight = static_cast<double>(
                        estimator.EstimateMergeQuality(merged->Fragment, ew->Fragment, LetterDistance(u, w)));
                } else {
                    CloseEdge(*edge);
                }
            }
        }
        // The contact graph numbers its vertices independently, so the join is carried over by
        // letter.
        const int ia = VertexOf(graphVertices, a);
        const int ib = VertexOf(graphVertices, b);
        // The letters graph may already hold this edge, perhaps closed earlier; it is then
        // accepted in place, not duplicated.
        if(CWeightedGraphEdge* existing = graph.FindEdge(ia, ib)) {
            existing->State = 2;
        } else {
            graph.AddEdge(ia, ib, 0.0, 2);
        }
    }
}

BObj::CPtr<IRegion> MakeLettersCoverage(const BObj::CArray<CTextLetter*>& letters)
{
    BObj::CPtr<IRegion> coverage = CreateRegion();
    BObjAssert(coverage != nullptr);
    const BObj::rational half(1, 2);
    for(const CTextLetter* letter : letters) {
        BObjAssert(letter->IsCompleted);
        // Each hull gets a region of its own, because the shift and the scaling must not touch
        // what is already united. A point at doubled coordinate 10 moves to 11 = 2 * 5 + 1 and so
        // ends up in pixel 5.
        const BObj::CPtr<IRegion> hull = PolygonRegion(letter->HullPolygon.begin(), letter->HullPolygon.Size());
        // Scaling keeps result pixel x when source pixel 2x + 1 is set; the
        // shift makes that the doubled pixel centre 2x.
        hull->Shift(1, 1);
        hull->Scale(half, half);
        coverage->Unite(*hull);
    }
    return coverage;
}

BObj::CPtr<IRegion> MakeFrameRectRegion(const Zentrope::CRigidTransform2D& frame, const CFloatRect& rect)
{
    // The corners run around the rectangle in order, so the polygon does not cross itself. A
    // rotated frame yields a tilted quadrangle, hence a polygon and not an upright rectangle.
    const BObj::CPoint corners[4] = {RoundedPoint(frame.InverseTransform(CFPoint(rect.left, rect.top))),
                                     RoundedPoint(frame.InverseTransform(CFPoint(rect.right, rect.top))),
                                     RoundedPoint(frame.InverseTransform(CFPoint(rect.right, rect.bottom))),
                                     RoundedPoint(frame.InverseTransform(CFPoint(rect.left, rect.bottom)))};
    return PolygonRegion(corners, 4);
}

BObj::CPtr<IRegion> MakeQuadrangleRegion(const CTextWordFragment& fragment)
{
    BObj::CArray<BObj::CPoint> corners;
    for(const CFPoint& p : fragment.BoundingQuadrangle) {
        corners.Add(RoundedPoint(p));
    }
    return PolygonRegion(corners.begin(), corners.Size());
}

void ConcatenateWords(const BObj::CArray<BObj::CPtr<CTextWordFragment>>& first,
                      const BObj::CArray<BObj::CPtr<CTextWordFragment>>& second,
                      BObj::CArray<BObj::CPtr<CTextWordFragment>>& out)
{
    // Collected separately because `out` may be one of the inputs. The flags are written to the
    // shared fragment objects, so a fragment present in both lists appears twice and ends with
    // flag 0.
    BObj::CArray<BObj::CPtr<CTextWordFragment>> result;
    for(const BObj::CPtr<CTextWordFragment>& fragment : first) {
        fragment->IsFirstPass = 1;
        result.Add(fragment);
    }
    for(const BObj::CPtr<CTextWordFragment>& fragment : second) {
        fragment->IsFirstPass = 0;
        result.Add(fragment);
    }
    out = std::move(result);
}

bool IsSegmentConsistent(const Zentrope::CSegment2D& segment, const Zentrope::CLine2D& line,
                         const Zentrope::CHomogeneousPoint2D& point, double& cost)
{
    if(!point.IsAtInfinity()) {
        const CFPoint p = point.ToPoint();
        if(Zentrope::IsSamePoint2D(p, segment.first) || Zentrope::IsSamePoint2D(p, segment.second)) {
            return false;
        }
    }
    const Zentrope::CLine2D towards(point, Zentrope::CHomogeneousPoint2D(Zentrope::MiddlePoint(segment)));
    // The midpoint lies on this line, so both ends are equally far from it and one is enough. A
    // segment of length 10 tilted by 10° against it gives d = 5 * sin 10° = 0.87 and a cost of
    // 0.75. The cost is also set when the angle test then fails.
    const double d = Zentrope::SignedDistance(segment.first, towards);
    cost = d * d;
    return std::acos(towards.GetAngleCosine(line)) <= Pi / 12;
}

bool AcceptLineDirection(const BObj::CArray<Zentrope::CSegment2D>& inliers, int outlierCount,
                         const Zentrope::CHomogeneousPoint2D& point, const BObj::CRect& imageRect)
{
    const int n = inliers.Size();
    // Four inliers tolerate eight outliers but not nine.
    if(n < 2 || outlierCount > 2 * n) {
        return false;
    }
    if(point.IsAtInfinity()) {
        return true;
    }
    const CFPoint x = point.ToPoint();
    // The right and bottom edges of the rectangle are exclusive, so the last pixel is at right - 1
    // and bottom - 1.
    if(x.x >= imageRect.left && x.x <= imageRect.right - 1 && x.y >= imageRect.top && x.y <= imageRect.bottom - 1) {
        return false;
    }
    BObj::CArray<double> angles;
    for(const Zentrope::CSegment2D& segment : inliers) {
        const CFPoint m = Zentrope::MiddlePoint(segment);
        angles.Add(std::atan2(m.y - x.y, m.x - x.x));
    }
    std::sort(angles.begin(), angles.end());
    // The narrowest arc holding all directions is the full circle less the widest gap between
    // neighbouring angles, including the gap across ±180°. For -175° and 175° the wrapped gap is
    // 10° and the inner one 350°, so the arc is 10° and passes; a plain maximum minus minimum
    // would give 350°.
    double gap = angles[0] + 2 * Pi - angles[n - 1];
    for(int i = 1; i < n; i++) {
        gap = std::max(gap, angles[i] - angles[i - 1]);
    }
    return 2 * Pi - gap <= Pi / 6;
}

} // namespace Image
