/*
 * Checks which points the extraction finds for each feature type and which descriptor pairs count
 * as matching. Both types go through the same steps, first on a blank picture and then on a logo.
 * The matching limits are tested without pictures, on hand-made descriptors whose distance from
 * each other is known exactly.
 */
#include "SyntheticLogos.h"
#include "logos/LogoFeatures.h"
#include "features/PointDescriptor.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace Image;
using TestSupport::InternalErrorSource;

namespace {

// Sets the first `differing` of 512 bits, from the highest bit of each byte down, so the Hamming
// distance to bits(0) equals the argument. For 10 the bytes are 0xFF, 0xC0 and then zeros.
BObj::CPtr<IPointDescriptor> bits(int differing)
{
    std::vector<BYTE> bytes(64, 0);
    for(int i = 0; i < differing; ++i) {
        bytes[static_cast<size_t>(i / 8)] |= static_cast<BYTE>(0x80 >> (i % 8));
    }
    const BObj::CPtr<CPointDescriptor> descriptor(new CPointDescriptor);
    descriptor->SetBinary(bytes.data(), 64, 512);
    return descriptor;
}

// Only the first of 128 values is set, so the Euclidean distance to floats(0) is the size of the
// argument. As floats(0) is the zero vector, the distance to it also measures a descriptor's
// length.
BObj::CPtr<IPointDescriptor> floats(double first)
{
    std::vector<float> values(128, 0.0f);
    values[0] = static_cast<float>(first);
    const BObj::CPtr<CPointDescriptor> descriptor(new CPointDescriptor);
    descriptor->SetFloat(values.data(), 128);
    return descriptor;
}

TEST(LogoFeatures, EachTypeHasItsExtractorKeysAndDistanceLimit)
{
    struct CCase {
        int Type;
        int Tables;
        int KeyBits;
        bool Binary;
    };
    const BObj::CPtr<IImage> blank = TestSupport::MakeGrayImage(300, 200, [](int, int) { return 0; });
    const BObj::CPtr<IImage> logo = TestSupport::MakeLogoImage();
    for(const CCase& c : {CCase{LogoFeatureTypeBrisk, 14, 36, true}, CCase{LogoFeatureTypeSift, 32, 48, false}}) {
        SCOPED_TRACE(c.Type);
        const CLogoFeatureObjects objects = CreateLogoFeatureObjects(c.Type);
        EXPECT_EQ(objects.HashKeys->GetIndexParams()->GetTablesCount(), c.Tables);
        EXPECT_EQ(objects.HashKeys->GetIndexParams()->GetKeyBits(), c.KeyBits);
        BObj::CArray<CFeaturePointWithDescriptor> points;
        ExtractLogoFeatures(objects, blank.Ptr(), points);
        EXPECT_TRUE(points.IsEmpty());
        ExtractLogoFeatures(objects, logo.Ptr(), points);
        ASSERT_GT(points.Size(), 100);
        if(!c.Binary) {
            EXPECT_LE(points.Size(), 3000);
        }
        for(const CFeaturePointWithDescriptor& point : points) {
            ASSERT_EQ(point.Descriptor->IsBinary(), c.Binary);
            if(!c.Binary) {
                // Unit length, the scale of the Euclidean limit.
                EXPECT_NEAR(CalcSquaredL2Distance(*point.Descriptor, *floats(0)), 1.0, 1e-4);
            }
        }
        // The same picture gives the same points again.
        BObj::CArray<CFeaturePointWithDescriptor> again;
        ExtractLogoFeatures(CreateLogoFeatureObjects(c.Type), logo.Ptr(), again);
        // The second extraction uses newly made objects, so equal results also show that nothing
        // carried over from the blank picture.
        ASSERT_EQ(again.Size(), points.Size());
        EXPECT_EQ(again.Last().Point.Position.x, points.Last().Point.Position.x);
    }
    EXPECT_NE(InternalErrorSource([] { CreateLogoFeatureObjects(2); }), "");

    // Both limits are exclusive: 89 differing bits match and 90 do not, and a distance of 0.49
    // matches while 0.5, which a float holds exactly, does not. A binary and a float descriptor
    // cannot be compared at all.
    EXPECT_TRUE(AreLogoDescriptorsMatching(*bits(0), *bits(89)));
    EXPECT_FALSE(AreLogoDescriptorsMatching(*bits(0), *bits(90)));
    EXPECT_TRUE(AreLogoDescriptorsMatching(*floats(0), *floats(0.49)));
    EXPECT_FALSE(AreLogoDescriptorsMatching(*floats(0), *floats(0.5)));
    EXPECT_NE(InternalErrorSource([] { AreLogoDescriptorsMatching(*bits(0), *floats(0)); }), "");
}

} // namespace
