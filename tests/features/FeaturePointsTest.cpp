// Stored forms of feature points, points with descriptors and TARF features;
// the class ids of extractor points; joined float vectors.
#include "ArchiveBytes.h"
#include "features/ExtractorPointIds.h"
#include "features/FeaturePoints.h"
#include "features/FloatVectors.h"
#include "features/PointDescriptor.h"
#include <gtest/gtest.h>

namespace {

using BObj::CPtr;
using FeaturesTests::LoadBytes;
using FeaturesTests::LoadError;
using FeaturesTests::StoredBytes;
using TestSupport::InternalErrorSource;
using TestSupport::TBytes;

// The shift changes x and Size alone, so two points made with different shifts can be told apart
// while the other fields agree. The shifted values used here, such as 12.5 + 1, are exact in
// binary, which lets a stored point be compared without a tolerance. The class id 0x2000005 holds
// tag 2 and index 5 in the layout tested by ExtractorPointIds.
CFeaturePoint SomePoint(double shift)
{
    CFeaturePoint p;
    p.Position = {12.5 + shift, -3.25};
    p.Size = 31 + shift;
    p.Angle = 1.5;
    p.Octave = 2;
    p.Response = 0.125;
    p.ClassId = 0x2000005;
    return p;
}

// Each call makes a descriptor object of its own with the floats {value, value + 1}. Tests can
// therefore compare descriptor pointers to see whether an object was replaced, and the floats to
// see whether its content is right.
CFeaturePointWithDescriptor WithFloats(const CFeaturePoint& point, float value)
{
    CPtr<Image::CPointDescriptor> d(new Image::CPointDescriptor);
    const float values[] = {value, value + 1};
    d->SetFloat(values, 2);
    return {point, d};
}

// Compares by exact equality, because a stored double must come back bit for bit. The expectations
// are not fatal, so one run reports each field that differs.
void ExpectSamePoint(const CFeaturePoint& a, const CFeaturePoint& b)
{
    EXPECT_EQ(a.Position.x, b.Position.x);
    EXPECT_EQ(a.Position.y, b.Position.y);
    EXPECT_EQ(a.Size, b.Size);
    EXPECT_EQ(a.Angle, b.Angle);
    EXPECT_EQ(a.Octave, b.Octave);
    EXPECT_EQ(a.Response, b.Response);
    EXPECT_EQ(a.ClassId, b.ClassId);
}

TEST(FeaturePoints, DefaultPointKeepsSizeAndAngleMinusOne)
{
    CFeaturePoint stored;
    // The sizes below add up to 1 + 32 + 4 + 8 + 4 = 49 bytes.
    // BadDescriptorLeavesThePointWithDescriptorUnchanged uses the same 49 to find a byte inside a
    // larger record, so a change of the point's format must be made in both places.
    const TBytes bytes = StoredBytes([&](BObj::CArchive& a) { Image::SerializeFeaturePoint(a, stored); });
    // Version, x, y, size, angle, octave, response, class id.
    EXPECT_EQ(1u + 8 * 4 + 4 + 8 + 4, bytes.size());
    // The target starts with values other than the defaults, so a field that the load forgets to
    // set shows up as a difference.
    CFeaturePoint loaded = SomePoint(0);
    LoadBytes(bytes, [&](BObj::CArchive& a) { Image::SerializeFeaturePoint(a, loaded); });
    ExpectSamePoint(stored, loaded);
    EXPECT_EQ(-1.0, loaded.Size);
    EXPECT_EQ(-1.0, loaded.Angle);
}

TEST(FeaturePoints, PointWithDescriptorRoundTripsWithANewDescriptor)
{
    const CFeaturePointWithDescriptor stored = WithFloats(SomePoint(0), 4);
    const TBytes bytes = StoredBytes([&](BObj::CArchive& a) { Image::StoreFeaturePointWithDescriptor(a, stored); });
    // The target already owns another point and another descriptor, so the load has to replace
    // both rather than fill an empty object.
    CFeaturePointWithDescriptor loaded = WithFloats(SomePoint(1), 9);
    // Holding the old descriptor keeps it alive, so the new one cannot be placed at the same
    // address and make the pointer comparison below meaningless.
    const CPtr<Image::IPointDescriptor> previous = loaded.Descriptor;
    LoadBytes(bytes, [&](BObj::CArchive& a) { Image::LoadFeaturePointWithDescriptor(a, loaded); });
    ExpectSamePoint(stored.Point, loaded.Point);
    ASSERT_NE(previous.Ptr(), loaded.Descriptor.Ptr());
    // Both descriptors hold {4, 5}, hence distance 0. Had the old {9, 10} stayed in place, the
    // squared distance would be 25 + 25 = 50.
    EXPECT_EQ(0.f, Image::CalcSquaredL2Distance(*stored.Descriptor, *loaded.Descriptor));
}

TEST(FeaturePoints, StoringWithoutDescriptorOrInTheWrongDirectionIsAnInternalError)
{
    const CFeaturePointWithDescriptor bare{SomePoint(0), nullptr};
    // Nothing is written before the check fails.
    const TBytes bytes = StoredBytes([&](BObj::CArchive& a) {
        EXPECT_NE("", InternalErrorSource([&] { Image::StoreFeaturePointWithDescriptor(a, bare); }));
    });
    EXPECT_TRUE(bytes.empty());
    CFeaturePointWithDescriptor target;
    // The archive given to the load is one opened for storing, so the function must refuse it
    // before it touches the target.
    StoredBytes([&](BObj::CArchive& a) {
        EXPECT_NE("", InternalErrorSource([&] { Image::LoadFeaturePointWithDescriptor(a, target); }));
    });
}

TEST(FeaturePoints, BadDescriptorLeavesThePointWithDescriptorUnchanged)
{
    const CFeaturePointWithDescriptor stored = WithFloats(SomePoint(0), 4);
    TBytes bytes = StoredBytes([&](BObj::CArchive& a) { Image::StoreFeaturePointWithDescriptor(a, stored); });
    // The descriptor's flag byte follows the version, the 49-byte point and the descriptor's version.
    bytes[1 + 49 + 1] = 2;
    // The target differs from the stored record in both point and descriptor, so a partial load
    // would be visible in either.
    CFeaturePointWithDescriptor target = WithFloats(SomePoint(1), 9);
    const CPtr<Image::IPointDescriptor> previous = target.Descriptor;
    EXPECT_EQ("ERR_BAD_ARCHIVE",
              LoadError(bytes, [&](BObj::CArchive& a) { Image::LoadFeaturePointWithDescriptor(a, target); }));
    // The point precedes the damaged flag in the record, so it has been passed by the time the
    // error is found. The target may be assigned only after the whole record has been read.
    ExpectSamePoint(SomePoint(1), target.Point);
    EXPECT_EQ(previous.Ptr(), target.Descriptor.Ptr());
}

TEST(FeaturePoints, TARFFeatureRoundTripsInFieldOrder)
{
    CTARFFeature stored;
    // The three points use shifts 0, 10 and 20 and descriptor values 1, 2 and 3, so a load that
    // swaps the neighbours or reads fields in another order fails the comparisons below.
    stored.CentralPoint = WithFloats(SomePoint(0), 1);
    stored.CentralPointIndex = 7;
    stored.SupportRadius = 2.75;
    stored.FirstNeighbour = WithFloats(SomePoint(10), 2);
    stored.FirstNeighbourIndex = 8;
    stored.SecondNeighbour = WithFloats(SomePoint(20), 3);
    // A negative index checks that the sign survives storing.
    stored.SecondNeighbourIndex = -1;
    const TBytes bytes = StoredBytes([&](BObj::CArchive& a) { Image::StoreTARFFeature(a, stored); });
    CTARFFeature loaded;
    LoadBytes(bytes, [&](BObj::CArchive& a) { Image::LoadTARFFeature(a, loaded); });
    ExpectSamePoint(stored.CentralPoint.Point, loaded.CentralPoint.Point);
    ExpectSamePoint(stored.FirstNeighbour.Point, loaded.FirstNeighbour.Point);
    ExpectSamePoint(stored.SecondNeighbour.Point, loaded.SecondNeighbour.Point);
    EXPECT_EQ(7, loaded.CentralPointIndex);
    EXPECT_EQ(2.75, loaded.SupportRadius);
    EXPECT_EQ(8, loaded.FirstNeighbourIndex);
    EXPECT_EQ(-1, loaded.SecondNeighbourIndex);
    EXPECT_EQ(3.f, loaded.SecondNeighbour.Descriptor->GetFloatData()[0]);
    // Cut anywhere inside, the record is bad data.
    for(const std::size_t cut : {std::size_t(4), std::size_t(100), bytes.size() - 1}) {
        // A fresh target for each cut starts with null descriptors, so the check below sees
        // whether a failed load has left anything in it. With the last byte alone missing, the
        // central point was complete in the data, and still it must not reach the target.
        CTARFFeature target;
        EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(TBytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)),
                                               [&](BObj::CArchive& a) { Image::LoadTARFFeature(a, target); }))
            << cut;
        EXPECT_EQ(nullptr, target.CentralPoint.Descriptor.Ptr()) << cut;
    }
}

TEST(ExtractorPointIds, TagInTheHighBitsIndexInTheLow24)
{
    // 0xFFFFFF is the largest index that fits in 24 bits. With tag 2 the id is 2 * 16777216 +
    // 16777215 = 50331647, and both parts must come back from it unchanged.
    const int id = Image::MakeExtractorPointClassId(Image::EPT_AKAZE, 0xFFFFFF);
    EXPECT_EQ(2 * (1 << 24) + 0xFFFFFF, id);
    EXPECT_EQ(2, Image::GetExtractorPointTag(id));
    EXPECT_EQ(0xFFFFFF, Image::GetExtractorPointIndex(id));
    EXPECT_EQ(1, Image::GetExtractorPointTag(Image::MakeExtractorPointClassId(Image::EPT_KAZE, 0)));
    // 0x1000000 is the first index that needs a 25th bit and would run into the tag. A negative
    // index has its high bits set and would do the same, so both are refused instead of being
    // masked.
    EXPECT_NE("", InternalErrorSource([] { Image::MakeExtractorPointClassId(Image::EPT_KAZE, 0x1000000); }));
    EXPECT_NE("", InternalErrorSource([] { Image::MakeExtractorPointClassId(Image::EPT_KAZE, -1); }));
}

TEST(FloatVectors, ConcatenationKeepsOrderAndSkipsEmptyParts)
{
    BObj::CArray<VexML::CFloatVector> parts;
    parts.Add(VexML::CFloatVector(3, 1.f));
    // An empty part between two filled ones must add no element and must not end the joining
    // early.
    parts.Add(VexML::CFloatVector());
    parts.Add(VexML::CFloatVector(2, 2.f));
    const VexML::CFloatVector joined = Image::ConcatenateFloatVectors(parts);
    ASSERT_EQ(5, joined.Size());
    // The sizes give 3 + 0 + 2 = 5, so index 2 is the last element of the first part and index 3
    // the first element of the last part.
    EXPECT_EQ(1.f, joined[2]);
    EXPECT_EQ(2.f, joined[3]);
    // An empty list of parts is valid input and gives an empty vector.
    EXPECT_EQ(0, Image::ConcatenateFloatVectors({}).Size());
}

} // namespace
