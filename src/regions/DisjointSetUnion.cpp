/*
 * Keeps the forest in two parallel arrays, parent links and ranks, which Reset sizes before
 * elements are used. MakeSet creates roots, Union links two of them, and Find flattens the path it
 * walked.
 */
#include "regions/DisjointSetUnion.h"

namespace Image {

void CDisjointSetUnion::Reset(int count)
{
    BObjAssert(count >= 1);
    parents.DeleteAll();
    parents.Add(NotMember, count);
    ranks.DeleteAll();
    ranks.Add(static_cast<std::int16_t>(0), count);
    initialized = true;
}

int CDisjointSetUnion::MakeSet(int x)
{
    parents[x] = RootMark;
    return x;
}

int CDisjointSetUnion::Find(int x)
{
    int parent = parents[x];
    if(parent == NotMember) {
        return NotMember;
    }
    if(parent == RootMark) {
        return x;
    }
    int root = parent;
    while(parents[root] != RootMark) {
        root = parents[root];
    }
    // Second pass: with links 3 to 2 to 1 and root 1, element 3 is relinked to 1, while 2 already
    // points there and is not rewritten.
    while(parents[x] != RootMark) {
        const int next = parents[x];
        if(next != root) {
            parents[x] = root;
        }
        x = next;
    }
    return root;
}

int CDisjointSetUnion::Union(int a, int b)
{
    if(a == b) {
        return a;
    }
    if(ranks[a] < ranks[b]) {
        parents[a] = b;
        return b;
    }
    parents[b] = a;
    if(ranks[a] == ranks[b]) {
        ranks[a] = static_cast<std::int16_t>(ranks[a] + 1);
    }
    return a;
}

} // namespace Image
