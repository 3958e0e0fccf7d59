/*
 * Checks the parameter object for fixed-form key points: its defaults, what its setters accept,
 * and how GetMarkupKeyPoints turns the markup regions it holds into points. Regions set on the
 * parameters come back in order, and each gives one point at its centre. The descriptor parameters
 * are an object of their own with separate defaults.
 */
#include "FormFixtures.h"
#include "support/ErrorChecks.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>

namespace {

using namespace FormsTest;
using TestSupport::InternalErrorSource;

TEST(FixedFormsParams, Defaults)
{
    const auto params = DetectorParams();
    EXPECT_EQ(params->GetMaxPointsCount(), 25);
    EXPECT_EQ(params->GetDescriptorParams(), nullptr);
    EXPECT_EQ(params->GetKeyPointPolygons(), nullptr);
    const auto srif = BObj::CreateObject<Image::ISRIFDescriptorParams>(Image::FixedFormsSRIFParamsClassName);
    EXPECT_EQ(srif->GetNeighboursCount(), 4);
    EXPECT_EQ(srif->GetSubsetSize(), 3);
    EXPECT_EQ(srif->GetNeighboursSource(), Image::SNS_KeyPoints);
}

TEST(FixedFormsParams, MarkupObjectsReplaceTheCallersArray)
{
    const auto params = DetectorParams();
    const auto a = RectRegion(0, 0, 2, 2);
    const auto b = RectRegion(5, 5, 9, 9);
    params->SetMarkupObjects({a, b});
    // The array starts with one region, so a size of 2 afterwards shows replacement; appending
    // would give 3.
    BObj::CArray<BObj::CPtr<Image::IRegion>> objects{RectRegion(1, 1, 3, 3)};
    params->GetMarkupObjects(objects);
    ASSERT_EQ(objects.Size(), 2);
    EXPECT_EQ(objects[0], a);
    EXPECT_EQ(objects[1], b);
}

TEST(FixedFormsParams, NullPolygonsAreRefusedAndTheHeldOnesStay)
{
    const auto params = DetectorParams();
    const auto polygons = Image::CreateDetectedObjects();
    params->SetKeyPointPolygons(polygons.Ptr());
    EXPECT_NE(InternalErrorSource([&] { params->SetKeyPointPolygons(nullptr); }), "");
    EXPECT_EQ(params->GetKeyPointPolygons(), polygons);
    // Unlike the polygons, the descriptor parameters may be set to null.
    params->SetDescriptorParams(nullptr);
    EXPECT_EQ(params->GetDescriptorParams(), nullptr);
}

TEST(FixedFormsParams, MarkupKeyPointsAreTheCornerMeans)
{
    const auto params = DetectorParams();
    // A region of one pixel has its corners at (7, 3) and (8, 4): its key
    // point is the pixel's centre.
    const auto pixel = RectRegion(7, 3, 8, 4);
    // The same region appears twice and yields two points, so points match regions by index. The
    // middle one is ((0 + 10) / 2, (0 + 6) / 2) = (5, 3).
    params->SetMarkupObjects({pixel, RectRegion(0, 0, 10, 6), pixel});
    const BObj::CArray<CFeaturePoint> points = Image::GetMarkupKeyPoints(params.Ptr());
    ASSERT_EQ(points.Size(), 3);
    EXPECT_DOUBLE_EQ(points[0].Position.x, 7.5);
    EXPECT_DOUBLE_EQ(points[0].Position.y, 3.5);
    EXPECT_DOUBLE_EQ(points[1].Position.x, 5);
    EXPECT_DOUBLE_EQ(points[1].Position.y, 3);
    EXPECT_DOUBLE_EQ(points[2].Position.x, points[0].Position.x);
    EXPECT_EQ(points[1].Size, -1);
    EXPECT_EQ(points[1].ClassId, 0);

    EXPECT_NE(InternalErrorSource([] { Image::GetMarkupKeyPoints(nullptr); }), "");
    // Having no markup is an error here, not an empty result.
    params->SetMarkupObjects({});
    EXPECT_NE(InternalErrorSource([&] { Image::GetMarkupKeyPoints(params.Ptr()); }), "");
}

TEST(FixedFormsParams, HaveNoStoredForm)
{
    BObj::CMemoryFile file;
    // Storing to a working memory file shows that the refusal comes from the objects themselves.
    BObj::CArchive archive(file, BObj::CArchive::Storing);
    EXPECT_NE(InternalErrorSource([&] { DetectorParams()->Serialize(archive); }), "");
    EXPECT_NE(InternalErrorSource([&] { FormsTest::SRIFParams(4, 3, 1)->Serialize(archive); }), "");
}

} // namespace
