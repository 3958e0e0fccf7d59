// A two-dimensional KD-tree of items with a BObj::CPoint Center, for the
// rectangle queries of text detection. The tree is built by insertion and
// never rebalanced: its shape follows the insertion order. Nodes live in one
// array; node 0 is the root.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include "brioobj/Rect.h"
#include <vector>

namespace Image {

template<class TItem>
class CKDTree {
public:
    bool IsEmpty() const { return nodes.IsEmpty(); }
    int Size() const { return nodes.Size(); }

    // At depth d the item's x (d even) or y (d odd) goes to the lower child
    // when strictly smaller than the node's, else to the upper child.
    void Add(const TItem& item);
    // Appends every item whose centre lies in the rectangle (right and bottom
    // exclusive): each node before its lower subtree, the lower subtree before
    // the upper one. A rectangle empty on a visited node's axis is an internal
    // error.
    void FindInRect(const BObj::CRect& rect, BObj::CArray<TItem>& found) const;

private:
    struct CNode {
        TItem Item;
        int Lower = -1;
        int Upper = -1;
    };
    BObj::CArray<CNode> nodes;

    static int coordinate(const BObj::CPoint& point, int depth) { return depth % 2 == 0 ? point.x : point.y; }
};

template<class TItem>
void CKDTree<TItem>::Add(const TItem& item)
{
    const int index = nodes.Size();
    if(index > 0) {
        int current = 0;
        for(int depth = 0;; ++depth) {
            CNode& node = nodes[current];
            const bool lower = coordinate(item.Center, depth) < coordinate(node.Item.Center, depth);
            int& link = lower ? node.Lower : node.Upper;
            if(link < 0) {
                link = index;
                break;
            }
            current = link;
        }
    }
    nodes.Add(CNode{item, -1, -1});
}

template<class TItem>
void CKDTree<TItem>::FindInRect(const BObj::CRect& rect, BObj::CArray<TItem>& found) const
{
    if(nodes.IsEmpty()) {
        return;
    }
    // Pending nodes with their depths; the upper child is pushed before the
    // lower one so that the lower subtree is searched first.
    std::vector<std::pair<int, int>> pending{{0, 0}};
    while(!pending.empty()) {
        const auto [index, depth] = pending.back();
        pending.pop_back();
        const CNode& node = nodes[index];
        const BObj::CPoint& center = node.Item.Center;
        if(rect.left <= center.x && center.x < rect.right && rect.top <= center.y && center.y < rect.bottom) {
            found.Add(node.Item);
        }
        const int c = coordinate(center, depth);
        const int lo = depth % 2 == 0 ? rect.left : rect.top;
        const int hi = depth % 2 == 0 ? rect.right : rect.bottom;
        BObjAssert(lo < hi);
        if(hi > c && node.Upper >= 0) {
            pending.emplace_back(node.Upper, depth + 1);
        }
        if(lo <= c && node.Lower >= 0) {
            pending.emplace_back(node.Lower, depth + 1);
        }
    }
}

} // namespace Image
