// The nearest visual word of every descriptor of an image-sized set, beside
// OpenCV's brute-force matcher on the same words and queries, on one thread
// as ours runs: 512-bit binary words by Hamming distance and 128-value float
// words by squared Euclidean distance.
#include "features/PointDescriptor.h"
#include "retrieval/VisualWordsAssigner.h"
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <random>
#include <vector>

namespace {

// Words and queries are generated from different fixed seeds, each set in two forms: descriptor
// objects for our assigner and matrix rows for OpenCV. Ours prepares the assigner once, untimed,
// and then looks up the queries one by one; the peer matches the whole query matrix in one call.
// Both thus search 2000 words for each of 2000 queries.
constexpr int WordsCount = 2000;
constexpr int QueriesCount = 2000;

// Descriptor i and row i hold the same values, so both sides work on equal data.
struct CDescriptorSet {
    BObj::CArray<BObj::CPtr<Image::IPointDescriptor>> Descriptors;
    cv::Mat Rows;
};

// Binary rows of 64 bytes, or float rows of 128 values in [0, 1).
CDescriptorSet MakeSet(bool binary, int count, unsigned seed)
{
    std::mt19937 random(seed);
    CDescriptorSet set;
    set.Rows = binary ? cv::Mat(count, 64, CV_8U) : cv::Mat(count, 128, CV_32F);
    for(int i = 0; i < count; ++i) {
        const BObj::CPtr<Image::CPointDescriptor> descriptor(new Image::CPointDescriptor);
        if(binary) {
            for(int b = 0; b < 64; ++b) {
                // The cast keeps the low 8 bits of each random number; 64 such bytes make the 512
                // bits passed below.
                set.Rows.at<unsigned char>(i, b) = static_cast<unsigned char>(random());
            }
            descriptor->SetBinary(set.Rows.ptr<unsigned char>(i), 64, 512);
        } else {
            std::uniform_real_distribution<float> value(0.0f, 1.0f);
            for(int v = 0; v < 128; ++v) {
                set.Rows.at<float>(i, v) = value(random);
            }
            // The row's memory stays valid as long as the set: returning the set moves or shares
            // the matrix buffer and does not relocate it.
            descriptor->SetFloat(set.Rows.ptr<float>(i), 128);
        }
        set.Descriptors.Add(descriptor);
    }
    return set;
}

void Ours(benchmark::State& state, bool binary)
{
    const CDescriptorSet words = MakeSet(binary, WordsCount, 1);
    const CDescriptorSet queries = MakeSet(binary, QueriesCount, 2);
    Image::CVisualWordsAssigner assigner;
    assigner.Initialize(words.Descriptors, false);
    // Allocated once before the loop, so the timed passes only overwrite the results.
    std::vector<int> nearest(QueriesCount);
    for(auto _ : state) {
        for(int i = 0; i < QueriesCount; ++i) {
            nearest[static_cast<std::size_t>(i)] = assigner.FindNearestWord(*queries.Descriptors[i]);
        }
        benchmark::DoNotOptimize(nearest.data());
    }
}

void Peer(benchmark::State& state, bool binary)
{
    const CDescriptorSet words = MakeSet(binary, WordsCount, 1);
    const CDescriptorSet queries = MakeSet(binary, QueriesCount, 2);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    // The squared distance skips the square root, which does not change which word is nearest.
    // Without cross-checking, the matcher's default, each query gets its one best word.
    cv::BFMatcher matcher(binary ? cv::NORM_HAMMING : cv::NORM_L2SQR);
    std::vector<cv::DMatch> matches;
    for(auto _ : state) {
        // The queries come first and the words second; swapped, the call would look for the
        // nearest query of each word.
        matcher.match(queries.Rows, words.Rows, matches);
        benchmark::DoNotOptimize(matches.data());
    }
    cv::setNumThreads(threads);
}

} // namespace

BENCHMARK_CAPTURE(Ours, binary, true)
    ->Name("Nearest word, 2000 x 2000 binary 512-bit/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Peer, binary, true)
    ->Name("Nearest word, 2000 x 2000 binary 512-bit/peer")
    ->Unit(benchmark::kMillisecond);
// The macro only turns the case label into text, so the keyword `float` can stand there. The
// `false` after it is what selects the float descriptors.
BENCHMARK_CAPTURE(Ours, float, false)->Name("Nearest word, 2000 x 2000 float 128/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Peer, float, false)->Name("Nearest word, 2000 x 2000 float 128/peer")->Unit(benchmark::kMillisecond);
