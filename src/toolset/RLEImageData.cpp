/*
 * Builds, copies, shifts, merges and measures lines of black runs, where a line is a row of run
 * words closed by RLETerminator. The two copying operations share one loop and the two merging
 * ones another, each with its own small function for what to do with a run. They write through a
 * sink that can check the destination's end, and return the position behind what they wrote, so
 * that calls can follow one another line by line. A run's end is one past its last pixel.
 */
#include "toolset/RLEImageData.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <climits>
#include <new>

namespace Image {

namespace {

// Writes words to a destination, checking its end when one is given.
class CWordSink {
public:
    CWordSink(DWORD* destination, const DWORD* end) : position(destination), end(end) {}
    void Put(DWORD word)
    {
        // The end is one past the last word that may be written, so a position equal to it already
        // fails. Without an end nothing is checked and the caller must provide enough room.
        if(end != nullptr && position >= end) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        *position++ = word;
    }
    DWORD* Position() const { return position; }
private:
    DWORD* position;
    const DWORD* end;
};

// Copies the lines, each run word as `map` makes it, each terminator as it is.
template<class TMap>
DWORD* copyLines(const DWORD* source, DWORD* destination, int lineCount, const DWORD* destinationEnd, TMap map)
{
    CWordSink sink(destination, destinationEnd);
    for(int line = 0; line < lineCount; ++line) {
        for(; *source != RLETerminator; ++source) {
            sink.Put(map(*source));
        }
        // The terminator bypasses the map: a shift applied to it would spoil the word that ends
        // the line.
        sink.Put(*source++);
    }
    return sink.Position();
}

// Walks two lines to their ends and closes the line written: each `step`
// moves at least one of the two on and may put a run.
template<class TStep>
DWORD* mergeLines(const DWORD* a, const DWORD* b, DWORD* destination, const DWORD* destinationEnd, TStep step)
{
    CWordSink sink(destination, destinationEnd);
    // A finished line reads as a start of RLEColumnLimit, to the right of every run, so a step can
    // compare starts without asking which line is finished.
    while(RunStart(*a) != RLEColumnLimit || RunStart(*b) != RLEColumnLimit) {
        step(a, b, sink);
    }
    sink.Put(RLETerminator);
    return sink.Position();
}

} // namespace

CRLEImageData::CRLEImageData(int capacity) : capacity(capacity)
{
    words()[0] = RLETerminator;
    words()[capacity + 1] = ClosingGuard;
}

CRLEImageData* CRLEImageData::Create(int capacity)
{
    // Keeps the block's byte count within an int, with 64 bytes left for the header: with 4-byte
    // words the largest capacity is 536870893, whose words with the two markers take 2147483580
    // bytes.
    if(capacity < 0 || capacity > (INT_MAX - 64) / static_cast<int>(sizeof(DWORD)) - 2) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // The words begin directly behind the object, where words() looks for them, so the object's
    // size must leave them aligned.
    static_assert(sizeof(CRLEImageData) % alignof(DWORD) == 0);
    const std::size_t bytes = sizeof(CRLEImageData) + (static_cast<std::size_t>(capacity) + 2) * sizeof(DWORD);
    void* block = BObj::IObject::operator new(bytes);
    return ::new(block) CRLEImageData(capacity);
}

DWORD* CopyRLELines(const DWORD* source, DWORD* destination, int lineCount, const DWORD* destinationEnd)
{
    return copyLines(source, destination, lineCount, destinationEnd, [](DWORD word) { return word; });
}

DWORD* CopyRLELinesShifted(const DWORD* source, DWORD* destination, int dx, int lineCount, const DWORD* destinationEnd)
{
    // The sums are made in long long, so a huge dx is caught by the range check instead of
    // overflowing an int.
    return copyLines(source, destination, lineCount, destinationEnd, [dx](DWORD word) {
        const long long start = static_cast<long long>(RunStart(word)) + dx;
        const long long end = static_cast<long long>(RunEnd(word)) + dx;
        if(start < 0 || end > RLEColumnLimit - 1) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        return MakeRunWord(static_cast<int>(start), static_cast<int>(end));
    });
}

DWORD* IntersectRLELines(const DWORD* first, const DWORD* second, DWORD* destination, const DWORD* destinationEnd)
{
    // The run that starts first is dropped when it ends before the other begins; ends that only
    // touch share no pixel. For a = 2..10 and b = 5..7, 9..12 the output is 5..7 and 9..10.
    return mergeLines(first, second, destination, destinationEnd, [](const DWORD*& a, const DWORD*& b, CWordSink& sink) {
        const int sa = RunStart(*a);
        const int sb = RunStart(*b);
        const int ea = RunEnd(*a);
        const int eb = RunEnd(*b);
        if(sa < sb) {
            if(ea <= sb) {
                ++a;
                return;
            }
            sink.Put(MakeRunWord(sb, std::min(ea, eb)));
        } else {
            if(eb <= sa) {
                ++b;
                return;
            }
            sink.Put(MakeRunWord(sa, std::min(ea, eb)));
        }
        // The run that ended first is used up; the other keeps its rest.
        if(ea <= eb) {
            ++a;
        } else {
            ++b;
        }
    });
}

DWORD* UniteRLELines(const DWORD* first, const DWORD* second, DWORD* destination, const DWORD* destinationEnd)
{
    return mergeLines(first, second, destination, destinationEnd, [](const DWORD*& a, const DWORD*& b, CWordSink& sink) {
        // The run that starts first opens the output run (b's on a tie).
        const DWORD*& opener = RunStart(*a) < RunStart(*b) ? a : b;
        const int start = RunStart(*opener);
        int end = RunEnd(*opener);
        ++opener;
        // Takes runs from both lines for as long as one starts at or before the growing end: 2..5
        // and 5..8 become 2..8, while a run from 9 opens the next output run. A terminator's start
        // lies beyond that end and stops the loop.
        for(;;) {
            if(RunStart(*a) <= end) {
                end = std::max(end, RunEnd(*a));
                ++a;
            } else if(RunStart(*b) <= end) {
                end = std::max(end, RunEnd(*b));
                ++b;
            } else {
                break;
            }
        }
        sink.Put(MakeRunWord(start, end));
    });
}

const DWORD* CalculateRLELinesExtent(const DWORD* lines, int& emptyTop, int& emptyBottom, int& leastStart,
    int& greatestEnd, int lineCount)
{
    emptyTop = 0;
    emptyBottom = 0;
    leastStart = 0x7FFFFFFF;
    greatestEnd = 0;
    if(lineCount <= 0) {
        return lines;
    }
    int line = 0;
    while(line < lineCount && *lines == RLETerminator) {
        ++lines;
        ++line;
    }
    emptyTop = line;
    // Counts the empty lines since the last line with a run, as each such line sets the count back
    // to 0. When no line has a run, they are all in emptyTop and emptyBottom stays 0.
    for(; line < lineCount; ++line) {
        if(*lines == RLETerminator) {
            ++emptyBottom;
            ++lines;
            continue;
        }
        emptyBottom = 0;
        // Runs rise along a line, so its first run has the least start and its last one the
        // greatest end.
        leastStart = std::min(leastStart, RunStart(*lines));
        while(lines[1] != RLETerminator) {
            ++lines;
        }
        greatestEnd = std::max(greatestEnd, RunEnd(*lines));
        // Steps over the last run and the terminator behind it.
        lines += 2;
    }
    return lines;
}

} // namespace Image
