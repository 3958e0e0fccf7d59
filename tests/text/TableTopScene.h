// Rendered photos of a table top, as a phone camera takes them: wood grain,
// a cup on a saucer and a spoon (shaded ellipses with highlights and
// shadows), a tilted paper label with dark print and light letters painted
// on the dark wood, seen through a perspective under uneven light, blurred,
// noised and stored as a JPEG of low quality. The same scene gives the same
// photo. The letter classifier's training renders and the finder's scene
// tests share it.
#pragma once
#include "ScenePhoto.h"
#include "geometry/FPoint.h"
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace TextTests {

// The DejaVu faces installed among Sans, Sans Bold, Serif, Serif Bold, Sans
// Mono, Sans Condensed Bold and Serif Condensed (missing ones are skipped).
std::vector<std::string> SceneFonts();

struct CTableTopWord {
    std::string Text;
    std::string Font;
    // The font's em in pixels.
    int PixelSize = 40;
    // The pen's start on the base line in the flat scene, and the turn of the
    // base line counterclockwise in degrees.
    CFPoint Start;
    double Degrees = 0.0;
};

struct CTableTopScene {
    int Width = 640;
    int Height = 480;
    // Grain, camera noise and the objects' small variations.
    unsigned Seed = 1;
    // The wood's brightness, about 40 (dark) to 140 (light), and the grain's period in pixels.
    double WoodLevel = 70.0;
    double GrainPeriod = 9.0;
    // Dark print, each word on a paper label of its size and turn, drawn
    // over the objects.
    std::vector<CTableTopWord> Labels;
    // Light letters painted on the wood, under the objects.
    std::vector<CTableTopWord> Painted;
    // The saucer with the cup on it (scale 0 leaves them out) and the spoon.
    CFPoint Cup;
    double CupScale = 1.0;
    CFPoint Spoon;
    double SpoonDegrees = 20.0;
    double SpoonScale = 1.0;
    // Perspective: the top corners move inwards by this share of the width.
    double Tilt = 0.06;
    // The light's brightest point (shares of the sides) and the darkening far from it (0 none, 1 strong).
    CFPoint LightAt{0.3, 0.2};
    double LightFalloff = 0.5;
    double BlurSigma = 1.0;
    double NoiseSigma = 5.0;
    // 0 stores no JPEG.
    int JpegQuality = 35;
};

struct CTableTopPhoto {
    // Blue, green, red bytes.
    cv::Mat3b Photo;
    // Per pixel of the photo: the running index of the character whose
    // visible ink covers it (the labels' characters first, then the painted
    // ones), or -1.
    cv::Mat1i Labels;
    // The ink boxes of the label words and then of the painted words, and
    // the boxes of the saucer, the cup and the spoon (when drawn), in the
    // photo.
    std::vector<CQuadrilateral> Words;
    std::vector<CQuadrilateral> Objects;
};

CTableTopPhoto RenderTableTop(const CTableTopScene& scene);

// The main scene: "Quality" on a label turned by -9 degrees and "Kitchen"
// painted on the wood, a cup on its saucer and a spoon; the variants (1, 2,
// 3) move, turn, light and degrade them differently and change the words
// and fonts. Needs the fonts of SceneFonts (at least DejaVu Sans).
CTableTopScene TableTopSceneVariant(int variant);

} // namespace TextTests
