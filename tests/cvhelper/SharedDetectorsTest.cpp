// The helper's SIFT and BRISK objects against OpenCV's detectors called
// directly on the same photo-like pictures: a SIFT detection made from the
// points of an earlier one on the same image, and BRISK's process-wide
// sampling pattern (used by many objects on many threads at once), give
// OpenCV's own points and descriptors bit for bit, whether a BRISK
// detection describes its points or leaves them to be described later.
#include "cvhelper/Exports.h"
#include "image/Services.h"
#include "brioobj/Dll.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// A null library ends the test with this error before its address is used. CHelper calls this
// while it is built, so there it surfaces as an exception from the constructor.
const BObj::CDll& Library()
{
    const auto libraries = BObj::CreateObject<Image::ThirdParty::ILibraries>(u"Image.ThirdPartyLibraries");
    const BObj::CDll* library = libraries->GetLibrary(3);
    if(library == nullptr) {
        throw std::runtime_error("no OpenCV helper library");
    }
    return *library;
}

// A helper object of kind T, released at the end of its scope.
template<class T>
class CHelper {
public:
    // Both functions are looked up before the object is made, so a finished CHelper has its
    // release function at hand. If the constructor throws, the destructor does not run, and
    // release is not called for an object that was never created.
    CHelper()
    {
        using TExports = cvHelper::CExports<T>;
        create = reinterpret_cast<typename TExports::CCreate>(Library().GetProcAddress(TExports::Create));
        release = reinterpret_cast<typename TExports::CRelease>(Library().GetProcAddress(TExports::Release));
        // The object is made inside the library, so the destructor hands it back to the library's
        // own release function instead of deleting it here.
        object = create();
        if(object == nullptr) {
            throw std::runtime_error("no helper object");
        }
    }
    ~CHelper() { release(object); }
    // A copy would hold the same pointer, and the object would be released twice.
    CHelper(const CHelper&) = delete;
    CHelper& operator=(const CHelper&) = delete;
    T* operator->() const { return object; }

private:
    typename cvHelper::CExports<T>::CCreate create = nullptr;
    typename cvHelper::CExports<T>::CRelease release = nullptr;
    T* object = nullptr;
};

// A photograph-like picture: overlapping soft shapes of many sizes under
// uneven light, blurred, with sensor noise, JPEG-compressed.
cv::Mat Photograph(unsigned seed, int width, int height, int shapes)
{
    // The seed fixes the shapes but not the noise, which cv::randn draws from OpenCV's own
    // generator. Two calls with one seed can therefore differ in their pixels, so a comparison
    // must give the same Mat to both sides.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    cv::Mat picture(height, width, CV_8UC1, cv::Scalar(128));
    for(int i = 0; i < shapes; ++i) {
        const cv::Point centre(static_cast<int>(unit(random) * width), static_cast<int>(unit(random) * height));
        // Adding 2 keeps the smallest shape from vanishing. At a width of 648 the random part is 0
        // to 53, so `a` runs from 2 to 55.
        const int a = 2 + static_cast<int>(unit(random) * width / 12);
        const int b = 2 + static_cast<int>(unit(random) * height / 12);
        const cv::Scalar shade(unit(random) * 255);
        // Every third shape is a rectangle with `centre` as its corner, reaching right and down
        // from it; for the ellipses it is the middle. The mix gives hard corners as well as smooth
        // outlines.
        if(i % 3 == 0) {
            cv::rectangle(picture, centre, centre + cv::Point(a, b), shade, cv::FILLED);
        } else {
            cv::ellipse(picture, centre, cv::Size(a, b), unit(random) * 180, 0, 360, shade, cv::FILLED, cv::LINE_AA);
        }
    }
    cv::Mat light(height, width, CV_32F);
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            // The factor is 0.55 along the left edge and rises to the right: to nearly 1 at the
            // top, but to about 0.82 at the bottom, where 0.45 is scaled by 0.6.
            light.at<float>(y, x) = static_cast<float>(0.55 + 0.45 * x / width * (1.0 - 0.4 * y / height));
        }
    }
    cv::Mat lit;
    // Light and signed noise are applied in floating point; the conversion back to bytes below
    // rounds and clamps to 0..255 once, at the end.
    picture.convertTo(lit, CV_32F);
    lit = lit.mul(light);
    // With a size of 0 x 0 OpenCV derives the kernel from the sigma. The blur has to come before
    // the noise, or it would smooth the noise away too.
    cv::GaussianBlur(lit, lit, cv::Size(0, 0), 1.1);
    cv::Mat noise(height, width, CV_32F);
    cv::randn(noise, 0, 4);
    lit += noise;
    lit.convertTo(picture, CV_8UC1);
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 80});
    // The decoded Mat owns its pixels and has no padding between rows, which Record counts on.
    return cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE);
}

// The order matters to the tests that pick by index: the first two have different sizes, and the
// thread test uses the first three and leaves out the tiny one.
std::vector<cv::Mat> Pictures()
{
    return {Photograph(1, 648, 536, 120), Photograph(2, 320, 240, 40), Photograph(3, 500, 380, 12),
            Photograph(4, 97, 61, 6)};
}

// The record borrows the picture's pixels and is given no row step, so the Mat must be continuous
// and must outlive the record's use.
cvHelper::CGrayImage Record(const cv::Mat& picture)
{
    return cvHelper::CGrayImage{picture.cols, picture.rows, picture.data};
}

// Floats are compared exactly, without a tolerance, because the results must match bit for bit.
// EXPECT lets one differing point report each field that differs.
void ExpectSame(const cvHelper::CKeyPoint& ours, const cv::KeyPoint& theirs, const std::string& where)
{
    EXPECT_EQ(ours.x, theirs.pt.x) << where;
    EXPECT_EQ(ours.y, theirs.pt.y) << where;
    EXPECT_EQ(ours.size, theirs.size) << where;
    EXPECT_EQ(ours.angle, theirs.angle) << where;
    EXPECT_EQ(ours.response, theirs.response) << where;
    EXPECT_EQ(ours.octave, theirs.octave) << where;
}

// The fields stand in the order of cv::SIFT::create's first four arguments, and the same values
// fill the helper's parameters.
struct CSiftRequest {
    int MaxPoints;
    int Layers;
    // OpenCV's pixel test uses floor(0.5 · Contrast / Layers · 255). With three layers 0.04 gives
    // 1.7 and so 1, while 0.01 gives 0.425 and so 0; with four layers 0.03 gives 0.956, also 0.
    double Contrast;
    double Edge;
};

// The detections of one object on one image, in this order: the tries of a
// caller lowering its threshold, thresholds back up, across the boundaries
// of OpenCV's pixel test (2 · 3 / 255 is where it steps from 0 to 1 for
// three layers), and other layer counts, limits and edge thresholds.
const CSiftRequest SiftRequests[] = {
    {1000, 3, 0.04, 10},       {1000, 3, 0.025, 10},      {1000, 3, 0.01, 10},  {1000, 3, 0.04, 10},
    {300, 3, 0.03, 10},        {5000, 3, 0.0236, 10},     {1000, 3, 6.0 / 255, 10},
    {1000, 3, std::nextafter(6.0 / 255, 0.0), 10},        {1000, 3, 0.012, 10}, {1000, 3, 0.06, 10},
    {1000, 3, 0.05, 5},        {800, 4, 0.04, 10},        {800, 4, 0.03, 10},   {1, 3, 0.04, 10},
};

TEST(SharedSiftScaleSpace, EveryDetectionIsOpenCvsOwn)
{
    for(const cv::Mat& picture : Pictures()) {
        CHelper<cvHelper::ISIFTFeaturePointsExtractor> helper;
        const cvHelper::CGrayImage record = Record(picture);
        // The image is set once for the whole list of requests, so from the second request on the
        // helper works with whatever it kept from the earlier ones. Setting it again inside the
        // loop would stop the test from covering that reuse.
        helper->SetImage(&record);
        for(const CSiftRequest& request : SiftRequests) {
            const std::string where = std::to_string(picture.cols) + " x " + std::to_string(picture.rows) +
                                      ", threshold " + std::to_string(request.Contrast) + ", " +
                                      std::to_string(request.Layers) + " layers, " +
                                      std::to_string(request.MaxPoints) + " points";
            std::vector<cv::KeyPoint> expected;
            // OpenCV gets a new detector for each request, so nothing from an earlier one can
            // reach the expected points.
            cv::SIFT::create(request.MaxPoints, request.Layers, request.Contrast, request.Edge)
                ->detect(picture, expected);
            const cvHelper::CSIFTDetectionParams params{request.MaxPoints, request.Layers, request.Contrast,
                                                        request.Edge};
            helper->Detect(&params);
            // ASSERT stops here on a different count, since the loop below indexes `expected` by
            // the helper's count. The points must also come in OpenCV's order.
            ASSERT_EQ(helper->GetPointsCount(), static_cast<int>(expected.size())) << where;
            for(int i = 0; i < helper->GetPointsCount(); ++i) {
                cvHelper::CKeyPoint point{};
                helper->GetPoint(&point, i);
                ExpectSame(point, expected[static_cast<std::size_t>(i)], where + ", point " + std::to_string(i));
            }
        }
    }
}

TEST(SharedSiftScaleSpace, AnotherImageIsScannedAgain)
{
    const std::vector<cv::Mat> pictures = Pictures();
    CHelper<cvHelper::ISIFTFeaturePointsExtractor> helper;
    const cvHelper::CGrayImage first = Record(pictures[0]);
    const cvHelper::CGrayImage second = Record(pictures[1]);
    const cvHelper::CSIFTDetectionParams lower{1000, 3, 0.025, 10};
    const cvHelper::CSIFTDetectionParams higher{1000, 3, 0.04, 10};
    helper->SetImage(&first);
    // The lower threshold runs first, on the first picture, and leaves points that could serve a
    // higher one. If SetImage kept them, the next detection would answer with points of the wrong
    // picture.
    helper->Detect(&lower);
    helper->SetImage(&second);
    helper->Detect(&higher);
    std::vector<cv::KeyPoint> expected;
    cv::SIFT::create(1000, 3, 0.04, 10)->detect(pictures[1], expected);
    ASSERT_EQ(helper->GetPointsCount(), static_cast<int>(expected.size()));
    for(int i = 0; i < helper->GetPointsCount(); ++i) {
        cvHelper::CKeyPoint point{};
        helper->GetPoint(&point, i);
        ExpectSame(point, expected[static_cast<std::size_t>(i)], "point " + std::to_string(i));
    }
}

// OpenCV's BRISK with the settings, on its own: every point found, and
// those it can describe with their descriptors.
struct CBriskResult {
    std::vector<cv::KeyPoint> Found;
    // Starts as a copy of Found; compute then removes the points it cannot describe, so indexes
    // here need not match those in Found.
    std::vector<cv::KeyPoint> Described;
    // Row i belongs to Described[i].
    cv::Mat Descriptors;
};

CBriskResult OpenCvBrisk(const cv::Mat& picture, int threshold, int octaves)
{
    const cv::Ptr<cv::BRISK> brisk = cv::BRISK::create(threshold, octaves);
    CBriskResult result;
    brisk->detect(picture, result.Found);
    result.Described = result.Found;
    brisk->compute(picture, result.Described, result.Descriptors);
    return result;
}

// The helper's detection with the settings against OpenCV's; empty when
// they agree, else the first difference.
// A detection without descriptions describes every `step`-th kept point
// afterwards (those a caller picks), one with them all kept points.
std::string CompareBrisk(cvHelper::IBRISKFeaturePointsDetector& helper, const cv::Mat& picture, int threshold,
                         int octaves, bool describeOnDetection = true, std::size_t step = 1)
{
    // The record and the picture stay alive until the last helper call in this function, the
    // describing after the detection included.
    const cvHelper::CGrayImage record = Record(picture);
    helper.SetImage(&record);
    if(describeOnDetection) {
        helper.Detect(threshold, octaves);
    } else {
        helper.DetectWithoutDescriptors(threshold, octaves);
    }
    const CBriskResult expected = OpenCvBrisk(picture, threshold, octaves);
    // Differences are returned as text and not raised as test failures here, so that worker
    // threads can hand them to the main thread.
    const auto same = [](const cvHelper::CKeyPoint& a, const cv::KeyPoint& b) {
        return a.x == b.pt.x && a.y == b.pt.y && a.size == b.size && a.angle == b.angle &&
               a.response == b.response && a.octave == b.octave;
    };
    // Counts are compared before points, which keeps the indexing of `expected` below within its
    // bounds. The same holds for the kept and the described points.
    if(helper.GetPointsCount() != static_cast<int>(expected.Found.size())) {
        return "found " + std::to_string(helper.GetPointsCount()) + " instead of " +
               std::to_string(expected.Found.size());
    }
    for(int i = 0; i < helper.GetPointsCount(); ++i) {
        cvHelper::CKeyPoint point{};
        helper.GetPoint(&point, i);
        if(!same(point, expected.Found[static_cast<std::size_t>(i)])) {
            return "found point " + std::to_string(i) + " differs";
        }
    }
    if(helper.GetFilteredPointsCount() != static_cast<int>(expected.Described.size())) {
        return "kept " + std::to_string(helper.GetFilteredPointsCount()) + " instead of " +
               std::to_string(expected.Described.size());
    }
    std::vector<cvHelper::CKeyPoint> kept(expected.Described.size());
    for(int i = 0; i < helper.GetFilteredPointsCount(); ++i) {
        helper.GetFilteredPoint(&kept[static_cast<std::size_t>(i)], i);
        if(!same(kept[static_cast<std::size_t>(i)], expected.Described[static_cast<std::size_t>(i)])) {
            return "kept point " + std::to_string(i) + " differs";
        }
    }
    // `rows` remembers which kept point each picked one was: with 20 kept points and a step of 7
    // the rows are 0, 7 and 14, and the descriptor of picked point 1 is compared with row 7.
    std::vector<cvHelper::CKeyPoint> picked;
    std::vector<int> rows;
    for(std::size_t i = 0; i < kept.size(); i += step) {
        picked.push_back(kept[i]);
        rows.push_back(static_cast<int>(i));
    }
    // The picked points have already passed the filter, so none may be dropped here. With no kept
    // points the count passed is 0, and 0 described points are expected.
    helper.Describe(picked.data(), static_cast<int>(picked.size()));
    if(helper.GetDescribedPointsCount() != static_cast<int>(picked.size())) {
        return "described " + std::to_string(helper.GetDescribedPointsCount()) + " of " +
               std::to_string(picked.size());
    }
    for(int i = 0; i < helper.GetDescribedPointsCount(); ++i) {
        cvHelper::CKeyPoint point{};
        // A BRISK descriptor has 512 bits, hence 64 bytes.
        unsigned char bits[64] = {};
        helper.GetDescribedPoint(i, &point, bits);
        const int row = rows[static_cast<std::size_t>(i)];
        if(!same(point, expected.Described[static_cast<std::size_t>(row)])) {
            return "described point " + std::to_string(row) + " differs";
        }
        if(std::memcmp(bits, expected.Descriptors.ptr(row), sizeof(bits)) != 0) {
            return "descriptor " + std::to_string(row) + " differs";
        }
    }
    return {};
}

TEST(SharedBriskPattern, DetectionsAndDescriptionsAreOpenCvsOwn)
{
    // One object serves all pictures and settings, so results left over from an earlier detection
    // would show up as a difference.
    CHelper<cvHelper::IBRISKFeaturePointsDetector> helper;
    for(const cv::Mat& picture : Pictures()) {
        for(const int threshold : {5, 30, 60}) {
            for(const int octaves : {0, 3, 4}) {
                // CHelper has no operator*, so the reference is taken through operator->.
                EXPECT_EQ(CompareBrisk(*helper.operator->(), picture, threshold, octaves), "")
                    << picture.cols << " x " << picture.rows << ", threshold " << threshold << ", " << octaves
                    << " octaves";
            }
        }
    }
}

// Without descriptions the detection keeps the same points, oriented as by
// OpenCV, and what is described after it (all or some of the kept points)
// gets OpenCV's descriptors; a detection with descriptions after one
// without them describes its points again.
TEST(SharedBriskPattern, DetectionsWithoutDescriptionsAreOpenCvsOwn)
{
    CHelper<cvHelper::IBRISKFeaturePointsDetector> helper;
    for(const cv::Mat& picture : Pictures()) {
        for(const int threshold : {5, 30}) {
            for(const std::size_t step : {std::size_t{1}, std::size_t{7}}) {
                EXPECT_EQ(CompareBrisk(*helper.operator->(), picture, threshold, 4, false, step), "")
                    << picture.cols << " x " << picture.rows << ", threshold " << threshold << ", every " << step
                    << " points";
            }
            // This runs on the object that has just detected without descriptions, and with three
            // octaves instead of four.
            EXPECT_EQ(CompareBrisk(*helper.operator->(), picture, threshold, 3), "")
                << picture.cols << " x " << picture.rows << ", threshold " << threshold << " after one without";
        }
    }
}

TEST(SharedBriskPattern, GivenPointsAreDescribedAndFilteredAsByOpenCv)
{
    const cv::Mat picture = Pictures()[0];
    // Points on a grid at several sizes, some too near the border.
    std::vector<cv::KeyPoint> given;
    for(int y = 2; y < picture.rows; y += 37) {
        for(int x = 3; x < picture.cols; x += 41) {
            // Sizes run from 7 to 46, and the quarter pixel makes the x positions fractional. The
            // first point, at (3.25, 2), lies close to two borders.
            given.emplace_back(static_cast<float>(x) + 0.25f, static_cast<float>(y), 7.0f + (x + y) % 40);
        }
    }
    std::vector<cv::KeyPoint> expected = given;
    cv::Mat descriptors;
    cv::BRISK::create()->compute(picture, expected, descriptors);
    // At least one point must have been dropped, or the test would say nothing about filtering.
    ASSERT_LT(expected.size(), given.size());
    std::vector<cvHelper::CKeyPoint> records;
    for(const cv::KeyPoint& point : given) {
        records.push_back({point.pt.x, point.pt.y, point.size, point.angle, point.response, point.octave});
    }
    CHelper<cvHelper::IBRISKFeaturePointsDetector> helper;
    const cvHelper::CGrayImage record = Record(picture);
    helper->SetImage(&record);
    // No detection comes first: describing given points needs just the image.
    helper->Describe(records.data(), static_cast<int>(records.size()));
    ASSERT_EQ(helper->GetDescribedPointsCount(), static_cast<int>(expected.size()));
    for(int i = 0; i < helper->GetDescribedPointsCount(); ++i) {
        cvHelper::CKeyPoint point{};
        unsigned char bits[64] = {};
        helper->GetDescribedPoint(i, &point, bits);
        ExpectSame(point, expected[static_cast<std::size_t>(i)], "described " + std::to_string(i));
        EXPECT_EQ(std::memcmp(bits, descriptors.ptr(i), sizeof(bits)), 0) << i;
    }
    // Room for every given point, as the number that passes is known only from the returned count.
    std::vector<cvHelper::CKeyPoint> filtered(records.size());
    ASSERT_EQ(helper->FilterPoints(records.data(), static_cast<int>(records.size()), filtered.data()),
              static_cast<int>(expected.size()));
    for(std::size_t i = 0; i < expected.size(); ++i) {
        // The angle is compared too, so filtering must yield the orientations OpenCV computes, not
        // the unset angles of the given points.
        ExpectSame(filtered[i], expected[i], "filtered " + std::to_string(i));
    }
}

TEST(SharedBriskPattern, ObjectsOnManyThreadsAgreeWithOpenCv)
{
    const std::vector<cv::Mat> pictures = Pictures();
    constexpr int Threads = 6;
    // Sized before the threads start and written by each thread at its own index, so no lock is
    // needed.
    std::vector<std::string> failures(Threads);
    std::vector<std::thread> workers;
    for(int t = 0; t < Threads; ++t) {
        // `t` is captured by value because the loop goes on changing it while the workers run.
        workers.emplace_back([&, t] {
            CHelper<cvHelper::IBRISKFeaturePointsDetector> helper;
            for(int round = 0; round < 3 && failures[static_cast<std::size_t>(t)].empty(); ++round) {
                // Thread 0 takes pictures 0, 1, 2 and thread 4 takes 1, 2, 0, so different
                // pictures are worked on at the same time.
                const cv::Mat& picture = pictures[static_cast<std::size_t>((t + round) % 3)];
                // Thresholds go from 5 to 55 by thread. Round 1 detects without descriptions, and
                // the rounds describe every first, third and fifth kept point. The loop ends at
                // the first difference, so its text is not overwritten.
                failures[static_cast<std::size_t>(t)] =
                    CompareBrisk(*helper.operator->(), picture, 5 + 10 * t, 3, round != 1, 1 + 2 * round);
            }
        });
    }
    // The strings may be read only after the join.
    for(std::thread& worker : workers) {
        worker.join();
    }
    for(int t = 0; t < Threads; ++t) {
        EXPECT_EQ(failures[static_cast<std::size_t>(t)], "") << "thread " << t;
    }
}

// Requests for serial loops nest: OpenCV has one thread from the first
// begin to the last end, then the count it had; an end without a begin
// changes nothing.
TEST(SerialLoops, OpenCvHasOneThreadUntilTheLastRequestEnds)
{
    // The thread count is read through the test's own calls to OpenCV, so the checks depend on the
    // helper and the test sharing one OpenCV library.
    const auto begin = reinterpret_cast<void (*)()>(Library().GetProcAddress(cvHelper::BeginSerialLoopsExport));
    const auto end = reinterpret_cast<void (*)()>(Library().GetProcAddress(cvHelper::EndSerialLoopsExport));
    ASSERT_NE(begin, nullptr);
    ASSERT_NE(end, nullptr);
    const int before = cv::getNumThreads();
    // A count other than 1, so that both the drop to one thread and the return to the old count
    // can be seen.
    cv::setNumThreads(3);
    begin();
    EXPECT_EQ(cv::getNumThreads(), 1);
    begin();
    end();
    EXPECT_EQ(cv::getNumThreads(), 1);
    end();
    EXPECT_EQ(cv::getNumThreads(), 3);
    // An unmatched end must not take the nesting count below zero: from -1 the next begin would
    // reach 0 and not count as the first, which the begin after this checks.
    end();
    EXPECT_EQ(cv::getNumThreads(), 3);
    begin();
    EXPECT_EQ(cv::getNumThreads(), 1);
    end();
    EXPECT_EQ(cv::getNumThreads(), 3);
    // The checks after the change are EXPECTs, so a failed one still gets here and later tests
    // find the old count.
    cv::setNumThreads(before);
}

} // namespace
