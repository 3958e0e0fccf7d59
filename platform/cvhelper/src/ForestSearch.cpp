#include "ForestSearch.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The library rounds every product before its sum: no fused multiply-adds
// here either, whatever the target.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace cvHelper::Detail {

namespace {

// A tree node as the index saves it: the cut's dimension (a leaf's point),
// the cut's value and the children's addresses (both null for a leaf).
struct CSavedNode {
    int Feature;
    float Value;
    const void* Lower;
    const void* Upper;
};

// The squared distance in the index's order: groups of four summed in
// turn, each group's squares added left to right.
float squaredDistance(const float* a, const float* b, int n)
{
    float result = 0;
    int i = 0;
    for(; i + 3 < n; i += 4) {
        const float d0 = a[i] - b[i];
        const float d1 = a[i + 1] - b[i + 1];
        const float d2 = a[i + 2] - b[i + 2];
        const float d3 = a[i + 3] - b[i + 3];
        result += d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3;
    }
    for(; i < n; ++i) {
        const float d = a[i] - b[i];
        result += d * d;
    }
    return result;
}

// The squared distance summed in another order, four lanes at a time: a
// quick bound, not the index's value.
float roughDistance(const float* a, const float* b, int n)
{
    int i = 0;
    float result = 0;
#if defined(__SSE2__)
    __m128 sum0 = _mm_setzero_ps();
    __m128 sum1 = _mm_setzero_ps();
    for(; i + 8 <= n; i += 8) {
        const __m128 d0 = _mm_sub_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i));
        const __m128 d1 = _mm_sub_ps(_mm_loadu_ps(a + i + 4), _mm_loadu_ps(b + i + 4));
        sum0 = _mm_add_ps(sum0, _mm_mul_ps(d0, d0));
        sum1 = _mm_add_ps(sum1, _mm_mul_ps(d1, d1));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_add_ps(sum0, sum1));
    result = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
#endif
    for(; i < n; ++i) {
        const float d = a[i] - b[i];
        result += d * d;
    }
    return result;
}

// Whether the index's distance of the point whose rough distance is given
// is surely at least `worst`: sums of the same n non-negative rounded
// squares in any order are within a relative (n + 1) 2^-24 of the exact
// sum, apart from underflow, which a rough distance above 1e-30 rules out.
bool surelyNotBelow(float rough, float worst, int n)
{
    const double margin = 4.0 * (n + 2) * 0x1p-24;
    return std::isfinite(rough) && rough > 1e-30f && static_cast<double>(rough) * (1.0 - margin) > worst;
}

// Longest vectors whose squared distances of values 0 to 255 stay below
// 2^24: every partial sum of the index's is then a whole number it holds
// exactly, whatever the order.
constexpr int LongestWholeVector = (1 << 24) / (255 * 255);

// The value as a byte when it is a whole number from 0 to 255.
bool toByte(float value, unsigned char& byte)
{
    if(!(value >= 0.0f && value <= 255.0f)) {
        return false;
    }
    const auto whole = static_cast<unsigned char>(value);
    byte = whole;
    return static_cast<float>(whole) == value;
}

// The squared distance of byte vectors, exactly.
int squaredByteDistance(const unsigned char* a, const unsigned char* b, int n)
{
    int i = 0;
    int result = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = _mm_setzero_si128();
    for(; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
        const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
        sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)));
    }
    alignas(16) int lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
    result = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
    for(; i < n; ++i) {
        const int d = static_cast<int>(a[i]) - static_cast<int>(b[i]);
        result += d * d;
    }
    return result;
}

// The branch queue's order: the least distance on top.
struct CFartherBranch {
    template<class TBranch>
    bool operator()(const TBranch& x, const TBranch& y) const
    {
        return y.MinDistance < x.MinDistance;
    }
};

struct CMemoryStream {
    char* Data = nullptr;
    std::size_t Size = 0;
    std::FILE* Stream = nullptr;

    CMemoryStream() { Stream = open_memstream(&Data, &Size); }
    ~CMemoryStream()
    {
        if(Stream != nullptr) {
            std::fclose(Stream);
        }
        std::free(Data);
    }
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;
    // Flushes and closes the stream; Data and Size then hold what was written.
    bool Close()
    {
        const bool closed = std::fclose(Stream) == 0;
        Stream = nullptr;
        return closed;
    }
};

} // namespace

bool CForestIndex::SaveTrees(std::FILE* stream)
{
    if(index == nullptr || getAlgorithm() != cvflann::FLANN_INDEX_KDTREE || getDistance() != cvflann::FLANN_DIST_L2
       || featureType != CV_32F) {
        return false;
    }
    // The object the index builds for float vectors and this distance.
    static_cast<::cvflann::Index<::cvflann::L2<float>>*>(index)->saveIndex(stream);
    return true;
}

namespace {

// The index's sample for a cut's means and spreads, and the number of the
// largest spreads the cut's dimension is drawn from.
constexpr int SampledPoints = 101;
constexpr int CutCandidates = 5;

// sum[k] += v[k]; one lane per dimension, so each sum keeps its order.
void addTo(float* sum, const float* v, int n)
{
    int k = 0;
#if defined(__SSE2__)
    for(; k + 4 <= n; k += 4) {
        _mm_storeu_ps(sum + k, _mm_add_ps(_mm_loadu_ps(sum + k), _mm_loadu_ps(v + k)));
    }
#endif
    for(; k < n; ++k) {
        sum[k] += v[k];
    }
}

// sum[k] += (v[k] - mean[k])^2, each square rounded before its sum.
void addSquaredDeviations(float* sum, const float* v, const float* mean, int n)
{
    int k = 0;
#if defined(__SSE2__)
    for(; k + 4 <= n; k += 4) {
        const __m128 d = _mm_sub_ps(_mm_loadu_ps(v + k), _mm_loadu_ps(mean + k));
        _mm_storeu_ps(sum + k, _mm_add_ps(_mm_loadu_ps(sum + k), _mm_mul_ps(d, d)));
    }
#endif
    for(; k < n; ++k) {
        const float d = v[k] - mean[k];
        sum[k] += d * d;
    }
}

} // namespace

void CForestSearch::keepBytes(const float* points, int count)
{
    bytes.clear();
    if(length > LongestWholeVector) {
        return;
    }
    const std::size_t size = static_cast<std::size_t>(count) * static_cast<std::size_t>(length);
    bytes.resize(size);
    for(std::size_t i = 0; i < size; ++i) {
        if(!toByte(points[i], bytes[i])) {
            bytes.clear();
            return;
        }
    }
    queryBytes.resize(static_cast<std::size_t>(length));
}

bool CForestSearch::Build(const float* points, int count, int vectorLength, int treesCount)
{
    try {
        return build(points, count, vectorLength, treesCount);
    } catch(...) {
        // No part of a forest is searched.
        nodes.clear();
        roots.clear();
        throw;
    }
}

bool CForestSearch::build(const float* points, int count, int vectorLength, int treesCount)
{
    nodes.clear();
    roots.clear();
    if(points == nullptr || count <= 0 || vectorLength <= 0 || treesCount <= 0) {
        return false;
    }
    length = vectorLength;
    mean.resize(static_cast<std::size_t>(length));
    spread.resize(static_cast<std::size_t>(length));
    nodes.reserve(static_cast<std::size_t>(treesCount) * (2 * static_cast<std::size_t>(count) - 1));
    std::vector<int> order(static_cast<std::size_t>(count));
    for(int i = 0; i < count; ++i) {
        order[static_cast<std::size_t>(i)] = i;
    }
    struct CTask {
        int First;
        int Count;
        int Parent;
        bool Upper;
    };
    std::vector<CTask> tasks;
    for(int tree = 0; tree < treesCount; ++tree) {
        // Each tree shuffles the order the previous one left.
        cv::randShuffle(order);
        // Depth first, the lower part before the upper one: the order in
        // which the index draws its cuts.
        tasks.push_back(CTask{0, count, -1, false});
        while(!tasks.empty()) {
            const CTask task = tasks.back();
            tasks.pop_back();
            const int made = static_cast<int>(nodes.size());
            if(task.Parent < 0) {
                roots.push_back(made);
            } else if(task.Upper) {
                nodes[static_cast<std::size_t>(task.Parent)].Upper = made;
            } else {
                nodes[static_cast<std::size_t>(task.Parent)].Lower = made;
            }
            int* ind = order.data() + task.First;
            if(task.Count == 1) {
                nodes.push_back(CNode{*ind, 0.0f, -1, -1});
                continue;
            }
            int split = 0;
            int feature = 0;
            float value = 0;
            cut(points, ind, task.Count, split, feature, value);
            nodes.push_back(CNode{feature, value, -1, -1});
            tasks.push_back(CTask{task.First + split, task.Count - split, made, true});
            tasks.push_back(CTask{task.First, split, made, false});
        }
    }
    checked.assign(static_cast<std::size_t>(count), 0);
    keepBytes(points, count);
    return true;
}

void CForestSearch::cut(const float* points, int* ind, int count, int& split, int& feature, float& value)
{
    const auto row = [&](int i) { return points + static_cast<std::size_t>(i) * static_cast<std::size_t>(length); };
    std::fill(mean.begin(), mean.end(), 0.0f);
    std::fill(spread.begin(), spread.end(), 0.0f);
    const int sampled = std::min(SampledPoints, count);
    for(int j = 0; j < sampled; ++j) {
        addTo(mean.data(), row(ind[j]), length);
    }
    for(float& m : mean) {
        m /= static_cast<float>(sampled);
    }
    for(int j = 0; j < sampled; ++j) {
        addSquaredDeviations(spread.data(), row(ind[j]), mean.data(), length);
    }
    // One of the largest spreads at random, the list kept sorted by
    // bubbling each newcomer down from its end.
    int num = 0;
    int top[CutCandidates] = {};
    for(int i = 0; i < length; ++i) {
        const float v = spread[static_cast<std::size_t>(i)];
        if(num < CutCandidates || v > spread[static_cast<std::size_t>(top[num - 1])]) {
            if(num < CutCandidates) {
                top[num++] = i;
            } else {
                top[num - 1] = i;
            }
            int j = num - 1;
            while(j > 0 && spread[static_cast<std::size_t>(top[j])] > spread[static_cast<std::size_t>(top[j - 1])]) {
                std::swap(top[j], top[j - 1]);
                --j;
            }
        }
    }
    feature = top[cvflann::rand_int(num)];
    value = mean[static_cast<std::size_t>(feature)];
    // From `left` on, the points that `before` holds for to the front and
    // those `after` holds for to the back (the two differ for NaN); the
    // first position after the front ones.
    const auto partition = [&](int left, auto before, auto after) {
        int right = count - 1;
        for(;;) {
            while(left <= right && before(row(ind[left])[feature])) {
                ++left;
            }
            while(left <= right && after(row(ind[right])[feature])) {
                --right;
            }
            if(left > right) {
                return left;
            }
            std::swap(ind[left], ind[right]);
            ++left;
            --right;
        }
    };
    // Below the value to the front, then those equal to it after them.
    const int lim1 = partition(0, [value](float x) { return x < value; }, [value](float x) { return x >= value; });
    const int lim2 = partition(lim1, [value](float x) { return x <= value; }, [value](float x) { return x > value; });
    if(lim1 > count / 2) {
        split = lim1;
    } else if(lim2 < count / 2) {
        split = lim2;
    } else {
        split = count / 2;
    }
    // All on one side: split in the middle.
    if(lim1 == count || lim2 == 0) {
        split = count / 2;
    }
}

bool CForestSearch::HasTreesOf(const CForestSearch& other) const
{
    if(roots != other.roots || nodes.size() != other.nodes.size() || length != other.length) {
        return false;
    }
    for(std::size_t i = 0; i < nodes.size(); ++i) {
        const CNode& a = nodes[i];
        const CNode& b = other.nodes[i];
        const bool leaf = a.Lower < 0;
        if(a.Feature != b.Feature || a.Lower != b.Lower || a.Upper != b.Upper
           || (!leaf && std::memcmp(&a.Value, &b.Value, sizeof(float)) != 0)) {
            return false;
        }
    }
    return true;
}

bool CForestSearch::Read(CForestIndex& index, int count, int vectorLength)
{
    nodes.clear();
    roots.clear();
    bytes.clear();
    if(count <= 0 || vectorLength <= 0) {
        return false;
    }
    CMemoryStream saved;
    if(saved.Stream == nullptr || !index.SaveTrees(saved.Stream) || !saved.Close()) {
        return false;
    }
    length = vectorLength;
    if(!parse(saved.Data, saved.Size, count)) {
        nodes.clear();
        roots.clear();
        return false;
    }
    checked.assign(static_cast<std::size_t>(count), 0);
    return true;
}

// The trees' count, then each tree's nodes in pre-order, a node's lower
// subtree before its upper one. Every tree must hold each point once in a
// leaf, every cut a dimension of the vectors, and nothing may follow.
bool CForestSearch::parse(const char* data, std::size_t size, int count)
{
    std::size_t offset = 0;
    int treesCount = 0;
    if(size < sizeof(treesCount)) {
        return false;
    }
    std::memcpy(&treesCount, data, sizeof(treesCount));
    offset += sizeof(treesCount);
    if(treesCount <= 0) {
        return false;
    }
    std::vector<unsigned char> seen;
    // Nodes whose children are still to be read: (node, next child 0 or 1).
    std::vector<std::pair<int, int>> open;
    for(int tree = 0; tree < treesCount; ++tree) {
        seen.assign(static_cast<std::size_t>(count), 0);
        int leaves = 0;
        int parent = -1;
        int side = 0;
        do {
            CSavedNode saved{};
            if(size - offset < sizeof(saved)) {
                return false;
            }
            std::memcpy(&saved, data + offset, sizeof(saved));
            offset += sizeof(saved);
            if((saved.Lower == nullptr) != (saved.Upper == nullptr)) {
                return false;
            }
            const int made = static_cast<int>(nodes.size());
            const bool leaf = saved.Lower == nullptr;
            if(leaf) {
                if(saved.Feature < 0 || saved.Feature >= count || seen[static_cast<std::size_t>(saved.Feature)] != 0) {
                    return false;
                }
                seen[static_cast<std::size_t>(saved.Feature)] = 1;
                ++leaves;
            } else if(saved.Feature < 0 || saved.Feature >= length) {
                return false;
            }
            nodes.push_back(CNode{saved.Feature, saved.Value, -1, -1});
            if(parent < 0) {
                roots.push_back(made);
            } else {
                (side == 0 ? nodes[static_cast<std::size_t>(parent)].Lower
                           : nodes[static_cast<std::size_t>(parent)].Upper) = made;
            }
            if(!leaf) {
                open.emplace_back(made, 0);
            }
            // The next node read is the first open node's next child.
            parent = -1;
            while(!open.empty()) {
                auto& [node, next] = open.back();
                if(next < 2) {
                    parent = node;
                    side = next++;
                    break;
                }
                open.pop_back();
            }
        } while(parent >= 0);
        if(leaves != count) {
            return false;
        }
    }
    return offset == size;
}

bool CForestSearch::Find(const float* points, const float* query, int wanted, int checks,
                         std::vector<CForestNeighbour>& found)
{
    found.clear();
    const std::size_t count = checked.size();
    if(roots.empty() || wanted <= 0) {
        return false;
    }
    std::fill(checked.begin(), checked.end(), 0);
    branches.clear();
    best.clear();
    // Whole-number sets and queries: the distances of their bytes are the index's.
    bool whole = !bytes.empty();
    for(int k = 0; whole && k < length; ++k) {
        whole = toByte(query[k], queryBytes[static_cast<std::size_t>(k)]);
    }
    float worst = std::numeric_limits<float>::max();
    bool full = false;
    int checkCount = 0;
    bool decided = true;

    const auto add = [&](float distance, int index) {
        if(!(distance < worst)) {
            // Not a number: the index's ordered set would take it, in no
            // order this search can follow.
            decided = decided && !std::isnan(distance);
            return;
        }
        const CForestNeighbour entry{distance, index};
        const auto at = std::lower_bound(best.begin(), best.end(), entry, [](const auto& a, const auto& b) {
            return a.Distance < b.Distance || (a.Distance == b.Distance && a.Index < b.Index);
        });
        best.insert(at, entry);
        if(full) {
            best.pop_back();
            worst = best.back().Distance;
        } else if(static_cast<int>(best.size()) == wanted) {
            full = true;
            worst = best.back().Distance;
        }
    };
    // From `node` down the nearer side of each cut to a leaf, the farther
    // sides queued.
    const auto descend = [&](int node, float minDistance) {
        for(;;) {
            if(worst < minDistance) {
                return;
            }
            const CNode& n = nodes[static_cast<std::size_t>(node)];
            if(n.Lower < 0) {
                const auto index = static_cast<std::size_t>(n.Feature);
                if(checked[index] != 0 || (checkCount >= checks && full)) {
                    return;
                }
                checked[index] = 1;
                ++checkCount;
                if(whole) {
                    add(static_cast<float>(squaredByteDistance(bytes.data() + index * static_cast<std::size_t>(length),
                                                               queryBytes.data(), length)),
                        n.Feature);
                    return;
                }
                const float* point = points + index * static_cast<std::size_t>(length);
                // Most points checked are farther than the worst kept: a
                // quick bound shows it, and the index's sum is made for the others.
                if(!full || !surelyNotBelow(roughDistance(point, query, length), worst, length)) {
                    add(squaredDistance(point, query, length), n.Feature);
                }
                return;
            }
            const float value = query[n.Feature];
            const float difference = value - n.Value;
            const int nearer = difference < 0 ? n.Lower : n.Upper;
            const int farther = difference < 0 ? n.Upper : n.Lower;
            const float farDistance = minDistance + (value - n.Value) * (value - n.Value);
            if(farDistance < worst || !full) {
                // The index's queue holds at least as many branches as there
                // are points; past that only the index itself can tell.
                if(branches.size() >= count) {
                    decided = false;
                    return;
                }
                // Brought near while other branches are searched.
                __builtin_prefetch(&nodes[static_cast<std::size_t>(farther)]);
                branches.push_back(CBranch{farther, farDistance});
                std::push_heap(branches.begin(), branches.end(), CFartherBranch{});
            }
            node = nearer;
        }
    };

    for(const int root : roots) {
        descend(root, 0);
        if(!decided) {
            return false;
        }
        if(checkCount >= checks && full) {
            break;
        }
    }
    while(!branches.empty()) {
        const CBranch branch = branches.front();
        std::pop_heap(branches.begin(), branches.end(), CFartherBranch{});
        branches.pop_back();
        if(!(checkCount < checks || !full)) {
            break;
        }
        descend(branch.Node, branch.MinDistance);
        if(!decided) {
            return false;
        }
    }
    if(!full) {
        return false;
    }
    found = best;
    return true;
}

} // namespace cvHelper::Detail
