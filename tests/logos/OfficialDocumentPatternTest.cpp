/*
 * Checks how a document pattern is written to an archive and which archives it refuses to load.
 * The tests build small patterns by hand, store them to bytes, damage the bytes or store
 * out-of-range values, and load the result again. Storing accepts much that loading refuses, so
 * most bad archives here are made by storing a bad pattern. A refused load must also leave the
 * receiving pattern as it was.
 */
#include "ArchiveBytes.h"
#include "logos/OfficialDocumentPattern.h"
#include "features/PointDescriptor.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using FeaturesTests::LoadBytes;
using FeaturesTests::LoadError;
using FeaturesTests::StoredBytes;
using TestSupport::TBytes;

// The descriptor has `first` at index 0, 0.5 at index 127 and zeros between. With 0.75 the squares
// sum to 0.8125, not 1, and such a feature still loads: the range of each value is checked, not
// the length of the vector.
CFeaturePointWithDescriptor feature(double x, double y, float first)
{
    CFeaturePointWithDescriptor f;
    f.Point.Position = Image::CFloatPoint{x, y};
    f.Point.Size = 3.5;
    f.Point.Angle = 1.25;
    f.Point.Octave = 2;
    f.Point.Response = 0.03;
    f.Point.ClassId = 7;
    float values[128] = {};
    values[0] = first;
    values[127] = 0.5f;
    const BObj::CPtr<Image::CPointDescriptor> descriptor(new Image::CPointDescriptor);
    descriptor->SetFloat(values, 128);
    f.Descriptor = descriptor.Ptr();
    return f;
}

BObj::CPtr<Image::COfficialDocumentPatternImpl> pattern()
{
    const BObj::CPtr<Image::COfficialDocumentPatternImpl> p(new Image::COfficialDocumentPatternImpl(0, 1000, 700));
    p->SetFeatures({feature(10.5, 20.25, 0.75f), feature(300, 400, 0.125f)});
    return p;
}

// Takes a non-const reference because the one Serialize method both stores and loads.
TBytes stored(Image::COfficialDocumentPatternImpl& p)
{
    return StoredBytes([&p](BObj::CArchive& archive) { p.Serialize(archive); });
}

// Loads into a fresh pattern and returns the identifier of the error, or an empty string when the
// load succeeds.
std::string loadError(const TBytes& bytes)
{
    return LoadError(bytes, [](BObj::CArchive& archive) { Image::COfficialDocumentPatternImpl().Serialize(archive); });
}

TEST(OfficialDocumentPattern, RoundTripReplacesWhatThePatternHeld)
{
    const auto original = pattern();
    EXPECT_EQ(original->GetImageRect(), BObj::CRect(0, 0, 1000, 700));
    const TBytes bytes = stored(*original);
    const auto loaded = BObj::CreateObject<Image::IOfficialDocumentPattern>(Image::OfficialDocumentPatternClassName);
    // Loading twice into the same object shows that a load replaces the features: if it appended
    // them, the count below would be 4 instead of 2.
    for(int time = 0; time < 2; ++time) {
        LoadBytes(bytes, [&loaded](BObj::CArchive& archive) { loaded->Serialize(archive); });
    }
    EXPECT_EQ(loaded->GetImageSize(), BObj::CSize(1000, 700));
    EXPECT_EQ(loaded->GetFeatureType(), 0);
    ASSERT_EQ(loaded->GetFeatures().Size(), 2);
    // The comparisons are exact on purpose: the numbers must come back without being narrowed or
    // rounded.
    const CFeaturePointWithDescriptor& f = loaded->GetFeatures()[0];
    EXPECT_EQ(f.Point.Position.x, 10.5);
    EXPECT_EQ(f.Point.Position.y, 20.25);
    EXPECT_EQ(f.Point.Octave, 2);
    EXPECT_EQ(f.Point.ClassId, 7);
    EXPECT_EQ(f.Point.Response, 0.03);
    EXPECT_EQ(f.Descriptor->GetFloatData()[0], 0.75f);
    // The last value of the last descriptor, which comes out right only if everything before it
    // was read with the right length.
    EXPECT_EQ(loaded->GetFeatures()[1].Descriptor->GetFloatData()[127], 0.5f);
}

TEST(OfficialDocumentPattern, StoredForm)
{
    const auto p = pattern();
    const TBytes bytes = stored(*p);
    // Width, height, the type as one small-value byte, the count, then the
    // first point's 48 bytes.
    const TBytes head = TestSupport::Joined({TestSupport::IntBytes({1000, 700}), TBytes{0},
        TestSupport::IntBytes({2}), TestSupport::DoubleBytes(10.5), TestSupport::DoubleBytes(20.25)});
    ASSERT_GT(bytes.size(), head.size());
    // Only the head is compared byte for byte; the size check before it keeps std::equal within
    // the stored bytes.
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    const TBytes empty =
        StoredBytes([](BObj::CArchive& archive) { Image::COfficialDocumentPatternImpl().Serialize(archive); });
    // A default pattern can be stored, as 13 bytes, but the next test expects the same bytes to be
    // refused at load.
    EXPECT_EQ(empty, TestSupport::Joined({TestSupport::IntBytes({0, 0}), TBytes{0}, TestSupport::IntBytes({0})}));
}

TEST(OfficialDocumentPattern, DamagedArchivesAreRefused)
{
    const TBytes good = stored(*pattern());
    // Overwrites four bytes of a copy of the good archive. The offsets follow the stored form:
    // width at 0, height at 4, type at 8, count at 9 and the first point's x at 13.
    const auto withInt = [&good](std::size_t offset, int value) {
        TBytes bytes = good;
        const TBytes v = TestSupport::IntBytes({value});
        std::copy(v.begin(), v.end(), bytes.begin() + static_cast<long>(offset));
        return bytes;
    };
    TBytes badType = good;
    badType[8] = 1;
    TBytes nanX = good;
    const TBytes nan = TestSupport::DoubleBytes(std::numeric_limits<double>::quiet_NaN());
    std::copy(nan.begin(), nan.end(), nanX.begin() + 13);
    // In order: zero width, negative height, unknown type, zero count, negative count, a count of
    // 1073741824 that the bytes cannot fill, a NaN coordinate, an archive cut 10 bytes short, and
    // a default pattern.
    const TBytes cases[] = {withInt(0, 0), withInt(4, -5), badType, withInt(9, 0), withInt(9, -1),
        withInt(9, 1 << 30), nanX, TBytes(good.begin(), good.end() - 10),
        StoredBytes([](BObj::CArchive& archive) { Image::COfficialDocumentPatternImpl().Serialize(archive); })};
    for(const TBytes& bytes : cases) {
        EXPECT_EQ(loadError(bytes), BObj::ERR_BAD_ARCHIVE.Identifier());
    }
    // The undamaged bytes load, so each refusal above is due to the damage alone.
    EXPECT_EQ(loadError(good), "");

    // A refused load leaves the pattern as it was.
    const auto p = pattern();
    EXPECT_NE(TestSupport::CheckErrorId(
                  [&] { LoadBytes(withInt(9, 0), [&p](BObj::CArchive& archive) { p->Serialize(archive); }); }),
        "");
    EXPECT_EQ(p->GetFeatures().Size(), 2);
    EXPECT_EQ(p->GetImageSize(), BObj::CSize(1000, 700));
}

TEST(OfficialDocumentPattern, ABinaryDescriptorIsNoSIFTDescriptor)
{
    const BObj::CPtr<Image::COfficialDocumentPatternImpl> p(new Image::COfficialDocumentPatternImpl(0, 10, 10));
    CFeaturePointWithDescriptor f = feature(1, 1, 0);
    const BObj::CPtr<Image::CPointDescriptor> binary(new Image::CPointDescriptor);
    const BObj::BYTE bits[64] = {0xFF};
    // 64 bytes hold the 512 bits. Storing such a descriptor works; it is the load that refuses it.
    binary->SetBinary(bits, 64, 512);
    f.Descriptor = binary.Ptr();
    p->SetFeatures({f});
    EXPECT_EQ(loadError(stored(*p)), BObj::ERR_BAD_ARCHIVE.Identifier());
    // A feature whose descriptor was never set fails earlier, while storing, and with an internal
    // error instead of an archive error.
    p->SetFeatures({CFeaturePointWithDescriptor{}});
    EXPECT_NE(TestSupport::InternalErrorSource([&] { stored(*p); }), "");
}

TEST(OfficialDocumentPattern, OnlyFiniteSIFTDescriptorsLoad)
{
    // Puts the descriptor under test into the second feature, behind a good one, so that the load
    // has already read a feature when it meets the fault. The length follows the vector, which
    // allows the case of 64 floats.
    const auto withDescriptor = [](std::vector<float> values) {
        const BObj::CPtr<Image::CPointDescriptor> descriptor(new Image::CPointDescriptor);
        descriptor->SetFloat(values.data(), static_cast<int>(values.size()));
        CFeaturePointWithDescriptor second = feature(300, 400, 0.125f);
        second.Descriptor = descriptor.Ptr();
        const BObj::CPtr<Image::COfficialDocumentPatternImpl> p(new Image::COfficialDocumentPatternImpl(0, 1000, 700));
        p->SetFeatures({feature(1, 1, 0.5f), second});
        return stored(*p);
    };
    // 128 values of 0.25 load, as checked at the end of the test, so the single replaced value is
    // what causes the refusal.
    std::vector<float> nan(128, 0.25f);
    nan[64] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> infinite(128, 0.25f);
    infinite[0] = std::numeric_limits<float>::infinity();
    struct CCase {
        const char* Fault;
        TBytes Bytes;
    };
    // The extraction's descriptors are unit vectors of non-negative values:
    // nothing below 0 or above 1 (the largest finite float's negative would
    // overflow every squared distance).
    const auto withValue = [](int index, float value) {
        std::vector<float> values(128, 0.0f);
        // 0.6 and 0.8 make a unit vector, as 0.36 + 0.64 = 1. Index 1 replaces the 0.6: with 1.0
        // the vector holds 1.0 and 0.8 and still loads, while 1.001 is refused, which pins the
        // upper bound closely.
        values[1] = 0.6f;
        values[2] = 0.8f;
        values[static_cast<std::size_t>(index)] = value;
        return values;
    };
    const CCase cases[] = {
        {"64 floats", withDescriptor(std::vector<float>(64, 0.25f))},
        {"a NaN value", withDescriptor(nan)},
        {"an infinite value", withDescriptor(infinite)},
        {"-1.7e38", withDescriptor(withValue(40, -1.7e38f))},
        {"a value just below 0", withDescriptor(withValue(0, -1e-6f))},
        {"1.5", withDescriptor(withValue(127, 1.5f))},
        {"1.001", withDescriptor(withValue(1, 1.001f))},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Fault);
        // The second feature is refused after the first was read; the
        // pattern keeps what it held.
        const auto p = pattern();
        EXPECT_EQ(TestSupport::CheckErrorId(
                      [&] { LoadBytes(c.Bytes, [&p](BObj::CArchive& archive) { p->Serialize(archive); }); }),
            BObj::ERR_BAD_ARCHIVE.Identifier());
        EXPECT_EQ(p->GetImageSize(), BObj::CSize(1000, 700));
        ASSERT_EQ(p->GetFeatures().Size(), 2);
        // This line tells the two patterns apart: the archive has the same size and number of
        // features, but its first point lies at x = 1.
        EXPECT_EQ(p->GetFeatures()[0].Point.Position.x, 10.5);
    }
    EXPECT_EQ(loadError(withDescriptor(std::vector<float>(128, 0.25f))), "");
    // A unit vector along one axis: the value 1 loads.
    EXPECT_EQ(loadError(withDescriptor(withValue(1, 1.0f))), "");
}

TEST(OfficialDocumentPattern, PointsOutsideTheTemplateImageAreRefused)
{
    // The template is 1000 x 700: its border belongs to it.
    const auto withPoint = [](double x, double y, double size) {
        CFeaturePointWithDescriptor second = feature(x, y, 0.125f);
        second.Point.Size = size;
        const BObj::CPtr<Image::COfficialDocumentPatternImpl> p(new Image::COfficialDocumentPatternImpl(0, 1000, 700));
        p->SetFeatures({feature(1, 1, 0.5f), second});
        return stored(*p);
    };
    struct CCase {
        double X;
        double Y;
        double Size;
        bool Loads;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both borders are included: 1000 and 700 load, 1000.01 and 700.5 do not. -3e9 and 1e300 do
    // not fit a 32-bit int, so a check that converted the coordinates to int first could go wrong
    // on them.
    const CCase cases[] = {
        {0, 0, 3.5, true},
        {1000, 700, 3.5, true},
        {999.5, 0.25, 3.5, true},
        {1000.01, 10, 3.5, false},
        {10, 700.5, 3.5, false},
        {-0.01, 10, 3.5, false},
        {10, -3e9, 3.5, false},
        {1e300, 10, 3.5, false},
        {nan, 10, 3.5, false},
        {10, 10, nan, false},
        {10, 10, std::numeric_limits<double>::infinity(), false},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << ", " << c.Y << " size " << c.Size);
        EXPECT_EQ(loadError(withPoint(c.X, c.Y, c.Size)), c.Loads ? "" : BObj::ERR_BAD_ARCHIVE.Identifier());
    }
}

TEST(OfficialDocumentPattern, TemplateSizesBeyondTheImageFilePixelLimitAreRefused)
{
    // 100 000 000 pixels is the image-file limit: 10000 x 10000 loads,
    // 10000 x 10001 and 2^31 - 1 x 2 do not.
    const auto ofSize = [](int width, int height) {
        const BObj::CPtr<Image::COfficialDocumentPatternImpl> p(
            new Image::COfficialDocumentPatternImpl(0, width, height));
        p->SetFeatures({feature(1, 1, 0.5f)});
        return stored(*p);
    };
    EXPECT_EQ(loadError(ofSize(10000, 10000)), "");
    EXPECT_EQ(loadError(ofSize(10000, 10001)), BObj::ERR_BAD_ARCHIVE.Identifier());
    // The product is 4294967294, which wraps to -2 in 32 bits and would then pass as below the
    // limit; the check has to multiply in a wider type.
    EXPECT_EQ(loadError(ofSize(2147483647, 2)), BObj::ERR_BAD_ARCHIVE.Identifier());
}

} // namespace
