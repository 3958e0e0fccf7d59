// What each feature extractor takes for an image, estimated from the image's
// size before it starts: a cost per pixel of the image and a fixed part, from
// the peak resident memory of extractions on photo-like images of 1, 12 and
// 24 megapixels and a blank one of 100 (the image itself not counted: per
// pixel SIFT 236 bytes, KAZE 531, AKAZE 145 (166 on a reduced copy in a
// match), BRISK 10, ORB 6, FAST 5), with a margin of a tenth, rounded up
// to whole bytes.
#pragma once
#include "image/Image.h"
#include "brioobj/MemoryBudget.h"
#include "brioobj/UnicodeString.h"
#include <string>

namespace Image {

struct CExtractorMemory {
    // The extractor as the budget's message names it ("SIFT").
    const char16_t* Name;
    BObj::CMemoryCost Cost;
};

// SIFT builds its pyramid on the image doubled in each direction: six float
// planes of four times the image's pixels per octave and five differences,
// a third more for the smaller octaves.
inline constexpr CExtractorMemory SiftMemory{u"SIFT", {260.0, 16.0 * (1 << 20)}};
// KAZE's nonlinear scale space: four octaves of four sublevels at the image's
// size, each with its float planes (smoothed image, derivatives, flow).
inline constexpr CExtractorMemory KazeMemory{u"KAZE", {585.0, 16.0 * (1 << 20)}};
// AKAZE's scale space halves the image from one octave to the next; the
// larger peak, on a match's reduced copy, sets its cost.
inline constexpr CExtractorMemory AkazeMemory{u"AKAZE", {183.0, 16.0 * (1 << 20)}};
// ORB's pyramid of eight levels, each 1.2 times smaller, bytes only.
inline constexpr CExtractorMemory OrbMemory{u"ORB", {7.0, 16.0 * (1 << 20)}};
// BRISK's octaves and intra-octaves of bytes, with their score planes.
inline constexpr CExtractorMemory BriskMemory{u"BRISK", {11.0, 16.0 * (1 << 20)}};
// Our FAST detector: the gray copy of the whole image and its reduction.
inline constexpr CExtractorMemory FastMemory{u"FAST", {6.0, 16.0 * (1 << 20)}};

// The job as the budget's message names it: "SIFT on 6000 x 4000 pixels".
inline BObj::CUnicodeString ExtractorJobText(const CExtractorMemory& memory, int width, int height)
{
    return BObj::CUnicodeString(memory.Name) +
           BObj::CUnicodeString(BObj::Utf8ToUtf16(" on " + std::to_string(width) + " x " + std::to_string(height) +
                                                  " pixels"));
}

// Raises ERR_MEMORY_BUDGET when the extractor's estimate for the image's
// size exceeds the memory budget.
void CheckExtractorMemory(const CExtractorMemory& memory, IImage& image);

} // namespace Image
