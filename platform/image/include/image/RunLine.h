// The run-length line form of black-and-white images and regions.
//
// A run word holds a run of black pixels: the low 16 bits its start column,
// the high 16 bits its end column (exclusive), both signed 16-bit. A line is
// its runs in increasing order, never touching, closed by the terminator
// word RLETerminator (start half 32767, end half -1). An empty line is the
// terminator alone.
#pragma once
#include "image/Export.h"
#include "brioobj/Types.h"
#include <cstdint>

namespace Image {

constexpr BObj::DWORD RLETerminator = 0xFFFF7FFF;
// Every run start and end lies below this value (the terminator's start).
constexpr int RLEColumnLimit = 32767;

constexpr BObj::DWORD MakeRunWord(int start, int end) noexcept
{
    return static_cast<BObj::DWORD>(static_cast<std::uint16_t>(start))
        | (static_cast<BObj::DWORD>(static_cast<std::uint16_t>(end)) << 16);
}
constexpr int RunStart(BObj::DWORD word) noexcept
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(word & 0xFFFF));
}
constexpr int RunEnd(BObj::DWORD word) noexcept
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(word >> 16));
}
// The words a line of the width may need: (width + 3) / 2, terminator included.
constexpr int MaxRLELineWords(int width) noexcept
{
    return (width + 3) / 2;
}

// Checks a line that comes from outside: within `maxWords` words it must
// reach a terminator, its runs must rise strictly (start < end < next start)
// from at least `minColumn` and end at most at `maxColumn`. Returns the words
// of the line, terminator included, or 0 when the line is malformed.
IMAGE_EXPORT int CheckRLELine(const BObj::DWORD* words, int maxWords, int minColumn, int maxColumn) noexcept;

} // namespace Image
