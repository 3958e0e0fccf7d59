// The bridge to the OpenCV helper library: key point conversions, the gray
// copy, holders of every helper kind with calls under the helper's memory
// manager, and helper failures as internal errors.
#include "features/OpenCvHelper.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <new>
#include <stdexcept>
#include <numbers>
#include <vector>

namespace {

using BObj::CPtr;
using TestSupport::InternalErrorSource;

// Angles change unit on the way: the helper's degrees become radians, so 90 turns into pi / 2.
// Size and angle have their own rules for a missing value, which the table walks through, while
// position, octave and response pass through unchanged.
TEST(OpenCvHelperKeyPoints, FromHelper)
{
    struct CCase {
        float Size, Angle;
        double ExpectedSize, ExpectedAngle;
    };
    // A helper size of 0 stands for no size and comes out as -1, yet -2 stays -2. For the angle, 0
    // is a real direction and stays 0; the value for none is -1, which -0.5 also turns into.
    const CCase cases[] = {
        {0, -1, -1, -1},
        {7.5f, 90, 7.5, std::numbers::pi / 2},
        {-2, -0.5f, -2, -1}, // negative sizes stay; any negative angle means none
        {3, 0, 3, 0},
    };
    for(const CCase& test : cases) {
        // 1.25, -3.5 and 0.75 have exact binary forms, so the widened values can be compared with
        // EXPECT_EQ; the angle goes through a multiplication by pi and gets EXPECT_DOUBLE_EQ
        // instead.
        const cvHelper::CKeyPoint point{1.25f, -3.5f, test.Size, test.Angle, 0.75f, 2};
        const CFeaturePoint converted = Image::ConvertFromCvKeyPoint(point, 0x2000007);
        EXPECT_EQ(converted.Position.x, 1.25);
        EXPECT_EQ(converted.Position.y, -3.5);
        EXPECT_EQ(converted.Size, test.ExpectedSize);
        EXPECT_DOUBLE_EQ(converted.Angle, test.ExpectedAngle);
        EXPECT_EQ(converted.Octave, 2);
        EXPECT_EQ(converted.Response, 0.75);
        EXPECT_EQ(converted.ClassId, 0x2000007);
    }
    // The class id comes from the second argument, not from the key point, and is 0 when the
    // caller leaves it out.
    EXPECT_EQ(Image::ConvertFromCvKeyPoint(cvHelper::CKeyPoint{}).ClassId, 0);
}

// The way back. A point whose size and angle were not set must reach the helper as size 0 and
// angle -1, which are the values the first row of the table above reads as missing.
TEST(OpenCvHelperKeyPoints, ToHelper)
{
    CFeaturePoint point;
    // Coordinates that a float holds exactly, so narrowing from double loses nothing and plain
    // equality works.
    point.Position = Image::CFloatPoint{10.5, 20.25};
    point.Octave = 3;
    point.Response = 0.5;
    point.ClassId = 99;
    cvHelper::CKeyPoint converted = Image::ConvertToCvKeyPoint(point);
    EXPECT_EQ(converted.size, 0.0f);
    EXPECT_EQ(converted.angle, -1.0f);
    EXPECT_EQ(converted.x, 10.5f);
    EXPECT_EQ(converted.y, 20.25f);
    EXPECT_EQ(converted.octave, 3);
    EXPECT_EQ(converted.response, 0.5f);
    // Once set, the size goes over as it is and the angle returns to degrees: pi / 2 becomes 90,
    // compared with a float tolerance because of the rounding in pi.
    point.Size = 12;
    point.Angle = std::numbers::pi / 2;
    converted = Image::ConvertToCvKeyPoint(point);
    EXPECT_EQ(converted.size, 12.0f);
    EXPECT_FLOAT_EQ(converted.angle, 90.0f);
}

// The copy holds 255 minus the value given to MakeGrayImage: 10 becomes 245 and 200 becomes 55.
// Code that passes pixels to the helper must keep this inversion, or dark and light change places.
TEST(OpenCvHelperGrayCopy, HoldsBrightness)
{
    const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(3, 2, {0, 255, 10, 200, 1, 128});
    Image::CCvHelperGrayImage copy;
    Image::CreateCvHelperGrayImage(image.Ptr(), copy);
    ASSERT_EQ(copy.Record.width, 3);
    ASSERT_EQ(copy.Record.height, 2);
    // The record has no pixels of its own: its data pointer leads into the buffer held by Pixels,
    // so the record can be used no longer than that buffer lives.
    ASSERT_EQ(copy.Record.data, copy.Pixels.GetPtr());
    // Reading width * height = 6 bytes in one run also checks that the second row follows the
    // first with no padding between them.
    const std::vector<BObj::BYTE> pixels(copy.Record.data, copy.Record.data + 6);
    EXPECT_EQ(pixels, (std::vector<BObj::BYTE>{255, 0, 245, 55, 254, 127}));
}

TEST(OpenCvHelperGrayCopy, ColourImageIsRefused)
{
    CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    CPtr<Image::IImage> color;
    services->CreateColorImage(color, 4, 4, 0, 0);
    Image::CCvHelperGrayImage copy;
    EXPECT_NE(InternalErrorSource([&] { Image::CreateCvHelperGrayImage(color.Ptr(), copy); }), "");
    // The refusal has to come before the record is filled in, so that a caller who catches the
    // error does not hold a record that points at pixels.
    EXPECT_EQ(copy.Record.data, nullptr);
}

// Unlike the plain gray copy, this holder accepts a colour image and converts it itself.
TEST(OpenCvHelperGrayCopy, ExtractorImageConvertsAnyKind)
{
    CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    CPtr<Image::IImage> color;
    services->CreateColorImage(color, 5, 3, 0, 0);
    Image::CCvHelperImage image;
    // There is no record before Set: asking for one is an internal error, not a null pointer to be
    // checked by the caller.
    EXPECT_NE(InternalErrorSource([&] { image.Record(); }), "");
    image.Set(color.Ptr(), Image::SiftMemory);
    EXPECT_EQ(image.Record()->width, 5);
    EXPECT_EQ(image.Record()->height, 3);
    // The holder gives back the very image object it was set to, not the converted one, so callers
    // can still reach the source.
    EXPECT_EQ(&image.Image(), color.Ptr());
}

// Call has to switch the current memory manager before it runs the functor and put the old one
// back afterwards. The manager is sampled before, during and after one call to show both steps.
TEST(OpenCvHelperHolder, CallsRunUnderTheHelpersMemoryManager)
{
    const Image::COpenCvObjectHolder<cvHelper::IFeaturesMatcher> matcher;
    BObj::IMemoryManager* const before = BObj::CMemoryManagerSwitcher::CurrentManager();
    BObj::IMemoryManager* inside = nullptr;
    matcher.Call([&](cvHelper::IFeaturesMatcher&) { inside = BObj::CMemoryManagerSwitcher::CurrentManager(); });
    EXPECT_EQ(inside, Image::GetThirdPartyMemoryManager());
    // Guards the other two checks: if both managers were the same object, they would pass even
    // without a switch.
    EXPECT_NE(inside, before);
    EXPECT_EQ(BObj::CMemoryManagerSwitcher::CurrentManager(), before);
}

// The index holds three descriptors of four floats, and the query lies closest to the second one.
TEST(OpenCvHelperHolder, KdTreesFindNearestFirst)
{
    const Image::COpenCvObjectHolder<cvHelper::IFeaturesMatcher> matcher;
    const float set[] = {0, 0, 0, 0, 1, 1, 1, 1, 3, 0, 4, 0};
    const float query[] = {1, 1, 1, 1.5f};
    std::vector<cvHelper::CMatch> found;
    matcher.Call([&](cvHelper::IFeaturesMatcher& m) {
        // The arguments are the descriptor length, then the number of descriptors: 4 * 3 covers
        // the 12 floats of the set.
        m.BuildIndex(set, 4, 3);
        m.FindNeighbours(query, 2);
        // The matcher's own count sets the size of the result, since a search may yield fewer
        // neighbours than were asked for. GetNeighbour then writes into elements that already
        // exist.
        found.resize(static_cast<std::size_t>(m.GetNeighboursCount()));
        for(int i = 0; i < m.GetNeighboursCount(); ++i) {
            m.GetNeighbour(&found[static_cast<std::size_t>(i)], i);
        }
    });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].index, 1);
    EXPECT_FLOAT_EQ(found[0].distance, 0.5f); // Euclidean
    EXPECT_EQ(found[1].index, 0);
    // The differences to the zero descriptor are 1, 1, 1 and 1.5, so the squares sum to 5.25. The
    // third descriptor is at a squared distance of 4 + 1 + 9 + 2.25 = 16.25 and must not be among
    // the two.
    EXPECT_FLOAT_EQ(found[1].distance, std::sqrt(5.25f));
}

TEST(OpenCvHelperHolder, HierarchicalTreesFindHammingNeighbours)
{
    const Image::COpenCvObjectHolder<cvHelper::IBinaryFeaturesMatcher> matcher;
    constexpr int Bytes = 32;
    constexpr int Count = 12;
    std::vector<unsigned char> set(Bytes * Count);
    for(int i = 0; i < Count; ++i) {
        for(int b = 0; b < Bytes; ++b) {
            // The factor 37 is odd, so i * 37 differs modulo 256 for the 12 values of i and no two
            // descriptors are equal. Descriptor 5 is therefore the one clear answer for the query
            // below.
            set[static_cast<std::size_t>(i * Bytes + b)] = static_cast<unsigned char>((i * 37 + b * 11) % 256);
        }
    }
    std::vector<unsigned char> query(set.begin() + 5 * Bytes, set.begin() + 6 * Bytes);
    // Byte 0 of descriptor 5 is 5 * 37 = 185, or 0xB9; flipping the two lowest bits gives 0xBA, at
    // Hamming distance 2.
    query[0] ^= 0x03; // two bits off descriptor 5
    std::vector<cvHelper::CBinaryMatch> found;
    matcher.Call([&](cvHelper::IBinaryFeaturesMatcher& m) {
        m.BuildIndex(set.data(), Bytes, Count);
        m.FindNeighbours(query.data(), 10);
        found.resize(static_cast<std::size_t>(m.GetNeighboursCount()));
        for(int i = 0; i < m.GetNeighboursCount(); ++i) {
            m.GetNeighbour(&found[static_cast<std::size_t>(i)], i);
        }
    });
    ASSERT_FALSE(found.empty());
    // Ten is an upper bound: the tree search is approximate and may return fewer, so the exact
    // count is not fixed here.
    EXPECT_LE(found.size(), 10u);
    EXPECT_EQ(found[0].index, 5);
    EXPECT_EQ(found[0].distance, 2);
    // Neighbours come in order of rising distance; equal distances may follow one another.
    for(std::size_t i = 1; i < found.size(); ++i) {
        EXPECT_LE(found[i - 1].distance, found[i].distance);
    }
}

TEST(OpenCvHelperHolder, ColourConverterFillsTheTarget)
{
    const Image::COpenCvObjectHolder<cvHelper::ICvColorConverter> converter;
    // Two pixels of three bytes, red and then white. Bytes 0 to 2 of either target therefore
    // belong to red and bytes 3 to 5 to white.
    unsigned char red[] = {255, 0, 0, 255, 255, 255};
    unsigned char lab[6] = {};
    unsigned char hsv[6] = {};
    const cvHelper::CImageBuffer source{2, 1, red, cvHelper::IBT_ThreeBytes};
    cvHelper::CImageBuffer labTarget{2, 1, lab, cvHelper::IBT_ThreeBytes};
    cvHelper::CImageBuffer hsvTarget{2, 1, hsv, cvHelper::IBT_ThreeBytes};
    // Convert writes into memory the caller supplies. As the checks below show, mode 0 produces
    // Lab and mode 4 produces HSV.
    converter.Call([&](cvHelper::ICvColorConverter& c) {
        c.Convert(&source, &labTarget, 0);
        c.Convert(&source, &hsvTarget, 4);
    });
    EXPECT_EQ(lab[3], 255); // white: full lightness, neutral a and b
    // In 8-bit Lab the signed a and b are stored with 128 added, so neutral is 128; one step is
    // left for rounding.
    EXPECT_NEAR(lab[4], 128, 1);
    EXPECT_NEAR(lab[5], 128, 1);
    EXPECT_GT(lab[1], 128); // red: positive a
    EXPECT_EQ(hsv[0], 0);   // red: hue 0, full saturation and value
    EXPECT_EQ(hsv[1], 255);
    EXPECT_EQ(hsv[2], 255);
    EXPECT_EQ(hsv[4], 0); // white: no saturation
    // A mode the converter does not know, or targets of another size.
    EXPECT_NE(InternalErrorSource(
                  [&] { converter.Call([&](cvHelper::ICvColorConverter& c) { c.Convert(&source, &labTarget, 7); }); }),
              "");
    // It borrows the lab buffer but declares a single pixel, so against the two-pixel source just
    // the declared size is wrong.
    cvHelper::CImageBuffer smaller{1, 1, lab, cvHelper::IBT_ThreeBytes};
    EXPECT_NE(InternalErrorSource(
                  [&] { converter.Call([&](cvHelper::ICvColorConverter& c) { c.Convert(&source, &smaller, 0); }); }),
              "");
}

// The holders live until the end of the test, so every object is made, called at least once and
// then released as the scope closes. Before any detection the helpers must report zero results.
TEST(OpenCvHelperHolder, EveryKindIsMadeAndReleased)
{
    const Image::COpenCvObjectHolder<cvHelper::IBRISKFeaturePointsDetector> brisk;
    const Image::COpenCvObjectHolder<cvHelper::IORBFeaturePointsExtractor> orb;
    const Image::COpenCvObjectHolder<cvHelper::IKAZEFeaturePointsDetector> kaze;
    const Image::COpenCvObjectHolder<cvHelper::IAKAZEFeaturePointsDetector> akaze;
    const Image::COpenCvObjectHolder<cvHelper::ISIFTFeaturePointsExtractor> sift;
    const Image::COpenCvObjectHolder<cvHelper::ICascadeClassifier> cascade;
    EXPECT_EQ(brisk.Call([](cvHelper::IBRISKFeaturePointsDetector& h) { return h.GetPointsCount(); }), 0);
    EXPECT_EQ(orb.Call([](cvHelper::IORBFeaturePointsExtractor& h) { return h.GetPointsCount(); }), 0);
    EXPECT_EQ(kaze.Call([](cvHelper::IKAZEFeaturePointsDetector& h) { return h.GetPointsCount(); }), 0);
    EXPECT_EQ(akaze.Call([](cvHelper::IAKAZEFeaturePointsDetector& h) { return h.GetDescribedPointsCount(); }), 0);
    EXPECT_EQ(sift.Call([](cvHelper::ISIFTFeaturePointsExtractor& h) { return h.GetPointsCount(); }), 0);
    // A cascade file that cannot be loaded is an ordinary false result and not an internal error,
    // so callers have to test the return value.
    EXPECT_FALSE(cascade.Call([](cvHelper::ICascadeClassifier& h) { return h.Load("/nonexistent/cascade.xml"); }));
    EXPECT_EQ(cascade.Call([](cvHelper::ICascadeClassifier& h) { return h.GetObjectsCount(); }), 0);
}

TEST(OpenCvHelperHolder, HelperFailuresAreInternalErrors)
{
    // One holder serves all three failing calls, so a failure must also leave the object and its
    // holder fit for the next call.
    const Image::COpenCvObjectHolder<cvHelper::IORBFeaturePointsExtractor> orb;
    cvHelper::CKeyPoint point{};
    // No image yet, and an index past the points.
    const cvHelper::CORBDetectionParams params{100, 1.2, 8, 31, 0};
    EXPECT_NE(
        InternalErrorSource([&] { orb.Call([&](cvHelper::IORBFeaturePointsExtractor& h) { h.Detect(&params); }); }),
        "");
    // With nothing detected the count is 0, which makes even index 0 out of range.
    EXPECT_NE(
        InternalErrorSource([&] { orb.Call([&](cvHelper::IORBFeaturePointsExtractor& h) { h.GetPoint(&point, 0); }); }),
        "");
    // The size is plausible and the pixel pointer is null, so the size alone does not let an image
    // through.
    const cvHelper::CGrayImage empty{4, 4, nullptr};
    EXPECT_NE(
        InternalErrorSource([&] { orb.Call([&](cvHelper::IORBFeaturePointsExtractor& h) { h.SetImage(&empty); }); }),
        "");
}

// OpenCV's failed allocation (its error -4, as the helper passes it on) is
// running out of memory; any other exception a broken precondition.
TEST(OpenCvHelperHolder, OpenCvsFailedAllocationIsTheMemoryException)
{
    BObj::IMemoryManager* manager = Image::GetThirdPartyMemoryManager();
    // This exception and the last one below have the same type, std::runtime_error, so the code -4
    // in the message text is what separates lack of memory from a broken precondition.
    EXPECT_THROW(Image::RunInCvHelper(manager, [] {
        throw std::runtime_error("OpenCV(4.6.0) ./modules/core/src/alloc.cpp:73: error: (-4:Insufficient memory) "
                                 "Failed to allocate 1600000000 bytes in function 'OutOfMemoryError'\n");
    }), BObj::CMemoryException);
    // A plain std::bad_alloc, which carries no OpenCV code, maps to the same memory exception.
    EXPECT_THROW(Image::RunInCvHelper(manager, [] { throw std::bad_alloc(); }), BObj::CMemoryException);
    EXPECT_NE(InternalErrorSource([&] {
        Image::RunInCvHelper(manager, [] {
            throw std::runtime_error("OpenCV(4.6.0) matrix.cpp:1: error: (-215:Assertion failed) in function 'Mat'");
        });
    }), "");
}

TEST(OpenCvHelperHolder, MissingExportsMakeNothing)
{
    void* create = nullptr;
    void* release = nullptr;
    BObj::IMemoryManager* manager = nullptr;
    EXPECT_NE(InternalErrorSource([&] {
                  Image::FindCvHelperExports("CreateNoSuchObject", "ReleaseNoSuchObject", create, release, manager);
              }),
              "");
    // A create export without its release export: the object could not be freed.
    EXPECT_NE(InternalErrorSource([&] {
                  Image::FindCvHelperExports("CreateKdTreesMatcher", "ReleaseNoSuchObject", create, release, manager);
              }),
              "");
    // With names that do exist, one call fills all three outputs: the two entry points and the
    // memory manager that calls to the helper have to run under.
    Image::FindCvHelperExports(cvHelper::CExports<cvHelper::IFeaturesMatcher>::Create,
                               cvHelper::CExports<cvHelper::IFeaturesMatcher>::Release, create, release, manager);
    EXPECT_NE(create, nullptr);
    EXPECT_NE(release, nullptr);
    EXPECT_EQ(manager, Image::GetThirdPartyMemoryManager());
}

} // namespace
