// Walks the pixels of the segment between two integer points, one pixel a
// step, each step changing one coordinate by one (a 4-connected path).
//
// Protocols:
// - start through end: take GetCurrentPoint(); while !IsFinished(), use the
//   point, then take Next(). The last point Next() returns (one beyond the
//   end) is not used.
// - after the start through end: stop at once if IsAtEndPoint(); otherwise
//   use Next() until IsAtEndPoint().
#pragma once
#include <brioobj/Errors.h>
#include <brioobj/Rect.h>

namespace Image {

class CRasterLineSegmentIterator {
public:
    CRasterLineSegmentIterator(const BObj::CPoint& startPoint, const BObj::CPoint& endPoint) :
        start(startPoint), end(endPoint), current(startPoint),
        absDx(Abs(endPoint.x - startPoint.x)), absDy(Abs(endPoint.y - startPoint.y)),
        stepX(endPoint.x > startPoint.x ? 1 : -1), stepY(endPoint.y > startPoint.y ? 1 : -1)
    {
        error = absDx - absDy;
    }

    const BObj::CPoint& GetCurrentPoint() const { return current; }
    bool IsAtEndPoint() const { return current == end; }
    // Set by the step taken from the end point.
    bool IsFinished() const { return finished; }

    // Advances one pixel; on a tie the step is vertical. A call after the
    // walk has finished is an internal error.
    const BObj::CPoint& Next()
    {
        if(finished) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        finished = current == end;
        if(2 * error <= -absDy) {
            current.y += stepY;
            error += absDx;
        } else {
            current.x += stepX;
            error -= absDy;
        }
        return current;
    }

private:
    BObj::CPoint start;
    BObj::CPoint end;
    BObj::CPoint current;
    int error = 0;
    bool finished = false;
    int absDx;
    int absDy;
    int stepX;
    int stepY;

    static int Abs(int v) { return v < 0 ? -v : v; }
};

} // namespace Image
