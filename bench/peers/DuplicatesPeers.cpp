// The duplicates command as a user runs it: the host program over a folder of
// 100 rendered pictures of about 150,000 pixels (448 x 336 textured scenes,
// each original with its exact, JPEG re-encoded, turned, scaled and cropped
// copies, between unrelated scenes), written as PNG files, beside a
// perceptual-hash pass over the same files (each file read, area-resized to
// 32 x 32, the 8 x 8 lowest DCT frequencies set against their median, every
// pair within Hamming distance 10), the floor a user would compare with. Both
// run on one thread, on 4 and 8, and on every thread of the machine.
//
// The counters give the seconds a file, the host's peak memory, the planted
// pairs and how many of them each side finds.
#include "OneOpenCVThread.h"
#include "PlantedDuplicates.h"
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int PicturesCount = 100;
constexpr int SceneWidth = 448;
constexpr int SceneHeight = 336;
constexpr int MaxHashDistance = 10;

using TPairs = std::set<std::pair<std::string, std::string>>;

void Insert(TPairs& pairs, const std::string& a, const std::string& b)
{
    pairs.insert({std::min(a, b), std::max(a, b)});
}

// The pictures written once as PNG files into a folder removed at exit.
class CPicturesFolder {
public:
    CPicturesFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "duplicates-peers-XXXXXX").string();
        if(mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        root = pattern;
        fs::create_directory(Images());
        pictures = RetrievalTests::MakePlantedPictures(PicturesCount, SceneWidth, SceneHeight);
        for(const RetrievalTests::CPlantedPicture& picture : pictures) {
            cv::Mat brightness(picture.Height, picture.Width, CV_8UC1);
            for(int i = 0; i < picture.Width * picture.Height; i++) {
                brightness.data[i] = static_cast<uchar>(255 - picture.Pixels[static_cast<std::size_t>(i)]);
            }
            files.push_back(Images() / (picture.Name + ".png"));
            if(!cv::imwrite(files.back().string(), brightness)) {
                throw std::runtime_error("cannot write " + files.back().string());
            }
        }
    }
    ~CPicturesFolder()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    CPicturesFolder(const CPicturesFolder&) = delete;
    CPicturesFolder& operator=(const CPicturesFolder&) = delete;

    fs::path Images() const { return root / "images"; }
    fs::path Output() const { return root / "output.txt"; }
    const std::vector<fs::path>& Files() const { return files; }

    // The planted pairs by file name.
    TPairs Planted() const
    {
        TPairs planted;
        for(const auto& [first, second] : RetrievalTests::PlantedPairs(pictures)) {
            Insert(planted, files[static_cast<std::size_t>(first)].filename().string(),
                   files[static_cast<std::size_t>(second)].filename().string());
        }
        return planted;
    }

private:
    fs::path root;
    std::vector<RetrievalTests::CPlantedPicture> pictures;
    std::vector<fs::path> files;
};

const CPicturesFolder& Folder()
{
    static const CPicturesFolder folder;
    return folder;
}

// The counters of a side whose iterations took `seconds` of wall time.
void Count(benchmark::State& state, const TPairs& found, double seconds)
{
    const TPairs planted = Folder().Planted();
    const auto hits = std::count_if(planted.begin(), planted.end(), [&](const auto& pair) { return found.count(pair); });
    state.counters["planted"] = static_cast<double>(planted.size());
    state.counters["found"] = static_cast<double>(hits);
    state.counters["s/file"] = seconds / (static_cast<double>(state.iterations()) * PicturesCount);
}

// One run of the host; its peak resident memory in bytes.
long RunHost(int threads)
{
    const std::string folder = Folder().Images().string();
    const std::string threadsText = std::to_string(threads);
    const std::string output = Folder().Output().string();
    const pid_t child = fork();
    if(child < 0) {
        throw std::runtime_error("cannot start the host");
    }
    if(child == 0) {
        std::FILE* out = std::freopen(output.c_str(), "w", stdout);
        std::FILE* err = std::freopen("/dev/null", "w", stderr);
        if(out != nullptr && err != nullptr) {
            execl(IA_HOST_PROGRAM, IA_HOST_PROGRAM, "duplicates", folder.c_str(), "--threads", threadsText.c_str(),
                  static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if(wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the host failed");
    }
    return usage.ru_maxrss * 1024L;
}

// The pairs of the host's report: the copies of each group, and each
// similar pair, which names the first file of a group for all its copies.
TPairs ReportedPairs()
{
    std::vector<std::vector<std::string>> groups;
    std::vector<std::pair<std::string, std::string>> similar;
    std::ifstream report(Folder().Output());
    for(std::string line; std::getline(report, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::vector<std::string> names;
        for(std::string word; words >> word;) {
            names.push_back(word);
        }
        if(kind == "similar:" && names.size() == 3) {
            similar.emplace_back(names[0], names[1]);
        } else if(kind == "copies:") {
            groups.push_back(names);
        }
    }
    const auto copiesOf = [&](const std::string& name) {
        for(const std::vector<std::string>& group : groups) {
            if(group.front() == name) {
                return group;
            }
        }
        return std::vector<std::string>{name};
    };
    TPairs found;
    for(const std::vector<std::string>& group : groups) {
        for(std::size_t i = 0; i < group.size(); i++) {
            for(std::size_t j = i + 1; j < group.size(); j++) {
                Insert(found, group[i], group[j]);
            }
        }
    }
    for(const auto& [first, second] : similar) {
        for(const std::string& a : copiesOf(first)) {
            for(const std::string& b : copiesOf(second)) {
                Insert(found, a, b);
            }
        }
    }
    return found;
}

void Ours(benchmark::State& state, int threads)
{
    Folder();
    long peak = 0;
    const auto start = std::chrono::steady_clock::now();
    for(auto _ : state) {
        peak = std::max(peak, RunHost(threads));
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    Count(state, ReportedPairs(), seconds.count());
    state.counters["peak MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

uint64_t PerceptualHash(const fs::path& file)
{
    const cv::Mat gray = cv::imread(file.string(), cv::IMREAD_GRAYSCALE);
    if(gray.empty()) {
        throw std::runtime_error("cannot read " + file.string());
    }
    cv::Mat small;
    cv::resize(gray, small, cv::Size(32, 32), 0, 0, cv::INTER_AREA);
    cv::Mat frequencies;
    small.convertTo(small, CV_32F);
    cv::dct(small, frequencies);
    std::vector<float> low;
    for(int y = 0; y < 8; y++) {
        for(int x = 0; x < 8; x++) {
            low.push_back(frequencies.at<float>(y, x));
        }
    }
    std::vector<float> sorted = low;
    std::nth_element(sorted.begin(), sorted.begin() + 32, sorted.end());
    const float median = sorted[32];
    uint64_t hash = 0;
    for(const float value : low) {
        hash = (hash << 1) | (value > median ? 1u : 0u);
    }
    return hash;
}

void Peer(benchmark::State& state, int threads)
{
    const std::vector<fs::path>& files = Folder().Files();
    const BenchPeers::COneOpenCVThread oneOpenCVThread;
    TPairs found;
    const auto start = std::chrono::steady_clock::now();
    for(auto _ : state) {
        found.clear();
        std::vector<uint64_t> hashes(files.size());
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> workers;
        for(int t = 0; t < threads; t++) {
            workers.emplace_back([&] {
                for(std::size_t i = next++; i < files.size(); i = next++) {
                    hashes[i] = PerceptualHash(files[i]);
                }
            });
        }
        for(std::thread& worker : workers) {
            worker.join();
        }
        for(std::size_t i = 0; i < hashes.size(); i++) {
            for(std::size_t j = i + 1; j < hashes.size(); j++) {
                if(std::popcount(hashes[i] ^ hashes[j]) <= MaxHashDistance) {
                    Insert(found, files[i].filename().string(), files[j].filename().string());
                }
            }
        }
        benchmark::DoNotOptimize(found.size());
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    Count(state, found, seconds.count());
}

int AllThreads()
{
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::string WorkloadName(int threads, const char* side)
{
    return "Duplicates of " + std::to_string(PicturesCount) + " files, " + std::to_string(threads) +
           (threads == 1 ? " thread/" : " threads/") + side;
}

const int registered = [] {
    std::set<int> counts{1, AllThreads()};
    for(const int threads : {4, 8}) {
        if(threads < AllThreads()) {
            counts.insert(threads);
        }
    }
    for(const int threads : counts) {
        // Both sides wait for other threads or processes: the table reads
        // their real times, and a run longer than a few seconds is not
        // repeated.
        benchmark::RegisterBenchmark(WorkloadName(threads, "ours").c_str(), Ours, threads)->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(WorkloadName(threads, "peer").c_str(), Peer, threads)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

} // namespace
