// "Image.PolygonDecomposerClass": an outline split into convex parts at its
// deepest notches, each part turned into the quadrangle around its hull.
#include "GeometryTools.h"
#include "image/Crops.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Image::Detail {

namespace {

using CPolygonPoints = std::vector<cv::Point2d>;

// A part at least this convex (its area over its hull's) is not cut further.
const double convexEnough = 0.9;
// Parts below this share of the piece are dropped.
const double smallestPart = 0.1;
// Quadrangles covered less than this by the piece are dropped.
const double leastCover = 0.5;
// Limits the recursion: cuts happen at depths 0 to 7, so one outline gives at most 256 parts.
const int deepestCuts = 8;

// Shoelace sum. The sign tells the direction of the outline, and callers that need only the size
// take fabs. The rectangle (0,0), (4,0), (4,3), (0,3) sums to 24 and gives 12; the reverse order
// gives -12.
double signedArea(const CPolygonPoints& polygon)
{
    double twice = 0;
    for(std::size_t i = 0; i < polygon.size(); ++i) {
        const cv::Point2d& a = polygon[i];
        const cv::Point2d& b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

CPolygonPoints hullOf(const CPolygonPoints& polygon)
{
    // cv::convexHull takes only int or float points, so the doubles are narrowed for the call and
    // widened again.
    std::vector<cv::Point2f> points(polygon.begin(), polygon.end());
    std::vector<cv::Point2f> hull;
    cv::convexHull(points, hull);
    return CPolygonPoints(hull.begin(), hull.end());
}

// The ray from `from` along `direction` against the polygon's sides other
// than those at the vertex: the nearest hit, its side and its distance.
bool castRay(const CPolygonPoints& polygon, std::size_t vertex, const cv::Point2d& direction, std::size_t& side,
    cv::Point2d& hit)
{
    const cv::Point2d from = polygon[vertex];
    const std::size_t n = polygon.size();
    double nearest = -1;
    for(std::size_t i = 0; i < n; ++i) {
        // Side i runs from point i to point i + 1, so these two sides touch the vertex and would
        // meet the ray at its start.
        if(i == vertex || (i + 1) % n == vertex) {
            continue;
        }
        const cv::Point2d a = polygon[i];
        const cv::Point2d b = polygon[(i + 1) % n];
        const cv::Point2d s = b - a;
        const double denominator = direction.x * s.y - direction.y * s.x;
        if(std::fabs(denominator) < 1e-12) {
            continue;
        }
        // Since direction has length 1, t is the distance along the ray, while u is the position
        // along the side from 0 to 1. From (0,0) towards (1,0), the side (4,-2) to (4,2) gives t =
        // 4 and u = 0.5, so the hit is (4,0).
        const double t = ((a.x - from.x) * s.y - (a.y - from.y) * s.x) / denominator;
        const double u = ((a.x - from.x) * direction.y - (a.y - from.y) * direction.x) / denominator;
        if(t > 1e-9 && u >= 0 && u <= 1 && (nearest < 0 || t < nearest)) {
            nearest = t;
            side = i;
            hit = from + direction * t;
        }
    }
    // Without a hit nearest is still -1, and side and hit keep the caller's values.
    return nearest > 0;
}

// The polygon from vertex `from` along its order to the point on side `side`.
CPolygonPoints partBetween(const CPolygonPoints& polygon, std::size_t from, std::size_t side, const cv::Point2d& hit)
{
    const std::size_t n = polygon.size();
    CPolygonPoints part;
    // Wraps past the last point: with 6 points, from 4 and side 1 give 4, 5, 0, 1 and then the
    // hit.
    for(std::size_t i = from;; i = (i + 1) % n) {
        part.push_back(polygon[i]);
        if(i == side) {
            break;
        }
    }
    part.push_back(hit);
    return part;
}

// Cuts at the deepest reflex vertex along the shorter continuation of its
// two sides; false when the polygon has no notch to cut.
bool cutAtDeepestNotch(const CPolygonPoints& polygon, CPolygonPoints& first, CPolygonPoints& second)
{
    const std::size_t n = polygon.size();
    const double turning = signedArea(polygon) > 0 ? 1 : -1;
    const CPolygonPoints hull = hullOf(polygon);
    double deepest = 0;
    std::size_t notch = n;
    for(std::size_t i = 0; i < n; ++i) {
        const cv::Point2d& a = polygon[(i + n - 1) % n];
        const cv::Point2d& b = polygon[i];
        const cv::Point2d& c = polygon[(i + 1) % n];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        // A turn against the outline's own direction marks a reflex vertex; multiplying by turning
        // makes the test work for both orders. Straight corners give 0 and are skipped.
        if(cross * turning >= 0) {
            continue;
        }
        const std::vector<cv::Point2f> hullPoints(hull.begin(), hull.end());
        // With true as the last argument the result is the signed distance to the hull's edge,
        // positive inside. A reflex vertex lying on the hull gets 0 and is not chosen.
        const double depth = cv::pointPolygonTest(hullPoints, cv::Point2f(b), true);
        if(depth > deepest) {
            deepest = depth;
            notch = i;
        }
    }
    if(notch == n) {
        return false;
    }
    const cv::Point2d& vertex = polygon[notch];
    // In the L shape (0,0), (4,0), (4,2), (2,2), (2,4), (0,4) the notch is (2,2). Extending the
    // incoming side hits (0,2) and extending the outgoing one backwards hits (2,0). Both cuts are
    // 2 long, so the first is kept, giving parts of area 4 and 8.
    const cv::Point2d alongIn = vertex - polygon[(notch + n - 1) % n];
    const cv::Point2d alongOut = vertex - polygon[(notch + 1) % n];
    double best = -1;
    for(const cv::Point2d& way : {alongIn, alongOut}) {
        std::size_t side = 0;
        cv::Point2d hit;
        const double length = cv::norm(way);
        if(length < 1e-12 || !castRay(polygon, notch, way * (1.0 / length), side, hit)) {
            continue;
        }
        const double cut = cv::norm(hit - vertex);
        if(best < 0 || cut < best) {
            best = cut;
            first = partBetween(polygon, notch, side, hit);
            // The second part takes the remaining points, from the hit round to the notch, so both
            // parts contain the cut's two ends and keep the outline's direction.
            CPolygonPoints rest{hit};
            for(std::size_t i = (side + 1) % n;; i = (i + 1) % n) {
                rest.push_back(polygon[i]);
                if(i == notch) {
                    break;
                }
            }
            second = rest;
        }
    }
    return best > 0;
}

// smallest stays the same through the recursion, so every part is measured against the whole piece
// and not against its parent.
void decompose(const CPolygonPoints& polygon, double smallest, int depth, std::vector<CQuad>& quads)
{
    const double area = std::fabs(signedArea(polygon));
    if(area < smallest || polygon.size() < 3) {
        return;
    }
    const CPolygonPoints hull = hullOf(polygon);
    CPolygonPoints first;
    CPolygonPoints second;
    // The L shape above has area 12 and a hull of 14, a ratio of about 0.86, so it is cut. If the
    // depth is used up or no cut is found, the part is kept whole and represented by its hull.
    if(area < convexEnough * std::fabs(signedArea(hull)) && depth < deepestCuts
        && cutAtDeepestNotch(polygon, first, second)) {
        decompose(first, smallest, depth + 1, quads);
        decompose(second, smallest, depth + 1, quads);
        return;
    }
    CQuad quad;
    if(HullQuad(hull, quad)) {
        quads.push_back(quad);
    }
}

class CPolygonDecomposer : public IPolygonDecomposer {
public:
    void Decompose(const BObj::CArray<BObj::CPoint>& outline, const IRegion* piece, const BObj::CRect& bounds,
        BObj::CArray<CQuadrangleCorners>& result) override
    {
        if(outline.Size() < 3 || bounds.IsRectEmpty()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        CPolygonPoints polygon;
        for(const BObj::CPoint& p : outline) {
            // A repeated point would make a side of zero length, which has no direction to extend
            // at a notch.
            if(polygon.empty() || polygon.back() != cv::Point2d(p.x, p.y)) {
                polygon.emplace_back(p.x, p.y);
            }
        }
        // Sides wrap from the last point to the first, so a closing copy of the first point has to
        // go. If fewer than three points remain, decompose adds nothing.
        while(polygon.size() > 1 && polygon.back() == polygon.front()) {
            polygon.pop_back();
        }
        const double whole = piece != nullptr ? piece->GetArea() : std::fabs(signedArea(polygon));
        std::vector<CQuad> quads;
        decompose(polygon, smallestPart * whole, 0, quads);
        for(const CQuad& quad : quads) {
            CQuadrangleCorners corners;
            for(int i = 0; i < 4; ++i) {
                // Corners are rounded first and then clamped; the right and bottom limits
                // themselves are allowed.
                corners.Corners[i] = BObj::CPoint(
                    std::clamp(static_cast<int>(std::lround(quad[i].x)), bounds.left, bounds.right),
                    std::clamp(static_cast<int>(std::lround(quad[i].y)), bounds.top, bounds.bottom));
            }
            // Coverage is measured on the rounded and clamped corners, the same ones that are
            // added. Without a piece there is nothing to compare with, and the quadrangle is kept.
            if(piece == nullptr || coveredEnough(*piece, corners)) {
                result.Add(corners);
            }
        }
    }

private:
    static bool coveredEnough(const IRegion& piece, const CQuadrangleCorners& quad)
    {
        const BObj::CPtr<IRegion> region = BObj::CreateObject<IRegion>(u"Image.Region");
        region->SetPolygon(quad.Corners, 4);
        const int area = region->GetArea();
        // The first test rejects quadrangles that rounding or clamping has flattened to nothing.
        // With area 200, an overlap of at least 100 is needed.
        return area > 0 && piece.GetOverlapArea(*region) >= leastCover * area;
    }
};

} // namespace

BOBJ_REGISTER_CLASS(CPolygonDecomposer, u"Image.PolygonDecomposerClass");

} // namespace Image::Detail
