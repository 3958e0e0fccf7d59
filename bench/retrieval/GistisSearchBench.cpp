// The Gistis search: the 10 nearest of 20,000 stored GIST-sized descriptors
// (1152 values, clustered around 2000 visual words, the size of the shipped
// vocabulary) for a query, in the plain and the hashed state, beside
// OpenCV's brute-force matcher (cv::BFMatcher, NORM_L2, knnMatch) over the
// same descriptors. The plain search looks at the images of the query's 250
// nearest words; the matcher looks at every descriptor.
#include "retrieval/GistisSearchIndex.h"
#include "features/PointDescriptor.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include "brioobj/SharedFiles.h"
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Dimension = 1152;
constexpr int WordsCount = 2000;
constexpr int StoredCount = 20000;
constexpr int Neighbours = 10;
constexpr int QueriesCount = 16;

// Centres in [0, 1]; points are centres plus small noise, like the mean
// filter responses of images of a few kinds of scenes.
struct CData {
    cv::Mat Words;
    cv::Mat Stored;
    cv::Mat Queries;

    CData()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::normal_distribution<float> noise(0.0f, 0.03f);
        Words.create(WordsCount, Dimension, CV_32F);
        for(int w = 0; w < WordsCount; ++w) {
            for(int k = 0; k < Dimension; ++k) {
                Words.at<float>(w, k) = unit(random);
            }
        }
        const auto around = [&](cv::Mat& points, int count) {
            points.create(count, Dimension, CV_32F);
            for(int i = 0; i < count; ++i) {
                const int w = static_cast<int>(random() % WordsCount);
                for(int k = 0; k < Dimension; ++k) {
                    const float value = noise(random);
                    points.at<float>(i, k) = Words.at<float>(w, k) + value;
                }
            }
        };
        around(Stored, StoredCount);
        around(Queries, QueriesCount);
    }
};

const CData& Data()
{
    static const CData data;
    return data;
}

BObj::CPtr<Image::IPointDescriptor> Row(const cv::Mat& points, int row)
{
    const BObj::CPtr<Image::CPointDescriptor> d(new Image::CPointDescriptor);
    d->SetFloat(points.ptr<float>(row), Dimension);
    return d;
}

// The vocabulary as the patterns manager's Gistis file in a shared-files
// folder of this process; the index reads it once when it is initialised.
std::unique_ptr<Image::CGistisSearchIndex> Filled(bool hashed)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("ia-gistis-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "Image.Patterns");
    BObj::CArray<Image::CDescriptorsCluster> clusters;
    for(int w = 0; w < WordsCount; ++w) {
        clusters.Add(Image::CDescriptorsCluster{0.0, Row(Data().Words, w)});
    }
    const BObj::CPtr<Image::CDescriptorsClustersPattern> pattern(new Image::CDescriptorsClustersPattern);
    pattern->SetClusters(clusters);
    pattern->SetVersion(u"bench.1");
    {
        BObj::CFile file(
            BObj::CUnicodeString(BObj::Utf8ToUtf16((root / "Image.Patterns" / "clusters.gistis.2000.1.icp").string())),
            BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(pattern.Ptr());
    }
    setenv(BObj::SharedFilesPathVariable, root.string().c_str(), 1);
    Image::ReleaseAnalysisPatternsManager();
    auto index = std::make_unique<Image::CGistisSearchIndex>();
    index->Initialize(false);
    Image::ReleaseAnalysisPatternsManager();
    std::filesystem::remove_all(root);
    for(int i = 0; i < StoredCount; ++i) {
        index->AddImage(Row(Data().Stored, i), i);
    }
    if(hashed) {
        index->BuildIndex(32, nullptr);
    }
    return index;
}

void Ours(benchmark::State& state, bool hashed)
{
    const std::unique_ptr<Image::CGistisSearchIndex> index = Filled(hashed);
    std::vector<BObj::CPtr<Image::IPointDescriptor>> queries;
    for(int q = 0; q < QueriesCount; ++q) {
        queries.push_back(Row(Data().Queries, q));
    }
    BObj::CArray<Image::CGistisMatch> matches;
    int q = 0;
    for(auto _ : state) {
        index->FindSimilarImages(*queries[static_cast<std::size_t>(q)], Neighbours - 1, hashed ? 2048.0 : 1e9, matches);
        benchmark::DoNotOptimize(matches.GetPtr());
        q = (q + 1) % QueriesCount;
    }
    state.counters["found"] = matches.Size();
}

void Peer(benchmark::State& state)
{
    cv::setNumThreads(1);
    cv::BFMatcher matcher(cv::NORM_L2);
    std::vector<std::vector<cv::DMatch>> matches;
    int q = 0;
    for(auto _ : state) {
        matcher.knnMatch(Data().Queries.row(q), Data().Stored, matches, Neighbours);
        benchmark::DoNotOptimize(matches.data());
        q = (q + 1) % QueriesCount;
    }
    state.counters["found"] = static_cast<double>(matches.front().size());
}

} // namespace

BENCHMARK_CAPTURE(Ours, plain, false)
    ->Name("10 nearest of 20000 GIST descriptors, plain/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("10 nearest of 20000 GIST descriptors, plain/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, hashed, true)
    ->Name("10 nearest of 20000 GIST descriptors, hashed/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("10 nearest of 20000 GIST descriptors, hashed/peer")->Unit(benchmark::kMillisecond);
