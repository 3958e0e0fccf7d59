// The helper's k-d trees matcher and its forest search against OpenCV's
// randomised k-d trees index called directly: built from the same random
// state over the same set, it gives every query the neighbours and distances
// of the index's own search (64 checks), bit for bit, and leaves the random
// state where the index's build leaves it. The sets are SIFT and KAZE
// descriptors of photo-like views (turned, scaled, unevenly lit,
// JPEG-compressed), halved queries, and vectors made to tie: repeated rows,
// few distinct values, lengths that are not a multiple of four, whole
// numbers beyond a byte or too many for exact sums, and sets so small that
// the index's branch queue fills up.
#include "ForestSearch.h"
#include "features/OpenCvHelper.h"
#include <gtest/gtest.h>
#include <opencv2/features2d.hpp>
#include <opencv2/flann.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using CMatcher = Image::COpenCvObjectHolder<cvHelper::IFeaturesMatcher>;

constexpr int Checks = 64;
constexpr std::uint64_t Seed = 0x1234567887654321ULL;

// A textured plane: soft shapes of many sizes and shades, then a view of it
// (turned by `degrees` about the vertical axis and zoomed by `zoom`) under
// light falling off across the frame, with noise, JPEG-compressed.
cv::Mat View(unsigned seed, double degrees, double zoom)
{
    constexpr int Width = 400;
    constexpr int Height = 320;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    cv::Mat plane(Height, Width, CV_8UC1, cv::Scalar(120));
    for(int i = 0; i < 160; ++i) {
        const cv::Point centre(static_cast<int>(unit(random) * Width), static_cast<int>(unit(random) * Height));
        const cv::Size axes(2 + static_cast<int>(unit(random) * 30), 2 + static_cast<int>(unit(random) * 24));
        cv::ellipse(plane, centre, axes, unit(random) * 180, 0, 360, cv::Scalar(unit(random) * 255), cv::FILLED,
                    cv::LINE_AA);
    }
    const double a = degrees * CV_PI / 180;
    const double f = Width;
    const double cx = Width / 2.0;
    const double cy = Height / 2.0;
    // u = cx + zoom f cos(a) X / (f - sin(a) X), v = cy + zoom f Y / (f - sin(a) X), X = x - cx, Y = y - cy.
    const cv::Matx33d centred(1, 0, -cx, 0, 1, -cy, 0, 0, 1);
    const cv::Matx33d turn(zoom * f * std::cos(a), 0, 0, 0, zoom * f, 0, -std::sin(a), 0, f);
    const cv::Matx33d back(1, 0, cx, 0, 1, cy, 0, 0, 1);
    cv::Mat view;
    cv::warpPerspective(plane, view, cv::Mat(back * turn * centred), plane.size(), cv::INTER_AREA,
                        cv::BORDER_CONSTANT, cv::Scalar(90));
    cv::Mat lit;
    view.convertTo(lit, CV_32F);
    for(int y = 0; y < Height; ++y) {
        for(int x = 0; x < Width; ++x) {
            lit.at<float>(y, x) *= static_cast<float>(0.5 + 0.5 * (1.0 - 0.6 * x / Width) * (1.0 - 0.3 * y / Height));
        }
    }
    cv::Mat noise(Height, Width, CV_32F);
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0, 3);
    lit += noise;
    lit.convertTo(view, CV_8UC1);
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", view, jpeg, {cv::IMWRITE_JPEG_QUALITY, 75});
    return cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE);
}

cv::Mat Descriptors(const cv::Ptr<cv::Feature2D>& extractor, const cv::Mat& image)
{
    std::vector<cv::KeyPoint> points;
    cv::Mat descriptors;
    extractor->detectAndCompute(image, cv::noArray(), points, descriptors);
    return descriptors;
}
cv::Mat SiftDescriptors(const cv::Mat& image)
{
    return Descriptors(cv::SIFT::create(700), image);
}

// `rows` vectors of `length` values among `levels` integers, every
// `repeatEvery`-th row a copy of an earlier one (0: none).
cv::Mat TiedVectors(unsigned seed, int rows, int length, int levels, int repeatEvery)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, levels - 1);
    cv::Mat set(rows, length, CV_32F);
    for(int r = 0; r < rows; ++r) {
        if(repeatEvery > 0 && r > 0 && r % repeatEvery == 0) {
            set.row(static_cast<int>(random() % static_cast<unsigned>(r))).copyTo(set.row(r));
            continue;
        }
        for(int c = 0; c < length; ++c) {
            set.at<float>(r, c) = static_cast<float>(value(random));
        }
    }
    return set;
}

struct CCase {
    std::string Name;
    cv::Mat Set;
    cv::Mat Queries;
};

std::vector<CCase> Cases()
{
    const cv::Mat front = SiftDescriptors(View(7, 0, 1.0));
    const cv::Mat turned = SiftDescriptors(View(7, 35, 1.0));
    const cv::Mat scaled = SiftDescriptors(View(7, 10, 0.7));
    const cv::Mat other = SiftDescriptors(View(8, 20, 1.2));
    std::vector<CCase> cases = {
        {"front in turned", turned, front},
        {"turned in front", front, turned},
        {"scaled in front", front, scaled},
        {"another scene in front", front, other},
        {"front in itself", front, front},
        {"a few front points", front.rowRange(0, 40), turned},
        {"KAZE, front in turned", Descriptors(cv::KAZE::create(), View(9, 0, 1.0)),
         Descriptors(cv::KAZE::create(), View(9, 30, 0.9))},
        {"front in turned halved", front, turned * 0.5},
        {"levels 0-3, length 128, repeats", TiedVectors(1, 600, 128, 4, 7), TiedVectors(2, 300, 128, 4, 5)},
        {"levels 0-399, length 64", TiedVectors(12, 500, 64, 400, 9), TiedVectors(13, 200, 64, 400, 0)},
        {"levels 0-1, length 300", TiedVectors(14, 400, 300, 2, 0), TiedVectors(15, 100, 300, 2, 0)},
        {"levels 0-1, length 7", TiedVectors(3, 500, 7, 2, 0), TiedVectors(4, 200, 7, 2, 0)},
        {"levels 0-2, length 5, all rows twice", TiedVectors(5, 300, 5, 3, 2), TiedVectors(6, 150, 5, 3, 0)},
        {"one row", TiedVectors(7, 1, 9, 5, 0), TiedVectors(8, 20, 9, 5, 0)},
        {"length 1", TiedVectors(9, 80, 1, 6, 0), TiedVectors(10, 40, 1, 6, 0)},
    };
    for(const int rows : {2, 3, 5, 8, 13, 21}) {
        cases.push_back({"small set of " + std::to_string(rows), TiedVectors(20 + rows, rows, 6, 3, 3),
                         TiedVectors(40 + rows, 30, 6, 3, 0)});
    }
    return cases;
}

struct CFound {
    int Index;
    float Distance;
};

TEST(KdTreesMatcher, GivesTheIndexsOwnNeighboursAndLeavesItsRandomState)
{
    const std::vector<CCase> cases = Cases();
    ASSERT_GT(cases[0].Set.rows, 300);
    ASSERT_GT(cases[0].Queries.rows, 300);
    for(const CCase& c : cases) {
        ASSERT_TRUE(c.Set.isContinuous() || c.Set.rows > 0);
        const cv::Mat set = c.Set.clone();
        const cv::Mat queries = c.Queries.clone();
        for(const int wanted : {1, 2, 3, 10}) {
            const std::string where = c.Name + ", " + std::to_string(wanted) + " wanted";
            const CMatcher matcher;
            cv::theRNG().state = Seed;
            matcher.Call([&](cvHelper::IFeaturesMatcher& m) { m.BuildIndex(set.ptr<float>(), set.cols, set.rows); });
            const std::uint64_t afterHelper = cv::theRNG().state;
            cv::theRNG().state = Seed;
            cv::flann::Index index(set, cv::flann::KDTreeIndexParams(4), cvflann::FLANN_DIST_L2);
            EXPECT_EQ(afterHelper, cv::theRNG().state) << where;
            const int expectedCount = std::min(wanted, set.rows);
            for(int q = 0; q < queries.rows; ++q) {
                cv::Mat indices;
                cv::Mat distances;
                index.knnSearch(queries.row(q), indices, distances, expectedCount, cv::flann::SearchParams(Checks));
                std::vector<CFound> found;
                matcher.Call([&](cvHelper::IFeaturesMatcher& m) {
                    m.FindNeighbours(queries.ptr<float>(q), wanted);
                    for(int i = 0; i < m.GetNeighboursCount(); ++i) {
                        cvHelper::CMatch match{};
                        m.GetNeighbour(&match, i);
                        found.push_back(CFound{match.index, match.distance});
                    }
                });
                ASSERT_EQ(static_cast<int>(found.size()), expectedCount) << where << ", query " << q;
                for(int i = 0; i < expectedCount; ++i) {
                    EXPECT_EQ(found[static_cast<std::size_t>(i)].Index, indices.at<int>(0, i))
                        << where << ", query " << q << ", neighbour " << i;
                    const float root = static_cast<float>(std::sqrt(static_cast<double>(distances.at<float>(0, i))));
                    EXPECT_EQ(found[static_cast<std::size_t>(i)].Distance, root)
                        << where << ", query " << q << ", neighbour " << i;
                }
            }
            // The queries took no random draws.
            EXPECT_EQ(cv::theRNG().state, afterHelper) << where;
        }
    }
}

TEST(KdForestSearch, ReadsTheTreesAndFindsTheIndexsNeighbours)
{
    for(const CCase& c : Cases()) {
        const cv::Mat set = c.Set.clone();
        cv::theRNG().state = Seed;
        cvHelper::Detail::CForestIndex index(set, cv::flann::KDTreeIndexParams(4), cvflann::FLANN_DIST_L2);
        cvHelper::Detail::CForestSearch search;
        ASSERT_TRUE(search.Read(index, set.rows, set.cols)) << c.Name;
        int decided = 0;
        std::vector<cvHelper::Detail::CForestNeighbour> found;
        for(int q = 0; q < c.Queries.rows; ++q) {
            const int wanted = std::min(2, set.rows);
            cv::Mat indices;
            cv::Mat distances;
            index.knnSearch(c.Queries.row(q), indices, distances, wanted, cv::flann::SearchParams(Checks));
            if(!search.Find(set.ptr<float>(), c.Queries.ptr<float>(q), wanted, Checks, found)) {
                continue;
            }
            ++decided;
            ASSERT_EQ(static_cast<int>(found.size()), wanted) << c.Name << ", query " << q;
            for(int i = 0; i < wanted; ++i) {
                EXPECT_EQ(found[static_cast<std::size_t>(i)].Index, indices.at<int>(0, i)) << c.Name << ", query " << q;
                EXPECT_EQ(found[static_cast<std::size_t>(i)].Distance, distances.at<float>(0, i))
                    << c.Name << ", query " << q;
            }
        }
        // The branch queue cannot fill while it holds fewer branches than a
        // large set has points: every query is decided without the index.
        if(set.rows >= 300) {
            EXPECT_EQ(decided, c.Queries.rows) << c.Name;
        }
    }
}

TEST(KdForestSearch, BuildsTheIndexsTreesFromTheSameRandomState)
{
    for(const CCase& c : Cases()) {
        const cv::Mat set = c.Set.clone();
        cv::theRNG().state = Seed;
        cvHelper::Detail::CForestSearch built;
        ASSERT_TRUE(built.Build(set.ptr<float>(), set.rows, set.cols, 4)) << c.Name;
        const std::uint64_t afterBuilt = cv::theRNG().state;
        cv::theRNG().state = Seed;
        cvHelper::Detail::CForestIndex index(set, cv::flann::KDTreeIndexParams(4), cvflann::FLANN_DIST_L2);
        EXPECT_EQ(afterBuilt, cv::theRNG().state) << c.Name;
        cvHelper::Detail::CForestSearch read;
        ASSERT_TRUE(read.Read(index, set.rows, set.cols)) << c.Name;
        EXPECT_TRUE(built.HasTreesOf(read)) << c.Name;
        // Another random state draws other trees (sets of a few points aside).
        if(set.rows >= 20) {
            cv::theRNG().state = Seed + 1;
            cvHelper::Detail::CForestSearch other;
            ASSERT_TRUE(other.Build(set.ptr<float>(), set.rows, set.cols, 4)) << c.Name;
            EXPECT_FALSE(other.HasTreesOf(read)) << c.Name;
        }
    }
    cvHelper::Detail::CForestSearch none;
    const float point[2] = {1, 2};
    EXPECT_FALSE(none.Build(point, 0, 2, 4));
    EXPECT_FALSE(none.Build(nullptr, 1, 2, 4));
    EXPECT_TRUE(none.IsEmpty());
}

// The neighbours of every row of `queries` in `set`, two wanted, by the
// library's index or by the helper's matcher, the indexes built from Seed.
using TNeighbours = std::vector<std::vector<int>>;
TNeighbours LibraryNeighbours(const cv::Mat& set, const cv::Mat& queries)
{
    cv::theRNG().state = Seed;
    cv::flann::Index index(set, cv::flann::KDTreeIndexParams(4), cvflann::FLANN_DIST_L2);
    TNeighbours all;
    for(int q = 0; q < queries.rows; ++q) {
        cv::Mat indices;
        cv::Mat distances;
        index.knnSearch(queries.row(q), indices, distances, 2, cv::flann::SearchParams(Checks));
        all.push_back({indices.at<int>(0, 0), indices.at<int>(0, 1)});
    }
    return all;
}
TNeighbours HelperNeighbours(const cv::Mat& set, const cv::Mat& queries)
{
    const CMatcher matcher;
    cv::theRNG().state = Seed;
    TNeighbours all;
    matcher.Call([&](cvHelper::IFeaturesMatcher& m) {
        m.BuildIndex(set.ptr<float>(), set.cols, set.rows);
        for(int q = 0; q < queries.rows; ++q) {
            m.FindNeighbours(queries.ptr<float>(q), 2);
            std::vector<int> found;
            for(int i = 0; i < m.GetNeighboursCount(); ++i) {
                cvHelper::CMatch match{};
                m.GetNeighbour(&match, i);
                found.push_back(match.index);
            }
            all.push_back(found);
        }
    });
    return all;
}

// The library's searches on one thread share a branch queue as long as the
// largest set searched so far; on a set of a few points it fills up unless
// a larger set was searched before, and the neighbours depend on it. The
// helper's searches leave the queue as the library's would: on a new
// thread each (a queue of its own), a large set searched before a small one
// gives the library's neighbours of the small one in either case.
TEST(KdTreesMatcher, SizesTheLibrarysBranchQueueAsItsOwnSearchWould)
{
    const cv::Mat large = TiedVectors(51, 400, 4, 3, 0);
    const cv::Mat small = TiedVectors(102, 4, 4, 3, 0);
    const cv::Mat queries = TiedVectors(202, 60, 4, 3, 0);
    const auto onNewThread = [](const std::function<TNeighbours()>& work) {
        TNeighbours result;
        std::thread thread([&] { result = work(); });
        thread.join();
        return result;
    };
    const TNeighbours afterLarge = onNewThread([&] {
        LibraryNeighbours(large, queries.rowRange(0, 1));
        return LibraryNeighbours(small, queries);
    });
    const TNeighbours alone = onNewThread([&] { return LibraryNeighbours(small, queries); });
    // The case shows the queue's size at work.
    ASSERT_NE(afterLarge, alone);
    EXPECT_EQ(onNewThread([&] {
                  HelperNeighbours(large, queries.rowRange(0, 1));
                  return HelperNeighbours(small, queries);
              }),
              afterLarge);
    EXPECT_EQ(onNewThread([&] { return HelperNeighbours(small, queries); }), alone);
}

TEST(KdForestSearch, ReadsNoOtherIndex)
{
    const cv::Mat set = TiedVectors(11, 50, 8, 4, 0);
    cvHelper::Detail::CForestIndex linear(set, cv::flann::LinearIndexParams(), cvflann::FLANN_DIST_L2);
    cvHelper::Detail::CForestSearch search;
    EXPECT_FALSE(search.Read(linear, set.rows, set.cols));
    EXPECT_TRUE(search.IsEmpty());
    cvHelper::Detail::CForestIndex manhattan(set, cv::flann::KDTreeIndexParams(4), cvflann::FLANN_DIST_L1);
    EXPECT_FALSE(search.Read(manhattan, set.rows, set.cols));
    cvHelper::Detail::CForestIndex trees(set, cv::flann::KDTreeIndexParams(4), cvflann::FLANN_DIST_L2);
    // A set of another size does not read back whole.
    EXPECT_FALSE(search.Read(trees, set.rows + 1, set.cols));
    EXPECT_FALSE(search.Read(trees, set.rows - 1, set.cols));
    EXPECT_TRUE(search.Read(trees, set.rows, set.cols));
    EXPECT_FALSE(search.IsEmpty());
}

} // namespace
