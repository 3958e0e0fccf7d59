// The thumbnail page classifier and its trainer on rendered black-and-white
// pages of 20 composed layout classes (the thumbnail tests' pages), beside
// OpenCV pipelines on the same pages in the same run. Both sides run on one
// thread (OpenCV set to one; our FFT and matching run on the calling thread).
//
// Classifying: one page against a pattern of 20 classes x 5 thumbnails (the
// trainer's pattern of 5 variants per class, each a cluster of its own,
// checked in setup), with the classification parameters' defaults. Ours
// builds the page's thumbnail and matches it with every thumbnail of the
// pattern: the shift found by FFT correlation of copies reduced to 4/9,
// then the masks' overlap and the gray values' correlation at full size;
// the classifier keeps the pattern's spectra between calls, as it does for
// any caller that classifies many pages. The peer reduces the page to the
// same thumbnail size with cv::resize (INTER_AREA), pads it with blank
// margins as wide as the shifts our full-size matching searches, and runs
// cv::matchTemplate (TM_CCORR_NORMED, the correlation of the gray values at
// every shift) with each of the same 100 thumbnails, the best per class
// being the class's score. Each side reports its best class and whether it
// is the page's.
//
// Training: 200 pages (20 classes x 5 variants x 2 samples) with the
// training parameters' defaults. Ours builds every page's thumbnail, matches
// every two thumbnails of a class, groups the linked ones and averages each
// group. The peer resizes every page to the thumbnail size, takes the
// cv::dft of each zero-padded to our FFT size, and for every two thumbnails
// of a class the peak of their cross-correlation (cv::mulSpectrums,
// cv::idft) within the same shift window, normalised by the two norms; it
// then groups greedily (each thumbnail not yet grouped, in order, starts a
// group and takes every later ungrouped one whose correlation with it is
// above 0.85, our link threshold) and averages every group, members placed by
// their shift to the first. Each side reports the thumbnails it keeps.
#include "OneOpenCVThread.h"
#include "ThumbnailTestPages.h"
#include "classifiers/ThumbnailImageClassifierPattern.h"
#include "classifiers/ThumbnailImageProcessor.h"
#include "classifiers/ThumbnailInterfaces.h"
#include "features/ImageToGray.h"
#include "brioobj/Factory.h"
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using BenchPeers::COneOpenCVThread;
using BObj::CPtr;

constexpr int Classes = 20;
constexpr int Variants = 5;
constexpr int PatternSample = 1;
constexpr int TrainingSamples[] = {2, 3};
constexpr int QueryClass = 13;
constexpr int QueryVariant = 2;
constexpr int QuerySample = 9;
constexpr double PeerLinkCorrelation = 0.85;

int classIdOf(int layoutClass)
{
    return 100 + layoutClass;
}

// The page's darkness (ink 255) for OpenCV.
cv::Mat PageMat(Image::IImage* page)
{
    const CPtr<Image::IImage> gray = Image::ConvertImageToGray(page);
    std::vector<BObj::BYTE> pixels;
    Image::ReadGrayPixels(gray.Ptr(), pixels);
    const CPtr<Image::IImageInfo> info = page->GetInfo();
    cv::Mat mat(info->GetHeight(), info->GetWidth(), CV_8U);
    std::copy(pixels.begin(), pixels.end(), mat.data);
    return mat;
}

cv::Mat GrayMat(Image::IImage* image)
{
    std::vector<BObj::BYTE> pixels;
    Image::ReadGrayPixels(image, pixels);
    const CPtr<Image::IImageInfo> info = image->GetInfo();
    cv::Mat mat(info->GetHeight(), info->GetWidth(), CV_8U);
    std::copy(pixels.begin(), pixels.end(), mat.data);
    return mat;
}

struct CTrainingPage {
    CPtr<Image::IImage> Page;
    int ClassId;
};

const std::vector<CTrainingPage>& TrainingPages()
{
    static const std::vector<CTrainingPage> pages = [] {
        std::vector<CTrainingPage> made;
        for(int c = 0; c < Classes; ++c) {
            for(int v = 0; v < Variants; ++v) {
                for(const int sample : TrainingSamples) {
                    made.push_back({ThumbnailTests::ComposedLayoutPage(c, v, sample), classIdOf(c)});
                }
            }
        }
        return made;
    }();
    return pages;
}

const std::vector<cv::Mat>& TrainingMats()
{
    static const std::vector<cv::Mat> mats = [] {
        std::vector<cv::Mat> made;
        for(const CTrainingPage& page : TrainingPages()) {
            made.push_back(PageMat(page.Page.Ptr()));
        }
        return made;
    }();
    return mats;
}

const CPtr<Image::IImage>& QueryPage()
{
    static const CPtr<Image::IImage> page = ThumbnailTests::ComposedLayoutPage(QueryClass, QueryVariant, QuerySample);
    return page;
}

CPtr<Image::IThumbnailImageClassifierTrainer> MakeTrainer(int limit)
{
    const auto params = BObj::CreateObject<Image::IThumbnailImageClassifierTrainingParams>(
        u"Image.ThumbnailImageClassifierTrainingParams");
    params->SetMaxThumbnailsPerClass(limit);
    const auto trainer =
        BObj::CreateObject<Image::IThumbnailImageClassifierTrainer>(u"Image.ThumbnailImageClassifierTrainer");
    trainer->SetParams(params.Ptr());
    return trainer;
}

const Image::CThumbnailImageClassifierPattern& AsPattern(Image::IThumbnailImageClassifierPattern* pattern)
{
    return dynamic_cast<const Image::CThumbnailImageClassifierPattern&>(*pattern);
}

int ThumbnailCount(Image::IThumbnailImageClassifierPattern* pattern)
{
    int count = 0;
    for(const Image::CThumbnailClassEntry* entry : AsPattern(pattern).GetClasses()) {
        count += entry->Thumbnails.Size();
    }
    return count;
}

// One page of every variant of every class; the variants of a class differ
// beyond the trainer's links, so each stays a thumbnail of its own (at most 5
// kept per class in any case).
const CPtr<Image::IThumbnailImageClassifierPattern>& Pattern()
{
    static const CPtr<Image::IThumbnailImageClassifierPattern> pattern = [] {
        const CPtr<Image::IThumbnailImageClassifierTrainer> trainer = MakeTrainer(Variants);
        for(int c = 0; c < Classes; ++c) {
            for(int v = 0; v < Variants; ++v) {
                trainer->AddImage(ThumbnailTests::ComposedLayoutPage(c, v, PatternSample).Ptr(), classIdOf(c));
            }
        }
        CPtr<Image::IThumbnailImageClassifierPattern> trained = trainer->Train(nullptr);
        const auto& classes = AsPattern(trained.Ptr()).GetClasses();
        if(classes.Size() != Classes) {
            throw std::logic_error("the pattern holds " + std::to_string(classes.Size()) + " classes");
        }
        for(const Image::CThumbnailClassEntry* entry : classes) {
            if(entry->Thumbnails.Size() != Variants) {
                throw std::logic_error("class " + std::to_string(entry->ClassId) + " keeps " +
                                       std::to_string(entry->Thumbnails.Size()) + " thumbnails");
            }
        }
        return trained;
    }();
    return pattern;
}

// The pattern's thumbnails for OpenCV, with their classes.
struct CPeerThumbnail {
    int ClassId;
    cv::Mat Image;
};

std::vector<CPeerThumbnail> PeerThumbnails()
{
    std::vector<CPeerThumbnail> thumbnails;
    for(const Image::CThumbnailClassEntry* entry : AsPattern(Pattern().Ptr()).GetClasses()) {
        for(const CPtr<Image::CThumbnailImage>& thumbnail : entry->Thumbnails) {
            thumbnails.push_back({entry->ClassId, GrayMat(thumbnail->GetImage().Ptr())});
        }
    }
    return thumbnails;
}

// The size of the thumbnails our processor makes of these pages.
cv::Size ThumbnailSize()
{
    const Image::CThumbnailImageProcessor processor{Image::CThumbnailParams()};
    const CPtr<Image::CThumbnailImage> thumbnail = processor.BuildThumbnail(QueryPage().Ptr());
    const CPtr<Image::IImageInfo> info = thumbnail->GetImage()->GetInfo();
    return {info->GetWidth(), info->GetHeight()};
}

void ClassifyOurs(benchmark::State& state)
{
    const COneOpenCVThread oneThread;
    const auto classifier = BObj::CreateObject<Image::IThumbnailImageClassifier>(u"Image.ThumbnailImageClassifier");
    classifier->SetPattern(Pattern().Ptr());
    const auto params =
        BObj::CreateObject<Image::IThumbnailImageClassificationParams>(u"Image.ThumbnailImageClassificationParams");
    BObj::CArray<Image::CThumbnailClassificationResult> results;
    classifier->Classify(QueryPage().Ptr(), params.Ptr(), results, nullptr);
    for(auto _ : state) {
        classifier->Classify(QueryPage().Ptr(), params.Ptr(), results, nullptr);
        benchmark::DoNotOptimize(results.GetPtr());
    }
    state.counters["class"] = results.IsEmpty() ? -1 : results[0].ClassId;
    state.counters["correct"] = !results.IsEmpty() && results[0].ClassId == classIdOf(QueryClass) ? 1 : 0;
}

void ClassifyPeer(benchmark::State& state)
{
    const COneOpenCVThread oneThread;
    const std::vector<CPeerThumbnail> thumbnails = PeerThumbnails();
    const cv::Size size = ThumbnailSize();
    const int padX = Image::ThumbnailPadding(size.width);
    const int padY = Image::ThumbnailPadding(size.height);
    const cv::Mat page = PageMat(QueryPage().Ptr());
    int bestClass = -1;
    for(auto _ : state) {
        cv::Mat reduced;
        cv::resize(page, reduced, size, 0, 0, cv::INTER_AREA);
        cv::Mat padded;
        cv::copyMakeBorder(reduced, padded, padY, padY, padX, padX, cv::BORDER_CONSTANT, cv::Scalar(0));
        std::vector<double> classScores(Classes, 0);
        cv::Mat scores;
        for(const CPeerThumbnail& thumbnail : thumbnails) {
            cv::matchTemplate(padded, thumbnail.Image, scores, cv::TM_CCORR_NORMED);
            double best = 0;
            cv::minMaxLoc(scores, nullptr, &best);
            double& classScore = classScores[static_cast<size_t>(thumbnail.ClassId - classIdOf(0))];
            classScore = std::max(classScore, best);
        }
        bestClass =
            classIdOf(static_cast<int>(std::max_element(classScores.begin(), classScores.end()) - classScores.begin()));
        benchmark::DoNotOptimize(bestClass);
    }
    state.counters["class"] = bestClass;
    state.counters["correct"] = bestClass == classIdOf(QueryClass) ? 1 : 0;
}

void TrainOurs(benchmark::State& state)
{
    const COneOpenCVThread oneThread;
    const std::vector<CTrainingPage>& pages = TrainingPages();
    int kept = 0;
    for(auto _ : state) {
        const CPtr<Image::IThumbnailImageClassifierTrainer> trainer = MakeTrainer(-1);
        for(const CTrainingPage& page : pages) {
            trainer->AddImage(page.Page.Ptr(), page.ClassId);
        }
        const CPtr<Image::IThumbnailImageClassifierPattern> pattern = trainer->Train(nullptr);
        benchmark::DoNotOptimize(pattern.Ptr());
        kept = ThumbnailCount(pattern.Ptr());
    }
    state.counters["thumbnails"] = kept;
}

// The peak of the cross-correlation of two spectra within the shift window,
// over the product of the norms, and its shift (pixel (x, y) of the second
// is pixel (x + dx, y + dy) of the first).
struct CPeerMatch {
    double Correlation = 0;
    cv::Point Shift;
};

CPeerMatch PeerMatch(const cv::Mat& first, const cv::Mat& second, double norms, int padX, int padY)
{
    cv::Mat cross;
    cv::mulSpectrums(first, second, cross, 0, true);
    cv::Mat surface;
    cv::idft(cross, surface, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
    CPeerMatch match;
    match.Correlation = -1;
    for(int dy = -padY; dy <= padY; ++dy) {
        const float* row = surface.ptr<float>(dy < 0 ? dy + surface.rows : dy);
        for(int dx = -padX; dx <= padX; ++dx) {
            const double value = row[dx < 0 ? dx + surface.cols : dx] / norms;
            if(value > match.Correlation) {
                match.Correlation = value;
                match.Shift = {dx, dy};
            }
        }
    }
    return match;
}

// The average of the members placed in the first one's frame by their shifts.
cv::Mat PeerAverage(const std::vector<cv::Mat>& thumbnails, const std::vector<int>& members,
                    const std::vector<cv::Point>& shifts)
{
    const cv::Mat& first = thumbnails[static_cast<size_t>(members.front())];
    cv::Mat sum = cv::Mat::zeros(first.size(), CV_32F);
    const cv::Rect frame({0, 0}, first.size());
    for(size_t k = 0; k < members.size(); ++k) {
        const cv::Mat& member = thumbnails[static_cast<size_t>(members[k])];
        const cv::Rect placed = cv::Rect(shifts[k], member.size()) & frame;
        if(placed.empty()) {
            continue;
        }
        sum(placed) += member(placed - shifts[k]);
    }
    cv::Mat average;
    sum.convertTo(average, CV_8U, 1.0 / static_cast<double>(members.size()));
    return average;
}

// The thumbnails the peer keeps for the class's thumbnails (float darkness).
std::vector<cv::Mat> PeerTrainClass(const std::vector<cv::Mat>& thumbnails, const cv::Size& fftSize, int padX, int padY)
{
    const int n = static_cast<int>(thumbnails.size());
    std::vector<cv::Mat> spectra;
    std::vector<double> norms;
    for(const cv::Mat& thumbnail : thumbnails) {
        cv::Mat padded = cv::Mat::zeros(fftSize, CV_32F);
        thumbnail.copyTo(padded(cv::Rect({0, 0}, thumbnail.size())));
        cv::Mat spectrum;
        cv::dft(padded, spectrum);
        spectra.push_back(spectrum);
        norms.push_back(cv::norm(thumbnail));
    }
    std::vector<CPeerMatch> matches(static_cast<size_t>(n * n));
    for(int i = 0; i < n; ++i) {
        for(int j = i + 1; j < n; ++j) {
            matches[static_cast<size_t>(i * n + j)] =
                PeerMatch(spectra[static_cast<size_t>(i)], spectra[static_cast<size_t>(j)],
                          norms[static_cast<size_t>(i)] * norms[static_cast<size_t>(j)], padX, padY);
        }
    }
    std::vector<bool> grouped(static_cast<size_t>(n), false);
    std::vector<std::vector<int>> groups;
    std::vector<std::vector<cv::Point>> groupShifts;
    for(int i = 0; i < n; ++i) {
        if(grouped[static_cast<size_t>(i)]) {
            continue;
        }
        groups.push_back({i});
        groupShifts.push_back({cv::Point(0, 0)});
        for(int j = i + 1; j < n; ++j) {
            const CPeerMatch& match = matches[static_cast<size_t>(i * n + j)];
            if(!grouped[static_cast<size_t>(j)] && match.Correlation > PeerLinkCorrelation) {
                grouped[static_cast<size_t>(j)] = true;
                groups.back().push_back(j);
                groupShifts.back().push_back(match.Shift);
            }
        }
    }
    std::vector<size_t> order(groups.size());
    for(size_t g = 0; g < order.size(); ++g) {
        order[g] = g;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return groups[a].size() > groups[b].size(); });
    std::vector<cv::Mat> kept;
    for(const size_t g : order) {
        kept.push_back(PeerAverage(thumbnails, groups[g], groupShifts[g]));
    }
    return kept;
}

void TrainPeer(benchmark::State& state)
{
    const COneOpenCVThread oneThread;
    const std::vector<CTrainingPage>& pages = TrainingPages();
    const std::vector<cv::Mat>& mats = TrainingMats();
    const cv::Size size = ThumbnailSize();
    const int padX = Image::ThumbnailPadding(size.width);
    const int padY = Image::ThumbnailPadding(size.height);
    const cv::Size fftSize(Image::ThumbnailFFTSize(size.width, padX), Image::ThumbnailFFTSize(size.height, padY));
    int kept = 0;
    for(auto _ : state) {
        kept = 0;
        for(size_t first = 0; first < pages.size();) {
            size_t end = first;
            std::vector<cv::Mat> thumbnails;
            while(end < pages.size() && pages[end].ClassId == pages[first].ClassId) {
                cv::Mat reduced;
                cv::resize(mats[end], reduced, size, 0, 0, cv::INTER_AREA);
                reduced.convertTo(thumbnails.emplace_back(), CV_32F);
                ++end;
            }
            const std::vector<cv::Mat> classThumbnails = PeerTrainClass(thumbnails, fftSize, padX, padY);
            benchmark::DoNotOptimize(classThumbnails.data());
            kept += static_cast<int>(classThumbnails.size());
            first = end;
        }
    }
    state.counters["thumbnails"] = kept;
}

const bool Registered = [] {
    const std::string classify = "thumbnail classifier, 1 page vs 20 classes x 5 thumbnails";
    benchmark::RegisterBenchmark((classify + "/ours").c_str(), ClassifyOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((classify + "/peer").c_str(), ClassifyPeer)->Unit(benchmark::kMillisecond);
    const std::string train = "thumbnail trainer, 200 pages of 20 classes";
    benchmark::RegisterBenchmark((train + "/ours").c_str(), TrainOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((train + "/peer").c_str(), TrainPeer)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
