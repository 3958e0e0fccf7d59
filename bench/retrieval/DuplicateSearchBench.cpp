// Duplicate search in a folder's worth of rendered pictures with planted near
// duplicates (exact, JPEG re-encoded, turned, scaled and cropped copies of
// scenes between unrelated scenes): the TARF index stored in a folder, as the
// host's duplicates command keeps it, indexing every picture and finding all
// similar pairs, beside the difference hash a user would pick instead: the
// gray picture area-resized to 9 x 8 through OpenCV, 64 bits of neighbour
// comparisons, every pair within Hamming distance 10.
//
// IA_BENCH_DUPLICATES sets the number of pictures (1000 by default), so that
// a small run can smoke-test the benchmark. The counters give the planted
// pairs, how many of them each side finds and how many pairs it reports
// between pictures of different scenes.
#include "PlantedDuplicates.h"
#include "retrieval/ImageRetrievalIndex.h"
#include "support/TempFolder.h"
#include "brioobj/Factory.h"
#include "brioobj/Trace.h"
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using RetrievalTests::CPlantedPicture;

constexpr int DefaultCount = 1000;
constexpr int SceneWidth = 256;
constexpr int SceneHeight = 192;
constexpr int MaxHashDistance = 10;

int PicturesCount()
{
    const char* value = std::getenv("IA_BENCH_DUPLICATES");
    const int count = value != nullptr ? std::atoi(value) : DefaultCount;
    return count > 0 ? count : DefaultCount;
}

const std::vector<CPlantedPicture>& Pictures()
{
    static const std::vector<CPlantedPicture> pictures =
        RetrievalTests::MakePlantedPictures(PicturesCount(), SceneWidth, SceneHeight);
    return pictures;
}

std::string WorkloadName(const char* side)
{
    return "Duplicate search of " + std::to_string(PicturesCount()) + " pictures/" + side;
}

using TPairs = std::set<std::pair<int, int>>;

// The planted pairs found and the pairs between different scenes.
void Count(benchmark::State& state, const TPairs& found)
{
    const std::vector<std::pair<int, int>> planted = RetrievalTests::PlantedPairs(Pictures());
    const auto hits = std::count_if(planted.begin(), planted.end(),
                                    [&](const std::pair<int, int>& pair) { return found.count(pair) != 0; });
    const auto unrelated = std::count_if(found.begin(), found.end(), [](const std::pair<int, int>& pair) {
        return Pictures()[static_cast<std::size_t>(pair.first)].Scene !=
               Pictures()[static_cast<std::size_t>(pair.second)].Scene;
    });
    state.counters["planted"] = static_cast<double>(planted.size());
    state.counters["found"] = static_cast<double>(hits);
    state.counters["unrelated"] = static_cast<double>(unrelated);
}

void Insert(TPairs& pairs, int a, int b)
{
    pairs.insert({std::min(a, b), std::max(a, b)});
}

// The similar pairs and the exact copies the index catalogued.
TPairs SearchWithIndex(const std::vector<BObj::CPtr<Image::IImage>>& images, const BObj::CUnicodeString& folder)
{
    const auto index =
        BObj::CreateObject<Image::IImageRetrievalIndex>(u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs");
    index->Create(folder);
    for(int i = 0; i < static_cast<int>(images.size()); i++) {
        index->AddImage(i, BObj::Sprintf(u"%d", i), images[static_cast<std::size_t>(i)].Ptr());
    }
    index->SortIndexTables(nullptr);
    index->BuildIndex(nullptr);
    TPairs found;
    const BObj::CPtr<Image::IMatchedImagesPairs> pairs = index->FindAllSimilarPairs(nullptr);
    for(Image::CMatchedImagesPair pair = pairs->GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
        pair = pairs->GetNextImagesPair()) {
        Insert(found, static_cast<int>(pair.ThisImageId), static_cast<int>(pair.OtherImageId));
    }
    for(int i = 0; i < static_cast<int>(images.size()); i++) {
        BObj::CArray<int> duplicates;
        index->GetDuplicates(i, duplicates);
        for(const int copy : duplicates) {
            Insert(found, i, copy);
        }
    }
    index->Close();
    return found;
}

void Ours(benchmark::State& state)
{
    std::vector<BObj::CPtr<Image::IImage>> images;
    for(const CPlantedPicture& picture : Pictures()) {
        images.push_back(RetrievalTests::ImageOf(picture));
    }
    TPairs found;
    for(auto _ : state) {
        const TestSupport::CTempFolder folder("duplicate-search-bench");
        found = SearchWithIndex(images, folder.UPath());
    }
    Count(state, found);
}

uint64_t DifferenceHash(const cv::Mat& gray)
{
    cv::Mat small;
    cv::resize(gray, small, cv::Size(9, 8), 0, 0, cv::INTER_AREA);
    uint64_t hash = 0;
    for(int y = 0; y < 8; y++) {
        for(int x = 0; x < 8; x++) {
            hash = (hash << 1) | (small.at<uchar>(y, x) > small.at<uchar>(y, x + 1) ? 1u : 0u);
        }
    }
    return hash;
}

void Peer(benchmark::State& state)
{
    std::vector<cv::Mat> grays;
    for(const CPlantedPicture& picture : Pictures()) {
        grays.emplace_back(picture.Height, picture.Width, CV_8UC1, const_cast<BObj::BYTE*>(picture.Pixels.data()));
    }
    TPairs found;
    for(auto _ : state) {
        found.clear();
        std::vector<uint64_t> hashes;
        hashes.reserve(grays.size());
        for(const cv::Mat& gray : grays) {
            hashes.push_back(DifferenceHash(gray));
        }
        for(std::size_t i = 0; i < hashes.size(); i++) {
            for(std::size_t j = i + 1; j < hashes.size(); j++) {
                if(std::popcount(hashes[i] ^ hashes[j]) <= MaxHashDistance) {
                    found.insert({static_cast<int>(i), static_cast<int>(j)});
                }
            }
        }
        benchmark::DoNotOptimize(found.size());
    }
    Count(state, found);
}

const int registered = [] {
    benchmark::RegisterBenchmark(WorkloadName("ours").c_str(), Ours)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark(WorkloadName("peer").c_str(), Peer)->Unit(benchmark::kMillisecond);
    return 0;
}();

} // namespace
