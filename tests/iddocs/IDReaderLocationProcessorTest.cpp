#include "QuadrangleHypothesis.h"
#include "iddocs/IDReaderLocationProcessor.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>

namespace {

using namespace Image::IDReader;
using namespace IDDocsTests;
using TestSupport::InternalErrorSource;
using Zentrope::Geometry::CFPolygon;

CFPolygon rectPolygon(double left, double top, double right, double bottom)
{
    const CFQuadrangle corners = RectQuadrangle(left, top, right, bottom);
    return CFPolygon::FromPoints(corners.data(), 4);
}

// The cells of the map that hold the value, and whether every other holds 0.
int cellsHolding(const CCoverageMap& map, float value, bool& othersZero)
{
    int count = 0;
    othersZero = true;
    for(const float v : map) {
        count += v == value ? 1 : 0;
        othersZero = othersZero && (v == value || v == 0.0f);
    }
    return count;
}

TEST(IDReaderLocationProcessorTest, CoverageMaps)
{
    const CFPolygon square = rectPolygon(0.1, 0.1, 0.3, 0.3);
    CCoverageMap map;
    BuildCoverageMap(BObj::CArray<CFPolygon>{square, square}, 1.0f, map);
    bool othersZero = false;
    EXPECT_EQ(cellsHolding(map, 1.0f, othersZero), 100);
    EXPECT_TRUE(othersZero);
    EXPECT_EQ(map[CoverageCellIndex(5, 5)], 1.0f);
    EXPECT_EQ(map[CoverageCellIndex(14, 14)], 1.0f);
    EXPECT_EQ(map[CoverageCellIndex(15, 5)], 0.0f);
    EXPECT_EQ(map[CoverageCellIndex(5, 15)], 0.0f);

    // Four polygons of which only the first covers cell (30, 30).
    const BObj::CArray<CFPolygon> four{rectPolygon(0.55, 0.55, 0.65, 0.65), rectPolygon(0, 0, 0.05, 0.05),
        rectPolygon(0.9, 0.0, 0.95, 0.05), rectPolygon(0.0, 0.9, 0.05, 0.95)};
    struct CCase {
        float Weight;
        float Value;
    };
    for(const CCase c : {CCase{4.0f, 1.0f}, CCase{3.0f, 0.75f}, CCase{1.0f, 0.25f}}) {
        BuildCoverageMap(four, c.Weight, map);
        EXPECT_EQ(map[CoverageCellIndex(30, 30)], c.Value) << c.Weight;
    }
    BuildCoverageMap({}, 4.0f, map);
    EXPECT_EQ(cellsHolding(map, 0.0f, othersZero), CoverageCellsCount);
}

TEST(IDReaderLocationProcessorTest, TrainingJoinsThePolygonsAndFillsBothMaps)
{
    CFieldModel field(u"number", 0, false, false);
    const BObj::CArray<CFPolygon> samples{rectPolygon(0.5, 0.5, 0.7, 0.6), rectPolygon(0.5, 0.4, 0.7, 0.5)};
    const BObj::CArray<CFPolygon> others{rectPolygon(0.1, 0.1, 0.3, 0.3)};
    TrainFieldLocation(samples, others, 3, field);
    const CFPolygon& polygon = field.GetPolygon();
    ASSERT_EQ(polygon.GetCount(), 8);
    // The least y, then the least x, comes first; the order of the samples stays.
    EXPECT_EQ(polygon.GetPoint(0), CFPoint(0.5, 0.4));
    EXPECT_EQ(polygon.GetPoint(1), CFPoint(0.7, 0.4));
    EXPECT_EQ(polygon.GetPoint(4), CFPoint(0.5, 0.5));
    EXPECT_EQ(polygon.GetPoint(7), CFPoint(0.5, 0.6));
    // Each sample covers half the cells of the field's column span.
    EXPECT_EQ(field.GetLocationMap()[CoverageCellIndex(30, 27)], 0.5f);
    EXPECT_EQ(field.GetLocationMap()[CoverageCellIndex(30, 22)], 0.5f);
    EXPECT_EQ(field.GetNeighbourMap()[CoverageCellIndex(10, 10)], 1.0f);
    EXPECT_EQ(field.GetNeighbourMap()[CoverageCellIndex(30, 27)], 0.0f);
}

class LocationFeaturesTest : public testing::Test {
protected:
    // One page image of 200 x 100 pixels.
    LocationFeaturesTest() :
        context(IDDocsTests::OnePageContext(TestSupport::MakeGrayImage(200, 100, [](int, int) { return 0; }).Ptr()))
    {
    }

    CLocationFeatures featuresOf(const CFieldModel& field, int page, const CFQuadrangle& quadrangle) const
    {
        const BObj::CPtr<IFieldHypothesis> hypothesis(new CQuadrangleHypothesis(page, quadrangle));
        return hypothesis->CalculateLocationFeatures(&field, context.Ptr());
    }

    BObj::CPtr<CContext> context;
};

TEST_F(LocationFeaturesTest, WholePageAgainstALearnedPlace)
{
    CFieldModel field(u"f", 0, false, false);
    for(int i = 0; i < 10; ++i) {
        for(int j = 0; j < 10; ++j) {
            field.GetLocationMap()[CoverageCellIndex(i, j)] = 0.8f;
            field.GetNeighbourMap()[CoverageCellIndex(40 + i, j)] = 0.5f;
        }
    }
    const CLocationFeatures features = featuresOf(field, 0, RectQuadrangle(0, 0, 200, 100));
    EXPECT_NEAR(features.LocationScore, 80.0 - 2400.0, 1e-4);
    EXPECT_DOUBLE_EQ(features.NeighbourScore, 50.0);
    EXPECT_DOUBLE_EQ(features.AgreementShare, 0.04);
    EXPECT_DOUBLE_EQ(features.DisagreementShare, 0.96);
}

TEST_F(LocationFeaturesTest, OverlapWithTheFieldPolygon)
{
    CFieldModel field(u"f", 0, false, false);
    // Two samples: the field's region is their hull [0.25, 0.75] x [0.25, 0.75].
    TrainFieldLocation({rectPolygon(0.25, 0.25, 0.75, 0.5), rectPolygon(0.25, 0.5, 0.75, 0.75)}, {}, 1, field);
    struct CCase {
        const char* What;
        CFQuadrangle Quadrangle;
        double IoU;
        double CoveredShare;
    };
    const CCase cases[] = {
        {"corner quarter", RectQuadrangle(0, 0, 100, 50), 0.0625 / 0.4375, 0.25},
        {"inside", RectQuadrangle(60, 30, 140, 70), 0.16 / 0.25, 1.0},
        {"apart", RectQuadrangle(160, 80, 200, 100), 0.0, 0.0},
        // No area: the covered share is 0, not a division by zero.
        {"line", RectQuadrangle(60, 50, 140, 50), 0.0, 0.0},
        {"point", RectQuadrangle(100, 50, 100, 50), 0.0, 0.0},
    };
    for(const CCase& c : cases) {
        const CLocationFeatures features = featuresOf(field, 0, c.Quadrangle);
        EXPECT_NEAR(features.IoU, c.IoU, 1e-9) << c.What;
        EXPECT_NEAR(features.CoveredShare, c.CoveredShare, 1e-9) << c.What;
    }
}

TEST_F(LocationFeaturesTest, OtherPageGivesZerosAndBrokenPreconditionsFail)
{
    CFieldModel field(u"f", 0, false, false);
    field.GetLocationMap().fill(1.0f);
    EXPECT_EQ(featuresOf(field, 1, RectQuadrangle(0, 0, 200, 100)), CLocationFeatures{});

    const CFieldModel onPageOne(u"g", 1, false, false);
    const BObj::CPtr<IFieldHypothesis> hypothesis(new CQuadrangleHypothesis(1, RectQuadrangle(0, 0, 10, 10)));
    const BObj::CPtr<IFieldHypothesis> pageless(new CQuadrangleHypothesis(-1, RectQuadrangle(0, 0, 10, 10)));
    const BObj::CPtr<CContext> empty(new CContext);
    EXPECT_NE(InternalErrorSource([&] { CalculateLocationFeatures(field, nullptr, context.Ptr()); }), "");
    EXPECT_NE(InternalErrorSource([&] { CalculateLocationFeatures(field, hypothesis.Ptr(), nullptr); }), "");
    EXPECT_NE(InternalErrorSource([&] { CalculateLocationFeatures(field, pageless.Ptr(), context.Ptr()); }), "");
    // Page 1 is not in the image context.
    EXPECT_NE(InternalErrorSource([&] { CalculateLocationFeatures(onPageOne, hypothesis.Ptr(), context.Ptr()); }), "");
    EXPECT_NE(InternalErrorSource([&] { CalculateLocationFeatures(onPageOne, hypothesis.Ptr(), empty.Ptr()); }), "");
}

} // namespace
