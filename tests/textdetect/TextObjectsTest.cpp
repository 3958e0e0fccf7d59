/*
 * Checks the two kinds of detected text object, CRAFT and FAST, through the corners, centre
 * polyline, direction, lines, bounding box and region they report. A CRAFT object keeps the
 * polyline it was given and takes its direction from it; a FAST object derives the polyline from
 * its box and its lines from a second quadrangle. Since derived values are cached, several tests
 * read them, then convert coordinates, clone or store, and read again to catch stale or shared
 * data.
 */
#include "TextDetectTestSupport.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>

namespace {

using namespace Image;
using namespace TextDetectTest;
using Zentrope::Geometry::CFloatSegment;
using Zentrope::Geometry::CPolygon;
using Zentrope::Geometry::CPolyline;
using Zentrope::Geometry::CSegment;

std::vector<BObj::CPoint> PointsOf(const CPolygon& polygon)
{
    return {polygon.GetPoints().begin(), polygon.GetPoints().end()};
}

std::vector<BObj::CPoint> PointsOf(const CPolyline& polyline)
{
    return {polyline.GetPoints().begin(), polyline.GetPoints().end()};
}

TEST(CRAFTTextObject, CreationNormalisesTheCornersAndKeepsThePolyline)
{
    const auto object = CreateCRAFTTextObject(Box(10, 20, 50, 30), CPolyline{{10, 25}, {50, 25}}, 0.75);
    EXPECT_EQ(PointsOf(object->GetQuadrangle()), (std::vector<BObj::CPoint>{{10, 20}, {50, 20}, {50, 30}, {10, 30}}));
    EXPECT_EQ(PointsOf(*object->GetCenterPolyline()), (std::vector<BObj::CPoint>{{10, 25}, {50, 25}}));
    EXPECT_EQ(object->GetConfidence(), 0.75);
    // Right and bottom lie one past the largest corner coordinates, so a box from 10 to 50 by 20
    // to 30 ends at 51 and 31. The region counts both border pixels in the same way: 41 columns
    // times 11 rows.
    EXPECT_EQ(object->GetBoundingRect(), BObj::CRect(10, 20, 51, 31));
    EXPECT_EQ(object->GetFloatQuadrangle().GetPoint(2), CFPoint(50, 30));
    EXPECT_EQ(PointsOf(object->GetPolygon()), PointsOf(object->GetQuadrangle()));
    EXPECT_EQ(object->GetRegion()->GetBoundingRect(), BObj::CRect(10, 20, 51, 31));
    EXPECT_EQ(object->GetRegion()->GetArea(), 41 * 11);
    // Three corners make no quadrangle, so creation must raise an internal error; a non-empty
    // source shows that one was raised.
    EXPECT_NE(TestSupport::InternalErrorSource([] {
                  CreateCRAFTTextObject(Corners({{0, 0}, {1, 1}, {2, 0}}), {}, 1);
              }),
              "");
}

struct CLinesCase {
    const char* name;
    CPolyline polyline;
    std::optional<bool> vertical;
    CSegment base;
    CSegment top;
    CFloatSegment middle;
};

// Box (10, 20) - (50, 30): corners top-left, top-right, bottom-right, bottom-left.
TEST(CRAFTTextObject, LinesFollowTheDirectionOfThePolyline)
{
    // The box is 40 wide and 10 high in all four cases, so a vertical result must come from the
    // polyline, which spans 0 by 10. Equal spans, 5 by 5, count as horizontal, and a missing
    // direction gives the horizontal lines too. Horizontal text has its base from bottom-right to
    // bottom-left and its middle from left side to right; vertical text has its base from
    // bottom-left to top-left and its middle from top to bottom.
    const CLinesCase cases[] = {
        {"horizontal",
         CPolyline{{10, 25}, {30, 26}, {50, 25}},
         false,
         {{50, 30}, {10, 30}},
         {{10, 20}, {50, 20}},
         {{10, 25}, {50, 25}}},
        {"vertical",
         CPolyline{{30, 20}, {30, 30}},
         true,
         {{10, 30}, {10, 20}},
         {{50, 20}, {50, 30}},
         {{30, 20}, {30, 30}}},
        {"equal extents",
         CPolyline{{0, 0}, {5, -5}},
         false,
         {{50, 30}, {10, 30}},
         {{10, 20}, {50, 20}},
         {{10, 25}, {50, 25}}},
        {"one point",
         CPolyline{{30, 25}},
         std::nullopt,
         {{50, 30}, {10, 30}},
         {{10, 20}, {50, 20}},
         {{10, 25}, {50, 25}}},
    };
    for(const CLinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto object = CreateCRAFTTextObject(Box(10, 20, 50, 30), c.polyline, 1);
        EXPECT_EQ(object->IsVertical(), c.vertical);
        EXPECT_EQ(object->GetBaseLine(), c.base);
        EXPECT_EQ(object->GetTopLine(), c.top);
        EXPECT_EQ(object->GetFloatMiddleLine(), c.middle);
        EXPECT_EQ(object->GetFloatBaseLine(), CFloatSegment(c.base.first, c.base.second));
        EXPECT_EQ(object->GetFloatTopLine(), CFloatSegment(c.top.first, c.top.second));
        EXPECT_FALSE(object->GetExtraShape1().has_value());
        EXPECT_FALSE(object->GetFloatExtraShape1().has_value());
        EXPECT_FALSE(object->GetExtraShape2().has_value());
        EXPECT_FALSE(object->GetFloatExtraShape2().has_value());
    }
}

TEST(CRAFTTextObject, MiddleLineRoundsHalvesAwayFromZero)
{
    // Middles of the left and right sides: (-2.5, 1.5) and (2.5, -2.5).
    const auto object =
        CreateCRAFTTextObject(Corners({{-3, 0}, {2, -4}, {3, -1}, {-2, 3}}), CPolyline{{0, 0}, {4, 0}}, 1);
    const CFloatSegment middle = object->GetFloatMiddleLine();
    ASSERT_EQ(middle, CFloatSegment(CFPoint(-2.5, 1.5), CFPoint(2.5, -2.5)));
    // Halves go outward, so -2.5 becomes -3 and 2.5 becomes 3; adding a half and rounding down
    // would give -2 for -2.5.
    EXPECT_EQ(object->GetMiddleLine(), CSegment({-3, 2}, {3, -3}));
}

TEST(CRAFTTextObject, ConvertingRecomputesEveryDerivedProperty)
{
    const auto object = CreateCRAFTTextObject(Box(10, 20, 50, 30), CPolyline{{10, 25}, {50, 25}}, 0.5);
    // Read everything once so that each is cached.
    const BObj::CPtr<IRegion> regionBefore = object->GetRegion();
    EXPECT_EQ(object->GetBoundingRect(), BObj::CRect(10, 20, 51, 31));
    EXPECT_EQ(object->IsVertical(), false);
    EXPECT_EQ(object->GetBaseLine(), CSegment({50, 30}, {10, 30}));
    EXPECT_EQ(object->GetFloatCenterPolyline()->GetPoint(1), CFPoint(50, 25));

    object->ConvertCoordinates(TransposingConverter(100).Ptr(), false);

    // Swapping x and y mirrors the outline: the top-right corner (50, 20) becomes (20, 50), the
    // bottom-left. The corners therefore have to be put in order again, clockwise from the
    // top-left, or the base and top lines below would come from the wrong sides.
    EXPECT_EQ(PointsOf(object->GetQuadrangle()), (std::vector<BObj::CPoint>{{20, 10}, {30, 10}, {30, 50}, {20, 50}}));
    EXPECT_EQ(PointsOf(*object->GetCenterPolyline()), (std::vector<BObj::CPoint>{{25, 10}, {25, 50}}));
    EXPECT_EQ(object->GetFloatCenterPolyline()->GetPoint(1), CFPoint(25, 50));
    EXPECT_EQ(object->GetBoundingRect(), BObj::CRect(20, 10, 31, 51));
    EXPECT_EQ(object->GetFloatQuadrangle().GetPoint(1), CFPoint(30, 10));
    EXPECT_EQ(object->IsVertical(), true);
    EXPECT_EQ(object->GetBaseLine(), CSegment({20, 50}, {20, 10}));
    EXPECT_EQ(object->GetTopLine(), CSegment({30, 10}, {30, 50}));
    EXPECT_EQ(object->GetMiddleLine(), CSegment({25, 10}, {25, 50}));
    const BObj::CPtr<IRegion> regionAfter = object->GetRegion();
    // regionBefore still holds the old region, so a rebuilt one cannot sit at the same address and
    // the comparison is reliable.
    EXPECT_NE(regionAfter.Ptr(), regionBefore.Ptr());
    EXPECT_EQ(regionAfter->GetBoundingRect(), BObj::CRect(20, 10, 31, 51));
    EXPECT_EQ(object->GetConfidence(), 0.5);
}

TEST(CRAFTTextObject, CloneCopiesTheStoredDataIntoNewBodies)
{
    const CPolygon box = Box(0, 0, 8, 4);
    const auto object = CreateCRAFTTextObject(box, CPolyline{{0, 2}, {8, 2}}, 0.25);
    const BObj::CPtr<IDetectedObject> clone = object->Clone();
    ASSERT_NE(dynamic_cast<CCRAFTTextObject*>(clone.Ptr()), nullptr);
    // The clone was taken before this scaling by 2, so a body shared with the original would show
    // up as changed coordinates in the clone.
    object->ConvertCoordinates(ScalingConverter(10, 2).Ptr(), false);
    EXPECT_EQ(PointsOf(clone->GetQuadrangle()), (std::vector<BObj::CPoint>{{0, 0}, {8, 0}, {8, 4}, {0, 4}}));
    EXPECT_EQ(PointsOf(object->GetQuadrangle()), (std::vector<BObj::CPoint>{{0, 0}, {16, 0}, {16, 8}, {0, 8}}));
    EXPECT_EQ(PointsOf(*dynamic_cast<CCRAFTTextObject&>(*clone).GetCenterPolyline()),
              (std::vector<BObj::CPoint>{{0, 2}, {8, 2}}));
    EXPECT_EQ(clone->GetConfidence(), 0.25);
}

// A CRAFT object that counts how often its direction is computed.
class CCountingCRAFTObject : public CCRAFTTextObject {
public:
    // Fills the inherited fields directly instead of using the factory function, then resets the
    // cache so that nothing computed for the earlier state survives.
    explicit CCountingCRAFTObject(const CPolyline& polyline)
    {
        quadrangle = ToQuadrangle(Box(0, 0, 40, 10));
        centerPolyline = polyline;
        ResetCache();
    }
    mutable int VerticalCalculations = 0;

protected:
    // Counts the call and leaves the work to the base class, so the results stay those of an
    // ordinary CRAFT object. The counter is mutable because this override is const.
    void CalculateVertical() const override
    {
        VerticalCalculations++;
        CCRAFTTextObject::CalculateVertical();
    }
};

TEST(CRAFTTextObject, DirectionIsComputedOncePerGeometryEvenWhenItStaysEmpty)
{
    // A single point gives no direction, so the cached value is itself empty. Were empty taken to
    // mean not yet computed, repeated reads would compute it again; the count of 1 rules that out,
    // and the conversion then allows one more.
    const BObj::CPtr<CCountingCRAFTObject> object(new CCountingCRAFTObject(CPolyline{{20, 5}}));
    EXPECT_EQ(object->IsVertical(), std::nullopt);
    object->GetBaseLine();
    object->GetTopLine();
    EXPECT_EQ(object->IsVertical(), std::nullopt);
    EXPECT_EQ(object->VerticalCalculations, 1);
    object->ConvertCoordinates(ScalingConverter(100, 2).Ptr(), false);
    EXPECT_EQ(object->IsVertical(), std::nullopt);
    EXPECT_EQ(object->VerticalCalculations, 2);
}

TEST(CRAFTTextObject, StoredCentrePolylineCannotBeComputed)
{
    const BObj::CPtr<CCRAFTTextObject> object(new CCRAFTTextObject);
    EXPECT_EQ(object->GetConfidence(), 0.0);
    // With nothing stored, the polyline comes back empty rather than null, so it can be
    // dereferenced; having no points, it gives no direction.
    EXPECT_EQ(object->GetCenterPolyline()->GetCount(), 0);
    EXPECT_EQ(object->IsVertical(), std::nullopt);
}

TEST(FASTTextObject, LinesComeFromTheLineQuadrangleAndThePolylineFromTheBox)
{
    // Box (0, 0) - (40, 10); the line quadrangle a little inside it.
    const auto object = CreateFASTTextObject(Box(0, 0, 40, 10), Box(2, 2, 38, 8), 0.5);
    // The polyline joins the middles of the box's short sides, (0, 5) and (40, 5), while the lines
    // use the inner quadrangle: the base is at y 8, not 10, and the middle line starts at x 2, not
    // 0.
    EXPECT_EQ(PointsOf(*object->GetCenterPolyline()), (std::vector<BObj::CPoint>{{0, 5}, {40, 5}}));
    EXPECT_EQ(object->IsVertical(), false);
    EXPECT_EQ(object->GetBaseLine(), CSegment({38, 8}, {2, 8}));
    EXPECT_EQ(object->GetTopLine(), CSegment({2, 2}, {38, 2}));
    EXPECT_EQ(object->GetMiddleLine(), CSegment({2, 5}, {38, 5}));
    EXPECT_EQ(object->GetBoundingRect(), BObj::CRect(0, 0, 41, 11));
    EXPECT_EQ(PointsOf(object->GetLineQuadrangle()), (std::vector<BObj::CPoint>{{2, 2}, {38, 2}, {38, 8}, {2, 8}}));

    const auto tall = CreateFASTTextObject(Box(0, 0, 10, 40), Box(2, 2, 8, 38), 0.5);
    EXPECT_EQ(PointsOf(*tall->GetCenterPolyline()), (std::vector<BObj::CPoint>{{5, 0}, {5, 40}}));
    EXPECT_EQ(tall->IsVertical(), true);
    EXPECT_EQ(tall->GetBaseLine(), CSegment({2, 38}, {2, 2}));

    // A square takes the left-to-right segment; halves round away from zero.
    const auto square = CreateFASTTextObject(Box(0, 0, 5, 5), Box(0, 0, 5, 5), 0.5);
    EXPECT_EQ(PointsOf(*square->GetCenterPolyline()), (std::vector<BObj::CPoint>{{0, 3}, {5, 3}}));
    EXPECT_EQ(square->IsVertical(), false);
}

TEST(FASTTextObject, ConvertingRecomputesThePolylineFromTheConvertedBox)
{
    const auto object = CreateFASTTextObject(Box(0, 0, 40, 10), Box(2, 2, 38, 8), 0.5);
    // These reads fill the caches first; without them the values after the conversion would be new
    // in any case and prove nothing.
    EXPECT_EQ(object->IsVertical(), false);
    EXPECT_EQ(object->GetCenterPolyline()->GetPoint(1), BObj::CPoint(40, 5));
    object->ConvertCoordinates(TransposingConverter(100).Ptr(), false);
    EXPECT_EQ(PointsOf(*object->GetCenterPolyline()), (std::vector<BObj::CPoint>{{5, 0}, {5, 40}}));
    EXPECT_EQ(object->IsVertical(), true);
    EXPECT_EQ(PointsOf(object->GetLineQuadrangle()), (std::vector<BObj::CPoint>{{2, 2}, {8, 2}, {8, 38}, {2, 38}}));
    EXPECT_EQ(object->GetBaseLine(), CSegment({2, 38}, {2, 2}));
    EXPECT_EQ(object->GetBoundingRect(), BObj::CRect(0, 0, 11, 41));
}

TEST(FASTTextObject, CloneKeepsBothQuadranglesAndTheConfidence)
{
    const auto object = CreateFASTTextObject(Box(0, 0, 40, 10), Box(2, 2, 38, 8), 0.125);
    const BObj::CPtr<IDetectedObject> clone = object->Clone();
    const auto& fast = dynamic_cast<const CFASTTextObject&>(*clone);
    EXPECT_EQ(PointsOf(fast.GetQuadrangle()), PointsOf(object->GetQuadrangle()));
    EXPECT_EQ(PointsOf(fast.GetLineQuadrangle()), PointsOf(object->GetLineQuadrangle()));
    EXPECT_EQ(fast.GetConfidence(), 0.125);
    // Different addresses show that the clone has its own points, not a shared body with equal
    // values.
    EXPECT_NE(&fast.GetQuadrangle().GetPoint(0), &object->GetQuadrangle().GetPoint(0));
}

TEST(TextObjects, StoringResetsTheCachesOfCRAFTObjectsOnly)
{
    const auto craft = CreateCRAFTTextObject(Box(0, 0, 40, 10), CPolyline{{0, 5}, {40, 5}}, 1);
    const auto fast = CreateFASTTextObject(Box(0, 0, 40, 10), Box(2, 2, 38, 8), 1);
    const BObj::CPtr<IRegion> craftRegion = craft->GetRegion();
    const BObj::CPtr<IRegion> fastRegion = fast->GetRegion();
    StoredBytes(craft.Ptr());
    StoredBytes(fast.Ptr());
    // Storing makes a CRAFT object build a new region at the next read, while a FAST object hands
    // out the same one as before.
    EXPECT_NE(craft->GetRegion().Ptr(), craftRegion.Ptr());
    EXPECT_EQ(fast->GetRegion().Ptr(), fastRegion.Ptr());
}

} // namespace
