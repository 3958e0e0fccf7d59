#include "textdetect/ProjectionProfiles.h"
#include "geometry/FloatVector.h"
#include "geometry/Numeric.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace Image {

namespace {

constexpr double DoubleEpsilon = 2.220446049250313e-16;
// 2^-23: the tolerance of the rotated segment's x and of a corner's height.
constexpr double FloatEpsilon = 1.1920928955078125e-7;
constexpr int BinsPerStrip = 4;

// The angle that turns the direction (dx, dy) onto the positive y axis.
double AngleToDown(double dx, double dy)
{
    double theta = dy != 0 ? std::atan(dx / dy) : std::numbers::pi / 2;
    if(dy < 0 || (dy == 0 && dx < 0)) {
        theta = theta > 0 ? theta - std::numbers::pi : theta + std::numbers::pi;
    }
    return theta;
}

double Square(double value)
{
    return value * value;
}

double Sum(const BObj::CArray<double>& values)
{
    double sum = 0;
    for(const double value : values) {
        sum += value;
    }
    return sum;
}

} // namespace

BObj::CArray<double> GetStripHistogram(const Zentrope::Geometry::CFPolygon& polygon, const BObj::CPoint& a,
                                       const BObj::CPoint& b, int binCount)
{
    BObjAssert(binCount >= 1);
    BObj::CArray<double> bins;
    bins.Add(0.0, binCount);
    if(a == b) {
        return bins;
    }
    BObjAssert(polygon.GetCount() == 4);
    const double theta = AngleToDown(b.x - a.x, b.y - a.y);
    const CFPoint centre = polygon.GetCenter();
    Zentrope::Geometry::CFPolygon rotated = polygon;
    rotated.Rotate(theta, centre);
    const CFPoint top = Zentrope::Geometry::RotatePoint(CFPoint(a), theta, centre);
    const CFPoint bottom = Zentrope::Geometry::RotatePoint(CFPoint(b), theta, centre);
    BObjAssert(std::fabs(top.x - bottom.x) <= FloatEpsilon && bottom.y > top.y);

    std::array<CFPoint, 4> q{};
    for(int i = 0; i < 4; ++i) {
        q[i] = rotated.GetPoint(i);
    }
    std::sort(q.begin(), q.end(), [](const CFPoint& p1, const CFPoint& p2) { return p1.y < p2.y; });
    if(q[0].y > bottom.y || top.y > q[3].y) {
        return bins;
    }
    // The rectangle between its top and bottom corners: a growing corner
    // triangle, a band of constant width, a shrinking corner triangle.
    const double h1 = q[1].y - q[0].y;
    const double dx = std::fabs(q[1].x - q[0].x);
    double width = 0;
    if(dx > DoubleEpsilon) {
        width = Square(h1) / dx + dx;
    } else if(q[2].y - q[0].y > 0) {
        // Only a rectangle of zero area has q2 level with q0 here.
        width = std::fabs(q[2].x - q[0].x) / (q[2].y - q[0].y) * h1;
    }
    const double growth = h1 > FloatEpsilon ? width / (2 * h1) : 0.0;
    const double step = (bottom.y - top.y) / binCount;
    for(int i = 0; i < binCount; ++i) {
        const double ya = top.y + i * step;
        const double yb = ya + step;
        double area = 0;
        if(const double lo = std::max(ya, q[0].y), hi = std::min(q[1].y, yb); hi > lo) {
            area += (Square(hi - q[0].y) - Square(lo - q[0].y)) * growth;
        }
        area += std::max(0.0, std::min(q[2].y, yb) - std::max(ya, q[1].y)) * width;
        if(const double lo = std::max(ya, q[2].y), hi = std::min(q[3].y, yb); hi > lo) {
            area += (Square(q[3].y - lo) - Square(q[3].y - hi)) * growth;
        }
        bins[i] = area;
    }
    return bins;
}

namespace {

// The strips a fragment's profile has written so far, each with its bins.
class CStripWriter {
public:
    CStripWriter(int stripCount, int binsPerStrip) : stripCount(stripCount), binsPerStrip(binsPerStrip) {}

    // Keeps the histogram as the bins of the strip; false (nothing kept)
    // when it holds no area.
    bool Write(int strip, BObj::CArray<double> histogram)
    {
        if(Sum(histogram) < DoubleEpsilon) {
            return false;
        }
        BObjAssert(histogram.Size() == binsPerStrip);
        strips.emplace_back(strip, std::move(histogram));
        return true;
    }

    // The profile over all strips, zero outside the written ones.
    CLinesTrackerProfile Profile() const
    {
        const int size = stripCount * binsPerStrip;
        if(strips.empty()) {
            return CLinesTrackerProfile(size);
        }
        int low = stripCount;
        int high = -1;
        for(const auto& [strip, histogram] : strips) {
            low = std::min(low, strip);
            high = std::max(high, strip);
        }
        std::vector<double> values(static_cast<size_t>((high - low + 1) * binsPerStrip), 0.0);
        for(const auto& [strip, histogram] : strips) {
            for(int i = 0; i < binsPerStrip; ++i) {
                values[static_cast<size_t>((strip - low) * binsPerStrip + i)] = histogram[i];
            }
        }
        return CLinesTrackerProfile(size, low * binsPerStrip, std::move(values), 0.0);
    }

private:
    const int stripCount;
    const int binsPerStrip;
    std::vector<std::pair<int, BObj::CArray<double>>> strips;
};

BObj::CPoint RoundedCentre(const Zentrope::Geometry::CFPolygon& polygon)
{
    const CFPoint centre = polygon.GetCenter();
    return BObj::CPoint(Zentrope::Round(centre.x), Zentrope::Round(centre.y));
}

} // namespace

CLinesTrackerProfile GetFragmentProfile(const Zentrope::Geometry::CFPolygon& polygon,
                                        const AngleMapBuilder::TPaths& flowLines, int binsPerStrip, int mapHeight)
{
    const int lineCount = flowLines.Size();
    CStripWriter writer(lineCount + 1, binsPerStrip);
    const BObj::CPoint centre = RoundedCentre(polygon);
    BObj::CPoint nearest;
    const int first = AngleMapBuilder::FindNearestPath(CFPoint(centre), flowLines, nearest, -1);
    if(first < 0) {
        // No flow line holds a point: one strip over the whole map height.
        writer.Write(
            0, GetStripHistogram(polygon, BObj::CPoint(centre.x, 0), BObj::CPoint(centre.x, mapHeight), binsPerStrip));
        return writer.Profile();
    }
    // Towards strip 0.
    BObj::CPoint current = nearest;
    for(int j = first; j >= 0; --j) {
        BObj::CPoint other(current.x, 0);
        if(j > 0) {
            AngleMapBuilder::FindNearestPoint(other, CFPoint(current), flowLines[j - 1]);
        }
        if(!writer.Write(j, GetStripHistogram(polygon, other, current, binsPerStrip))) {
            break;
        }
        current = other;
    }
    // Towards strip n.
    current = nearest;
    for(int j = first; j <= lineCount - 1; ++j) {
        BObj::CPoint other(current.x, mapHeight);
        if(j < lineCount - 1) {
            AngleMapBuilder::FindNearestPoint(other, CFPoint(current), flowLines[j + 1]);
        }
        if(!writer.Write(j + 1, GetStripHistogram(polygon, current, other, binsPerStrip))) {
            break;
        }
        current = other;
    }
    return writer.Profile();
}

CLinesTrackerProfiles BuildProjectionProfiles(double traceStepFactor, const CLinesTrackerFragmentGroup& group,
                                              IImage* angleMap, const Zentrope::Geometry::CFloatVector& direction)
{
    const CLinesTrackerTextFragments& fragments = group.Fragments;
    BObjAssert(!fragments.IsEmpty() && angleMap != nullptr);
    double heights = 0;
    for(const CLinesTrackerTextFragment& fragment : fragments) {
        heights += fragment.Height;
    }
    AngleMapBuilder::TPaths flowLines;
    // Fragments without height give no spacing: their profiles take the single strip.
    if(const double spacing = heights / fragments.Size() * traceStepFactor; spacing > 0) {
        AngleMapBuilder::TraceLines(angleMap, direction, spacing, flowLines, true);
    }
    const int mapHeight = angleMap->GetInfo()->GetHeight();
    CLinesTrackerProfiles profiles;
    for(const CLinesTrackerTextFragment& fragment : fragments) {
        profiles.Add(
            GetFragmentProfile(Zentrope::Geometry::CFPolygon(fragment.Quadrangle), flowLines, BinsPerStrip, mapHeight));
        BObjAssert(profiles.Last().Size() == (flowLines.Size() + 1) * BinsPerStrip);
    }
    return profiles;
}

} // namespace Image
