// Nearest-neighbour search over descriptor sets: randomised k-d trees for
// float descriptors (Euclidean distance), hierarchical clustering trees for
// binary ones (Hamming distance).
#include "CvConversions.h"
#include "ForestSearch.h"
#include "cvhelper/Exports.h"
#include <opencv2/flann.hpp>
#include <cmath>
#include <cstdint>

namespace cvHelper::Detail {

namespace {

constexpr int SearchChecks = 64;

// The index over a copy of the set and the neighbours of the last query.
template<class TValue, class TMatch>
class CTreesIndex {
public:
    void Build(const TValue* descriptors, int length, int count, int type, const cv::flann::IndexParams& params,
               cvflann::flann_distance_t distance)
    {
        Keep(descriptors, length, count, type);
        MakeIndex(params, distance);
    }
    // The copy of the set, without an index until MakeIndex.
    void Keep(const TValue* descriptors, int length, int count, int type)
    {
        Require(length > 0 && count > 0 && descriptors != nullptr, "cvHelper: a matcher needs descriptors");
        index.reset();
        neighbours.clear();
        set = cv::Mat(count, length, type, const_cast<TValue*>(descriptors)).clone();
    }
    void MakeIndex(const cv::flann::IndexParams& params, cvflann::flann_distance_t distance)
    {
        index = std::make_unique<CForestIndex>(set, params, distance);
    }
    bool HasIndex() const { return index != nullptr; }
    const cv::Mat& Set() const { return set; }
    // The neighbours of a query found without the index, nearest first.
    void SetNeighbours(const std::vector<CForestNeighbour>& found)
    {
        neighbours.clear();
        for(const CForestNeighbour& n : found) {
            neighbours.push_back(TMatch{n.Index, static_cast<float>(std::sqrt(static_cast<double>(n.Distance)))});
        }
    }

    // The query's neighbours; `root` takes the square root of the distances.
    void Find(const TValue* query, int count, int type, bool root)
    {
        Require(!set.empty(), "cvHelper: FindNeighbours before BuildIndex");
        Require(query != nullptr && count >= 0, "cvHelper: FindNeighbours needs a query");
        neighbours.clear();
        const int wanted = std::min(count, set.rows);
        if(wanted == 0) {
            return;
        }
        Require(index != nullptr, "cvHelper: FindNeighbours before BuildIndex");
        cv::Mat queryRow(1, set.cols, type, const_cast<TValue*>(query));
        cv::Mat indices;
        cv::Mat distances;
        index->knnSearch(queryRow, indices, distances, wanted, cv::flann::SearchParams(SearchChecks));
        distances.convertTo(distances, CV_64F);
        for(int i = 0; i < wanted; ++i) {
            const int found = indices.at<int>(0, i);
            if(found >= 0 && found < set.rows) {
                const double d = distances.at<double>(0, i);
                neighbours.push_back(TMatch{found, static_cast<decltype(TMatch::distance)>(root ? std::sqrt(d) : d)});
            }
        }
    }

    int Count() const { return static_cast<int>(neighbours.size()); }
    void Get(TMatch* match, int i) const
    {
        RequireIndex(i, neighbours.size());
        *match = neighbours[static_cast<std::size_t>(i)];
    }

private:
    cv::Mat set;
    std::unique_ptr<CForestIndex> index;
    std::vector<TMatch> neighbours;
};

// The trees are built and searched by CForestSearch, as the library's index
// would build and search them; the index itself is built (from the random
// state the forest was built from) only for a query the forest cannot
// answer for certain.
class CKdTreesMatcher : public IFeaturesMatcher {
public:
    ~CKdTreesMatcher() override = default;

    void BuildIndex(const float* descriptors, int length, int count) override
    {
        trees.Keep(descriptors, length, count, CV_32F);
        buildState = cv::theRNG().state;
        queueSized = false;
        if(!forest.Build(trees.Set().ptr<float>(), count, length, TreesCount)) {
            trees.MakeIndex(Params(), cvflann::FLANN_DIST_L2);
        }
    }
    void FindNeighbours(const float* query, int count) override
    {
        const cv::Mat& set = trees.Set();
        const int wanted = std::min(count, set.rows);
        if(!forest.IsEmpty() && query != nullptr && wanted > 0) {
            if(!queueSized) {
                sizeBranchQueue(set.rows);
                queueSized = true;
            }
            if(forest.Find(set.ptr<float>(), query, wanted, SearchChecks, found)) {
                trees.SetNeighbours(found);
                return;
            }
        }
        if(!forest.IsEmpty() && !trees.HasIndex() && query != nullptr && wanted > 0) {
            const std::uint64_t state = cv::theRNG().state;
            cv::theRNG().state = buildState;
            trees.MakeIndex(Params(), cvflann::FLANN_DIST_L2);
            cv::theRNG().state = state;
        }
        trees.Find(query, count, CV_32F, true);
    }
    int GetNeighboursCount() const override { return trees.Count(); }
    void GetNeighbour(CMatch* match, int i) const override { trees.Get(match, i); }

private:
    static constexpr int TreesCount = 4;
    CTreesIndex<float, CMatch> trees;
    CForestSearch forest;
    std::uint64_t buildState = 0;
    bool queueSized = false;
    std::vector<CForestNeighbour> found;

    static cv::flann::KDTreeIndexParams Params() { return cv::flann::KDTreeIndexParams(TreesCount); }

    // The library's k-d tree searches share a branch queue per thread that
    // keeps the largest capacity any index asked for, and a query whose
    // queue fills depends on it. An index's first query asks for as many
    // branches as it has points: a k-d tree index over as many equal
    // points asks the same (its build's random draws are taken back).
    static void sizeBranchQueue(int count)
    {
        const std::uint64_t state = cv::theRNG().state;
        const cv::Mat equal(count, 1, CV_32F, cv::Scalar(0));
        cv::flann::Index index(equal, cv::flann::KDTreeIndexParams(1), cvflann::FLANN_DIST_L2);
        const cv::Mat query(1, 1, CV_32F, cv::Scalar(0));
        cv::Mat indices;
        cv::Mat distances;
        index.knnSearch(query, indices, distances, 1, cv::flann::SearchParams(SearchChecks));
        cv::theRNG().state = state;
    }
};

class CHierarchicalClusteringTreesMatcher : public IBinaryFeaturesMatcher {
public:
    ~CHierarchicalClusteringTreesMatcher() override = default;

    void BuildIndex(const unsigned char* descriptors, int length, int count) override
    {
        trees.Build(descriptors, length, count, CV_8U,
                    cv::flann::HierarchicalClusteringIndexParams(32, cvflann::FLANN_CENTERS_RANDOM, 4, 100),
                    cvflann::FLANN_DIST_HAMMING);
    }
    void FindNeighbours(const unsigned char* query, int count) override { trees.Find(query, count, CV_8U, false); }
    int GetNeighboursCount() const override { return trees.Count(); }
    void GetNeighbour(CBinaryMatch* match, int i) const override { trees.Get(match, i); }

private:
    CTreesIndex<unsigned char, CBinaryMatch> trees;
};

} // namespace

} // namespace cvHelper::Detail

using namespace cvHelper;

IFeaturesMatcher* CreateKdTreesMatcher()
{
    return Detail::NewObject<Detail::CKdTreesMatcher>();
}
void ReleaseFeaturesMatcher(IFeaturesMatcher* object)
{
    delete static_cast<Detail::CKdTreesMatcher*>(object);
}
IBinaryFeaturesMatcher* CreateHierarchicalClusteringTreesMatcher()
{
    return Detail::NewObject<Detail::CHierarchicalClusteringTreesMatcher>();
}
void ReleaseBinaryFeaturesMatcher(IBinaryFeaturesMatcher* object)
{
    delete static_cast<Detail::CHierarchicalClusteringTreesMatcher*>(object);
}
