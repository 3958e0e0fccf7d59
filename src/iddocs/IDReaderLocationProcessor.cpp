#include "iddocs/IDReaderLocationProcessor.h"

namespace Image::IDReader {

Zentrope::Geometry::CFPolygon MakeCanonicalStartPolygon(const CFPoint* points, int count)
{
    BObjAssert(count >= 0);
    int start = 0;
    for(int i = 1; i < count; ++i) {
        if(points[i].y < points[start].y || (points[i].y == points[start].y && points[i].x < points[start].x)) {
            start = i;
        }
    }
    BObj::CArray<CFPoint> rotated;
    for(int i = 0; i < count; ++i) {
        rotated.Add(points[(start + i) % count]);
    }
    return Zentrope::Geometry::CFPolygon::FromPoints(rotated.GetPtr(), rotated.Size());
}

} // namespace Image::IDReader
