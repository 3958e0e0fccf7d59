/*
 * Turns short line segments into a dense gray map of local directions, traces flow lines through
 * that map, and looks up the path or point nearest to a position. Building draws each accepted
 * segment into a mask and an index map over a growing table of angles, fills in the undrawn
 * pixels, and then encodes each pixel's angle as a byte. Tracing decodes those bytes to turn a
 * fixed step at each point, starting from seeds on the middle row or column, and may then lengthen
 * paths with shifted pieces of other paths. The two lookups share one local search that starts
 * from an estimated index.
 */
#include "math/AngleMapBuilder.h"
#include "math/RasterLineSegmentIterator.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "geometry/Numeric.h"
#include "image/CoordinatesConverter.h"
#include "image/ImageServices.h"
#include "image/Services.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace Image::AngleMapBuilder {

using BObj::CArray;
using BObj::CPoint;
using BObj::CPtr;
using BObj::CSize;
using Zentrope::Geometry::CFloatVector;

namespace {

constexpr double QuarterPi = M_PI / 4;
// Creation flags of the gray images of the map.
constexpr int MapImageFlags = ICF_Writable;

// Every line of a gray image, taken from its reader or writer and released
// (a writer's lines committed) by Release or when the holder goes.
template<class TAccess, class TLines>
class CHeldLines {
public:
    CHeldLines(CPtr<TAccess> lineAccess, int height) : access(std::move(lineAccess))
    {
        // Lines are taken in order from 0, so the position of a pointer in the array is its row.
        // Release relies on this to work out which row to give back.
        lines.SetBufferSize(height);
        for(int y = 0; y < height; y++) {
            lines.Add(access->GetLine(y));
        }
    }
    ~CHeldLines()
    {
        // A destructor is noexcept by default, so an exception leaving it would end the program.
        // Standard exceptions raised while releasing are therefore traced here and go no further.
        try {
            Release();
        } catch(const std::exception& e) {
            BObj::TraceDestructorException("CHeldLines", e);
        }
    }
    CHeldLines(const CHeldLines&) = delete;
    CHeldLines& operator=(const CHeldLines&) = delete;

    const TLines& Lines() const { return lines; }
    void Release()
    {
        while(!lines.IsEmpty()) {
            const int y = lines.Size() - 1;
            // The pointer leaves the array before the row is given back. If ReleaseLine throws, a
            // later Release carries on with the remaining rows and does not release this one
            // twice.
            lines.DeleteLast();
            access->ReleaseLine(y);
        }
    }

private:
    CPtr<TAccess> access;
    TLines lines;
};

class CWrittenLines : public CHeldLines<IGrayImageWriter, TMapLines> {
public:
    CWrittenLines(IImage* image, int height) : CHeldLines(GetGrayImageWriter(image), height) {}
};

class CReadLines : public CHeldLines<IGrayImageReader, TConstMapLines> {
public:
    CReadLines(IImage* image, int height) : CHeldLines(GetGrayImageReader(image), height) {}
};

void CreateMapImage(CPtr<IImage>& result, const CSize& size)
{
    CPtr<IImageServices> services;
    CreateImageServices(services);
    services->CreateGrayImage(result, size.cx, size.cy, 0, MapImageFlags);
}

CFloatVector Negated(const CFloatVector& v)
{
    return CFloatVector(-v.x, -v.y);
}

double Length(const CFloatVector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The widening search of the nearest-point and nearest-path lookups: rounds
// examine the indexes lo and hi, spreading from the start by one on both
// sides, and the search ends four rounds after the last improvement.
template<class TExamine>
void WideningSearch(int start, int count, TExamine&& examine)
{
    // The count must be at least 1, and the callback must return true just for a strict
    // improvement. Once lo and hi are clamped at the ends they examine the same indexes again, and
    // those repeats have to count as misses for the loop to end. With start 5, count 8 and the
    // best at 5, the rounds examine (5,5), (4,6), (3,7), (2,7) and (1,7), and then the search
    // stops.
    int lo = start;
    int hi = start;
    int misses = 0;
    for(;;) {
        bool improved = examine(lo);
        // The call comes first in the condition so that hi is examined even when lo has already
        // improved the result.
        improved = examine(hi) || improved;
        if(improved) {
            misses = 0;
        }
        if(misses > 3) {
            return;
        }
        lo = std::max(lo - 1, 0);
        hi = std::min(hi + 1, count - 1);
        misses++;
    }
}

int ClampIndex(double estimate, int count)
{
    // The count must be above 0, since std::clamp needs its lower bound not to exceed its upper
    // one. Callers return early for empty arrays.
    return std::clamp(Zentrope::Round(estimate), 0, count - 1);
}

// The index where the scan of a completion stops: the sixth point in a row
// that is not closer to the anchor than the best so far; -1 when the source
// runs out first.
template<class TIndexAt>
int FindCompletionSplit(const TPath& source, const CPoint& anchor, TIndexAt indexAt)
{
    // The returned index lies beyond the closest point, not at it. For distances 9, 7, 8, 8, 9,
    // 10, 11, 12 the best is 7 at step 1, the six misses are steps 2 to 7, and the result is the
    // index of step 7. An equal distance also counts as a miss.
    Zentrope::Geometry::CDistance best(0x7FFFFFFF);
    int misses = 0;
    for(int step = 0; step < source.Size(); step++) {
        const int k = indexAt(step);
        const Zentrope::Geometry::CDistance distance = Zentrope::Geometry::GetDistance(source[k], anchor);
        if(distance < best) {
            best = distance;
            misses = 0;
        } else if(++misses == 6) {
            return k;
        }
    }
    return -1;
}

// Completes paths at the borders; `coordinate` reads the y (horizontal paths)
// or the x (vertical paths) of a point, `limit` is the height or the width.
template<class TCoordinate>
void CompletePaths(TPaths& paths, int limit, TCoordinate coordinate)
{
    // Starts and ends are handled independently, each with its own source paths. Paths before the
    // first source are extended from it and paths after the last source from that one, while paths
    // between two sources stay as they are. With start sources 2 and 5 among 8 paths, 0 and 1 take
    // from 2, 6 and 7 take from 5, and 3 and 4 are unchanged. During this scan just the paths
    // already passed are modified, so each path is tested in its traced form.
    int lastStartSource = -1;
    int lastEndSource = -1;
    for(int i = 0; i < paths.Size(); i++) {
        if(paths[i].IsEmpty()) {
            continue;
        }
        if(std::abs(coordinate(paths[i].First())) < 3) {
            if(lastStartSource < 0) {
                for(int j = 0; j < i; j++) {
                    ExtendPathStart(paths[j], paths[i]);
                }
            }
            lastStartSource = i;
        }
        if(std::abs(coordinate(paths[i].Last()) - limit) > 3) {
            if(lastEndSource < 0) {
                for(int j = 0; j < i; j++) {
                    ExtendPathEnd(paths[j], paths[i]);
                }
            }
            lastEndSource = i;
        }
    }
    if(lastStartSource >= 0) {
        for(int j = lastStartSource + 1; j < paths.Size(); j++) {
            ExtendPathStart(paths[j], paths[lastStartSource]);
        }
    }
    if(lastEndSource >= 0) {
        for(int j = lastEndSource + 1; j < paths.Size(); j++) {
            ExtendPathEnd(paths[j], paths[lastEndSource]);
        }
    }
}

} // namespace

// The angles live in the values array, and indexMap holds for each map pixel, row by row, an index
// into it, with -1 for a pixel not drawn yet. The result is cleared first, so it stays null when
// no segment is accepted.
void BuildAngleMap(CPtr<IImage>& result, const CArray<Zentrope::Geometry::CSegment>& segments,
    const CFloatVector& referenceDirection, const CSize& imageSize, double largestValue, int scale,
    double lengthNormaliser, bool stretch)
{
    BObjAssert(!segments.IsEmpty());
    BObjAssert(scale >= 1);
    result = nullptr;
    // Integer division drops the remainder: a width of 1001 at scale 4 gives 250 map columns.
    const CSize mapSize(imageSize.cx / scale, imageSize.cy / scale);
    CArray<int> indexMap;
    indexMap.Add(-1, mapSize.cx * mapSize.cy);
    CPtr<IImage> mask;
    CreateMapImage(mask, mapSize);
    const auto creator = BObj::CreateObject<ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    const CPtr<ICoordinatesConverter> converter = creator->CreateScaleConverter(imageSize, mapSize);

    CArray<double> values;
    {
        CWrittenLines maskLines(mask.Ptr(), mapSize.cy);
        // DrawSegment reads the mask to tell a first visit from a crossing, so each pixel has to
        // start at 0.
        for(const TMapLines::TElement line : maskLines.Lines()) {
            std::fill(line, line + mapSize.cx, BYTE(0));
        }
        for(const Zentrope::Geometry::CSegment& segment : segments) {
            CPoint a = segment.first;
            CPoint b = segment.second;
            // A segment of zero length has no direction to measure.
            if(a == b) {
                continue;
            }
            // The difference of two ints may not fit in one: formed in doubles.
            const CFloatVector along(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
            double angle = Zentrope::Geometry::GetSignedAngle(along, referenceDirection);
            // A segment has no front or back, so the angle is folded into -pi/2 to pi/2. For
            // example, 150 degrees becomes -30, the same as with the end points swapped.
            if(std::fabs(angle) > M_PI / 2) {
                angle = angle > 0 ? angle - M_PI : angle + M_PI;
            }
            // The squares of the differences in unsigned 64 bits (exact for any
            // two ints), added in doubles so that no sum wraps.
            const BObj::UINT64 dx = static_cast<BObj::UINT64>(std::llabs(static_cast<BObj::INT64>(a.x) - b.x));
            const BObj::UINT64 dy = static_cast<BObj::UINT64>(std::llabs(static_cast<BObj::INT64>(a.y) - b.y));
            const double length = std::sqrt(static_cast<double>(dx * dx) + static_cast<double>(dy * dy));
            // With a normaliser of 20, a segment of length 5 gets weight 0.25, so 40 degrees
            // counts as 10. The limit below is compared with this weighted value, so a short steep
            // segment can pass where a long one of the same angle is dropped.
            const double weight = lengthNormaliser > length ? length / lengthNormaliser : 1.0;
            const double value = angle * weight;
            if(std::fabs(value) > largestValue) {
                continue;
            }
            // The value has to be appended before drawing, because DrawSegment takes the last
            // element as the segment's value. The angle was measured in image coordinates, and the
            // conversion to map coordinates serves the drawing alone.
            values.Add(value);
            converter->ConvertPoint(&a, true);
            converter->ConvertPoint(&b, true);
            DrawSegment(a, b, mapSize, maskLines.Lines(), indexMap, values);
        }
        // The mask is read as an image next, so its lines must be committed first. Releasing
        // explicitly also lets an error reach the caller, whereas the destructor would just trace
        // it.
        maskLines.Release();
    }
    if(values.IsEmpty()) {
        return;
    }

    CPtr<IImage> drawn;
    ConvertToRLEImage(drawn, mask.Ptr(), 128, nullptr);
    const auto transformations = BObj::CreateObject<IImageTransformationServices>(u"Image.ImageTransformationServices");
    CArray<int> distances;
    // The encoding loop below uses each entry of indexMap as an index without a check, so it
    // depends on this call to replace the -1 of undrawn pixels with indexes of values.
    transformations->FillIndexMapFromDrawnPixels(*drawn, 1, distances, indexMap);

    CPtr<IImage> map;
    CreateMapImage(map, mapSize);
    {
        CWrittenLines mapLines(map.Ptr(), mapSize.cy);
        for(int y = 0; y < mapSize.cy; y++) {
            BYTE* line = mapLines.Lines()[y];
            for(int x = 0; x < mapSize.cx; x++) {
                const double value = values[indexMap[y * mapSize.cx + x]];
                // The cast truncates, so the added 127.5 both centres the scale on 127 and rounds
                // to the nearest step. An angle of 0 gives 127.5 and byte 127, -pi/4 gives 0.5 and
                // byte 0, and pi/4 gives 254.5 and byte 254. Larger magnitudes are clamped to 0 or
                // 255.
                line[x] = static_cast<BYTE>(std::min(std::max(0.0, value / AngleStep + 127.5), 255.0));
            }
        }
        mapLines.Release();
    }
    if(stretch && !(mapSize == imageSize)) {
        StretchImageToSize(result, map.Ptr(), imageSize, 0, 0, 0, nullptr);
    } else {
        result = map;
    }
}

// The values array just grows here, and existing elements are not changed, because other pixels
// may share them. If a pixel holding 0.2 is crossed by a segment of 0.4, then 0.3 is appended and
// that pixel alone points to it. A third segment of 0.7 makes it 0.5, so later segments weigh more
// than earlier ones.
void DrawSegment(const CPoint& start, const CPoint& end, const CSize& mapSize, const TMapLines& maskLines,
    CArray<int>& indexMap, CArray<double>& values)
{
    BObjAssert(!values.IsEmpty());
    // Both are copied before the walk, since each crossing appends to the array and its last
    // element is then no longer the segment's own value.
    const double value = values.Last();
    const int valueIndex = values.Size() - 1;
    CRasterLineSegmentIterator walk(start, end);
    CPoint p = walk.GetCurrentPoint();
    while(!walk.IsFinished()) {
        // Pixels outside the map are skipped without ending the walk, as the segment may enter the
        // map further on.
        if(p.x >= 0 && p.x < mapSize.cx && p.y >= 0 && p.y < mapSize.cy) {
            BObjAssert(p.y < maskLines.Size());
            BYTE& mask = maskLines[p.y][p.x];
            int& index = indexMap[p.y * mapSize.cx + p.x];
            if(mask == 0) {
                mask = 255;
                index = valueIndex;
            } else {
                values.Add((values[index] + value) / 2);
                index = values.Size() - 1;
            }
        }
        p = walk.Next();
    }
}

void TracePath(const TConstMapLines& mapLines, const CFloatVector& direction, const CFPoint& start,
    const CSize& mapSize, double stepLength, TPath& path)
{
    BObjAssert(path.IsEmpty());
    const double sx = direction.x * stepLength;
    const double sy = direction.y * stepLength;
    // The position is kept in floating point and rounded just for the lookup and the stored point,
    // so rounding errors do not build up from step to step.
    CFPoint p = start;
    int x = Zentrope::Round(p.x);
    int y = Zentrope::Round(p.y);
    while(x >= 0 && x < mapSize.cx && y >= 0 && y < mapSize.cy) {
        path.Add(CPoint(x, y));
        const double a = mapLines[y][x] * AngleStep - QuarterPi;
        const double c = std::cos(a);
        const double s = std::sin(a);
        // This rotates the step by the opposite of the decoded angle. With direction (1, 0), step
        // length 3 and byte 254, the angle is pi/4 and the offset is about (2.12, -2.12); byte 127
        // leaves the step unturned.
        p.Offset(c * sx + s * sy, c * sy - s * sx);
        x = Zentrope::Round(p.x);
        y = Zentrope::Round(p.y);
    }
}

void TraceLines(IImage* angleMap, const CFloatVector& direction, double seedSpacing, TPaths& paths, bool keepAsTraced)
{
    BObjAssert(angleMap != nullptr);
    BObjAssert(Length(direction) >= 1e-8);
    BObjAssert(seedSpacing > 0);
    BObjAssert(paths.IsEmpty());
    const CPtr<IImageInfo> info = angleMap->GetInfo();
    const CSize size(info->GetWidth(), info->GetHeight());
    const CReadLines lines(angleMap, size.cy);

    const bool horizontal = std::fabs(direction.x) > std::fabs(direction.y);
    // The seeds lie along an axis, while the requested spacing is measured across the direction.
    // For the unit direction (0.8, 0.6) and a spacing of 8, seeds are 10 rows apart, which is 8
    // when measured at right angles to the direction.
    const double spacing = seedSpacing / std::max(std::fabs(direction.x), std::fabs(direction.y));
    // The extra one makes the seeds reach the far border: a height of 100 and a spacing of 10 give
    // 11 seeds, at 0 to 100. The last of them lies outside rows 0 to 99, so its path is empty and
    // is not stored. There can thus be fewer paths than seeds.
    const double seedCount = std::ceil((horizontal ? size.cy : size.cx) / spacing + 1);
    // A spacing so small that the seeds cannot be counted is a broken precondition.
    BObjAssert(seedCount < INT_MAX);
    const int seeds = static_cast<int>(seedCount);
    paths.SetBufferSize(std::max(seeds, 0));
    for(int i = 0; i < seeds; i++) {
        const double t = i * spacing;
        const CFPoint seed = horizontal ? CFPoint(size.cx / 2, t) : CFPoint(t, size.cy / 2);
        TPath path;
        TracePath(lines.Lines(), Negated(direction), seed, size, 3.0, path);
        // The first half was traced against the direction, so reversing it makes the whole path
        // run along the direction and end at the seed.
        std::reverse(path.begin(), path.end());
        TPath forward;
        TracePath(lines.Lines(), direction, seed, size, 3.0, forward);
        if(!forward.IsEmpty()) {
            // Both halves contain the seed, so the first point of the forward half is left out.
            path.Add(forward.GetPtr() + 1, forward.Size() - 1);
        }
        if(!path.IsEmpty()) {
            paths.Add(std::move(path));
        }
    }
    if(!keepAsTraced) {
        if(horizontal) {
            CompleteHorizontalPaths(paths, size);
        } else {
            CompleteVerticalPaths(paths, size);
        }
    }
}

void CompleteHorizontalPaths(TPaths& paths, const CSize& mapSize)
{
    CompletePaths(paths, mapSize.cy, [](const CPoint& p) { return p.y; });
}

void CompleteVerticalPaths(TPaths& paths, const CSize& mapSize)
{
    CompletePaths(paths, mapSize.cx, [](const CPoint& p) { return p.x; });
}

// When the scan of the source does not stop inside it there is no anchor,
// and the target stays as it is.
void ExtendPathStart(TPath& target, const TPath& source)
{
    if(target.IsEmpty()) {
        return;
    }
    const int k = FindCompletionSplit(source, target.First(), [](int step) { return step; });
    if(k < 0) {
        return;
    }
    // The source is moved so that its split point falls on the target's first point. With
    // source[k] at (8, 5) and the target starting at (10, 20), the shift is (2, 15), and the
    // source point (2, 4) becomes (4, 19). The split point itself is not copied, as it would
    // repeat the target's first point.
    const CPoint shift = target.First() - source[k];
    TPath head;
    for(int i = 0; i < k; i++) {
        head.Add(source[i] + shift);
    }
    target.InsertArrayAt(0, head);
}

void ExtendPathEnd(TPath& target, const TPath& source)
{
    if(target.IsEmpty()) {
        return;
    }
    const int last = source.Size() - 1;
    // The source is scanned backwards from its end, so the points after k are the tail to append,
    // already in path order.
    const int k = FindCompletionSplit(source, target.Last(), [last](int step) { return last - step; });
    if(k < 0) {
        return;
    }
    // The shift has to be computed before the loop, because each Add changes the target's last
    // point.
    const CPoint shift = target.Last() - source[k];
    for(int i = k + 1; i <= last; i++) {
        target.Add(source[i] + shift);
    }
}

int FindNearestPointIndex(const CFPoint& point, const TPath& path, double& bestSquaredDistance)
{
    bestSquaredDistance = DBL_MAX;
    const int count = path.Size();
    if(count == 0) {
        return -1;
    }
    const CPoint& first = path.First();
    const CPoint& last = path.Last();
    // The estimate assumes points spread evenly along the axis on which the ends differ more. For
    // 10 points from x = 0 to x = 27 and a query at x = 13.5, it gives 13.5 * 10 / 27 = 5. The
    // lower bound of 1 avoids a division by zero when the ends coincide.
    const double estimate = std::abs(last.x - first.x) > std::abs(last.y - first.y)
        ? (point.x - first.x) * count / std::max(last.x - first.x, 1)
        : (point.y - first.y) * count / std::max(last.y - first.y, 1);
    int best = -1;
    // Just the neighbourhood of the estimate is searched, so the result is the nearest of the
    // points examined. On ties the point examined first is kept.
    WideningSearch(ClampIndex(estimate, count), count, [&](int i) {
        const double d = Zentrope::Geometry::GetDistance(point, CFPoint(path[i])).GetSquared();
        if(d < bestSquaredDistance) {
            bestSquaredDistance = d;
            best = i;
            return true;
        }
        return false;
    });
    return best;
}

void FindNearestPoint(CPoint& result, const CFPoint& point, const TPath& path)
{
    double distance = 0;
    const int index = FindNearestPointIndex(point, path, distance);
    BObjAssert(index >= 0);
    result = path[index];
}

int FindNearestPath(const CFPoint& point, const TPaths& paths, CPoint& nearest, int startIndex)
{
    const int count = paths.Size();
    if(count == 0) {
        return -1;
    }
    int start = startIndex;
    if(startIndex == -1) {
        // The estimate runs between the first points of the outermost paths
        // that have points.
        int firstPath = 0;
        while(firstPath < count && paths[firstPath].IsEmpty()) {
            ++firstPath;
        }
        if(firstPath == count) {
            return -1;
        }
        int lastPath = count - 1;
        // This loop needs no bound, because a path with points is already known to exist at
        // firstPath.
        while(paths[lastPath].IsEmpty()) {
            --lastPath;
        }
        const CPoint& f = paths[firstPath].First();
        const CPoint& g = paths[lastPath].First();
        const double estimate = std::abs(g.y - f.y) > std::abs(g.x - f.x)
            ? (point.y - f.y) * count / std::max(g.y - f.y, 1)
            : (point.x - f.x) * count / std::max(g.x - f.x, 1);
        start = Zentrope::Round(estimate);
    }
    // A start index given by the caller is clamped here as well as the estimate, so any value
    // other than -1 is accepted as a starting place.
    start = std::clamp(start, 0, count - 1);
    double best = DBL_MAX;
    int bestPath = -1;
    // Each round runs the point search inside the two paths it examines. An empty path yields
    // index -1 and leaves the best unchanged. The nearest point is written together with each
    // improvement, so it matches the returned path and is left untouched when the result is -1.
    WideningSearch(start, count, [&](int i) {
        double distance = 0;
        const int index = FindNearestPointIndex(point, paths[i], distance);
        if(index >= 0 && distance < best) {
            best = distance;
            bestPath = i;
            nearest = paths[i][index];
            return true;
        }
        return false;
    });
    return bestPath;
}

} // namespace Image::AngleMapBuilder
