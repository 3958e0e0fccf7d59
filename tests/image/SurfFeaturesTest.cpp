// The SURF classes: matching across a turned and enlarged copy, the detector's
// own points, the parameters' settings and stored form.
#include "ImageTestSupport.h"
#include "support/ErrorChecks.h"
#include "image/SurfFeatures.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <opencv2/imgproc.hpp>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace {

using namespace ImageTest;

// Darkness values: smoothed random blobs, rectangles and gradients.
cv::Mat TexturedDarkness(int width, int height, unsigned seed)
{
    // The seed alone determines the texture for a given size, so tests can rebuild the same
    // picture.
    std::mt19937 random(seed);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    cv::Mat canvas(height, width, CV_32F);
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            // The background rises from 60 to nearly 130 across the picture, so areas without
            // shapes are not flat.
            canvas.at<float>(y, x) = static_cast<float>(60 + 40.0 * x / width + 30.0 * y / height);
        }
    }
    for(int i = 0; i < 90; ++i) {
        const cv::Point centre(uniform(0, width - 1), uniform(0, height - 1));
        cv::circle(canvas, centre, uniform(3, 18), cv::Scalar(uniform(0, 255)), cv::FILLED, cv::LINE_AA);
    }
    for(int i = 0; i < 40; ++i) {
        const cv::Point corner(uniform(0, width - 1), uniform(0, height - 1));
        const cv::Rect rect(corner.x, corner.y, uniform(6, 40), uniform(6, 40));
        cv::rectangle(canvas, rect, cv::Scalar(uniform(0, 255)), cv::FILLED);
    }
    // A zero size lets OpenCV derive the kernel from the sigma of 1.5. The blur softens the hard
    // edges of the shapes drawn above.
    cv::GaussianBlur(canvas, canvas, cv::Size(0, 0), 1.5);
    cv::Mat darkness;
    // Conversion to 8 bits rounds and clamps to 0 to 255.
    canvas.convertTo(darkness, CV_8U);
    return darkness;
}

// Copies the matrix memory in one piece, so the matrix must be continuous, with no gaps between
// rows. A view into part of a larger matrix would bring in bytes that are not its own.
CPtr<Image::IImage> ImageOf(const cv::Mat& darkness)
{
    std::vector<BYTE> bytes(darkness.datastart, darkness.dataend);
    return MakePixelImage(Image::IK_Gray, darkness.cols, darkness.rows, bytes);
}

// Sets the threshold alone; the other settings keep their defaults.
CPtr<Image::ISURFDetectorParams> Params(double threshold)
{
    const auto params = BObj::CreateObject<Image::ISURFDetectorParams>(u"Image.Experimental.SURFDetectorParams");
    params->SetThreshold(threshold);
    return params;
}

// Both arrays run in parallel: Descriptors[i] describes Points[i]. The matching below relies on
// this to get from a descriptor index back to a position.
struct CDescribed {
    BObj::CArray<CFeaturePoint> Points;
    BObj::CArray<CPtr<Image::IPointDescriptor>> Descriptors;
};

// The image has to be set first, since detection without one is an error. Points is both input and
// output of ComputeDescriptors, which may drop points, so the result holds the list as it stands
// after describing.
CDescribed DetectAndDescribe(Image::IFeaturesExtractor& extractor, Image::IImage& image, double threshold)
{
    CDescribed result;
    extractor.SetImage(&image, nullptr);
    extractor.DetectFeaturePoints(Params(threshold).Ptr(), result.Points);
    extractor.ComputeDescriptors(nullptr, result.Points, result.Descriptors);
    return result;
}

// The root is left out because callers only compare distances. The loop runs over the length of a,
// so b must be at least as long.
double SquaredDistance(const Image::IPointDescriptor& a, const Image::IPointDescriptor& b)
{
    double sum = 0;
    for(int i = 0; i < a.GetFloatsCount(); ++i) {
        const double d = a.GetFloatData()[i] - b.GetFloatData()[i];
        sum += d * d;
    }
    return sum;
}

// Compares every pair and returns, for each descriptor in from, the index of the closest one in
// to. An empty to gives -1 for each; on equal distances the first one wins.
std::vector<int> NearestOf(const CDescribed& from, const CDescribed& to)
{
    std::vector<int> nearest;
    for(const CPtr<Image::IPointDescriptor>& query : from.Descriptors) {
        int best = -1;
        double bestDistance = 1e300;
        for(int j = 0; j < to.Descriptors.Size(); ++j) {
            const double d = SquaredDistance(*query, *to.Descriptors[j]);
            if(d < bestDistance) {
                bestDistance = d;
                best = j;
            }
        }
        nearest.push_back(best);
    }
    return nearest;
}

// Detects and describes points in a picture and in a transformed copy, matches them by descriptor
// alone, and then checks the matches against the known transform. It passes only if the
// descriptors survive both the turn and the change of scale.
TEST(SurfFeatures, MutualNearestDescriptorsFollowATurnedAndEnlargedCopy)
{
    const cv::Mat source = TexturedDarkness(320, 240, 7);
    // Turned by 90 degrees and enlarged 1.5 times: (x, y) -> (1.5 (h - 1 - y), 1.5 x).
    const double scale = 1.5;
    // With h = 240 the first row is x' = -1.5 y + 358.5 and the second is y' = 1.5 x, so the point
    // (10, 20) goes to (328.5, 15).
    const cv::Matx23d transform(0, -scale, scale * (source.rows - 1), scale, 0, 0);
    cv::Mat turned;
    // warpAffine takes the map from source to target and inverts it itself, so the same matrix
    // serves to check the matches below. Width and height change places: 320 by 240 becomes 360 by
    // 480.
    cv::warpAffine(source, turned, transform, cv::Size(cvRound(scale * source.rows), cvRound(scale * source.cols)),
        cv::INTER_LINEAR, cv::BORDER_REPLICATE);

    const auto extractor = BObj::CreateObject<Image::IFeaturesExtractor>(u"Image.Experimental.SURFFeaturesExtractor");
    EXPECT_FALSE(extractor->AreDescriptorsBinary());
    EXPECT_EQ(extractor->GetDescriptorSize(), 64);
    const CDescribed first = DetectAndDescribe(*extractor, *ImageOf(source), 0.001);
    // The same extractor is reused with another image, so nothing from the first picture may carry
    // over into the second result.
    const CDescribed second = DetectAndDescribe(*extractor, *ImageOf(turned), 0.001);
    ASSERT_GT(first.Points.Size(), 50);
    ASSERT_EQ(first.Points.Size(), first.Descriptors.Size());
    ASSERT_EQ(second.Points.Size(), second.Descriptors.Size());
    for(const CPtr<Image::IPointDescriptor>& d : first.Descriptors) {
        ASSERT_EQ(d->GetFloatsCount(), 64);
        double length = 0;
        for(float v : d->GetFloatData()) {
            length += double(v) * v;
        }
        // The 64 values have a squared sum of 1, so the distance between two descriptors depends
        // on their direction and not on the strength of the local contrast.
        ASSERT_NEAR(length, 1.0, 1e-4);
    }

    const std::vector<int> forward = NearestOf(first, second);
    const std::vector<int> backward = NearestOf(second, first);
    int matches = 0;
    int correct = 0;
    for(int i = 0; i < first.Points.Size(); ++i) {
        const int j = forward[static_cast<std::size_t>(i)];
        // A match counts only if it holds both ways: j is nearest to i, and i is nearest to j.
        // This weeds out many points that were found in only one of the pictures.
        if(j < 0 || backward[static_cast<std::size_t>(j)] != i) {
            continue;
        }
        ++matches;
        const Image::CFloatPoint& p = first.Points[i].Position;
        const Image::CFloatPoint& q = second.Points[j].Position;
        const double x = transform(0, 0) * p.x + transform(0, 1) * p.y + transform(0, 2);
        const double y = transform(1, 0) * p.x + transform(1, 1) * p.y + transform(1, 2);
        // Measured in the enlarged picture, where 2 pixels correspond to about 1.3 in the source.
        if(std::hypot(x - q.x, y - q.y) <= 2.0) {
            ++correct;
        }
    }
    // Requires enough matches for the share below to mean something; a handful of lucky pairs is
    // not sufficient.
    ASSERT_GT(matches, 40);
    EXPECT_GT(correct, 0.6 * matches) << correct << " of " << matches;
}

// Detects once without a limit and uses that list as the reference for the later calls, so its
// order and values must stay untouched until the comparisons are done.
TEST(SurfFeatures, StrongestPointsUpToTheLimitWithTheirOrientation)
{
    const CPtr<Image::IImage> image = ImageOf(TexturedDarkness(200, 160, 3));
    const auto extractor = BObj::CreateObject<Image::IFeaturesExtractor>(u"Image.Experimental.SURFFeaturesExtractor");
    extractor->SetImage(image.Ptr(), nullptr);
    BObj::CArray<CFeaturePoint> all;
    extractor->DetectFeaturePoints(Params(0.001).Ptr(), all);
    // More than 20 points also ensures that the limit of 10 set later really cuts the list, and
    // that the first ten entries exist.
    ASSERT_GT(all.Size(), 20);
    for(int i = 0; i < all.Size(); ++i) {
        EXPECT_GE(all[i].Angle, 0);
        EXPECT_LT(all[i].Angle, 2 * M_PI);
        // The smallest SURF filter is 9 pixels wide. Interpolating between filter sizes can end up
        // below that, so sizes down to 6 are accepted.
        EXPECT_GE(all[i].Size, 9 - 3);
        EXPECT_GT(all[i].Response, 0.001);
        if(i > 0) {
            // The strongest points come first; the limited detection further down depends on this
            // order.
            EXPECT_GE(all[i - 1].Response, all[i].Response);
        }
    }
    // Describing keeps every point it was given with its angle, so callers
    // find their points again.
    BObj::CArray<CFeaturePoint> described = all;
    BObj::CArray<CPtr<Image::IPointDescriptor>> descriptors;
    extractor->ComputeDescriptors(nullptr, described, descriptors);
    ASSERT_EQ(described.Size(), all.Size());
    // The call receives a copy because it works on the array in place. Matching by index shows
    // that no point was dropped, moved or turned.
    for(int i = 0; i < all.Size(); ++i) {
        EXPECT_EQ(described[i].Angle, all[i].Angle);
        EXPECT_EQ(described[i].Position.x, all[i].Position.x);
        EXPECT_EQ(described[i].Size, all[i].Size);
    }
    const auto limited = Params(0.001);
    limited->SetMaxPointsCount(10);
    limited->SetUpright(true);
    BObj::CArray<CFeaturePoint> strongest;
    extractor->DetectFeaturePoints(limited.Ptr(), strongest);
    ASSERT_EQ(strongest.Size(), 10);
    for(int i = 0; i < 10; ++i) {
        // The limit keeps the first ten of the full list, so it is applied to the strongest
        // points. Upright mode sets the angle to zero but does not change where points are found.
        EXPECT_EQ(strongest[i].Position.x, all[i].Position.x);
        EXPECT_EQ(strongest[i].Angle, 0.0);
    }
    // Parameters of another kind, or no image, are internal errors.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { extractor->DetectFeaturePoints(nullptr, all); }), "");
    // Needs a new object, because the other extractor already has an image.
    const auto fresh = BObj::CreateObject<Image::IFeaturesExtractor>(u"Image.Experimental.SURFFeaturesExtractor");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { fresh->DetectFeaturePoints(Params(0.001).Ptr(), all); }), "");
}

// Compares the detector on a picture and on a fainter copy, then passes its points to the
// extractor. The two classes divide the work: one finds points without orientation, the other
// orients and describes them.
TEST(SurfFeatures, DetectorPointsDoNotDependOnContrastAndTheExtractorOrientsThem)
{
    const cv::Mat darkness = TexturedDarkness(200, 160, 5);
    cv::Mat faint;
    darkness.convertTo(faint, CV_8U, 0.5, 0);
    const auto detector = BObj::CreateObject<Image::IFeaturesExtractor>(u"Image.Experimental.SURFFeaturesDetector");
    // One threshold serves both pictures. The SURF response is a determinant that falls to a
    // quarter when contrast is halved: an unscaled 0.02 would drop to 0.005, below the 0.01 set
    // here. The detector therefore has to make up for contrast.
    const auto params = Params(0.01);
    BObj::CArray<CFeaturePoint> strong;
    BObj::CArray<CFeaturePoint> weak;
    detector->SetImage(ImageOf(darkness).Ptr(), nullptr);
    detector->DetectFeaturePoints(params.Ptr(), strong);
    detector->SetImage(ImageOf(faint).Ptr(), nullptr);
    detector->DetectFeaturePoints(params.Ptr(), weak);
    ASSERT_GT(strong.Size(), 10);
    // Halving the contrast keeps nearly every point (rounding of the halved values moves a few).
    int kept = 0;
    for(const CFeaturePoint& p : strong) {
        // An angle of -1 marks a point whose orientation has not been worked out.
        EXPECT_EQ(p.Angle, -1.0);
        EXPECT_LE(p.Response, 1.0);
        for(const CFeaturePoint& q : weak) {
            if(std::hypot(p.Position.x - q.Position.x, p.Position.y - q.Position.y) < 0.5) {
                ++kept;
                // Stops at the first partner, so each strong point counts once and kept cannot
                // exceed their number.
                break;
            }
        }
    }
    EXPECT_GT(kept, 0.9 * strong.Size());
    // The extractor describes the detector's points below, so both have to state the same factor.
    EXPECT_EQ(detector->GetSupportRadiusFactor(),
        BObj::CreateObject<Image::IFeaturesExtractor>(u"Image.Experimental.SURFFeaturesExtractor")->GetSupportRadiusFactor());
    BObj::CArray<CPtr<Image::IPointDescriptor>> none;
    // The detector finds points only; asking it for descriptors is an internal error.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { detector->ComputeDescriptors(nullptr, strong, none); }), "");

    // The extractor gives the detector's points their dominant orientation
    // and drops what lies outside its image.
    const auto extractor = BObj::CreateObject<Image::IFeaturesExtractor>(u"Image.Experimental.SURFFeaturesExtractor");
    extractor->SetImage(ImageOf(darkness).Ptr(), nullptr);
    BObj::CArray<CFeaturePoint> points = strong;
    CFeaturePoint outside;
    // Column 500 lies far outside the 200-pixel-wide picture, while the size is an ordinary one,
    // so the position is the reason for dropping this point.
    outside.Position = {500, 10};
    outside.Size = 9;
    points.Add(outside);
    BObj::CArray<CPtr<Image::IPointDescriptor>> descriptors;
    extractor->ComputeDescriptors(nullptr, points, descriptors);
    // The array is back to its former length, so the added point is gone, and descriptors and
    // points still run in parallel.
    ASSERT_EQ(points.Size(), strong.Size());
    ASSERT_EQ(descriptors.Size(), strong.Size());
    for(const CFeaturePoint& p : points) {
        // The detector's -1 has been replaced by a real angle.
        EXPECT_GE(p.Angle, 0);
    }
}

TEST(SurfDetectorParams, DefaultsAndStoredForm)
{
    const auto params = BObj::CreateObject<Image::ISURFDetectorParams>(u"Image.Experimental.SURFDetectorParams");
    EXPECT_EQ(params->GetMaxPointsCount(), -1);
    EXPECT_EQ(params->GetOctavesCount(), 4);
    EXPECT_EQ(params->GetOctaveLayersCount(), 2);
    EXPECT_FALSE(params->GetUpright());
    EXPECT_EQ(params->GetThreshold(), 0.004);

    // Every value differs from its default, so a setting left out when storing or loading shows up
    // below. The three whole numbers also differ from each other, which exposes a swapped order.
    params->SetMaxPointsCount(1000);
    params->SetOctavesCount(3);
    params->SetOctaveLayersCount(4);
    params->SetUpright(true);
    params->SetThreshold(0.00125);
    BObj::CMemoryFile file;
    {
        // There is no explicit flush here, so the archive has to finish writing when the block
        // ends, before the file is rewound.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(params.Ptr());
    }
    // Version 1, then 1000, 3, 4, upright, 0.00125.
    file.SeekToBegin();
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    const auto loaded = BObj::CheckedCast<Image::ISURFDetectorParams>(archive.ReadObject());
    EXPECT_EQ(loaded->GetMaxPointsCount(), 1000);
    EXPECT_EQ(loaded->GetOctavesCount(), 3);
    EXPECT_EQ(loaded->GetOctaveLayersCount(), 4);
    EXPECT_TRUE(loaded->GetUpright());
    EXPECT_EQ(loaded->GetThreshold(), 0.00125);
}

TEST(SurfDetectorParams, StoredValuesOutOfRangeAreBadData)
{
    const auto params = BObj::CreateObject<Image::ISURFDetectorParams>(u"Image.Experimental.SURFDetectorParams");
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.SerializeVersion(1);
        // Written by hand in the order in which the settings are read: point limit, octaves,
        // layers, upright, threshold. The octave count of 1000000 is the only value out of range.
        archive << -1 << 1000000 << 2 << false << 0.004;
    }
    file.SeekToBegin();
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    // Serialize is called directly because the file holds only the version and the fields, not an
    // object written by WriteObject.
    EXPECT_EQ(TestSupport::CheckErrorId([&] { params->Serialize(archive); }), "ERR_BAD_ARCHIVE");
    // The default of 4 is still there, so the bad value was checked before it could take effect.
    EXPECT_EQ(params->GetOctavesCount(), 4);
}

TEST(SurfDetectorParams, BadSettingsAreRefusedWithTheirNameAndValue)
{
    // Pairs a call that must fail with the setting name the error has to carry.
    struct CCase {
        const char* Setting;
        std::function<void(Image::ISURFDetectorParams&)> Set;
    };
    // Most values lie just past a limit, such as 0 and 9 for octaves, where 1 to 8 is the range.
    // NaN needs its own case: every ordered comparison with it is false, so a plain test for less
    // than zero would let it through.
    const CCase cases[] = {
        {"MaxPointsCount", [](Image::ISURFDetectorParams& p) { p.SetMaxPointsCount(0); }},
        {"MaxPointsCount", [](Image::ISURFDetectorParams& p) { p.SetMaxPointsCount(-2); }},
        {"OctavesCount", [](Image::ISURFDetectorParams& p) { p.SetOctavesCount(0); }},
        {"OctavesCount", [](Image::ISURFDetectorParams& p) { p.SetOctavesCount(9); }},
        {"OctaveLayersCount", [](Image::ISURFDetectorParams& p) { p.SetOctaveLayersCount(0); }},
        {"Threshold", [](Image::ISURFDetectorParams& p) { p.SetThreshold(-0.001); }},
        {"Threshold", [](Image::ISURFDetectorParams& p) { p.SetThreshold(std::nan("")); }},
    };
    for(const CCase& c : cases) {
        // A new object for each case keeps one case from influencing the next.
        const auto params = BObj::CreateObject<Image::ISURFDetectorParams>(u"Image.Experimental.SURFDetectorParams");
        try {
            c.Set(*params);
            // Reached only when the setter did not throw. The failure is recorded and the
            // remaining cases still run.
            ADD_FAILURE() << c.Setting << " accepted";
        } catch(const BObj::CCheckError& e) {
            EXPECT_EQ(e.Error(), Image::ERR_IMAGE_SETTING_OUT_OF_RANGE);
            // The names are plain ASCII, so widening them character by character gives the same
            // text in UTF-16.
            EXPECT_EQ(e.Param(1), BObj::CUnicodeString(std::u16string(c.Setting, c.Setting + std::strlen(c.Setting))));
            EXPECT_FALSE(e.Param(3).IsEmpty());
            EXPECT_NE(e.MessageText().Find(u"cannot take the value"), -1);
        }
        // After a refusal the numeric settings still have their defaults, so a setter has to check
        // its value before storing it.
        EXPECT_EQ(params->GetMaxPointsCount(), -1);
        EXPECT_EQ(params->GetOctavesCount(), 4);
        EXPECT_EQ(params->GetOctaveLayersCount(), 2);
        EXPECT_EQ(params->GetThreshold(), 0.004);
    }
    const auto params = BObj::CreateObject<Image::ISURFDetectorParams>(u"Image.Experimental.SURFDetectorParams");
    // The counterpart to the cases above: values on the limits are accepted, and an exception here
    // would fail the test. For the point limit, -1 is allowed although 0 and -2 are not.
    params->SetMaxPointsCount(-1);
    params->SetOctavesCount(8);
    params->SetOctaveLayersCount(8);
    params->SetThreshold(0);
}

} // namespace
