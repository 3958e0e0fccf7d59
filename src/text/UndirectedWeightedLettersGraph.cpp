/*
 * Keeps letters as numbered vertices with weighted edges, plus an optional union-find that holds
 * one word fragment per joined set of letters. One array owns the edges and the adjacency lists
 * borrow them, so both are cleared together. The tracker files a fragment under its set's root and
 * must refile it when sets unite. Edge states, vertex states and tracked fragments are changed by
 * separate calls, and the caller has to keep them in agreement. Splitting and cloning set up fresh
 * graphs and copy into them the edges that are not excluded.
 */
#include "text/UndirectedWeightedLettersGraph.h"
#include "regions/UndirectedGraph.h"
#include <algorithm>

namespace Image {

namespace {

constexpr int InitialHashSize = 31;
// The word chain assembler writes these two states as plain 2 and 3, so the values must agree with
// it.
constexpr int AcceptedEdgeState = 2;
constexpr int JoinedVertexState = 3;

} // namespace

CWeightedGraphEdge::CWeightedGraphEdge(int a, int b, double weight, int state)
    : Weight(weight), State(state), firstVertex(std::min(a, b)), secondVertex(std::max(a, b))
{
}

CWordFragmentsTracker::CWordFragmentsTracker(
    const BObj::CPtr<CTextWordFragmentPropertiesCalculator>& propertiesCalculator)
    : fragments(InitialHashSize), calculator(propertiesCalculator)
{
}

void CWordFragmentsTracker::SetLetters(const BObj::CArray<CTextLetter*>& newLetters)
{
    letters = newLetters;
    fragments.DeleteAll();
    if(letters.IsEmpty()) {
        sets = CDisjointSetUnion();
        return;
    }
    sets.Reset(letters.Size());
    for(int v = 0; v < letters.Size(); ++v) {
        sets.MakeSet(v);
    }
}

int CWordFragmentsTracker::findRoot(int v)
{
    BObjAssert(v >= 0 && v < letters.Size());
    const int root = sets.Find(v);
    BObjAssert(root != CDisjointSetUnion::NotMember);
    return root;
}

BObj::CPtr<CTextWordFragment> CWordFragmentsTracker::fragmentOfRoot(int root) const
{
    BObj::CPtr<CTextWordFragment> fragment;
    if(!fragments.Lookup(root, fragment)) {
        // A root without a stored fragment belongs to a set that was never joined, so the root is
        // also the index of its one letter. The fragment made here is not stored, so GetFragment
        // still returns null for such a set.
        MakeOneLetterFragment(fragment, BObj::CPtr<CTextLetter>(letters[root]));
    }
    return fragment;
}

BObj::CPtr<CTextWordFragment> CWordFragmentsTracker::GetFragment(int v)
{
    BObj::CPtr<CTextWordFragment> fragment;
    fragments.Lookup(findRoot(v), fragment);
    return fragment;
}

BObj::CPtr<CTextWordFragment> CWordFragmentsTracker::Join(int a, int b)
{
    BObjAssert(a != b);
    const int rootA = findRoot(a);
    const int rootB = findRoot(b);
    BObjAssert(rootA != rootB);
    BObj::CPtr<CTextWordFragment> joined;
    // Both fragments are fetched before the union, while each root still names its own set; a's
    // letters come first.
    MakeJoinedFragment(joined, *fragmentOfRoot(rootA), *fragmentOfRoot(rootB));
    if(calculator != nullptr) {
        calculator->CalculateProperties(joined);
    }
    // Either root may survive the union, so both old entries go and the joined fragment is filed
    // under the root that Union returns. A fragment left under the losing root would no longer be
    // reached through findRoot.
    fragments.Delete(rootA);
    fragments.Delete(rootB);
    fragments.Set(sets.Union(rootA, rootB), joined);
    return joined;
}

CUndirectedWeightedLettersGraph::CUndirectedWeightedLettersGraph(
    const BObj::CPtr<CTextWordFragmentPropertiesCalculator>& propertiesCalculator)
    : calculator(propertiesCalculator)
{
}

void CUndirectedWeightedLettersGraph::checkVertex(int v) const
{
    BObjAssert(v >= 0 && v < vertices.Size());
}

void CUndirectedWeightedLettersGraph::setVertices(const BObj::CArray<CTextLetter*>& letters, bool withTracker)
{
    // The adjacency lists point at objects owned by the edges array, so neither may outlast the
    // other. Callers pass at least one letter: Init sends the empty case to Clear, and Clone and
    // SplitIntoComponents return before coming here.
    vertices = letters;
    edges.DeleteAll();
    adjacency.DeleteAll();
    adjacency.SetSize(vertices.Size());
    vertexStates.DeleteAll();
    vertexStates.Add(0, vertices.Size());
    tracker = nullptr;
    if(withTracker) {
        tracker = new CWordFragmentsTracker(calculator);
        tracker->SetLetters(vertices);
    }
}

void CUndirectedWeightedLettersGraph::Init(const BObj::CArray<CTextLetter*>& letters, bool withTracker)
{
    if(letters.IsEmpty()) {
        Clear();
        return;
    }
    setVertices(letters, withTracker);
}

void CUndirectedWeightedLettersGraph::Clear()
{
    vertices.DeleteAll();
    vertexStates.DeleteAll();
    edges.DeleteAll();
    adjacency.DeleteAll();
    tracker = nullptr;
}

CWeightedGraphEdge* CUndirectedWeightedLettersGraph::AddEdge(int a, int b, double weight, int state)
{
    checkVertex(a);
    checkVertex(b);
    BObjAssert(a != b);
    // The array owns the edge and the two lists borrow it. AddEdge(5, 2, ...) stores first vertex
    // 2 and second vertex 5. The tracker is not told, so the edge joins no fragments by itself.
    BObj::CPtr<CWeightedGraphEdge> edge(new CWeightedGraphEdge(a, b, weight, state));
    edges.Add(edge);
    adjacency[a].Add(edge.Ptr());
    adjacency[b].Add(edge.Ptr());
    return edge.Ptr();
}

CTextLetter* CUndirectedWeightedLettersGraph::GetLetter(int v) const
{
    checkVertex(v);
    return vertices[v];
}

CWeightedGraphEdge* CUndirectedWeightedLettersGraph::GetEdge(int index) const
{
    BObjAssert(index >= 0 && index < edges.Size());
    return edges[index].Ptr();
}

CWeightedGraphEdge* CUndirectedWeightedLettersGraph::FindEdge(int a, int b) const
{
    checkVertex(a);
    checkVertex(b);
    // Excluded edges are found too, unlike in GetIncidentEdges, so the caller must check the
    // state.
    for(CWeightedGraphEdge* edge : adjacency[a]) {
        BObjAssert(edge->Touches(a));
        if(edge->GetOtherVertex(a) == b) {
            return edge;
        }
    }
    return nullptr;
}

void CUndirectedWeightedLettersGraph::GetIncidentEdges(int v, CEdges& result) const
{
    checkVertex(v);
    result.DeleteAll();
    for(CWeightedGraphEdge* edge : adjacency[v]) {
        if(edge->State != CWeightedGraphEdge::ExcludedState) {
            result.Add(edge);
        }
    }
}

int CUndirectedWeightedLettersGraph::GetVertexState(int v) const
{
    checkVertex(v);
    return vertexStates[v];
}

void CUndirectedWeightedLettersGraph::SetVertexState(int v, int state)
{
    checkVertex(v);
    vertexStates[v] = state;
}

BObj::CPtr<CTextWordFragment> CUndirectedWeightedLettersGraph::GetTrackedFragment(int v) const
{
    BObjAssert(tracker != nullptr);
    return tracker->GetFragment(v);
}

BObj::CPtr<CTextWordFragment> CUndirectedWeightedLettersGraph::JoinFragments(int a, int b)
{
    // Changes the tracker alone; the states of the edge and of its two vertices are left to the
    // caller.
    BObjAssert(tracker != nullptr);
    return tracker->Join(a, b);
}

void CUndirectedWeightedLettersGraph::SplitIntoComponents(
    BObj::CArray<BObj::CPtr<CUndirectedWeightedLettersGraph>>& components, bool withTrackers) const
{
    components.DeleteAll();
    if(vertices.IsEmpty()) {
        return;
    }
    // The search runs on a plain graph of the edges that are not excluded;
    // it numbers components by their lowest vertex and lists them ascending.
    CUndirectedGraph links(vertices.Size());
    for(const BObj::CPtr<CWeightedGraphEdge>& edge : edges) {
        if(edge->State != CWeightedGraphEdge::ExcludedState) {
            links.AddEdge(edge->GetFirstVertex(), edge->GetSecondVertex());
        }
    }
    BObj::CArray<BObj::CArray<int>> members;
    links.FindConnectedComponents(members);
    BObjAssert(!members.IsEmpty());
    const BObj::CArray<int>& labels = links.GetComponentLabels();
    // Each vertex's index within its component.
    BObj::CArray<int> localIndex;
    // With five vertices and edges 0-2 and 1-4 the components are {0, 2}, {1, 4} and {3}, and
    // localIndex becomes 0, 0, 1, 0, 1.
    localIndex.Add(-1, vertices.Size());
    for(const BObj::CArray<int>& component : members) {
        BObjAssert(!component.IsEmpty());
        BObj::CArray<CTextLetter*> letters;
        for(const int v : component) {
            localIndex[v] = letters.Size();
            letters.Add(vertices[v]);
        }
        BObj::CPtr<CUndirectedWeightedLettersGraph> graph(new CUndirectedWeightedLettersGraph(calculator));
        graph->setVertices(letters, withTrackers);
        components.Add(graph);
    }
    // Excluded edges are dropped: one may join two components, and inside a
    // component it would come back as an open edge.
    for(const BObj::CPtr<CWeightedGraphEdge>& edge : edges) {
        if(edge->State == CWeightedGraphEdge::ExcludedState) {
            continue;
        }
        const int label = labels[edge->GetFirstVertex()];
        BObjAssert(labels[edge->GetSecondVertex()] == label);
        // The label is also the position in components, because the graphs were added in the order
        // of members. Accepted edges come back open like the rest.
        components[label]->AddEdge(localIndex[edge->GetFirstVertex()], localIndex[edge->GetSecondVertex()],
                                   edge->Weight, 0);
    }
}

void CUndirectedWeightedLettersGraph::Clone(BObj::CPtr<CUndirectedWeightedLettersGraph>& clone, bool withTracker) const
{
    clone = new CUndirectedWeightedLettersGraph(calculator);
    if(vertices.IsEmpty()) {
        return;
    }
    clone->setVertices(vertices, withTracker);
    for(int v = 0; v < vertices.Size(); ++v) {
        // The clone's tracker, if it has one, starts with single letters, so a vertex marked as
        // joined would contradict it. Other states, such as set aside, are carried over.
        clone->vertexStates[v] = vertexStates[v] == JoinedVertexState ? 0 : vertexStates[v];
    }
    for(const BObj::CPtr<CWeightedGraphEdge>& edge : edges) {
        if(edge->State != CWeightedGraphEdge::ExcludedState) {
            clone->AddEdge(edge->GetFirstVertex(), edge->GetSecondVertex(), edge->Weight,
                           edge->State == AcceptedEdgeState ? 0 : edge->State);
        }
    }
}

} // namespace Image
