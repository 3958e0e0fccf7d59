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
#include "brioobj/Errors.h"
#include "brioobj/Rect.h"
#include "brioobj/Types.h"
#include <cstdint>

namespace Image {

class CRasterLineSegmentIterator {
public:
    CRasterLineSegmentIterator(const BObj::CPoint& startPoint, const BObj::CPoint& endPoint) :
        start(startPoint), end(endPoint), current(startPoint),
        absDx(Distance(startPoint.x, endPoint.x)), absDy(Distance(startPoint.y, endPoint.y)),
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
            current.y = Step(current.y, stepY);
            error += absDx;
        } else {
            current.x = Step(current.x, stepX);
            error -= absDy;
        }
        return current;
    }

private:
    BObj::CPoint start;
    BObj::CPoint end;
    BObj::CPoint current;
    // The distances and the error term are kept in 64 bits: points anywhere
    // in the 32-bit range are more than 2^31 apart, and twice the error too.
    BObj::INT64 error = 0;
    bool finished = false;
    BObj::INT64 absDx;
    BObj::INT64 absDy;
    int stepX;
    int stepY;

    static BObj::INT64 Distance(int from, int to)
    {
        const BObj::INT64 d = static_cast<BObj::INT64>(to) - from;
        return d < 0 ? -d : d;
    }
    // The step taken from an end point at the edge of the 32-bit range
    // (beyond the end, never used) wraps instead of overflowing.
    static int Step(int coordinate, int step)
    {
        return static_cast<int>(static_cast<std::uint32_t>(coordinate) + static_cast<std::uint32_t>(step));
    }
};

} // namespace Image
