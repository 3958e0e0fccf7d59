// A two-dimensional KD-tree of integer points, for rectangle and nearest-point
// queries (text detection, feature point neighbourhoods, point layouts).
// An item is either a plain BObj::CPoint or a type with a BObj::CPoint Center
// (CIndexedPoint, or the caller's own). Nodes live in one array; node 0 is
// the root. The tree is either grown by Add, whose shape follows the
// insertion order, or made at once by Build, balanced by sampled medians and
// stored in pre-order (a node before its lower subtree, the lower subtree
// before the upper one).
#pragma once
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include "brioobj/Rect.h"
#include "math/XorShiftRandom.h"
#include <algorithm>
#include <limits>
#include <numeric>
#include <type_traits>
#include <vector>

namespace Image {

// A point with the position of its owner in the caller's own array.
struct CIndexedPoint {
    BObj::CPoint Center;
    int Index = 0;
};

template<class TItem>
class CKDTree {
public:
    // The median of a build is taken from at most this many sampled items.
    static constexpr int MaxMedianSamples = 20;

    bool IsEmpty() const { return nodes.IsEmpty(); }
    int Size() const { return nodes.Size(); }
    void Clear() { nodes.DeleteAll(); }
    // The nodes as stored: an item and the indices of its children (-1 for none).
    const TItem& GetItem(int node) const { return nodes[node].Item; }
    int GetLower(int node) const { return nodes[node].Lower; }
    int GetUpper(int node) const { return nodes[node].Upper; }

    // At depth d the item's x (d even) or y (d odd) goes to the lower child
    // when strictly smaller than the node's, else to the upper child.
    void Add(const TItem& item);
    // Replaces the tree by one of all the items (none leaves it empty). Each
    // node of a subtree of two or more items holds the first of them, in the
    // given order, whose coordinate on the depth's axis equals the median of
    // a sample: with s = min(count, MaxMedianSamples), s partial Fisher-Yates
    // draws random.NextInt(i, count - 1) pick the sample and the split value
    // is its sorted value at s / 2. Smaller coordinates form the lower
    // subtree, the rest (in their given order) the upper one. The generator
    // is the caller's, so that its seed and its continuation are the caller's.
    void Build(const BObj::CArray<TItem>& items, CXorShiftRandom& random);
    // Appends every item whose centre lies in the rectangle (right and bottom
    // exclusive): each node before its lower subtree, the lower subtree before
    // the upper one. A rectangle empty on a visited node's axis is an internal
    // error.
    void FindInRect(const BObj::CRect& rect, BObj::CArray<TItem>& found) const;
    // The item nearest to the query by squared Euclidean distance; of equally
    // near items the first met on the walk (near side before far side, from
    // the root). An empty tree is an internal error.
    const TItem& FindNearest(const BObj::CPoint& query) const;

private:
    struct CNode {
        TItem Item;
        int Lower = -1;
        int Upper = -1;
    };
    BObj::CArray<CNode> nodes;

    static const BObj::CPoint& centerOf(const TItem& item)
    {
        if constexpr(std::is_same_v<TItem, BObj::CPoint>) {
            return item;
        } else {
            return item.Center;
        }
    }
    static int coordinate(const BObj::CPoint& point, int depth) { return depth % 2 == 0 ? point.x : point.y; }
    static BObj::UINT64 squaredDistance(BObj::INT64 dx, BObj::INT64 dy);
    int buildNode(const BObj::CArray<TItem>& items, std::vector<int>& list, int depth, CXorShiftRandom& random,
        std::vector<int>& lower, std::vector<int>& upper);
};

template<class TItem>
void CKDTree<TItem>::Add(const TItem& item)
{
    const int index = nodes.Size();
    if(index > 0) {
        int current = 0;
        for(int depth = 0;; ++depth) {
            CNode& node = nodes[current];
            const bool lower = coordinate(centerOf(item), depth) < coordinate(centerOf(node.Item), depth);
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
void CKDTree<TItem>::Build(const BObj::CArray<TItem>& items, CXorShiftRandom& random)
{
    nodes.DeleteAll();
    if(items.IsEmpty()) {
        return;
    }
    // Pending subtrees (item indices in their given order, depth, the node and
    // side whose link receives the subtree's root). The upper subtree is pushed
    // before the lower one, so nodes are appended in pre-order. Pending lists
    // are disjoint, so they never hold more than all items together.
    struct CPending {
        std::vector<int> List;
        int Depth = 0;
        int Parent = -1;
        bool IsUpper = false;
    };
    std::vector<CPending> pending(1);
    pending[0].List.resize(static_cast<std::size_t>(items.Size()));
    std::iota(pending[0].List.begin(), pending[0].List.end(), 0);
    while(!pending.empty()) {
        CPending task = std::move(pending.back());
        pending.pop_back();
        std::vector<int> lower;
        std::vector<int> upper;
        const int index = buildNode(items, task.List, task.Depth, random, lower, upper);
        if(task.Parent >= 0) {
            (task.IsUpper ? nodes[task.Parent].Upper : nodes[task.Parent].Lower) = index;
        }
        if(!upper.empty()) {
            pending.push_back(CPending{std::move(upper), task.Depth + 1, index, true});
        }
        if(!lower.empty()) {
            pending.push_back(CPending{std::move(lower), task.Depth + 1, index, false});
        }
    }
}

// Appends the node of a non-empty list and splits the rest of the list into
// the items of its lower and upper subtrees; returns the node's index.
template<class TItem>
int CKDTree<TItem>::buildNode(const BObj::CArray<TItem>& items, std::vector<int>& list, int depth,
    CXorShiftRandom& random, std::vector<int>& lower, std::vector<int>& upper)
{
    const int count = static_cast<int>(list.size());
    BObjAssert(count > 0);
    const int index = nodes.Size();
    if(count == 1) {
        nodes.Add(CNode{items[list[0]], -1, -1});
        return index;
    }
    const int samples = std::min(count, MaxMedianSamples);
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> values(static_cast<std::size_t>(samples));
    for(int i = 0; i < samples; ++i) {
        const int j = random.NextInt(i, count - 1);
        std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
        values[static_cast<std::size_t>(i)] =
            coordinate(centerOf(items[list[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])]]), depth);
    }
    std::sort(values.begin(), values.end());
    const int split = values[static_cast<std::size_t>(samples / 2)];

    int nodeItem = -1;
    for(const int item : list) {
        const int c = coordinate(centerOf(items[item]), depth);
        if(c < split) {
            lower.push_back(item);
        } else if(c == split && nodeItem < 0) {
            nodeItem = item;
        } else {
            upper.push_back(item);
        }
    }
    BObjAssert(nodeItem >= 0);
    nodes.Add(CNode{items[nodeItem], -1, -1});
    return index;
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
        const BObj::CPoint& center = centerOf(node.Item);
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

// Exact for every pair of int points; a sum beyond the 64-bit range (points
// more than about 3 * 10^9 apart on both axes) saturates.
template<class TItem>
BObj::UINT64 CKDTree<TItem>::squaredDistance(BObj::INT64 dx, BObj::INT64 dy)
{
    const BObj::UINT64 ax = static_cast<BObj::UINT64>(dx < 0 ? -dx : dx);
    const BObj::UINT64 ay = static_cast<BObj::UINT64>(dy < 0 ? -dy : dy);
    const BObj::UINT64 sx = ax * ax;
    const BObj::UINT64 sy = ay * ay;
    return sx > std::numeric_limits<BObj::UINT64>::max() - sy ? std::numeric_limits<BObj::UINT64>::max() : sx + sy;
}

template<class TItem>
const TItem& CKDTree<TItem>::FindNearest(const BObj::CPoint& query) const
{
    BObjAssert(!nodes.IsEmpty());
    // A pending side: its subtree's root, depth and the closed bounds of the
    // part of the plane that holds the subtree's points.
    struct CSide {
        int Node = -1;
        int Depth = 0;
        BObj::INT64 Min[2];
        BObj::INT64 Max[2];
    };
    constexpr BObj::INT64 low = std::numeric_limits<int>::min();
    constexpr BObj::INT64 high = std::numeric_limits<int>::max();
    const BObj::INT64 q[2] = {query.x, query.y};
    const auto boundDistance = [&q](const CSide& side) {
        const BObj::INT64 cx = std::clamp(q[0], side.Min[0], side.Max[0]);
        const BObj::INT64 cy = std::clamp(q[1], side.Min[1], side.Max[1]);
        return squaredDistance(q[0] - cx, q[1] - cy);
    };

    int best = -1;
    BObj::UINT64 bestDistance = std::numeric_limits<BObj::UINT64>::max();
    // The far side is pushed before the near one and tested only when popped,
    // that is against the best found in the whole near side.
    std::vector<CSide> pending{CSide{0, 0, {low, low}, {high, high}}};
    while(!pending.empty()) {
        const CSide side = pending.back();
        pending.pop_back();
        if(best >= 0 && boundDistance(side) >= bestDistance) {
            continue;
        }
        const CNode& node = nodes[side.Node];
        const BObj::CPoint& center = centerOf(node.Item);
        const BObj::UINT64 distance = squaredDistance(q[0] - center.x, q[1] - center.y);
        if(best < 0 || distance < bestDistance) {
            best = side.Node;
            bestDistance = distance;
        }
        const int axis = side.Depth % 2;
        const BObj::INT64 c = coordinate(center, side.Depth);
        CSide lowerSide{node.Lower, side.Depth + 1, {side.Min[0], side.Min[1]}, {side.Max[0], side.Max[1]}};
        lowerSide.Max[axis] = std::min(lowerSide.Max[axis], c - 1);
        CSide upperSide{node.Upper, side.Depth + 1, {side.Min[0], side.Min[1]}, {side.Max[0], side.Max[1]}};
        upperSide.Min[axis] = std::max(upperSide.Min[axis], c);
        const bool upperIsNear = q[axis] >= c;
        const CSide& nearSide = upperIsNear ? upperSide : lowerSide;
        const CSide& farSide = upperIsNear ? lowerSide : upperSide;
        const auto push = [&pending](const CSide& next) {
            if(next.Node >= 0 && next.Min[0] <= next.Max[0] && next.Min[1] <= next.Max[1]) {
                pending.push_back(next);
            }
        };
        push(farSide);
        push(nearSide);
    }
    return nodes[best].Item;
}

} // namespace Image
