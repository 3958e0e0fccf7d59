// The working structure in which letters are grouped: one vertex per letter,
// undirected weighted edges between letters that may belong together, a
// small state per vertex and per edge for the grouping algorithms, and an
// optional tracker of the word fragment each group joined so far forms
// (with its properties, when the graph has a properties calculator).
// Weights and states belong to the users; the graph gives meaning only to
// edge state 3 (excluded: not listed, not followed, dropped by clones and
// components) and resets edge state 2 and vertex state 3 when cloned.
// Reference counted; none of these objects has a stored form.
#pragma once
#include "text/TextWordFragment.h"
#include "text/TextWordFragmentPropertiesCalculator.h"
#include "regions/DisjointSetUnion.h"
#include "brioobj/Array.h"
#include "brioobj/Map.h"
#include "brioobj/Ptr.h"

namespace Image {

class CWeightedGraphEdge : public BObj::IObject {
public:
    static constexpr int ExcludedState = 3;

    // Stores the smaller vertex first.
    CWeightedGraphEdge(int a, int b, double weight, int state = 1);

    int GetFirstVertex() const { return firstVertex; }
    int GetSecondVertex() const { return secondVertex; }
    // The first vertex unless v is the first one, then the second.
    int GetOtherVertex(int v) const { return v != firstVertex ? firstVertex : secondVertex; }
    bool Touches(int v) const { return v == firstVertex || v == secondVertex; }

    // Written directly by the graph's users.
    double Weight;
    int State;

private:
    int firstVertex;
    int secondVertex;
};

// The word fragment of every set of letters joined so far, its properties
// computed at once when a calculator is given. Sets that were never joined
// hold no fragment: their one letter's fragment is made when needed.
class CWordFragmentsTracker : public BObj::IObject {
public:
    // The calculator may be null.
    explicit CWordFragmentsTracker(const BObj::CPtr<CTextWordFragmentPropertiesCalculator>& calculator);

    // Every letter becomes a set of its own; stored fragments are dropped.
    void SetLetters(const BObj::CArray<CTextLetter*>& letters);
    // The fragment of v's set, or null when the set was never joined; v
    // must be a letter of the tracker.
    BObj::CPtr<CTextWordFragment> GetFragment(int v);
    // Joins the sets of a and b (which must differ) into one fragment: the
    // letters of a's set followed by those of b's. Returns it.
    BObj::CPtr<CTextWordFragment> Join(int a, int b);

private:
    CDisjointSetUnion sets;
    BObj::CMap<int, BObj::CPtr<CTextWordFragment>> fragments;
    BObj::CArray<CTextLetter*> letters;
    BObj::CPtr<CTextWordFragmentPropertiesCalculator> calculator;

    int findRoot(int v);
    BObj::CPtr<CTextWordFragment> fragmentOfRoot(int root) const;
};

class CUndirectedWeightedLettersGraph : public BObj::IObject {
public:
    using CEdges = BObj::CArray<CWeightedGraphEdge*>;

    // The properties calculator (may be null) is shared with the trackers
    // and with every graph made from this one.
    explicit CUndirectedWeightedLettersGraph(
        const BObj::CPtr<CTextWordFragmentPropertiesCalculator>& calculator = nullptr);

    const BObj::CPtr<CTextWordFragmentPropertiesCalculator>& GetPropertiesCalculator() const { return calculator; }

    // The letters become the vertices (not owned: they must outlive the
    // graph), without edges, all states 0; with a tracker of all letters as
    // singletons or without one. No letters is Clear.
    void Init(const BObj::CArray<CTextLetter*>& letters, bool withTracker);
    void Clear();

    // Appends the edge (min(a, b), max(a, b)) to the edges and to the lists
    // of a and then b; both must be vertices and differ. Parallel edges are allowed.
    CWeightedGraphEdge* AddEdge(int a, int b, double weight, int state);

    int GetVertexCount() const { return vertices.Size(); }
    int GetEdgeCount() const { return edges.Size(); }
    const BObj::CArray<CTextLetter*>& GetLetters() const { return vertices; }
    CTextLetter* GetLetter(int v) const;
    CWeightedGraphEdge* GetEdge(int index) const;
    // The first edge of a's list between a and b, or null.
    CWeightedGraphEdge* FindEdge(int a, int b) const;
    // The edges of v's list that are not excluded, in the order they were added.
    void GetIncidentEdges(int v, CEdges& result) const;

    int GetVertexState(int v) const;
    void SetVertexState(int v, int state);

    bool HasTracker() const { return tracker != nullptr; }
    // The tracker's fragment of v's set; internal error without a tracker.
    BObj::CPtr<CTextWordFragment> GetTrackedFragment(int v) const;
    // The tracker joins the sets of a and b; internal error without a tracker.
    BObj::CPtr<CTextWordFragment> JoinFragments(int a, int b);

    // One new graph per connected component over the edges that are not
    // excluded, numbered by their lowest vertex; each holds its vertices in
    // index order, the component's edges that are not excluded with state 0,
    // all vertex states 0, and with trackers a tracker of singletons.
    void SplitIntoComponents(BObj::CArray<BObj::CPtr<CUndirectedWeightedLettersGraph>>& components,
                             bool withTrackers) const;
    // A new graph of the same letters and of the edges that are not
    // excluded, accepted edges (2) reopened (0) and vertex state 3 reset to
    // 0; with a tracker of singletons or without one.
    void Clone(BObj::CPtr<CUndirectedWeightedLettersGraph>& clone, bool withTracker) const;

private:
    BObj::CArray<CTextLetter*> vertices;
    BObj::CArray<BObj::CPtr<CWeightedGraphEdge>> edges;
    BObj::CArray<CEdges> adjacency;
    BObj::CArray<int> vertexStates;
    BObj::CPtr<CTextWordFragmentPropertiesCalculator> calculator;
    BObj::CPtr<CWordFragmentsTracker> tracker;

    void checkVertex(int v) const;
    void setVertices(const BObj::CArray<CTextLetter*>& letters, bool withTracker);
};

} // namespace Image
