// Polygons and polylines: construction, bounds cache, areas, copy on write.
#include "GeometryTestSupport.h"
#include "geometry/Polygon.h"
#include "brioobj/Array.h"
#include "brioobj/Memory.h"
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace Zentrope::Geometry;
using BObj::CPoint;
using BObj::CRect;
using GeometryTest::PointsOf;

// A pixel rectangle excludes its right and bottom edges, so the corners lie on the last covered
// pixels: for (10, 20, 13, 22) x runs from 10 to 12 and y from 20 to 21. A width or height of one
// pixel merges corners, leaving two vertices or one.
TEST(Polygon, FromPixelRectangle)
{
    struct Case {
        CRect rect;
        std::vector<CPoint> corners;
    };
    const Case cases[] = {
        {CRect(10, 20, 11, 21), {CPoint(10, 20)}},
        {CRect(10, 20, 11, 23), {CPoint(10, 20), CPoint(10, 22)}},
        {CRect(10, 20, 13, 21), {CPoint(10, 20), CPoint(12, 20)}},
        {CRect(10, 20, 13, 22), {CPoint(10, 20), CPoint(12, 20), CPoint(12, 21), CPoint(10, 21)}},
    };
    for(const Case& c : cases) {
        const CPolygon polygon(c.rect);
        EXPECT_EQ(PointsOf(polygon), c.corners);
        // The rectangle is itself the bounds, so this constructor starts with a valid cache,
        // unlike the one taking points.
        EXPECT_TRUE(polygon.IsBoundingRectValid());
        EXPECT_EQ(polygon.GetBoundingRect(), c.rect);
    }
}

TEST(Polygon, BoundsOfEmptyAndFilledPolygons)
{
    EXPECT_EQ(CPolygon().GetBoundingRect(), CRect());
    // No points and a clear flag: the bounds must be worked out from an empty array and still come
    // out as the default rectangle.
    const CPolygon emptyWithClearFlag(nullptr, 0);
    EXPECT_FALSE(emptyWithClearFlag.IsBoundingRectValid());
    EXPECT_EQ(emptyWithClearFlag.GetBoundingRect(), CRect());
    EXPECT_EQ(CPolyline(nullptr, 0).GetBoundingRect(), CRect());
    EXPECT_EQ(CFPolygon().GetBoundingRect(), CFloatRect());

    const CPoint points[] = {CPoint(3, -1), CPoint(-2, 4), CPoint(5, 2)};
    const CPolygon polygon(points, 3);
    EXPECT_FALSE(polygon.IsBoundingRectValid());
    // The first request fills the cache even though the polygon is const, as the flag before and
    // after shows. The integer bounds go one past the greatest vertex: 5 becomes 6 and 4 becomes
    // 5.
    EXPECT_EQ(polygon.GetBoundingRect(), CRect(-2, -1, 6, 5));
    EXPECT_TRUE(polygon.IsBoundingRectValid());
    // Double bounds end at the greatest vertex itself, without the extra 1 of the integer ones.
    EXPECT_EQ(CFPolygon(polygon).GetBoundingRect(), CFloatRect(-2, -1, 5, 4));
    EXPECT_EQ(CPolyline(points, 3).GetBoundingRect(), CRect(-2, -1, 6, 5));
}

TEST(Polygon, Areas)
{
    const CPoint segment[] = {CPoint(0, 0), CPoint(4, 0)};
    EXPECT_EQ(CPolygon(segment, 2).GetArea(), 0.0);
    const CPoint triangle[] = {CPoint(0, 0), CPoint(4, 0), CPoint(0, 3)};
    // The same triangle in the opposite direction; the area must not turn negative.
    const CPoint reversed[] = {CPoint(0, 3), CPoint(4, 0), CPoint(0, 0)};
    EXPECT_EQ(CPolygon(triangle, 3).GetArea(), 6.0);
    EXPECT_EQ(CPolygon(reversed, 3).GetArea(), 6.0);
    EXPECT_EQ(CFPolygon(CPolygon(reversed, 3)).GetArea(), 6.0);
    EXPECT_EQ(CFPolygon(CFloatRect(1, 1, 3.5, 5)).GetArea(), 10.0);
    // An L shape (not convex).
    const CPoint shape[] = {CPoint(0, 0), CPoint(4, 0), CPoint(4, 1), CPoint(1, 1), CPoint(1, 3), CPoint(0, 3)};
    // The lower bar is 4 * 1 and the upright above it 1 * 2, together 6.
    EXPECT_EQ(CPolygon(shape, 6).GetArea(), 6.0);
}

TEST(Polygon, CopyKeepsVerticesAndBoundsWhenTheOtherChanges)
{
    const CPoint points[] = {CPoint(0, 0), CPoint(4, 0), CPoint(4, 3)};
    CPolygon original(points, 3);
    // Asked for before copying, so that the copy starts with a valid cache as well.
    const CRect bounds = original.GetBoundingRect();
    CPolygon copy = original;
    EXPECT_EQ(copy.GetPoints().GetPtr(), original.GetPoints().GetPtr()); // one body
    EXPECT_TRUE(copy.IsBoundingRectValid());

    // Adding to a shared body must first give the copy its own, and must clear only the copy's
    // flag; the original keeps both vertices and bounds.
    copy.Add(CPoint(10, 10));
    EXPECT_NE(copy.GetPoints().GetPtr(), original.GetPoints().GetPtr());
    EXPECT_EQ(original.GetCount(), 3);
    EXPECT_TRUE(original.IsBoundingRectValid());
    EXPECT_EQ(original.GetBoundingRect(), bounds);
    EXPECT_FALSE(copy.IsBoundingRectValid());
    EXPECT_EQ(copy.GetBoundingRect(), CRect(0, 0, 11, 11));

    // The sole owner changes its body in place.
    const CPoint* before = copy.GetPoints().GetPtr();
    copy.Offset(1, 1);
    // With no other owner left, the points stay at the same address. Pointers from GetPoints
    // therefore may survive a change or not, depending on sharing.
    EXPECT_EQ(copy.GetPoints().GetPtr(), before);
    EXPECT_EQ(copy.GetBoundingRect(), CRect(1, 1, 12, 12));
}

// Random changes of every kind to one polygon while copies are taken: every
// copy keeps the vertices it had when it was taken.
TEST(Polygon, RandomChangesNeverReachEarlierCopies)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> coordinate(-1000, 1000);
    // Two of the six values add a point and none removes one, so the polygon grows over the run.
    std::uniform_int_distribution<int> operation(0, 5);
    CPolygon polygon;
    std::vector<std::pair<CPolygon, std::vector<CPoint>>> copies;
    for(int step = 0; step < 400; ++step) {
        switch(operation(random)) {
        case 0:
        case 1:
            polygon.Add(CPoint(coordinate(random), coordinate(random)));
            break;
        case 2:
            polygon.Offset(coordinate(random), coordinate(random));
            break;
        case 3:
            polygon.Rotate(coordinate(random) / 100.0, CPoint(coordinate(random), coordinate(random)));
            break;
        case 4:
            if(!polygon.IsEmpty()) {
                // The modulo needs a nonzero count, hence the check for an empty polygon. The
                // write goes through a reference, so separating from the copies and dropping the
                // bounds must happen before it is handed out.
                polygon.GetMutablePoint(step % polygon.GetCount()) = CPoint(coordinate(random), coordinate(random));
            }
            break;
        default:
            // Clears the flag ahead of the direct write to the points, so the check after this
            // step recomputes the bounds.
            polygon.InvalidateBoundingRect();
            if(!polygon.IsEmpty()) {
                polygon.CopyOnWrite()[0].x += 1;
            }
            break;
        }
        if(step % 7 == 0) {
            // PointsOf copies the vertices into a vector of its own, which shares nothing with the
            // polygon and can serve as the reference later.
            copies.emplace_back(polygon, PointsOf(polygon));
        }
        // Compares the cache with a fresh computation and also leaves it filled, so a change in
        // the next step that forgot to drop it would show as stale bounds.
        ASSERT_EQ(polygon.GetBoundingRect(), PolygonDetail::ComputeBounds(polygon.GetPoints()));
    }
    // Checked only after all steps, when each copy has been exposed to every change that followed
    // it.
    for(const auto& [copy, points] : copies) {
        EXPECT_EQ(PointsOf(copy), points);
        EXPECT_EQ(copy.GetBoundingRect(), PolygonDetail::ComputeBounds(copy.GetPoints()));
    }
}

TEST(Polygon, FourPointsNeedOneAllocation)
{
    BObj::CHeapManager heap;
    heap.Create(0);
    const CPoint points[] = {CPoint(0, 0), CPoint(1, 0), CPoint(1, 1), CPoint(0, 1), CPoint(0, 2)};
    {
        // Locals are destroyed in reverse order, so the polygons release their memory before the
        // switcher ends and while the heap still exists.
        BObj::CMemoryManagerSwitcher switcher(&heap);
        const CPolygon quadrangle(points, 4);
        EXPECT_EQ(heap.BlocksCount(), 1);
        const CPolygon copy = quadrangle; // a copy costs no allocation
        EXPECT_EQ(heap.BlocksCount(), 1);
        const CPolygon pentagon(points, 5);
        // The fifth point needs two more blocks, not one: up to four points fit into the body
        // itself, beyond that they take a separate block.
        EXPECT_EQ(heap.BlocksCount(), 3);
    }
    // Checks that everything has been given back, including the body that two polygons shared.
    EXPECT_EQ(heap.BlocksCount(), 0);
}

TEST(Polygon, RotateRoundsHalvesAwayFromZero)
{
    const CPoint points[] = {CPoint(1, 0), CPoint(3, 2)};
    CPolygon polygon(points, 2);
    polygon.Rotate(std::numbers::pi / 2, CPoint(0, 0));
    // A quarter turn takes (x, y) to (-y, x): (1, 0) becomes (0, 1) and (3, 2) becomes (-2, 3).
    // Rounding also removes the tiny error of the cosine of pi / 2.
    EXPECT_EQ(PointsOf(polygon), (std::vector<CPoint>{CPoint(0, 1), CPoint(-2, 3)}));
    // Rotating by π/4 about (0, 0): (2, 0) -> (1.414, 1.414) -> (1, 1);
    // (-3, 0) -> (-2.12, -2.12) -> (-2, -2).
    const CPoint more[] = {CPoint(2, 0), CPoint(-3, 0)};
    CPolygon other(more, 2);
    other.Rotate(std::numbers::pi / 4, CPoint(0, 0));
    EXPECT_EQ(PointsOf(other), (std::vector<CPoint>{CPoint(1, 1), CPoint(-2, -2)}));

    CFPolygon fpolygon = GeometryTest::Square(0, 0, 2);
    fpolygon.Rotate(std::numbers::pi, CFPoint(1, 1));
    // Double vertices are not rounded after turning, so the half turn of (0, 0) about (1, 1) is
    // compared with a tolerance.
    EXPECT_NEAR(fpolygon.GetPoint(0).x, 2, 1e-12);
    EXPECT_NEAR(fpolygon.GetPoint(0).y, 2, 1e-12);
    EXPECT_FALSE(fpolygon.IsBoundingRectValid());
}

TEST(Polygon, IndexesOutsideTheRangeAreInternalErrors)
{
    const CPoint points[] = {CPoint(0, 0), CPoint(4, 0), CPoint(4, 3)};
    CPolygon polygon(points, 3);
    // Side i runs from vertex i to the next, and the last one closes the ring back to vertex 0, so
    // three vertices have sides 0 to 2.
    EXPECT_EQ(polygon.GetSide(2), CSegment(CPoint(4, 3), CPoint(0, 0)));
    EXPECT_THROW(polygon.GetSide(3), BObj::CInternalError);
    EXPECT_THROW(polygon.GetSide(-1), BObj::CInternalError);
    EXPECT_THROW(polygon.GetPoint(3), BObj::CInternalError);
    EXPECT_THROW(polygon.GetMutablePoint(3), BObj::CInternalError);
    EXPECT_THROW(CPolygon().GetSide(0), BObj::CInternalError);
    EXPECT_THROW(CFPolygon(polygon).GetSide(3), BObj::CInternalError);
    EXPECT_THROW(CPolygon(points, -1), BObj::CInternalError);

    CPolyline polyline(points, 3);
    EXPECT_EQ(polyline.GetSegment(1), CSegment(CPoint(4, 0), CPoint(4, 3)));
    // A polyline isn't closed: three vertices give only the segments 0 and 1, one fewer than the
    // sides of a polygon.
    EXPECT_THROW(polyline.GetSegment(2), BObj::CInternalError);
    EXPECT_THROW(polyline.GetSegment(-1), BObj::CInternalError);
    EXPECT_THROW(polyline.DeleteAt(3), BObj::CInternalError);
    // The rejected deletion must leave the polyline as it was.
    EXPECT_EQ(polyline.GetCount(), 3);
}

TEST(Polyline, EditingAndConversions)
{
    CPolyline polyline{CPoint(0, 0), CPoint(5, 1), CPoint(2, 7), CPoint(9, 9)};
    const CPolyline copy = polyline;
    polyline.DeleteAt(1);
    EXPECT_EQ(PointsOf(polyline), (std::vector<CPoint>{CPoint(0, 0), CPoint(2, 7), CPoint(9, 9)}));
    EXPECT_EQ(copy.GetCount(), 4);
    polyline.Add(CPoint(-1, -1));
    polyline.Offset(1, 2);
    // After the offset the vertices are (1, 2), (3, 9), (10, 11) and (0, 1); with one added to the
    // greatest coordinates the bounds are (0, 1, 11, 12).
    EXPECT_EQ(polyline.GetBoundingRect(), CRect(0, 1, 11, 12));

    const CRect before = polyline.GetBoundingRect();
    const CPolyline shared = polyline;
    // Handing out writable points separates the polyline from its copy and clears its flag, while
    // the copy keeps its vertices and its bounds.
    polyline.GetPointsForModification()[0] = CPoint(100, 100);
    EXPECT_FALSE(polyline.IsBoundingRectValid());
    EXPECT_EQ(shared.GetPoint(0), CPoint(1, 2));
    EXPECT_EQ(shared.GetBoundingRect(), before);

    // Conversions take over the cached bounds (and their flag).
    const CPolygon polygon(shared);
    EXPECT_TRUE(polygon.IsBoundingRectValid());
    EXPECT_EQ(PointsOf(polygon), PointsOf(shared));
    // The polygon built from a pointer and a count has no bounds yet, so the polyline made from it
    // must not claim any.
    EXPECT_FALSE(CPolyline(CPolygon(polyline.GetPoints().GetPtr(), 2)).IsBoundingRectValid());
    const CPolyline back(CPolygon(CRect(0, 0, 3, 3)));
    EXPECT_TRUE(back.IsBoundingRectValid());
    EXPECT_EQ(back.GetBoundingRect(), CRect(0, 0, 3, 3));

    const CFPolyline doubles(shared);
    // The cached integer bounds can't be taken over here: they end at (11, 12), one past the
    // greatest vertex, whereas the double ones end at (10, 11).
    EXPECT_FALSE(doubles.IsBoundingRectValid());
    EXPECT_EQ(doubles.GetPoint(3), CFPoint(0, 1));
    EXPECT_EQ(doubles.GetBoundingRect(), CFloatRect(0, 1, 10, 11));
}

TEST(FPolygon, ConstructionsAndMeasures)
{
    const CFPolygon rect(CFloatRect(1, 2, 5, 4));
    // Unlike a pixel rectangle, a double one has its corners exactly on its edges, with nothing
    // subtracted at the right and bottom.
    EXPECT_EQ(PointsOf(rect), (std::vector<CFPoint>{{1, 2}, {5, 2}, {5, 4}, {1, 4}}));
    EXPECT_TRUE(rect.IsBoundingRectValid());
    EXPECT_EQ(rect.GetCenter(), CFPoint(3, 3));
    EXPECT_EQ(rect.GetSide(3), CFloatSegment(CFPoint(1, 4), CFPoint(1, 2)));

    const std::vector<CFPoint> points{{5, 5}, {0, 0}, {3, -1}};
    const CFPolygon ordered = GeometryTest::MakeFPolygon(points);
    EXPECT_EQ(PointsOf(ordered), points); // no reordering
    EXPECT_FALSE(ordered.IsBoundingRectValid());

    const CPoint integer[] = {CPoint(2, 3), CPoint(-4, 1)};
    const CFPolygon converted = CFPolygon::FromPolygon(CPolygon(integer, 2));
    EXPECT_EQ(PointsOf(converted), (std::vector<CFPoint>{{2, 3}, {-4, 1}}));
    // An empty polygon has no centre, but the call answers with the origin instead of raising an
    // error.
    EXPECT_EQ(CFPolygon().GetCenter(), CFPoint(0, 0));
}

TEST(FPolygon, ArraysShareBodiesAndReleaseThem)
{
    const CFPolygon square = GeometryTest::Square(0, 0, 1);
    const CFPoint* body = square.GetPoints().GetPtr();
    {
        BObj::CArray<CFPolygon> polygons;
        for(int k = 0; k < 20; ++k) {
            polygons.Add(square);
        }
        // The last of the twenty still refers to the first body, so filling the array has copied
        // no vertices.
        EXPECT_EQ(polygons[19].GetPoints().GetPtr(), body);
        // Removes ten elements starting at index 3, which leaves 20 - 10 = 10.
        polygons.DeleteAt(3, 10);
        EXPECT_EQ(polygons.Size(), 10);
    }
    // The array and its copies are gone by now; their release must not have freed the body that
    // the square still uses.
    EXPECT_EQ(square.GetPoint(2), CFPoint(1, 1));
    CFPolygon changed = square;
    changed.CopyOnWrite()[0] = CFPoint(-1, -1);
    EXPECT_EQ(square.GetPoint(0), CFPoint(0, 0));
    EXPECT_EQ(changed.GetPoint(0), CFPoint(-1, -1));
}
