#include "math/RLEContourCounters.h"
#include <algorithm>

namespace Image {

namespace {

// Walks the boundaries of one line: the columns where coverage changes.
class CRunCursor {
public:
    explicit CRunCursor(const DWORD* line) : word(line) {}

    bool Covers() const { return inside; }
    // The next boundary; the terminator's start (larger than every column) at the end.
    int NextBoundary() const { return inside ? RunEnd(*word) : RunStart(*word); }
    void Pass()
    {
        if(inside) {
            ++word;
        }
        inside = !inside;
    }

private:
    const DWORD* word;
    bool inside = false;
};

struct CCounters {
    int a = 0;
    int b = 0;
    int l = 0;
};

// The counts of one pair of lines, merged in one pass over their boundaries.
void CountPair(const DWORD* upper, const DWORD* lower, CCounters& counters)
{
    CRunCursor u(upper);
    CRunCursor d(lower);
    bool leftU = false;
    bool leftD = false;
    int segmentStart = 0;
    for(;;) {
        const int x = std::min(u.NextBoundary(), d.NextBoundary());
        if(x >= RLEColumnLimit) {
            break;
        }
        if(u.NextBoundary() == x) {
            u.Pass();
        }
        if(d.NextBoundary() == x) {
            d.Pass();
        }
        const bool rightU = u.Covers();
        const bool rightD = d.Covers();
        const bool leftX = leftU != leftD;
        const bool rightX = rightU != rightD;
        if(leftX) {
            counters.l += x - segmentStart;
        }
        if(leftX != rightX) {
            const bool bothCover = leftX ? (rightU && rightD) : (leftU && leftD);
            if(bothCover) {
                counters.b += 1;
            } else {
                counters.a += 1;
            }
        } else if(leftX && leftU != rightU) {
            counters.b += 2;
        }
        leftU = rightU;
        leftD = rightD;
        segmentStart = x;
    }
}

// The line after `line` and the number of runs passed.
const DWORD* NextLine(const DWORD* line, int& runs)
{
    while(*line != RLETerminator) {
        ++line;
        ++runs;
    }
    return line + 1;
}

} // namespace

void CalculateRLEContourCounters(const BObj::CPtr<CRLEImageData>& image, int& a, int& b, int& l)
{
    a = 0;
    b = 0;
    l = 0;
    BObjAssert(image != nullptr);
    static const DWORD emptyLine = RLETerminator;
    CCounters counters;
    int runs = 0;
    const DWORD* upper = &emptyLine;
    const DWORD* line = image->GetLines();
    for(int y = 0; y < image->GetHeight(); y++) {
        CountPair(upper, line, counters);
        upper = line;
        line = NextLine(line, runs);
    }
    CountPair(upper, &emptyLine, counters);
    a = counters.a;
    b = counters.b;
    l = counters.l + 2 * runs;
}

} // namespace Image
