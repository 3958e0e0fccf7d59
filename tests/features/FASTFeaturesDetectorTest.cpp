// The FAST corner detector with its threshold cascade, and its parameters.
#include "ArchiveBytes.h"
#include "features/FASTDetectorParams.h"
#include "features/FastCorners.h"
#include "support/TestImages.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

using BObj::CPtr;
using TestSupport::Joined;
using FeaturesTests::LoadBytes;
using FeaturesTests::LoadError;
using FeaturesTests::StoredBytes;
using TestSupport::IntBytes;
using TestSupport::InternalErrorSource;
using TestSupport::TBytes;
using TPoints = std::vector<std::pair<double, double>>;

// A square drawn as an outline `Thickness` wide from (Left, Top) to
// (Right, Bottom), line included, by a pen that leaves more ink where it
// turns: the lines have 4/5 of the ink of the vertices. (Along a line of
// even ink, the pixels next to a vertex are corners of the vertex's score,
// and suppression would drop them all.)
struct CSquare {
    int Left;
    int Top;
    int Right;
    int Bottom;
    int Ink = 255;
    int Thickness = 1;

    // The ink at (x, y), 0 off the outline.
    int InkAt(int x, int y) const
    {
        // Takes the first `Thickness` coordinates from one side and the last ones up to the other,
        // both ends included. With a thickness of 2, the side from 20 to 81 gives 20, 21, 80 and
        // 81.
        const auto near = [this](int v, int from, int to) {
            return (v >= from && v < from + Thickness) || (v <= to && v > to - Thickness);
        };
        const bool inside = x >= Left && x <= Right && y >= Top && y <= Bottom;
        const bool nearX = near(x, Left, Right);
        const bool nearY = near(y, Top, Bottom);
        // `near` looks at one axis alone, so it also holds on the extension of a line far beyond
        // the square. The `inside` test cuts those extensions off.
        if(!inside || (!nearX && !nearY)) {
            return 0;
        }
        // Multiplying before dividing keeps the integer result exact to the last step: ink 255
        // gives 204 on the lines, 120 gives 96 and 20 gives 16.
        return nearX && nearY ? Ink : Ink * 4 / 5;
    }
};

// Draws the squares on a background of 0. Where outlines overlap the stronger ink wins, so the
// order of the list does not matter.
CPtr<Image::IImage> Squares(int width, int height, const std::vector<CSquare>& squares)
{
    return TestSupport::MakeGrayImage(width, height, [&](int x, int y) {
        int value = 0;
        for(const CSquare& s : squares) {
            value = std::max(value, s.InkAt(x, y));
        }
        return value;
    });
}

// The defaults repeat the count and thresholds of a freshly created parameter object. The order of
// `thresholds` is kept, because the cascade tries them in that order.
CPtr<Image::IFASTDetectorParams> Params(int maxPoints = 2000, std::vector<int> thresholds = {50, 25, 10, 5})
{
    auto params = BObj::CreateObject<Image::IFASTDetectorParams>(u"Image.Analysis.FASTDetectorParams");
    params->SetMaxPointsCount(maxPoints);
    BObj::CArray<int> list;
    for(const int t : thresholds) {
        list.Add(t);
    }
    params->SetThresholds(list);
    return params;
}

// Gives the detector its image up front, since detection without one is an internal error.
CPtr<Image::IFeaturesExtractor> Detector(Image::IImage* image)
{
    auto detector = BObj::CreateObject<Image::IFeaturesExtractor>(u"Image.Analysis.FASTFeaturesDetector");
    detector->SetImage(image, nullptr);
    return detector;
}

BObj::CArray<CFeaturePoint> Detect(Image::IImage* image, Image::IFASTDetectorParams* params)
{
    BObj::CArray<CFeaturePoint> points;
    Detector(image)->DetectFeaturePoints(params, points);
    return points;
}

// Keeps the order of the points, so that comparing two results checks their order as well as their
// places.
TPoints Positions(const BObj::CArray<CFeaturePoint>& points)
{
    TPoints positions;
    for(const CFeaturePoint& p : points) {
        positions.emplace_back(p.Position.x, p.Position.y);
    }
    return positions;
}

TEST(FastCorners, OutlinedSquaresGiveExactlyTheirCornersInRowOrder)
{
    // At a vertex the two lines cross the ring of radius 3 once each and leave 11 darker pixels in
    // a row, enough for a corner. In the middle of a line each side has just 7, so the lines
    // themselves give nothing.
    const CPtr<Image::IImage> image = Squares(100, 60, {{10, 10, 29, 29}, {50, 20, 90, 50, 120}});
    const BObj::CArray<CFeaturePoint> points = Detect(image.Ptr(), Params().Ptr());
    const TPoints expected = {{10, 10}, {29, 10}, {50, 20}, {90, 20}, {10, 29}, {29, 29}, {50, 50}, {90, 50}};
    EXPECT_EQ(expected, Positions(points));
    // The image is below the side limit of 640 and is not shrunk, so the size is the plain 31. The
    // other fields hold fixed values, as the detector measures neither an angle nor a response.
    for(const CFeaturePoint& p : points) {
        EXPECT_EQ(31.0, p.Size);
        EXPECT_EQ(-1.0, p.Angle);
        EXPECT_EQ(0, p.Octave);
        EXPECT_EQ(0.0, p.Response);
        EXPECT_EQ(0, p.ClassId);
    }
}

TEST(FastCorners, SegmentTestNeedsNineContiguousRingPixels)
{
    // A 7 x 7 patch: centre 100, the ring pixels listed get 200.
    const auto patchWith = [](int count, int first) {
        // Offset 24 is the centre of the patch, 3 * 7 + 3. The ring holds offsets from that centre
        // for a row length of 7, so it must be made with the width of the image it is used on.
        std::vector<BObj::BYTE> patch(49, 100);
        int ring[16];
        Image::MakeFastRing(7, ring);
        for(int i = 0; i < count; ++i) {
            // The modulo lets a run pass the end of the ring: nine pixels from 12 cover 12 to 15
            // and then 0 to 4. Trying all 16 starts therefore covers the runs that wrap.
            patch[static_cast<std::size_t>(24 + ring[(first + i) % 16])] = 200;
        }
        return patch;
    };
    int ring[16];
    Image::MakeFastRing(7, ring);
    for(int first = 0; first < 16; ++first) {
        // The patch is a temporary that lives until the end of the full expression, so the pointer
        // into it is good for this call and must not be kept.
        EXPECT_TRUE(Image::IsFastCorner(patchWith(9, first).data() + 24, ring, 50)) << first;
        EXPECT_FALSE(Image::IsFastCorner(patchWith(8, first).data() + 24, ring, 50)) << first;
        // Brighter by 100: still a corner at 99, not at 100; the score is the last.
        EXPECT_FALSE(Image::IsFastCorner(patchWith(9, first).data() + 24, ring, 100)) << first;
        EXPECT_EQ(99, Image::FastCornerScore(patchWith(9, first).data() + 24, ring, 10)) << first;
    }
}

// The score by its definition: a binary search for the largest threshold at
// which the pixel is still a corner.
int ScoreBySearch(const BObj::BYTE* pixel, const int ring[16], int threshold)
{
    int low = threshold;
    int high = 255;
    // The pixel must be a corner at `threshold` on entry. The loop keeps it a corner at `low` and
    // not at `high`; 255 is a valid upper end because two bytes cannot differ by more. For a true
    // score of 99 from 10, the middles are 132, 71, 101, 86, 93, 97, 99 and 100, which leaves
    // `low` at 99.
    while(low < high - 1) {
        const int middle = (low + high) / 2;
        (Image::IsFastCorner(pixel, ring, middle) ? low : high) = middle;
    }
    return low;
}

TEST(FastCorners, DetectionMatchesTheTestScoreAndSuppressionPixelByPixel)
{
    // Blocky noise (so that corners are frequent) of an odd width, so that
    // both the sixteen-pixel scan and the pixels after it are used.
    const int width = 61;
    const int height = 47;
    std::vector<BObj::BYTE> pixels(static_cast<std::size_t>(width) * height);
    // A fixed seed and wrapping unsigned arithmetic give the same noise on each run, so a failure
    // can be repeated.
    unsigned state = 12345;
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            // Blocks 3 wide and 2 high take the levels 0, 70 and 140, with noise of 0 to 39 on
            // top. The largest value is 179, so the cast to a byte loses nothing.
            pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<BObj::BYTE>(((x / 3 + y / 2) % 3) * 70 + ((state >> 16) % 40));
        }
    }
    int ring[16];
    Image::MakeFastRing(width, ring);
    for(const int threshold : {0, 10, 30, 90}) {
        // -1 marks a pixel that is no corner. Zero could not serve, because it is a real score
        // when the threshold is 0.
        std::vector<int> scores(pixels.size(), -1);
        // The ring reaches 3 pixels from its centre, so the outer 3 rows and columns cannot be
        // tested and keep the score -1.
        for(int y = 3; y < height - 3; ++y) {
            for(int x = 3; x < width - 3; ++x) {
                const BObj::BYTE* p = &pixels[static_cast<std::size_t>(y) * width + x];
                if(Image::IsFastCorner(p, ring, threshold)) {
                    scores[p - pixels.data()] = ScoreBySearch(p, ring, threshold);
                    // Both implementations of the score must agree with the search, so a change to
                    // one of them alone shows up here.
                    EXPECT_EQ(scores[p - pixels.data()], Image::FastCornerScore(p, ring, threshold));
                    EXPECT_EQ(scores[p - pixels.data()], Image::FastCornerScoreScalar(p, ring, threshold));
                }
            }
        }
        TPoints expected;
        for(int y = 3; y < height - 3; ++y) {
            for(int x = 3; x < width - 3; ++x) {
                const int score = scores[static_cast<std::size_t>(y) * width + x];
                // A corner stays if its score is strictly above those of its eight neighbours; a
                // tie drops it. Neighbours in the untested margin hold -1 and so cannot suppress
                // anything.
                bool kept = score >= 0;
                for(int dy = -1; dy <= 1; ++dy) {
                    for(int dx = -1; dx <= 1; ++dx) {
                        const bool other = dx != 0 || dy != 0;
                        kept = kept && !(other && scores[static_cast<std::size_t>(y + dy) * width + x + dx] >= score);
                    }
                }
                if(kept) {
                    expected.emplace_back(x, y);
                }
            }
        }
        TPoints found;
        for(const Image::CFastCorner& c : Image::DetectFastCorners(pixels.data(), width, height, threshold)) {
            found.emplace_back(c.X, c.Y);
        }
        // Two empty lists would compare equal, so each threshold must give at least one corner for
        // the comparison to mean something.
        EXPECT_FALSE(expected.empty()) << threshold;
        EXPECT_EQ(expected, found) << threshold;
    }
}

TEST(FastCorners, AdjacentCornersOfEqualScoreBothDisappear)
{
    // A filled square: the pixels next to each corner are corners of the same
    // score as the corner itself, so suppression keeps none of them.
    const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(
        40, 40, [](int x, int y) { return x >= 10 && x < 30 && y >= 10 && y < 30 ? 255 : 0; });
    EXPECT_EQ(0, Detect(image.Ptr(), Params().Ptr()).Size());
}

TEST(FastCorners, ImagesBelowSevenPixelsGiveNoPoints)
{
    for(const auto& [w, h] : {std::pair{6, 40}, std::pair{40, 6}}) {
        const CPtr<Image::IImage> image =
            TestSupport::MakeGrayImage(w, h, [](int x, int y) { return (x * 7 + y * 13) % 256; });
        // Threshold 0 and a count of 1 are the most permissive settings, so the empty result comes
        // from the size: the ring needs 7 pixels each way.
        EXPECT_EQ(0, Detect(image.Ptr(), Params(1, {0}).Ptr()).Size()) << w << "x" << h;
    }
}

TEST(FASTFeaturesDetector, LargeImageIsShrunkAndCornersMappedBack)
{
    // 1280 x 960 shrinks by 0.5: a 2-pixel outline from (20, 14) becomes a
    // 1-pixel one from (10, 7), whose corners map back to twice their place.
    const CPtr<Image::IImage> image = Squares(1280, 960, {{20, 14, 81, 75, 255, 2}});
    const BObj::CArray<CFeaturePoint> points = Detect(image.Ptr(), Params().Ptr());
    // Columns 80 and 81 become column 40, which maps back to 80 and not to the outer edge at 81.
    // Rows 74 and 75 likewise give 74. The point size doubles with the positions, from 31 to 62.
    const TPoints expected = {{20, 14}, {80, 14}, {20, 74}, {80, 74}};
    EXPECT_EQ(expected, Positions(points));
    for(const CFeaturePoint& p : points) {
        EXPECT_EQ(62.0, p.Size);
    }
}

TEST(FASTFeaturesDetector, CascadeStopsAtTheFirstThresholdThatReachesTheCount)
{
    // Two squares of each ink at the vertices: 100 (found at 50 and below),
    // 40 (at 25 and below) and 20 (at 10 and below); 8 corners per ink.
    const CPtr<Image::IImage> image = Squares(200, 100,
                                              {{10, 10, 30, 30, 100},
                                               {50, 10, 70, 30, 100},
                                               {90, 10, 110, 30, 40},
                                               {130, 10, 150, 30, 40},
                                               {10, 60, 30, 80, 20},
                                               {50, 60, 70, 80, 20}});
    // Each pass replaces the points of the one before. With a count of 17 the passes give 8, 16
    // and then 24 points, and the third ends the cascade. With {25, 50} and 2000, the first pass
    // finds 16, but the second is the last and its 8 are returned.
    const struct {
        int MaxPoints;
        std::vector<int> Thresholds;
        int Expected;
    } cases[] = {
        {8, {50, 25, 10, 5}, 8},
        {9, {50, 25, 10, 5}, 16},
        {15, {50, 25, 10, 5}, 16}, // the count stops the cascade, it does not cut the result
        {16, {50, 25, 10, 5}, 16},
        {17, {50, 25, 10, 5}, 24},
        {2000, {50, 25, 10, 5}, 24}, // no pass reaches it: the last pass's points
        {2000, {25, 50}, 8},
        {1, {5, 50}, 24},
        {1, {}, 0},
    };
    for(const auto& c : cases) {
        EXPECT_EQ(c.Expected, Detect(image.Ptr(), Params(c.MaxPoints, c.Thresholds).Ptr()).Size()) << c.MaxPoints;
    }
}

TEST(FASTFeaturesDetector, MisuseIsAnInternalError)
{
    const CPtr<Image::IImage> image = Squares(40, 40, {{10, 10, 29, 29}});
    const CPtr<Image::IFeaturesExtractor> detector = Detector(image.Ptr());
    BObj::CArray<CFeaturePoint> points;
    BObj::CArray<CPtr<Image::IPointDescriptor>> descriptors;
    // These parameters share the base interface but belong to another detector, so the call
    // compiles and must be refused at run time.
    const auto other = BObj::CreateObject<Image::IFeaturesDetectorParams>(u"Image.Analysis.ORBDetectorParams");
    // This detector gets no image, which makes detection on it a misuse even with good parameters.
    const auto fresh = BObj::CreateObject<Image::IFeaturesExtractor>(u"Image.Analysis.FASTFeaturesDetector");
    const std::string source = "FASTFeaturesDetector";
    EXPECT_EQ(source, InternalErrorSource([&] { detector->DetectFeaturePoints(nullptr, points); }));
    EXPECT_EQ(source, InternalErrorSource([&] { detector->DetectFeaturePoints(other.Ptr(), points); }));
    EXPECT_EQ(source, InternalErrorSource([&] { fresh->DetectFeaturePoints(Params().Ptr(), points); }));
    EXPECT_EQ(source, InternalErrorSource([&] { detector->AreDescriptorsBinary(); }));
    EXPECT_EQ(source, InternalErrorSource([&] { detector->GetDescriptorSize(); }));
    EXPECT_EQ(source, InternalErrorSource([&] { detector->ComputeDescriptors(nullptr, points, descriptors); }));
    EXPECT_EQ(1.0, detector->GetSupportRadiusFactor());
}

TEST(FASTDetectorParams, DefaultsAndSetterChecks)
{
    const auto params = BObj::CreateObject<Image::IFASTDetectorParams>(u"Image.Analysis.FASTDetectorParams");
    EXPECT_EQ(2000, params->GetMaxPointsCount());
    EXPECT_EQ(640, params->GetMaxSideLength());
    BObj::CArray<int> thresholds;
    params->GetThresholds(thresholds);
    EXPECT_EQ((std::vector<int>{50, 25, 10, 5}), std::vector<int>(thresholds.begin(), thresholds.end()));

    const std::string source = "FASTDetectorParams";
    EXPECT_EQ(source, InternalErrorSource([&] { params->SetMaxPointsCount(0); }));
    EXPECT_EQ(source, InternalErrorSource([&] { params->SetMaxSideLength(-5); }));
    // A refused setter leaves the old value in place.
    EXPECT_EQ(2000, params->GetMaxPointsCount());
    EXPECT_EQ(640, params->GetMaxSideLength());
    const struct {
        std::vector<int> List;
        bool Accepted;
    } lists[] = {{{0, 255}, true}, {{}, true}, {{10, 256}, false}, {{-1}, false}, {{7}, true}};
    for(const auto& c : lists) {
        BObj::CArray<int> list;
        for(const int t : c.List) {
            list.Add(t);
        }
        // The cases share one object, so the list to expect after a refusal is whatever the
        // previous case left: {10, 256} must leave the empty list set just before it.
        BObj::CArray<int> before;
        params->GetThresholds(before);
        EXPECT_EQ(c.Accepted ? "" : source, InternalErrorSource([&] { params->SetThresholds(list); }));
        BObj::CArray<int> after;
        params->GetThresholds(after);
        const BObj::CArray<int>& expected = c.Accepted ? list : before;
        EXPECT_EQ(std::vector<int>(expected.begin(), expected.end()), std::vector<int>(after.begin(), after.end()));
    }
}

TEST(FASTDetectorParams, StoredFormRoundTripsAndRefusesBadValues)
{
    const CPtr<Image::IFASTDetectorParams> params = Params(77, {30, 3});
    params->SetMaxSideLength(100);
    const TBytes bytes = StoredBytes([&](BObj::CArchive& a) { params->Serialize(a); });
    // The stored form is a version byte, then the side limit, the point count, the number of
    // thresholds and the thresholds in order. Changing this layout breaks archives already
    // written.
    EXPECT_EQ(Joined({{1}, IntBytes({100, 77, 2, 30, 3})}), bytes);
    // Starts from values that differ from the stored ones in each field, so a field that loading
    // skips is noticed.
    const CPtr<Image::IFASTDetectorParams> loaded = Params();
    LoadBytes(bytes, [&](BObj::CArchive& a) { loaded->Serialize(a); });
    EXPECT_EQ(100, loaded->GetMaxSideLength());
    EXPECT_EQ(77, loaded->GetMaxPointsCount());
    BObj::CArray<int> thresholds;
    loaded->GetThresholds(thresholds);
    EXPECT_EQ((std::vector<int>{30, 3}), std::vector<int>(thresholds.begin(), thresholds.end()));

    const auto load = [&](BObj::CArchive& a) { loaded->Serialize(a); };
    EXPECT_EQ("", LoadError(Joined({{0}, IntBytes({5, 6, 0})}), load)); // version 0 reads the same
    EXPECT_EQ(5, loaded->GetMaxSideLength());
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(Joined({{2}, IntBytes({5, 6, 0})}), load));
    // The refusals from here on are a negative threshold count, a zero side limit, a zero point
    // count, a threshold above 255, and a count of 2 followed by a single value.
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(Joined({{1}, IntBytes({5, 6, -1})}), load));
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(Joined({{1}, IntBytes({0, 6, 0})}), load));
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(Joined({{1}, IntBytes({5, 0, 0})}), load));
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(Joined({{1}, IntBytes({5, 6, 1, 256})}), load));
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(Joined({{1}, IntBytes({5, 6, 2, 4})}), load));
    // The values of the last accepted load still stand, so neither of the refused zeros was
    // stored.
    EXPECT_EQ(5, loaded->GetMaxSideLength());
    EXPECT_EQ(6, loaded->GetMaxPointsCount());
}

} // namespace
