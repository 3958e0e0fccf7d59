// The descriptor clusterization of 20,000 descriptors into 256 words: 512-bit
// binary ones (Hamming distances, majority votes) and 128-value float ones
// (squared Euclidean distances, means), the float ones beside OpenCV's
// k-means on the same rows. Both sides start from seeded k-means++ centres
// and run the same number of iterations on one thread; ours also assigns
// every descriptor once more for the IDF values. The descriptors are noisy
// copies of 256 prototypes, as words of a vocabulary are.
#include "features/PointDescriptor.h"
#include "retrieval/DescriptorClusterization.h"
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

namespace {

constexpr int DescriptorsCount = 20000;
constexpr int WordsCount = 256;
constexpr int Iterations = 10;

// One chunk held in memory.
class CMemoryProvider : public Image::IDescriptorsProvider {
public:
    Image::CDescriptorsSet Chunk;

    bool IsBinary() const override { return Chunk.IsBinary(); }
    int GetChunksCount() const override { return 1; }
    const Image::CDescriptorsSet& GetChunk(int) override { return Chunk; }
    int GetChunkSize(int) override { return Chunk.GetCount(); }
};

struct CDescriptors {
    CMemoryProvider Provider;
    cv::Mat Rows;
};

// Noisy copies of the prototypes: binary rows with about 5% of the bits
// flipped, float rows moved by Gaussian noise; 50 images.
const CDescriptors& Descriptors(bool binary)
{
    static CDescriptors sets[2];
    CDescriptors& set = sets[binary ? 1 : 0];
    if(!set.Rows.empty()) {
        return set;
    }
    std::mt19937 random(binary ? 11 : 12);
    const int width = binary ? 64 : 128;
    cv::Mat prototypes = binary ? cv::Mat(WordsCount, width, CV_8U) : cv::Mat(WordsCount, width, CV_32F);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for(int p = 0; p < WordsCount; ++p) {
        for(int k = 0; k < width; ++k) {
            if(binary) {
                prototypes.at<unsigned char>(p, k) = static_cast<unsigned char>(random());
            } else {
                prototypes.at<float>(p, k) = value(random);
            }
        }
    }
    set.Rows = binary ? cv::Mat(DescriptorsCount, width, CV_8U) : cv::Mat(DescriptorsCount, width, CV_32F);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::uniform_int_distribution<int> prototype(0, WordsCount - 1);
    for(int i = 0; i < DescriptorsCount; ++i) {
        const int p = prototype(random);
        const BObj::CPtr<Image::CPointDescriptor> descriptor(new Image::CPointDescriptor);
        if(binary) {
            for(int k = 0; k < width; ++k) {
                unsigned char byte = prototypes.at<unsigned char>(p, k);
                for(int b = 0; b < 8; ++b) {
                    if(random() % 20 == 0) {
                        byte ^= static_cast<unsigned char>(1 << b);
                    }
                }
                set.Rows.at<unsigned char>(i, k) = byte;
            }
            descriptor->SetBinary(set.Rows.ptr<unsigned char>(i), width, 512);
        } else {
            for(int k = 0; k < width; ++k) {
                set.Rows.at<float>(i, k) = prototypes.at<float>(p, k) + noise(random);
            }
            descriptor->SetFloat(set.Rows.ptr<float>(i), width);
        }
        set.Provider.Chunk.Add(i % 50, BObj::CArray<BObj::CPtr<Image::IPointDescriptor>>{descriptor});
    }
    return set;
}

void Ours(benchmark::State& state, bool binary)
{
    CMemoryProvider& provider = const_cast<CMemoryProvider&>(Descriptors(binary).Provider);
    BObj::CArray<Image::CDescriptorsCluster> clusters;
    for(auto _ : state) {
        BObj::UINT64 seed = 42;
        Image::CDescriptorsClusterizer clusterizer(seed, 10, Iterations);
        clusterizer.Clusterize(&provider, WordsCount, false, clusters, nullptr);
        benchmark::DoNotOptimize(clusters.Size());
    }
    state.counters["words"] = clusters.Size();
}

void Peer(benchmark::State& state)
{
    const cv::Mat& rows = Descriptors(false).Rows;
    cv::setNumThreads(1);
    cv::Mat labels;
    cv::Mat centres;
    for(auto _ : state) {
        cv::setRNGSeed(42);
        const double compactness =
            cv::kmeans(rows, WordsCount, labels, cv::TermCriteria(cv::TermCriteria::MAX_ITER, Iterations, 0), 1,
                       cv::KMEANS_PP_CENTERS, centres);
        benchmark::DoNotOptimize(compactness);
    }
}

BENCHMARK_CAPTURE(Ours, float, false)->Name("Clusterize 20000 float 128 into 256/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("Clusterize 20000 float 128 into 256/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, binary, true)->Name("Clusterize 20000 binary 512 into 256/ours")->Unit(benchmark::kMillisecond);

} // namespace
