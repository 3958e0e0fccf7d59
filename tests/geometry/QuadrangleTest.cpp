// Quadrangles (corner order, convexity, conversion) and the angle helpers.
#include "GeometryTestSupport.h"
#include "geometry/Angles.h"
#include "geometry/Quadrangle.h"
#include <cmath>
#include <numbers>
#include <vector>

using namespace Zentrope::Geometry;
using BObj::CPoint;
using GeometryTest::PointsOf;
using Image::CQuadrangle;

namespace {

// Maps a point to 2·p + (10, 20) and back; records the pixel flag it is given.
class CScaleShiftConverter : public Image::ICoordinatesConverter {
public:
    mutable std::vector<bool> flags;

    BObj::CSize GetSourceSize() const override { return BObj::CSize(100, 100); }
    BObj::CSize GetResultSize() const override { return BObj::CSize(210, 220); }
    void ConvertFloatPoint(double& x, double& y) const override { x = 2 * x + 10, y = 2 * y + 20; }
    void ConvertFloatPointBack(double& x, double& y) const override { x = (x - 10) / 2, y = (y - 20) / 2; }
    void ConvertPoint(CPoint* point, bool isPixel) const override
    {
        flags.push_back(isPixel);
        *point = CPoint(2 * point->x + 10, 2 * point->y + 20);
    }
    void ConvertPointBack(CPoint* point, bool isPixel) const override
    {
        flags.push_back(isPixel);
        *point = CPoint((point->x - 10) / 2, (point->y - 20) / 2);
    }
};

class CCornerList : public Image::IQuadrangleCornerSource {
public:
    explicit CCornerList(std::vector<CPoint> cornerPoints) : corners(std::move(cornerPoints)) {}
    void GetCorner(int index, CPoint& corner) const override { corner = corners.at(index); }

private:
    std::vector<CPoint> corners;
};

} // namespace

TEST(Quadrangle, NormalisedCornerOrder)
{
    const std::vector<CPoint> normal{CPoint(0, 0), CPoint(10, 0), CPoint(10, 10), CPoint(0, 10)};
    CQuadrangle square({CPoint(10, 10), CPoint(0, 0), CPoint(0, 10), CPoint(10, 0)}, false);
    EXPECT_TRUE(square.Normalize());
    EXPECT_EQ(PointsOf(square), normal);
    // A rotated box: top-left first (least x + y, then least y), then around
    // the centre as displayed: top-right, bottom-right, bottom-left.
    const CQuadrangle rotated({CPoint(5, 0), CPoint(0, 5), CPoint(10, 5), CPoint(5, 10)}, true);
    EXPECT_EQ(PointsOf(rotated), (std::vector<CPoint>{CPoint(5, 0), CPoint(10, 5), CPoint(5, 10), CPoint(0, 5)}));
    EXPECT_TRUE(rotated.IsConvex());
    // A concave (arrow) quadrangle is ordered but not convex.
    CQuadrangle arrow({CPoint(0, 0), CPoint(10, 5), CPoint(0, 10), CPoint(3, 5)}, false);
    EXPECT_FALSE(arrow.Normalize());
}

TEST(Quadrangle, DegenerateCornersLeaveItUnchanged)
{
    CQuadrangle point({CPoint(3, 3), CPoint(3, 3), CPoint(3, 3), CPoint(3, 3)}, false);
    const std::vector<CPoint> before = PointsOf(point);
    EXPECT_FALSE(point.Normalize());
    EXPECT_EQ(PointsOf(point), before);
    // The corner (1, 1) is the mean of the four.
    CQuadrangle atMean({CPoint(3, 0), CPoint(0, 0), CPoint(1, 1), CPoint(0, 3)}, false);
    EXPECT_FALSE(atMean.Normalize());
    EXPECT_EQ(atMean.GetPoint(0), CPoint(3, 0));
    CPolygon triangle(std::vector<CPoint>{CPoint(0, 0), CPoint(1, 0), CPoint(0, 1)}.data(), 3);
    EXPECT_THROW(NormalizeQuadrangle(triangle), BObj::CInternalError);
}

TEST(Quadrangle, Convexity)
{
    struct Case {
        std::vector<CPoint> corners;
        bool convex;
    };
    const Case cases[] = {
        {{CPoint(0, 0), CPoint(10, 0), CPoint(10, 10), CPoint(0, 10)}, true},
        {{CPoint(0, 0), CPoint(0, 10), CPoint(10, 10), CPoint(10, 0)}, false}, // other turning direction
        {{CPoint(0, 0), CPoint(10, 10), CPoint(10, 0), CPoint(0, 10)}, false}, // bow-tie
        {{CPoint(0, 0), CPoint(10, 0), CPoint(0, 0), CPoint(0, 10)}, false},   // opposite corners coincide
        {{CPoint(0, 0), CPoint(10, 0), CPoint(20, 0), CPoint(0, 10)}, false},  // a corner on the diagonal's line
        {{CPoint(0, 0), CPoint(10, 0), CPoint(3, 3), CPoint(0, 10)}, false},   // concave
    };
    for(const Case& c : cases) {
        EXPECT_EQ(IsConvexQuadrangle(CPolygon(c.corners.data(), 4)), c.convex);
    }
}

TEST(Quadrangle, ConstructionAndCornerSources)
{
    const CQuadrangle zero;
    EXPECT_EQ(PointsOf(zero), std::vector<CPoint>(4, CPoint(0, 0)));
    EXPECT_FALSE(zero.IsBoundingRectValid());
    EXPECT_THROW(CQuadrangle({CPoint(0, 0), CPoint(1, 0), CPoint(1, 1)}, false), BObj::CInternalError);
    EXPECT_THROW(CQuadrangle({CPoint(0, 0), CPoint(1, 0), CPoint(1, 1), CPoint(0, 1), CPoint(0, 2)}, true),
        BObj::CInternalError);

    CQuadrangle built;
    const CCornerList source({CPoint(1, 2), CPoint(3, 4), CPoint(5, 6), CPoint(7, 8)});
    CQuadrangle::FromCornerSource(built, &source);
    EXPECT_EQ(PointsOf(built), (std::vector<CPoint>{CPoint(1, 2), CPoint(3, 4), CPoint(5, 6), CPoint(7, 8)}));
    EXPECT_THROW(CQuadrangle::FromCornerSource(built, nullptr), BObj::CInternalError);
}

TEST(Quadrangle, ConversionThroughConverters)
{
    const CQuadrangle box({CPoint(10, 0), CPoint(0, 0), CPoint(10, 5), CPoint(0, 5)}, false);
    const CScaleShiftConverter converter;
    CQuadrangle result;
    CQuadrangle::ConvertByConverter(result, box, &converter, true, true);
    EXPECT_EQ(PointsOf(result), (std::vector<CPoint>{CPoint(10, 20), CPoint(30, 20), CPoint(30, 30), CPoint(10, 30)}));
    EXPECT_EQ(converter.flags, std::vector<bool>(4, true));
    EXPECT_EQ(PointsOf(box)[0], CPoint(10, 0)); // the source is not changed

    CQuadrangle back;
    CQuadrangle::ConvertBackByConverter(back, result, &converter, false, false);
    EXPECT_EQ(PointsOf(back), (std::vector<CPoint>{CPoint(0, 0), CPoint(10, 0), CPoint(10, 5), CPoint(0, 5)}));
    EXPECT_FALSE(converter.flags.back());

    // Without a converter the result shares the body and may be normalised.
    CQuadrangle copy;
    CQuadrangle::ConvertByConverter(copy, box, nullptr, false, false);
    EXPECT_EQ(copy.GetPoints().GetPtr(), box.GetPoints().GetPtr());
    CQuadrangle::ConvertByConverter(copy, box, nullptr, true, false);
    EXPECT_EQ(copy.GetPoint(0), CPoint(0, 0));
    EXPECT_EQ(box.GetPoint(0), CPoint(10, 0));
}

TEST(Angles, VertexDirectionAndSegments)
{
    constexpr double pi = std::numbers::pi;
    EXPECT_DOUBLE_EQ(GetAngleAtVertex(CPoint(0, 0), CPoint(1, 0), CPoint(0, 1)), pi / 2);
    EXPECT_EQ(GetAngleAtVertex(CPoint(0, 0), CPoint(1, 0), CPoint(-1, 0)), 0.0); // straight
    EXPECT_EQ(GetAngleAtVertex(CPoint(0, 0), CPoint(1, 0), CPoint(5, 0)), 0.0);
    EXPECT_EQ(GetAngleAtVertex(CPoint(2, 2), CPoint(2, 2), CPoint(0, 1)), 0.0);
    EXPECT_NEAR(GetAngleAtVertex(CPoint(1, 1), CPoint(3, 1), CPoint(2, 2)), pi / 4, 1e-12);

    struct Direction {
        int dx, dy;
        double degrees;
    };
    const Direction directions[] = {{0, -1, 270}, {-1, 0, 180}, {1, 0, 0}, {0, 0, 0}, {1, 1, 45}, {3, -3, 315}, {0, 7, 90}};
    for(const Direction& d : directions) {
        EXPECT_NEAR(GetDirectionAngleInDegrees(d.dx, d.dy), d.degrees, 1e-9) << d.dx << ", " << d.dy;
    }

    EXPECT_DOUBLE_EQ(GetAngleBetweenSegmentsInDegrees(CPoint(0, 0), CPoint(2, 0), CPoint(5, 5), CPoint(1, 5)), 180);
    EXPECT_EQ(GetAngleBetweenSegmentsInDegrees(CPoint(0, 0), CPoint(0, 0), CPoint(5, 5), CPoint(1, 5)), 0.0);
    EXPECT_NEAR(GetAngleBetweenSegmentsInDegrees(CPoint(0, 0), CPoint(2, 0), CPoint(1, 1), CPoint(1, 4)), 90, 1e-12);
    EXPECT_NEAR(GetAngleBetweenSegmentsInDegrees(CPoint(0, 0), CPoint(2, 2), CPoint(0, 0), CPoint(0, 3)), 45, 1e-12);
}
