// A disjoint-set forest over the indexes 0 .. n-1 with union by rank and
// full path compression. An element is not a member of any set until
// MakeSet (parent -2); a root has parent -1.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/Types.h"
#include <cstdint>

namespace Image {

class CDisjointSetUnion {
public:
    static constexpr int NotMember = -2;
    static constexpr int RootMark = -1;

    CDisjointSetUnion() = default;

    // count >= 1 (internal error otherwise): no element is a member, every rank 0.
    void Reset(int count);
    bool IsInitialized() const { return initialized; }
    int Size() const { return parents.Size(); }

    // Makes x a one-element set and returns x; its rank stays as it was.
    int MakeSet(int x);
    // -2 when x is not a member; otherwise the root of x's set, every
    // element on the way made a direct child of the root.
    int Find(int x);
    // a and b must be roots (not verified). The root of lower rank goes under
    // the other; on equal ranks b goes under a and a's rank grows. Returns
    // the surviving root (a when a == b).
    int Union(int a, int b);

    // Direct access for builders that lay out whole runs at once.
    int GetParent(int x) const { return parents[x]; }
    void SetParent(int x, int parent) { parents[x] = parent; }
    int GetRank(int x) const { return ranks[x]; }
    void SetRank(int x, int rank) { ranks[x] = static_cast<std::int16_t>(rank); }
    int* GetParents() { return parents.GetPtr(); }
    std::int16_t* GetRanks() { return ranks.GetPtr(); }

private:
    BObj::CArray<int> parents;
    BObj::CArray<std::int16_t> ranks;
    bool initialized = false;
};

} // namespace Image
