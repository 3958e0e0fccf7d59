// The find-text-on-photo front end beside what a user would otherwise write
// with OpenCV alone: stable regions (OpenCV's MSER detectRegions on the same
// gray image), kept when of letter size and grouped into words by joining
// boxes of similar height that lie side by side. Both run on a rendered
// 1024 x 768 photo of a scene; ours with the letter classifier trained as
// the tests train it.
#include "LetterClassifierTraining.h"
#include "ScenePhoto.h"
#include "WordRenderer.h"
#include "features/ImageToGray.h"
#include "text/FindTextOnPhoto.h"
#include "brioobj/Factory.h"
#include "brioobj/SharedFiles.h"
#include <benchmark/benchmark.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

constexpr int PhotoWidth = 1024;
constexpr int PhotoHeight = 768;

// The photo, its gray copy for the peer and the classifier where the patterns manager finds it.
struct CPhotoSetup {
    TextTests::CScenePhoto Photo;
    cv::Mat Gray;
    std::filesystem::path Patterns;

    CPhotoSetup()
    {
        const std::string font = TextTests::FindWordFont();
        if(font.empty()) {
            std::cerr << "no DejaVu font installed" << std::endl;
            std::exit(1);
        }
        Patterns = std::filesystem::temp_directory_path() / ("find-text-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(Patterns / "Image.Patterns");
        TextTests::StoreLetterClassifier((Patterns / "Image.Patterns/TextOnScenesConnectedComponents.icp").string(), font);
        setenv(BObj::SharedFilesPathVariable, Patterns.c_str(), 1);
        Photo = TextTests::RenderScenePhoto(PhotoWidth, PhotoHeight,
            TextTests::ScenePhotoWords(PhotoWidth, PhotoHeight), 0.05, font);
        // The brightness bytes of the module's gray copy (which holds darkness).
        std::vector<Image::BYTE> darkness;
        Image::ReadGrayPixels(Image::ConvertImageToGray(Photo.Image.Ptr()).Ptr(), darkness);
        Gray = cv::Mat(PhotoHeight, PhotoWidth, CV_8UC1);
        for(int i = 0; i < PhotoWidth * PhotoHeight; ++i) {
            Gray.data[i] = static_cast<uchar>(255 - darkness[static_cast<size_t>(i)]);
        }
    }
    ~CPhotoSetup() { std::filesystem::remove_all(Patterns); }
};

const CPhotoSetup& Setup()
{
    static const CPhotoSetup setup;
    return setup;
}

void FindTextOnPhotoOurs(benchmark::State& state)
{
    const CPhotoSetup& setup = Setup();
    const auto finder = BObj::CreateObject<Image::IFindTextOnPhoto>(Image::FindTextOnPhotoClassName);
    const auto params = BObj::CreateObject<Image::ITextOnNaturalScenesFinderParams>(
        Image::TextOnNaturalScenesFinderParamsClassName);
    params->SetGeometryOnly(true);
    BObj::CArray<Image::CTextAreaOnPhoto> areas;
    int textSize = 0;
    for(auto _ : state) {
        finder->Find(setup.Photo.Image.Ptr(), params.Ptr(), areas, &textSize);
        benchmark::DoNotOptimize(areas.GetPtr());
    }
    state.counters["words"] = areas.Size();
}

// Boxes of letter size (a side of 10 to 200 pixels) of both polarities'
// stable regions, joined into words when of similar height, overlapping
// vertically and at most half a height apart.
void FindTextOnPhotoPeer(benchmark::State& state)
{
    const CPhotoSetup& setup = Setup();
    const cv::Ptr<cv::MSER> mser = cv::MSER::create(12, 10, PhotoWidth * PhotoHeight / 4);
    std::vector<cv::Rect> words;
    for(auto _ : state) {
        std::vector<cv::Rect> letters;
        for(const bool inverse : {false, true}) {
            cv::Mat image = inverse ? cv::Mat(255 - setup.Gray) : setup.Gray;
            std::vector<std::vector<cv::Point>> regions;
            std::vector<cv::Rect> boxes;
            mser->detectRegions(image, regions, boxes);
            for(const cv::Rect& box : boxes) {
                if(box.width <= 200 && box.height <= 200 && (box.width >= 10 || box.height >= 10)) {
                    letters.push_back(box);
                }
            }
        }
        std::vector<int> labels;
        const int groups = cv::partition(letters, labels, [](const cv::Rect& a, const cv::Rect& b) {
            const int gap = std::max(a.x, b.x) - std::min(a.x + a.width, b.x + b.width);
            const int overlap = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
            return std::abs(a.height - b.height) * 3 <= std::max(a.height, b.height) && gap <= a.height / 2
                && overlap * 2 >= std::min(a.height, b.height);
        });
        std::vector<cv::Rect> groupBoxes(static_cast<size_t>(groups));
        std::vector<int> members(static_cast<size_t>(groups), 0);
        for(size_t i = 0; i < letters.size(); ++i) {
            const auto g = static_cast<size_t>(labels[i]);
            groupBoxes[g] = members[g]++ == 0 ? letters[i] : (groupBoxes[g] | letters[i]);
        }
        // Words of three letter boxes or more.
        words.clear();
        for(size_t g = 0; g < groupBoxes.size(); ++g) {
            if(members[g] >= 3) {
                words.push_back(groupBoxes[g]);
            }
        }
        benchmark::DoNotOptimize(words.data());
    }
    state.counters["words"] = static_cast<double>(words.size());
}

} // namespace

BENCHMARK(FindTextOnPhotoOurs)->Name("FindTextOnPhoto/1024x768/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FindTextOnPhotoPeer)->Name("FindTextOnPhoto/1024x768/peer")->Unit(benchmark::kMillisecond);
