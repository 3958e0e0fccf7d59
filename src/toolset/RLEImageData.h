// Run-length lines (the form of image/RunLine.h) and CRLEImageData, a whole
// black-and-white image in one block.
//
// The line operations trust their input lines (terminated, strictly rising);
// lines from outside are checked first (BWImageHelper). Every destination
// may be given its end: a write beyond it is an internal error instead of a
// write past the buffer.
#pragma once
#include "image/RunLine.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

using BObj::DWORD;

// The lines of one image in a single allocation: header, the leading
// terminator (the line before line 0 reads as empty), the data words and a
// closing guard word that shows writes beyond the data. Not serialisable.
class CRLEImageData : public BObj::IObject {
public:
    static constexpr DWORD ClosingGuard = 0xA5C3E10F;

    // A new object (reference count 0) for `capacity` data words; height and
    // width are 0 until the creator sets them. A negative or huge capacity is
    // an internal error.
    static CRLEImageData* Create(int capacity);

    int GetCapacity() const { return capacity; }
    int GetHeight() const { return height; }
    int GetWidth() const { return width; }
    void SetHeight(int value) { height = value; }
    void SetWidth(int value) { width = value; }
    DWORD* GetLines() { return words() + 1; }
    const DWORD* GetLines() const { return words() + 1; }
    DWORD GetLeadingMarker() const { return words()[0]; }
    bool IsGuardIntact() const { return words()[capacity + 1] == ClosingGuard; }

private:
    int capacity = 0;
    int height = 0;
    int width = 0;

    explicit CRLEImageData(int capacity);
    DWORD* words() { return reinterpret_cast<DWORD*>(this + 1); }
    const DWORD* words() const { return reinterpret_cast<const DWORD*>(this + 1); }
};

// Copies n lines with their terminators; returns the position after the last
// written terminator (the destination itself for n < 1).
DWORD* CopyRLELines(const DWORD* source, DWORD* destination, int lineCount, const DWORD* destinationEnd = nullptr);
// The same, adding dx to every run's start and end; a shifted value outside
// 0..32766 is an internal error.
DWORD* CopyRLELinesShifted(const DWORD* source, DWORD* destination, int dx, int lineCount,
    const DWORD* destinationEnd = nullptr);
// The pixels black in both lines, then a terminator; returns the position after it.
DWORD* IntersectRLELines(const DWORD* a, const DWORD* b, DWORD* destination, const DWORD* destinationEnd = nullptr);
// The pixels black in either line (touching runs merged), then a terminator.
DWORD* UniteRLELines(const DWORD* a, const DWORD* b, DWORD* destination, const DWORD* destinationEnd = nullptr);
// Measures n lines: empty lines at the top and the bottom, the least start
// and the greatest end (0x7FFFFFFF and 0 when no line has a run); returns
// the position after the last line read.
const DWORD* CalculateRLELinesExtent(const DWORD* lines, int& emptyTop, int& emptyBottom, int& leastStart,
    int& greatestEnd, int lineCount);

} // namespace Image
