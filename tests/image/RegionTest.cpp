// "Image.Region" against a plain pixel-set model on random shapes.
#include "ImageTestSupport.h"
#include "brioobj/DynamicBitSet.h"
#include <algorithm>
#include <functional>
#include <random>
#include <set>

namespace {

using BObj::CPoint;
using BObj::CRect;
using Image::IRegion;
using ImageTest::CPtr;
using ImageTest::DWORD;

using CPixelSet = std::set<std::pair<int, int>>; // (y, x): raster order

CPtr<IRegion> NewRegion()
{
    return BObj::CreateObject<IRegion>(u"Image.Region");
}

// Each pixel goes in as its own one-pixel rectangle, so the fill has to merge neighbours. A row of
// three pixels arrives as three touching rectangles and must come out as one run, otherwise the
// run check in PixelsOf fails. An empty set passes a count of zero.
CPtr<IRegion> RegionOf(const CPixelSet& pixels)
{
    std::vector<CRect> rects;
    for(const auto& [y, x] : pixels) {
        rects.emplace_back(x, y, x + 1, y + 1);
    }
    CPtr<IRegion> region = NewRegion();
    region->FillFromRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

// Turns a region back into the model's form by walking its run words. The order of the runs is
// checked on the way, so every comparison made through this function also tests that the region's
// lines are well formed.
CPixelSet PixelsOf(const IRegion& region)
{
    CPixelSet pixels;
    const CRect bounds = region.GetBoundingRect();
    // Reads one line above and one below the bounds; bottom is exclusive, so y == bottom is
    // already outside. Those lines have to begin with the terminator: a run there would add pixels
    // the model lacks.
    for(int y = bounds.top - 1; y <= bounds.bottom; ++y) {
        const DWORD* w = region.GetLine(y);
        // The lowest int lets the first run start at any column, negative ones included. After a
        // run 0 to 2, a run starting at 2 fails, because 2 is not greater than 2.
        int previousEnd = INT32_MIN;
        for(; *w != Image::RLETerminator; ++w) {
            const int start = Image::RunStart(*w);
            const int end = Image::RunEnd(*w);
            // The runs of a line rise strictly and never touch.
            EXPECT_GT(start, previousEnd);
            EXPECT_LT(start, end);
            previousEnd = end;
            for(int x = start; x < end; ++x) {
                pixels.emplace(y, x);
            }
        }
    }
    return pixels;
}

// Up to five rectangles, which may overlap, plus up to 25 single dots. Pixels fall between -8 and
// 38 on both axes, so negative coordinates are covered too. With no rectangles and no dots the
// shape is empty, and callers must cope with that.
CPixelSet RandomShape(std::mt19937& random)
{
    CPixelSet pixels;
    std::uniform_int_distribution<int> coordinate(-8, 30);
    std::uniform_int_distribution<int> side(1, 9);
    const int rects = std::uniform_int_distribution<int>(0, 5)(random);
    for(int i = 0; i < rects; ++i) {
        // The draws stand in separate statements to fix their order. Reordering them changes this
        // shape and the ones drawn after it from the same generator.
        const int x = coordinate(random);
        const int y = coordinate(random);
        const int w = side(random);
        const int h = side(random);
        for(int yy = y; yy < y + h; ++yy) {
            for(int xx = x; xx < x + w; ++xx) {
                pixels.emplace(yy, xx);
            }
        }
    }
    const int dots = std::uniform_int_distribution<int>(0, 25)(random);
    for(int i = 0; i < dots; ++i) {
        pixels.emplace(coordinate(random), coordinate(random));
    }
    return pixels;
}

// The model for Grow: a positive distance widens along its axis, a negative one narrows, and the
// axes are independent. The order matters when the signs differ. Three diagonal pixels grown by
// (1, -1) leave the middle pixel; with the vertical step first nothing would survive.
CPixelSet Grown(const CPixelSet& pixels, int dx, int dy)
{
    // Horizontal first, then vertical, each by the segment [-d, d].
    auto along = [](const CPixelSet& in, int d, bool horizontal) {
        CPixelSet out;
        // Zero takes this branch as well: k runs from 0 to 0 and the set is copied unchanged.
        if(d >= 0) {
            for(const auto& [y, x] : in) {
                for(int k = -d; k <= d; ++k) {
                    out.emplace(horizontal ? y : y + k, horizontal ? x + k : x);
                }
            }
            return out;
        }
        for(const auto& [y, x] : in) {
            bool keep = true;
            // Here d is negative, so k runs from d up to -d. A pixel stays only if the whole
            // segment around it is in the set: with d = -1, columns 4 to 8 shrink to 5 to 7.
            for(int k = d; k <= -d && keep; ++k) {
                keep = in.count({horizontal ? y : y + k, horizontal ? x + k : x}) != 0;
            }
            if(keep) {
                out.emplace(y, x);
            }
        }
        return out;
    };
    return along(along(pixels, dx, true), dy, false);
}

// Flood fill with an explicit stack. The parts come out ordered by their first pixel in raster
// order, and the test compares them with the region's parts index by index, so this order is part
// of what is tested.
std::vector<CPixelSet> ConnectedParts(const CPixelSet& pixels, bool eight)
{
    std::vector<CPixelSet> parts;
    CPixelSet left = pixels;
    while(!left.empty()) {
        // The first pixel in raster order opens the next part.
        CPixelSet part;
        std::vector<std::pair<int, int>> stack{*left.begin()};
        // A pixel leaves the set when it is stacked, not when it is popped. Otherwise several
        // neighbours could stack it again.
        left.erase(left.begin());
        while(!stack.empty()) {
            const auto [y, x] = stack.back();
            stack.pop_back();
            part.emplace(y, x);
            for(int dy = -1; dy <= 1; ++dy) {
                for(int dx = -1; dx <= 1; ++dx) {
                    // Skips the pixel itself and, for four-connectivity, the diagonals. Pixels (0,
                    // 0) and (1, 1) make one part with eight and two with four.
                    if((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0)) {
                        continue;
                    }
                    auto it = left.find({y + dy, x + dx});
                    if(it != left.end()) {
                        // The pixel is copied to the stack before the erase, which invalidates the
                        // iterator.
                        stack.push_back(*it);
                        left.erase(it);
                    }
                }
            }
        }
        parts.push_back(part);
    }
    return parts;
}

// Each round draws two shapes, runs the region operations and compares every result with the same
// operation on plain sets. Operations that change a region work on a clone, because ra and rb
// serve as operands for the whole round.
TEST(RegionAlgebra, AgreesWithPixelSetsOnRandomShapes)
{
    // A fixed seed repeats the same shapes on every run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(20261226);
    for(int round = 0; round < 60; ++round) {
        const CPixelSet a = RandomShape(random);
        const CPixelSet b = RandomShape(random);
        const CPtr<IRegion> ra = RegionOf(a);
        const CPtr<IRegion> rb = RegionOf(b);
        // An assertion, because the later checks of the round mean nothing if the region does not
        // hold the shape to begin with.
        ASSERT_EQ(PixelsOf(*ra), a);
        EXPECT_EQ(ra->GetArea(), static_cast<int>(a.size()));
        EXPECT_EQ(ra->IsEmpty(), a.empty());

        CPixelSet united = a;
        united.insert(b.begin(), b.end());
        CPixelSet common;
        CPixelSet difference;
        // One pass splits a in two: pixels also in b are the intersection, the rest are the
        // difference.
        for(const auto& p : a) {
            (b.count(p) != 0 ? common : difference).insert(p);
        }
        CPtr<IRegion> r = ra->Clone();
        r->Unite(*rb);
        EXPECT_EQ(PixelsOf(*r), united);
        r = ra->Clone();
        r->Intersect(*rb);
        EXPECT_EQ(PixelsOf(*r), common);
        EXPECT_EQ(ra->GetOverlapArea(*rb), static_cast<int>(common.size()));
        EXPECT_EQ(ra->Intersects(*rb), !common.empty());
        r = ra->Clone();
        r->Subtract(*rb);
        EXPECT_EQ(PixelsOf(*r), difference);
        // std::includes needs both ranges sorted alike, which the sets guarantee. An empty b
        // counts as contained in any a, even an empty one.
        EXPECT_EQ(ra->Contains(*rb), std::includes(a.begin(), a.end(), b.begin(), b.end()));

        // Covers growth and shrinking on both axes, growth on one axis alone, and mixed signs.
        // Shrinking can also leave nothing, as (-1, -1) does to a lone dot.
        for(const auto& [dx, dy] : {std::pair{1, 1}, {2, 0}, {0, 3}, {-1, -1}, {-2, 1}, {1, -2}}) {
            r = ra->Clone();
            r->Grow(dx, dy);
            EXPECT_EQ(PixelsOf(*r), Grown(a, dx, dy)) << "grow " << dx << ", " << dy;
        }

        CPixelSet transposed;
        for(const auto& [y, x] : a) {
            transposed.emplace(x, y);
        }
        r = ra->Clone();
        r->Transpose();
        EXPECT_EQ(PixelsOf(*r), transposed);

        // An empty shape has no extremes and would leave the start values in place, so its bounds
        // are not compared.
        if(!a.empty()) {
            int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
            for(const auto& [y, x] : a) {
                left = std::min(left, x);
                // The right and bottom edges are exclusive, hence the added one: a single pixel at
                // (5, 3) has the bounds (5, 3, 6, 4).
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
            EXPECT_EQ(ra->GetBoundingRect(), CRect(left, top, right, bottom));
        }

        for(bool eight : {true, false}) {
            BObj::CArray<CPtr<IRegion>> parts;
            // The second argument is 0 for eight-connected parts and 1 for four-connected ones.
            ra->SplitIntoConnectedParts(parts, eight ? 0 : 1);
            const std::vector<CPixelSet> expected = ConnectedParts(a, eight);
            // Must hold before the loop below, which uses the indices of parts to read expected.
            ASSERT_EQ(parts.Size(), static_cast<int>(expected.size()));
            for(int i = 0; i < parts.Size(); ++i) {
                EXPECT_EQ(PixelsOf(*parts[i]), expected[static_cast<std::size_t>(i)]);
            }
        }

        for(int k = 0; k < 20; ++k) {
            // The points range from -10 to 40, wider than the -8 to 38 a shape can reach, so lines
            // and columns outside the region are asked about as well.
            const CPoint p(std::uniform_int_distribution<int>(-10, 40)(random),
                std::uniform_int_distribution<int>(-10, 40)(random));
            EXPECT_EQ(ra->ContainsPoint(p), a.count({p.y, p.x}) != 0);
        }
    }
}

// Checks the operations that take a rectangle, the round trip through run data, and Shift, all on
// one shape. The source region is only cloned or read, so each check starts from the same pixels.
TEST(RegionAlgebra, RectangleOperationsAndRunData)
{
    std::mt19937 random(7);
    const CPixelSet a = RandomShape(random);
    const CPtr<IRegion> ra = RegionOf(a);
    const CRect rect(2, 3, 17, 12);
    CPixelSet inside;
    CPixelSet outside;
    // PtInRect decides which side a pixel falls on, so ClipToRect, CutOutRect and GetAreaInRect
    // have to treat the rectangle's edges the same way.
    for(const auto& p : a) {
        (rect.PtInRect(CPoint(p.second, p.first)) ? inside : outside).insert(p);
    }
    CPtr<IRegion> r = ra->Clone();
    r->ClipToRect(rect);
    EXPECT_EQ(PixelsOf(*r), inside);
    EXPECT_EQ(ra->GetAreaInRect(rect), static_cast<int>(inside.size()));
    r = ra->Clone();
    r->CutOutRect(rect);
    EXPECT_EQ(PixelsOf(*r), outside);

    Image::CRegionRunData data;
    ra->GetRunData(data);
    const CPtr<IRegion> copy = NewRegion();
    copy->SetRunData(data);
    EXPECT_TRUE(copy->IsEqual(*ra));

    r = ra->Clone();
    r->Shift(5, -4);
    CPixelSet shifted;
    for(const auto& [y, x] : a) {
        shifted.emplace(y - 4, x + 5);
    }
    EXPECT_EQ(PixelsOf(*r), shifted);
}

TEST(RegionFill, FromRunsWithOriginAndFromBitSets)
{
    // Three lines, each closed by its own terminator; the second has no runs. The end of a run is
    // exclusive, so (1, 3) covers columns 1 and 2.
    const DWORD words[] = {Image::MakeRunWord(1, 3), Image::RLETerminator, Image::RLETerminator,
        Image::MakeRunWord(0, 1), Image::MakeRunWord(4, 6), Image::RLETerminator};
    const CPtr<IRegion> region = NewRegion();
    region->FillFromRuns(words, 3, CPoint(10, 20));
    EXPECT_EQ(PixelsOf(*region), (CPixelSet{{20, 11}, {20, 12}, {22, 10}, {22, 14}, {22, 15}}));

    BObj::CDynamicBitSet rows[2];
    rows[0].Include(3);
    rows[1].Include(0, 2);
    const CPtr<IRegion> bits = NewRegion();
    bits->FillFromBitSets(rows, 2, CPoint(0, 5));
    EXPECT_EQ(PixelsOf(*bits), (CPixelSet{{5, 3}, {6, 0}, {6, 1}}));
}

TEST(RegionFill, MalformedRunsAreRejected)
{
    // Two runs that meet at column 2 are refused rather than joined, and so is a run that ends
    // before it starts.
    const DWORD touching[] = {Image::MakeRunWord(0, 2), Image::MakeRunWord(2, 4), Image::RLETerminator};
    const DWORD falling[] = {Image::MakeRunWord(5, 3), Image::RLETerminator};
    for(const DWORD* words : {touching, falling}) {
        const CPtr<IRegion> region = NewRegion();
        EXPECT_THROW(region->FillFromRuns(words, 1, CPoint()), BObj::CInternalError);
        EXPECT_TRUE(region->IsEmpty());
    }
    // Shifting a run beyond the 16-bit range is refused, not wrapped.
    const CPtr<IRegion> region = NewRegion();
    // The right edge 32700 plus 100 gives 32800, above the 16-bit limit of 32767. The bounds
    // checked afterwards show that the refused shift changed nothing.
    region->SetRect(CRect(32000, 0, 32700, 1));
    EXPECT_THROW(region->Shift(100, 0), BObj::CInternalError);
    EXPECT_EQ(region->GetBoundingRect(), CRect(32000, 0, 32700, 1));

    // Line numbers that leave the int range, and run data whose line count
    // its words cannot hold, are refused and leave the region as it was.
    region->SetRect(CRect(0, 5, 3, 7));
    Image::CRegionRunData data;
    region->GetRunData(data);
    // Only the line count is altered; the words still describe the two lines of the rectangle.
    data.LineCount = 1 << 30;
    const DWORD oneRun[] = {Image::MakeRunWord(0, 1), Image::RLETerminator};
    // The exclusive bottom is what overflows in three of the calls. Shifting 7 by INT32_MAX - 6
    // gives INT32_MAX + 1, growing it by INT32_MAX - 3 goes further still, and a run on line
    // INT32_MAX would need a bottom one beyond it.
    const std::function<void()> refused[] = {
        [&] { region->Shift(0, INT32_MAX - 6); },
        [&] { region->Grow(0, INT32_MAX - 3); },
        [&] { region->SetRunData(data); },
        [&] { region->FillFromRuns(oneRun, 1, CPoint(0, INT32_MAX)); },
    };
    for(const auto& call : refused) {
        EXPECT_THROW(call(), BObj::CInternalError);
        EXPECT_EQ(region->GetBoundingRect(), CRect(0, 5, 3, 7));
    }
    // A tall growth costs the lines it makes, not their square.
    region->Grow(0, 200000);
    EXPECT_EQ(region->GetBoundingRect(), CRect(0, 5 - 200000, 3, 7 + 200000));
    // Two original lines plus 200000 above and 200000 below, three columns wide: 1200006 pixels.
    EXPECT_EQ(region->GetArea(), 3 * (2 + 400000));
}

TEST(RegionFill, PolygonHoldsItsInteriorAndBorder)
{
    const CPoint corners[] = {{2, 1}, {20, 4}, {15, 18}, {3, 12}};
    const CPtr<IRegion> region = NewRegion();
    region->SetPolygon(corners, 4);
    const CPixelSet pixels = PixelsOf(*region);
    // The corners themselves belong to the region, so the border counts as part of the polygon.
    for(const CPoint& c : corners) {
        EXPECT_TRUE(region->ContainsPoint(c));
    }
    // Every pixel whose centre lies well inside is in; every pixel in lies
    // within a pixel of the polygon.
    auto signedDistance = [&](double px, double py) {
        double worst = -1e9;
        for(int i = 0; i < 4; ++i) {
            const CPoint& a = corners[i];
            const CPoint& b = corners[(i + 1) % 4];
            const double ex = b.x - a.x;
            const double ey = b.y - a.y;
            // The corners run clockwise on the screen: inside, every edge's
            // cross product is negative.
            const double d = ((px - a.x) * ey - (py - a.y) * ex) / std::hypot(ex, ey);
            worst = std::max(worst, d);
        }
        return worst;
    };
    for(int y = -2; y < 22; ++y) {
        for(int x = -2; x < 24; ++x) {
            const double d = signedDistance(x, y);
            // Pixels more than 0.8 inside must be present and pixels 1.0 or more outside must be
            // absent. The band between is left open, so the exact rounding along the edges is not
            // fixed by this test.
            if(d < -0.8) {
                EXPECT_TRUE(pixels.count({y, x}) != 0) << x << "," << y;
            }
            if(pixels.count({y, x}) != 0) {
                EXPECT_LT(d, 1.0) << x << "," << y;
            }
        }
    }
    // A null pointer with a count of zero is valid input and clears the polygon set before.
    region->SetPolygon(nullptr, 0);
    EXPECT_TRUE(region->IsEmpty());
}

TEST(RegionGeometry, EnclosingRectangleOfPartsWithEmptyLinesBetween)
{
    const CPtr<IRegion> region = NewRegion();
    region->SetRect(CRect(2, 1, 6, 3));
    region->UniteWithRect(CRect(2, 7, 6, 9));
    CPoint box[4];
    region->GetEnclosingRectangle(box);
    // Comparing the extremes leaves open which corner comes first and which way round they run.
    int minX = box[0].x, maxX = box[0].x, minY = box[0].y, maxY = box[0].y;
    for(const CPoint& corner : box) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    // The box runs along the outer pixel edges, not the centres: the last filled column is 5, and
    // the right side lies at 6.
    EXPECT_EQ(CRect(2, 1, 6, 9), CRect(minX, minY, maxX, maxY));
}

TEST(RegionGeometry, EnclosingRectangleOfRotatedBar)
{
    const CPoint corners[] = {{0, 10}, {10, 0}, {13, 3}, {3, 13}};
    const CPtr<IRegion> region = NewRegion();
    region->SetPolygon(corners, 4);
    CPoint box[4];
    region->GetEnclosingRectangle(box);
    // Every pixel lies inside the box (convex, corners in order).
    for(const auto& [y, x] : PixelsOf(*region)) {
        for(int i = 0; i < 4; ++i) {
            const CPoint& a = box[i];
            const CPoint& b = box[(i + 1) % 4];
            const CPoint& c = box[(i + 2) % 4];
            // Cross product of the edge from a to b with a point; its sign tells the side.
            // Multiplying by the value for c, the next corner, makes the inside positive whichever
            // way the corners run.
            const auto side = [&](double px, double py) { return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x); };
            // Pixel centres are tested. The product grows with the box, so the allowance is small:
            // for a box of area 100 a centre may lie 0.02 pixels outside an edge.
            EXPECT_GE(side(x + 0.5, y + 0.5) * side(c.x, c.y), -2.0 * std::hypot(b.x - a.x, b.y - a.y));
        }
    }
    // The box follows the bar's slant, so it is far smaller than the bounding rectangle.
    const double area = std::fabs(static_cast<double>((box[1].x - box[0].x) * (box[2].y - box[1].y)
        - (box[1].y - box[0].y) * (box[2].x - box[1].x)));
    // The cross product of two adjacent sides gives the area. The bar measures 10√2 by 3√2, which
    // is 60, while its upright extent of 13 by 13 is 169, so an upright box would fail.
    EXPECT_LT(area, 0.6 * region->GetBoundingRect().Area());
}

TEST(RegionGeometry, ScaleByRationalFactors)
{
    const CPtr<IRegion> region = NewRegion();
    region->SetRect(CRect(1, 2, 3, 4));
    region->Scale(BObj::rational(2), BObj::rational(3, 2));
    EXPECT_EQ(region->GetBoundingRect(), CRect(2, 3, 6, 6));
    EXPECT_EQ(region->GetArea(), 12);
}

} // namespace
