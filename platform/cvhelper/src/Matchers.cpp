// Nearest-neighbour search over descriptor sets: randomised k-d trees for
// float descriptors (Euclidean distance), hierarchical clustering trees for
// binary ones (Hamming distance).
#include "CvConversions.h"
#include "ForestSearch.h"
#include "cvhelper/Exports.h"
#include <opencv2/flann.hpp>
#include <cmath>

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
        Require(length > 0 && count > 0 && descriptors != nullptr, "cvHelper: a matcher needs descriptors");
        cv::Mat copy = cv::Mat(count, length, type, const_cast<TValue*>(descriptors)).clone();
        index = std::make_unique<CForestIndex>(copy, params, distance);
        set = copy;
        neighbours.clear();
    }

    CForestIndex& Index() const
    {
        Require(index != nullptr, "cvHelper: FindNeighbours before BuildIndex");
        return *index;
    }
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
        Require(index != nullptr, "cvHelper: FindNeighbours before BuildIndex");
        Require(query != nullptr && count >= 0, "cvHelper: FindNeighbours needs a query");
        neighbours.clear();
        const int wanted = std::min(count, set.rows);
        if(wanted == 0) {
            return;
        }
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

class CKdTreesMatcher : public IFeaturesMatcher {
public:
    ~CKdTreesMatcher() override = default;

    void BuildIndex(const float* descriptors, int length, int count) override
    {
        trees.Build(descriptors, length, count, CV_32F, cv::flann::KDTreeIndexParams(4), cvflann::FLANN_DIST_L2);
        forest.Read(trees.Index(), count, length);
        searched = false;
    }
    // The index's first query runs its own search, so that the branch queue
    // it keeps per thread is sized by every index as it would be were it
    // asked every query; the others search the forest's copy where that
    // gives the index's answer for certain.
    void FindNeighbours(const float* query, int count) override
    {
        const cv::Mat& set = trees.Set();
        const int wanted = std::min(count, set.rows);
        if(searched && !forest.IsEmpty() && query != nullptr && wanted > 0
           && forest.Find(set.ptr<float>(), query, wanted, SearchChecks, found)) {
            trees.SetNeighbours(found);
            return;
        }
        trees.Find(query, count, CV_32F, true);
        searched = true;
    }
    int GetNeighboursCount() const override { return trees.Count(); }
    void GetNeighbour(CMatch* match, int i) const override { trees.Get(match, i); }

private:
    CTreesIndex<float, CMatch> trees;
    CForestSearch forest;
    std::vector<CForestNeighbour> found;
    bool searched = false;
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
