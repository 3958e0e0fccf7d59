// Draws one word with a TrueType font of the system's font packages, on a
// known baseline and tilted by an angle, and reports where it was drawn.
// Dark letters (darkness about 220) on a light background (about 20), in
// the darkness bytes of the image module's gray images. Coordinates are the
// module's: pixel (x, y) is centred on (x, y).
#pragma once
#include "geometry/Line2D.h"
#include <cstdint>
#include <string>
#include <vector>

namespace TextTests {

struct CRenderedWord {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;
    // Per pixel: the index of the character whose ink (coverage of at least
    // half) covers it, or -1.
    std::vector<int> Labels;
    // The edges of the ink: where letters without descenders end and where
    // letters without ascenders begin. Normalised, b > 0.
    Zentrope::CLine2D BaseLine;
    Zentrope::CLine2D MeanLine;
    // Where the pen started and ended on the baseline.
    CFPoint Start;
    CFPoint End;
};

// The font file of the DejaVu sans family, or an empty string when none is installed.
std::string FindWordFont();

// Draws the word from the pen position (module coordinates of the baseline's
// start) turned counterclockwise on the screen by the angle in degrees.
CRenderedWord RenderWord(const std::string& word, int pixelSize, double degrees, int width, int height,
                         const CFPoint& start, const std::string& fontPath);

} // namespace TextTests
