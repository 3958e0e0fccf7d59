// The best-bin-first search of OpenCV's randomised k-d forest (the FLANN
// k-d trees index over float vectors, Euclidean distance), run over flat
// copies of the trees read back from a built index: the same leaves checked
// in the same order, the same single-precision distances and the same ties,
// so the same neighbours as the index's own k nearest search, without its
// per-query ordered set, shared branch queue and bit set.
#pragma once
#include <opencv2/flann.hpp>
#include <cstdio>
#include <vector>

namespace cvHelper::Detail {

// An index whose trees can be written out as the index saves them.
class CForestIndex : public cv::flann::Index {
public:
    using cv::flann::Index::Index;
    // False, and nothing written, unless the index is a k-d forest over
    // float vectors with the Euclidean distance.
    bool SaveTrees(std::FILE* stream);
};

// One neighbour found: the squared distance as the index computes it.
struct CForestNeighbour {
    float Distance;
    int Index;
};

class CForestSearch {
public:
    // Builds `treesCount` trees over `count` points of `length` floats
    // (packed rows) as the index builds them, from OpenCV's random state on
    // this thread, which it leaves where the index's build would: the same
    // shuffles and cut choices, the cuts' means and spreads summed in the
    // same order. False, and nothing built, for an empty set.
    bool Build(const float* points, int count, int length, int treesCount);
    // Reads the trees of `index`, built over `count` points of `length`
    // floats; false, and nothing read, when the index is not such a forest
    // or its trees do not read back whole.
    bool Read(CForestIndex& index, int count, int length);
    bool IsEmpty() const { return roots.empty(); }
    // The same trees, node for node.
    bool HasTreesOf(const CForestSearch& other) const;

    // The `wanted` nearest of `points` (the indexed set, `count` rows of
    // `length`) to the query, at most `checks` leaves checked once
    // `wanted` are found, nearest first, as the index's k nearest search
    // with those checks and no error bound returns them. False when only
    // the index's own search can tell: its branch queue (as long as the set
    // at least) could have been full, a distance is not a number, or fewer
    // than `wanted` points were reached.
    bool Find(const float* points, const float* query, int wanted, int checks,
              std::vector<CForestNeighbour>& found);

private:
    struct CNode {
        // The cut's dimension, or the point of a leaf.
        int Feature;
        float Value;
        // The children below and from the cut; -1 for a leaf.
        int Lower;
        int Upper;
    };
    struct CBranch {
        int Node;
        float MinDistance;
    };

    std::vector<CNode> nodes;
    std::vector<int> roots;
    int length = 0;
    // The search's state, kept between queries.
    std::vector<unsigned char> checked;
    std::vector<CBranch> branches;
    std::vector<CForestNeighbour> best;
    // The set as bytes when every value is a whole number from 0 to 255
    // and the vectors short enough for their sums of squares to be exact in
    // single precision (as SIFT's are); empty otherwise.
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> queryBytes;

    void keepBytes(const float* points, int count);

    bool build(const float* points, int count, int length, int treesCount);
    bool parse(const char* data, std::size_t size, int count);
    // The cut of ind[0, count): its dimension and value, and the split
    // point of the reordered indices.
    void cut(const float* points, int* ind, int count, int& split, int& feature, float& value);
    std::vector<float> mean;
    std::vector<float> spread;
};

} // namespace cvHelper::Detail
