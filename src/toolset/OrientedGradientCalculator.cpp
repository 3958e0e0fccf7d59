/*
 * Computes Sobel gradients of a gray or colour image into three gray images of the same size: the
 * two signed differences, centred on 127, and a strength. Calculate checks all images first, then
 * slides a window of three source lines down the image and has computeLine fill one line of each
 * output. Border pixels have no full neighbourhood: the top and bottom lines use themselves as the
 * missing neighbour, while the first and last columns copy the column next to them.
 */
#include "toolset/OrientedGradientCalculator.h"
#include "toolset/ImageAccess.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Image {

namespace {

BYTE clampByte(long long value)
{
    return static_cast<BYTE>(std::clamp<long long>(value, 0, 255));
}

// 127 + round(127 * d / 1020), halves away from zero, in integers.
BYTE component(int d)
{
    // The differences lie within -1020..1020 (4 * 255), so the result runs from 0 to 254 and 127
    // means no change. For d = 5, (635 + 510) / 1020 = 1 gives 128; for d = 4, 1018 / 1020 = 0
    // gives 127.
    const long long scaled = 127LL * d;
    const long long rounded = scaled > 0 ? (scaled + 510) / 1020 : (scaled - 510) / 1020;
    return clampByte(127 + rounded);
}

struct CDifferences {
    int A;
    int B;
};

// Sobel differences of one channel at column x (pixel stride `step`).
CDifferences sobel(const BYTE* up, const BYTE* centre, const BYTE* down, int x, int step, int channel)
{
    const auto at = [&](const BYTE* line, int column) { return static_cast<int>(line[column * step + channel]); };
    // Left minus right, so a is positive where the left side is brighter. With 255 on the left and
    // 0 on the right it is 4 * 255 = 1020. b is upper minus lower in the same way.
    const int a = 2 * (at(centre, x - 1) - at(centre, x + 1)) + (at(up, x - 1) - at(up, x + 1))
        + (at(down, x - 1) - at(down, x + 1));
    const int b = 2 * (at(up, x) - at(down, x)) + (at(up, x - 1) - at(down, x - 1)) + (at(up, x + 1) - at(down, x + 1));
    return CDifferences{a, b};
}

void computeLine(const BYTE* up, const BYTE* centre, const BYTE* down, int width, bool color, BYTE* first,
    BYTE* second, BYTE* third)
{
    for(int x = 1; x <= width - 2; ++x) {
        if(!color) {
            const CDifferences d = sobel(up, centre, down, x, 1, 0);
            first[x] = component(d.A);
            second[x] = component(d.B);
            // Each difference is scaled to 0..255 and the two are averaged: 400 and 300 give (100
            // + 75) / 2 = 87.
            third[x] = static_cast<BYTE>((std::min(std::abs(d.A) / 4, 255) + std::min(std::abs(d.B) / 4, 255)) / 2);
            continue;
        }
        CDifferences d[3];
        long long m[3];
        for(int k = 0; k < 3; ++k) {
            d[k] = sobel(up, centre, down, x, 3, k);
            // Squared length of the channel's gradient; comparing squares needs no root.
            m[k] = static_cast<long long>(d[k].A) * d[k].A + static_cast<long long>(d[k].B) * d[k].B;
        }
        // Only the channel with the strongest gradient is used, and a tie goes to the lower index:
        // 10, 20, 20 chooses channel 1.
        const int chosen = (m[2] > m[0] && m[2] > m[1]) ? 2 : (m[1] > m[0] ? 1 : 0);
        first[x] = component(d[chosen].A);
        second[x] = component(d[chosen].B);
        // True length divided by 8, unlike the gray branch: 400 and 300 give 500 * 0.125 = 62.5,
        // rounded to 63. Strengths of gray and colour sources are therefore on different scales.
        third[x] = clampByte(std::lround(std::sqrt(static_cast<double>(m[chosen])) * 0.125));
    }
    for(BYTE* line : {first, second, third}) {
        // Relies on a width of at least 3, which Calculate checks. At width 3 only column 1 is
        // computed, and it fills both others.
        line[0] = line[1];
        line[width - 1] = line[width - 2];
    }
}

// The source's lines, gray or colour, through one interface.
class CSourceLines {
public:
    explicit CSourceLines(IImage* source)
    {
        // Exactly one reader is set, and Get and Release choose by it. Calculate has already
        // limited the kind to gray or colour.
        if(source->GetKind() == IK_Gray) {
            gray = GetGrayImageReader(source);
        } else {
            color = GetRGBImageReader(source);
        }
    }
    const BYTE* Get(int y) { return gray ? gray->GetLine(y) : color->GetLine(y); }
    void Release(int y)
    {
        if(gray) {
            gray->ReleaseLine(y);
        } else {
            color->ReleaseLine(y);
        }
    }
private:
    BObj::CPtr<IGrayImageReader> gray;
    BObj::CPtr<IRGBImageReader> color;
};

} // namespace

void COrientedGradientCalculator::Calculate(IImage* source, IImage* horizontal, IImage* vertical, IImage* strength)
{
    if(source == nullptr || (source->GetKind() != IK_Gray && source->GetKind() != IK_Color)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    const BObj::CPtr<IImageInfo> info = source->GetInfo();
    size = BObj::CSize(info->GetWidth(), info->GetHeight());
    IImage* outputs[3] = {horizontal, vertical, strength};
    for(IImage* output : outputs) {
        if(output == nullptr || output->GetKind() != IK_Gray) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
    }
    // Below 3 there would be no inner column to copy from, and the line window needs at least two
    // lines.
    if(size.cx < 3 || size.cy < 3) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    BObj::CPtr<IGrayImageWriter> writers[3];
    for(int i = 0; i < 3; ++i) {
        const BObj::CPtr<IImageInfo> outputInfo = outputs[i]->GetInfo();
        if(outputInfo->GetWidth() != size.cx || outputInfo->GetHeight() != size.cy) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        writers[i] = GetGrayImageWriter(outputs[i]);
    }
    const bool color = source->GetKind() == IK_Color;
    CSourceLines lines(source);
    const int h = size.cy;
    // Output lines are held only while they are computed; the source lines stay with the loop
    // below, which needs them again.
    const auto computeOutputLine = [&](int y, const BYTE* up, const BYTE* centre, const BYTE* down) {
        BYTE* out[3];
        for(int i = 0; i < 3; ++i) {
            out[i] = writers[i]->GetLine(y);
        }
        computeLine(up, centre, down, size.cx, color, out[0], out[1], out[2]);
        for(int i = 0; i < 3; ++i) {
            writers[i]->ReleaseLine(y);
        }
    };
    const BYTE* previous = lines.Get(0);
    const BYTE* current = lines.Get(1);
    computeOutputLine(0, previous, previous, current);
    for(int y = 1; y <= h - 2; ++y) {
        const BYTE* next = lines.Get(y + 1);
        computeOutputLine(y, previous, current, next);
        // Line y - 1 is not needed any more, so at most three source lines are held at once.
        lines.Release(y - 1);
        previous = current;
        current = next;
    }
    // The last line serves as its own lower neighbour. After the loop only lines h - 2 and h - 1
    // are still held, and both are released below.
    computeOutputLine(h - 1, previous, current, current);
    lines.Release(h - 2);
    lines.Release(h - 1);
}

} // namespace Image
