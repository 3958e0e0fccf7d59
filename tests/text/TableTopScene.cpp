/*
 * Paints a wooden table top with printed labels, painted words, a cup and a spoon, and returns it
 * as a photo together with a map of character numbers and the outlines of words and objects. The
 * flat scene is built back to front in one float image, where most shapes are a mask of coverage
 * from 0 to 1 blended in by Paint or PaintShaded. Lighting acts on the flat scene; one perspective
 * view then carries the colours, the character map and the outlines into the photo, and blur,
 * noise and JPEG loss touch the colours alone. A single generator seeded from the scene supplies
 * the random choices, so the order of drawing calls is part of the result: an added draw changes
 * everything painted after it.
 */
#include "TableTopScene.h"
#include "WordRenderer.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <stdexcept>

namespace TextTests {

namespace {

constexpr double Pi = std::numbers::pi;

// Normal deviates from the generator by the Box-Muller method (the same on
// every standard library).
class CGaussian {
public:
    explicit CGaussian(unsigned seed) : random(seed) {}
    // Uses the cosine half of the method and drops the sine half. Each call therefore takes two
    // numbers from the generator and keeps nothing for the next call.
    double Next()
    {
        // The shift by one keeps u1 above 0, where the logarithm would be infinite. The smallest
        // value, 1 / 4294967297, limits a deviate to about 6.7 in size.
        const double u1 = (static_cast<double>(random()) + 1.0) / 4294967297.0;
        // Drawn in a statement of its own, so it is settled which number becomes u1 and which u2.
        // Inside one expression the order would be left to the compiler.
        const double u2 = static_cast<double>(random()) / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * Pi * u2);
    }
    // Takes one number from the generator. The share is at most 1 − 2⁻³², so high itself is not
    // reached; the casts to an index below count on that.
    double Uniform(double low, double high) { return low + (high - low) * (static_cast<double>(random()) / 4294967296.0); }

private:
    std::mt19937 random;
};

// Blends the colour into the scene by the coverage (0 to 1).
void Paint(cv::Mat3f& scene, const cv::Mat1f& coverage, const cv::Vec3f& colour)
{
    // The coverage must have the scene's size, as both are read at the same pixel. Coverage 0.25
    // of colour 200 over 100 gives 0.75 · 100 + 0.25 · 200 = 125.
    for(int y = 0; y < scene.rows; ++y) {
        for(int x = 0; x < scene.cols; ++x) {
            const float a = coverage(y, x);
            if(a > 0.0F) {
                scene(y, x) = (1.0F - a) * scene(y, x) + a * colour;
            }
        }
    }
}

// Blends a colour computed per pixel into the scene by the coverage.
template <class TColour>
void PaintShaded(cv::Mat3f& scene, const cv::Mat1f& coverage, TColour colour)
{
    for(int y = 0; y < scene.rows; ++y) {
        for(int x = 0; x < scene.cols; ++x) {
            const float a = coverage(y, x);
            if(a > 0.0F) {
                // The callback takes x first, while the matrices are indexed row first. It runs
                // just for covered pixels, so its formula need not make sense outside the shape.
                scene(y, x) = (1.0F - a) * scene(y, x) + a * colour(x, y);
            }
        }
    }
}

// Darkens the scene under a soft copy of the mask.
void Shadow(cv::Mat3f& scene, const cv::Mat1f& mask, double sigma, float strength)
{
    cv::Mat1f soft;
    // With an empty kernel size OpenCV derives the kernel from sigma, so sigma must be positive.
    // The blur goes to its own matrix and leaves the caller's mask sharp.
    cv::GaussianBlur(mask, soft, cv::Size(), sigma);
    for(int y = 0; y < scene.rows; ++y) {
        for(int x = 0; x < scene.cols; ++x) {
            // Multiplies instead of painting black, so the ground's texture stays visible in the
            // shadow. Strength 0.5 under full mask halves the brightness.
            scene(y, x) *= 1.0F - strength * soft(y, x);
        }
    }
}

// The coverage of a filled ellipse given by its half axes. A positive angle turns it clockwise on
// the screen, because y grows downwards; callers with counter-clockwise angles pass them negated.
cv::Mat1f EllipseMask(cv::Size size, cv::Point2d centre, cv::Size2d axes, double degrees)
{
    cv::Mat1b mask = cv::Mat1b::zeros(size);
    // RotatedRect wants full side lengths, hence the doubling: half axes of 100 and 36 become a
    // box of 200 by 72.
    cv::ellipse(mask, cv::RotatedRect(cv::Point2f(centre), cv::Size2f(2.0F * static_cast<float>(axes.width),
        2.0F * static_cast<float>(axes.height)), static_cast<float>(degrees)), cv::Scalar(255), cv::FILLED,
        cv::LINE_AA);
    cv::Mat1f result;
    mask.convertTo(result, CV_32F, 1.0 / 255.0);
    return result;
}

// The bright panes of a window mirrored in a glossy surface: a grid of
// rounded rectangles with dark bars between them.
void DrawWindowReflection(cv::Mat3f& scene, cv::Point2d topLeft, cv::Size2d pane, double bar, int columns, int rows,
                          float brightness, const cv::Mat1f& clip)
{
    cv::Mat1b panes = cv::Mat1b::zeros(scene.size());
    for(int r = 0; r < rows; ++r) {
        for(int c = 0; c < columns; ++c) {
            // Panes repeat at the pane's size plus the bar. For panes of 8 by 11 with a bar of 2.5
            // the centres lie 10.5 apart across and 13.5 down.
            const cv::Point2d centre(topLeft.x + c * (pane.width + bar) + pane.width / 2.0,
                topLeft.y + r * (pane.height + bar) + pane.height / 2.0);
            cv::ellipse(panes, cv::RotatedRect(cv::Point2f(centre), cv::Size2f(pane), 0.0F), cv::Scalar(255), cv::FILLED,
                cv::LINE_AA);
            // The rectangle over the ellipse fills out its corners: together they make the rounded
            // pane.
            cv::rectangle(panes, cv::Rect(cvRound(centre.x - 0.4 * pane.width), cvRound(centre.y - 0.42 * pane.height),
                cvRound(0.8 * pane.width), cvRound(0.84 * pane.height)), cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        }
    }
    cv::Mat1f mask;
    panes.convertTo(mask, CV_32F, 1.0 / 255.0);
    cv::GaussianBlur(mask, mask, cv::Size(), 0.8);
    // Multiplying by the clip keeps the panes on the reflecting surface, and the factor 0.85 lets
    // some of that surface shine through.
    Paint(scene, mask.mul(clip) * 0.85, cv::Vec3f(brightness, brightness, brightness));
}

// Takes the larger coverage per pixel. A sum could pass 1 where shapes overlap, and blending would
// then overshoot the colour.
cv::Mat1f Union(const cv::Mat1f& a, const cv::Mat1f& b)
{
    cv::Mat result;
    cv::max(static_cast<const cv::Mat&>(a), static_cast<const cv::Mat&>(b), result);
    return result;
}

// The tint's factors are in the order blue, green, red. The result is not limited to 255; values
// above it are cut when the finished photo is turned into bytes.
cv::Vec3f Grey(double v, const cv::Vec3f& tint)
{
    return cv::Vec3f(static_cast<float>(v * tint[0]), static_cast<float>(v * tint[1]), static_cast<float>(v * tint[2]));
}

// Wood: bands of the grain's period bent along the board, fibres along
// them, brown.
void DrawWood(cv::Mat3f& scene, double level, double period, CGaussian& random)
{
    // One random brightness per row of the grain, with 100 spare rows at both ends because the
    // bent coordinate u below leaves the range of the scene's rows.
    const int fibreCount = scene.rows + 200;
    std::vector<double> fibres(static_cast<size_t>(fibreCount));
    for(double& f : fibres) {
        f = random.Next();
    }
    // Fibres a few pixels wide.
    std::vector<double> smooth(fibres.size());
    for(int i = 0; i < fibreCount; ++i) {
        // Weights 1, 2, 1 over the neighbours; at both ends the missing neighbour is replaced by
        // the end value itself.
        smooth[static_cast<size_t>(i)] = (fibres[static_cast<size_t>(std::max(0, i - 1))]
            + 2.0 * fibres[static_cast<size_t>(i)] + fibres[static_cast<size_t>(std::min(fibreCount - 1, i + 1))]) / 4.0;
    }
    // Random phases give each seed its own bends. p1 and p2 are used again for the flecks, which
    // have to follow the same curves.
    const double p1 = random.Uniform(0.0, 2.0 * Pi);
    const double p2 = random.Uniform(0.0, 2.0 * Pi);
    const double p3 = random.Uniform(0.0, 2.0 * Pi);
    for(int y = 0; y < scene.rows; ++y) {
        for(int x = 0; x < scene.cols; ++x) {
            // The row bent by two waves, at most 12.5 pixels up or down. Grain and fibres both
            // read u, so they curve together.
            const double u = y + 9.0 * std::sin(x / 131.0 + p1) + 3.5 * std::sin(x / 41.0 + p2);
            const double grain = 0.5 + 0.5 * std::sin(2.0 * Pi * u / period + 0.9 * std::sin(x / 57.0 + p3));
            // With 600 rows u lies between -12.5 and 611.5, so the index runs from 87 to 711 of
            // 800 fibres. The clamp matters if the waves are made larger.
            const int row = std::clamp(static_cast<int>(std::floor(u)) + 100, 0, fibreCount - 1);
            const double fibre = smooth[static_cast<size_t>(row)];
            // Squaring the grain makes the dark bands wider than the light ones. At level 62 the
            // brightness runs from about 48 to 68 before the fibre's share is added.
            const double v = level * (0.78 + 0.32 * grain * grain + 0.12 * fibre);
            scene(y, x) = Grey(v, cv::Vec3f(0.55F, 0.8F, 1.15F));
        }
    }
    // Flecks and pores along the grain: short light and dark dashes, some
    // of them in rows as a board's rays are.
    cv::Mat1b lighter = cv::Mat1b::zeros(scene.size());
    // Light and dark flecks have separate masks, so that where they cross both factors apply.
    cv::Mat1b darker = cv::Mat1b::zeros(scene.size());
    // The number grows with the area: a scene of 800 by 600 gets 480000 / 1800 = 266 flecks.
    const int flecks = scene.rows * scene.cols / 1800;
    for(int i = 0; i < flecks; ++i) {
        const double x = random.Uniform(0.0, scene.cols);
        const double y = random.Uniform(0.0, scene.rows);
        const double length = random.Uniform(5.0, 26.0);
        // The derivative of that curve, so its constants must match those of u above. The slope
        // stays within 0.154, an angle of less than 9 degrees.
        const double thickness = random.Uniform(1.5, 4.5);
        // The bands run where y + 9 sin(x / 131 + p1) + 3.5 sin(x / 41 + p2) stays the same.
        const double slope = -(9.0 / 131.0 * std::cos(x / 131.0 + p1) + 3.5 / 41.0 * std::cos(x / 41.0 + p2));
        // No change of sign is needed: a positive slope runs down the image, and OpenCV's positive
        // angle turns the same way.
        const double degrees = std::atan(slope) * 180.0 / Pi + random.Uniform(-4.0, 4.0);
        const bool light = random.Uniform(0.0, 1.0) < 0.55;
        const double strength = random.Uniform(0.35, 1.0);
        // One fleck in five becomes a row of 2 to 5, the cast cutting 5.99 to 5. The count is
        // drawn just for those, so the generator advances by a varying amount per fleck.
        const int repeats = random.Uniform(0.0, 1.0) < 0.2 ? static_cast<int>(random.Uniform(2.0, 5.99)) : 1;
        // Measured from centre to centre, which leaves 3 to 9 pixels of bare wood between the
        // dashes.
        const double gap = length + random.Uniform(3.0, 9.0);
        for(int k = 0; k < repeats; ++k) {
            const cv::Point2f centre(static_cast<float>(x + k * gap * std::cos(degrees * Pi / 180.0)),
                static_cast<float>(y + k * gap * std::sin(degrees * Pi / 180.0)));
            // The strength is stored as the mask's grey value, 0.35 as 89. A later fleck replaces
            // an earlier one in the same mask instead of adding to it.
            cv::ellipse(light ? lighter : darker, cv::RotatedRect(centre, cv::Size2f(static_cast<float>(length),
                static_cast<float>(thickness)), static_cast<float>(degrees)), cv::Scalar(cvRound(255.0 * strength)),
                cv::FILLED, cv::LINE_AA);
        }
    }
    for(int y = 0; y < scene.rows; ++y) {
        for(int x = 0; x < scene.cols; ++x) {
            // A full light fleck brightens the wood 1.7 times, a full dark one leaves 0.45 of it.
            scene(y, x) *= (1.0F + 0.7F * lighter(y, x) / 255.0F) * (1.0F - 0.55F * darker(y, x) / 255.0F);
        }
    }
}

// One word drawn alone at the scene's full size, so that its matrices can be combined with the
// scene pixel by pixel.
struct CWordInk {
    cv::Mat1f Coverage;
    // The character's index within its word, negative where there is no ink. AddLabels shifts it
    // to a number unique in the scene.
    cv::Mat1i Labels;
    // The corners of the ink's box along the base line (top-left, top-right,
    // bottom-right, bottom-left), and the number of characters.
    CQuadrilateral Box;
    // The length of the string in bytes, which is how many numbers the word reserves in the
    // character map.
    int Characters = 0;
};

// Draws the word through RenderWord, then measures its box along the slanted base line by
// projecting the labelled pixels on two perpendicular directions.
CWordInk RenderInk(const CTableTopWord& word, int width, int height)
{
    const CRenderedWord rendered =
        RenderWord(word.Text, word.PixelSize, word.Degrees, width, height, word.Start, word.Font);
    CWordInk ink;
    ink.Coverage = cv::Mat1f(height, width);
    ink.Labels = cv::Mat1i(height, width);
    ink.Characters = static_cast<int>(word.Text.size());
    const double radians = word.Degrees * Pi / 180.0;
    // Counter-clockwise degrees with y growing downwards, hence the minus. At -9 degrees the
    // direction is about (0.988, 0.156): the word runs down to the right.
    const CFPoint along(std::cos(radians), -std::sin(radians));
    const CFPoint down(std::sin(radians), std::cos(radians));
    // Starting values beyond any real extent. They stay crossed if no pixel is labelled, which the
    // check after the loop relies on.
    double a0 = 1e9;
    double a1 = -1e9;
    double d0 = 1e9;
    double d1 = -1e9;
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            // Turns the renderer's grey values into coverage: 20 becomes 0 and 220 becomes 1.
            ink.Coverage(y, x) = static_cast<float>(rendered.Pixels[at] - 20) / 200.0F;
            ink.Labels(y, x) = rendered.Labels[at];
            if(rendered.Labels[at] >= 0) {
                // Pixel (x, y) covers [x - 0.5, x + 0.5] in the renderer's coordinates.
                for(const double cx : {x - 0.5, x + 0.5}) {
                    // All four corners of the pixel count, since on a slanted word the box's
                    // extremes are met at corners, not at pixel centres.
                    for(const double cy : {y - 0.5, y + 0.5}) {
                        const double a = (cx - word.Start.x) * along.x + (cy - word.Start.y) * along.y;
                        const double d = (cx - word.Start.x) * down.x + (cy - word.Start.y) * down.y;
                        a0 = std::min(a0, a);
                        a1 = std::max(a1, a);
                        d0 = std::min(d0, d);
                        d1 = std::max(d1, d);
                    }
                }
            }
        }
    }
    // Caught here because the corners would otherwise be computed from the starting values. A word
    // that is partly outside passes, with a box around its visible ink.
    if(a1 < a0) {
        throw std::runtime_error("a table-top word has no ink inside the scene");
    }
    const auto at = [&](double a, double d) {
        // Continuous coordinates (pixel x covers [x, x + 1)) as the photo's corners are.
        return CFPoint(word.Start.x + a * along.x + d * down.x + 0.5, word.Start.y + a * along.y + d * down.y + 0.5);
    };
    ink.Box = {at(a0, d0), at(a1, d0), at(a1, d1), at(a0, d1)};
    return ink;
}

// Writes the word's character indices into the map, shifted by the numbers already given away.
// After a word of 7 characters, index 2 of the next word becomes 9. Pixels without ink keep their
// value, and a later word overwrites an earlier one.
void AddLabels(cv::Mat1i& labels, const CWordInk& ink, int first)
{
    for(int y = 0; y < labels.rows; ++y) {
        for(int x = 0; x < labels.cols; ++x) {
            if(ink.Labels(y, x) >= 0) {
                labels(y, x) = first + ink.Labels(y, x);
            }
        }
    }
}

// The corners rounded to whole pixels, as OpenCV's polygon filling takes integer points.
std::vector<cv::Point> Polygon(const CQuadrilateral& q)
{
    std::vector<cv::Point> points;
    for(const CFPoint& p : q) {
        points.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }
    return points;
}

// The box grown along its sides by the margins.
CQuadrilateral Grown(const CQuadrilateral& q, double alongMargin, double acrossMargin)
{
    // Both sides must have a length above 0, since they are divided by it. A box from RenderInk
    // spans at least one pixel each way.
    const double lengthA = std::hypot(q[1].x - q[0].x, q[1].y - q[0].y);
    const double lengthD = std::hypot(q[3].x - q[0].x, q[3].y - q[0].y);
    const CFPoint a((q[1].x - q[0].x) / lengthA, (q[1].y - q[0].y) / lengthA);
    const CFPoint d((q[3].x - q[0].x) / lengthD, (q[3].y - q[0].y) / lengthD);
    const auto move = [&](const CFPoint& p, double sa, double sd) {
        return CFPoint(p.x + sa * alongMargin * a.x + sd * acrossMargin * d.x,
            p.y + sa * alongMargin * a.y + sd * acrossMargin * d.y);
    };
    // The signs push each corner away from the middle, so this depends on the order top-left,
    // top-right, bottom-right, bottom-left.
    return {move(q[0], -1, -1), move(q[1], 1, -1), move(q[2], 1, 1), move(q[3], -1, 1)};
}

cv::Mat1f PolygonMask(cv::Size size, const CQuadrilateral& q)
{
    cv::Mat1b mask = cv::Mat1b::zeros(size);
    cv::fillConvexPoly(mask, Polygon(q), cv::Scalar(255), cv::LINE_AA);
    cv::Mat1f result;
    mask.convertTo(result, CV_32F, 1.0 / 255.0);
    return result;
}

// A paper label around the word with its shadow, then the dark print.
void DrawLabel(cv::Mat3f& scene, const CTableTopWord& word, const CWordInk& ink, CGaussian& random)
{
    // For a word of 40 pixels the paper reaches 18 pixels past the ink along the line and 16
    // across it.
    const CQuadrilateral paper = Grown(ink.Box, 0.45 * word.PixelSize, 0.4 * word.PixelSize);
    CQuadrilateral shadow = paper;
    for(CFPoint& p : shadow) {
        p = CFPoint(p.x + 5.0, p.y + 7.0);
    }
    // The shadow has to come before the paper, which then covers all but the part sticking out to
    // the lower right.
    Shadow(scene, PolygonMask(scene.size(), shadow), 4.0, 0.5F);
    const cv::Mat1f mask = PolygonMask(scene.size(), paper);
    const double cx = (paper[0].x + paper[2].x) / 2.0;
    // Changes the blue share alone, between 0.89 and 0.97, so some papers look yellower than
    // others.
    const double tint = random.Uniform(-0.04, 0.04);
    PaintShaded(scene, mask, [&](int x, int y) {
        // The paper darkens from left to right, by 6 levels over 100 pixels, with a fine ripple of
        // 4 levels either way as its texture.
        const double v = 226.0 - 0.06 * (x - cx) + 4.0 * std::sin(0.7 * x + 1.3 * y);
        return Grey(v, cv::Vec3f(static_cast<float>(0.93 + tint), 0.97F, 1.0F));
    });
    Paint(scene, ink.Coverage * 0.95, cv::Vec3f(38.0F, 34.0F, 30.0F));
}

// Light paint on the wood, a little worn.
void DrawPainted(cv::Mat3f& scene, const CWordInk& ink, CGaussian& random)
{
    cv::Mat1f wear(scene.size());
    for(int y = 0; y < wear.rows; ++y) {
        for(int x = 0; x < wear.cols; ++x) {
            // Draws a deviate for each scene pixel, not just under the ink, so the generator
            // advances equally for any word in a scene of that size.
            wear(y, x) = static_cast<float>(std::clamp(0.88 + 0.06 * random.Next(), 0.7, 1.0));
        }
    }
    // Blurring turns the noise of single pixels into small worn patches.
    cv::GaussianBlur(wear, wear, cv::Size(), 1.5);
    Paint(scene, ink.Coverage.mul(wear), cv::Vec3f(196.0F, 222.0F, 232.0F));
}

// The coverage of the objects without their shadows. A matrix stays empty if its object is not
// drawn, and RenderTableTop tests for that.
struct CObjectMasks {
    cv::Mat1f Saucer;
    cv::Mat1f Cup;
    cv::Mat1f Spoon;
};

// A saucer and on it a cup with its handle and coffee, lit from the left.
void DrawCup(cv::Mat3f& scene, const CFPoint& at, double s, CGaussian& random, CObjectMasks& masks)
{
    // All lengths below are multiples of s, which must be positive because the shading divides by
    // them. The parts are painted from back to front.
    const cv::Size size = scene.size();
    const cv::Point2d c(at.x, at.y);
    const double sa = 100.0 * s;
    const double sb = 36.0 * s;
    const cv::Vec3f white(0.97F, 1.0F, 1.0F);
    const cv::Vec3f tints[] = {white, cv::Vec3f(1.15F, 0.9F, 0.7F), cv::Vec3f(0.72F, 0.82F, 1.12F)};
    // The cast gives 0, 1 or 2; an upper bound above 3 could index past the three tints.
    const cv::Vec3f cupTint = tints[static_cast<int>(random.Uniform(0.0, 2.999))];

    Shadow(scene, EllipseMask(size, c + cv::Point2d(12.0 * s, 13.0 * s), cv::Size2d(sa, sb), 0.0), 9.0 * s, 0.55F);
    masks.Saucer = EllipseMask(size, c, cv::Size2d(sa, sb), 0.0);
    PaintShaded(scene, masks.Saucer, [&](int x, int y) {
        // Brighter towards the left and the back: at the height of the centre the left rim gets
        // 244 and the right rim 180.
        return Grey(212.0 - 32.0 * (x - c.x) / sa - 14.0 * (y - c.y) / sb, white);
    });
    PaintShaded(scene, EllipseMask(size, c, cv::Size2d(0.6 * sa, 0.6 * sb), 0.0),
        [&](int x, int) { return Grey(192.0 - 28.0 * (x - c.x) / sa, white); });
    // The rim's highlight, upper left.
    cv::Mat1b rim = cv::Mat1b::zeros(size);
    // OpenCV counts these angles clockwise from the right, so 180 is left and 270 is up.
    cv::ellipse(rim, cv::Point(cvRound(c.x), cvRound(c.y)), cv::Size(cvRound(0.93 * sa), cvRound(0.9 * sb)), 0.0, 190.0,
        260.0, cv::Scalar(255), std::max(1, cvRound(2.0 * s)), cv::LINE_AA);
    cv::Mat1f rimMask;
    // The scale joins two steps: bytes to coverage, and an opacity of 0.8.
    rim.convertTo(rimMask, CV_32F, 0.8 / 255.0);
    Paint(scene, rimMask, cv::Vec3f(250.0F, 252.0F, 252.0F));
    // The light of the window broken into arcs along the saucer's front rim.
    cv::Mat1b arcs = cv::Mat1b::zeros(size);
    for(int k = 0; k < 5; ++k) {
        // The arcs start near 35, 54, 73, 92 and 111 degrees and are 11 long, which leaves gaps of
        // about 8 that vary with the random shift.
        const double from = 35.0 + 19.0 * k + random.Uniform(-2.0, 2.0);
        cv::ellipse(arcs, cv::Point(cvRound(c.x), cvRound(c.y)), cv::Size(cvRound(0.9 * sa), cvRound(0.84 * sb)), 0.0,
            from, from + 11.0, cv::Scalar(255), std::max(2, cvRound(3.0 * s)), cv::LINE_AA);
    }
    cv::Mat1f arcMask;
    arcs.convertTo(arcMask, CV_32F, 0.85 / 255.0);
    Paint(scene, arcMask, cv::Vec3f(252.0F, 252.0F, 252.0F));

    const double height = 62.0 * s;
    const cv::Point2d top(c.x, c.y - 6.0 * s - height);
    const cv::Point2d bottom(c.x, c.y - 6.0 * s);
    const double topA = 46.0 * s;
    const double topB = 16.0 * s;
    const double bottomA = 36.0 * s;
    // The cup's shadow on the saucer.
    Shadow(scene, EllipseMask(size, bottom + cv::Point2d(16.0 * s, 3.0 * s), cv::Size2d(40.0 * s, 13.0 * s), 0.0),
        5.0 * s, 0.4F);
    // The handle: a ring on the right, half hidden by the body.
    cv::Mat1b handle = cv::Mat1b::zeros(size);
    // The ring's centre lies just beyond the body's edge, so the body must be painted after it to
    // hide the inner half.
    cv::ellipse(handle, cv::Point(cvRound(c.x + 47.0 * s), cvRound(top.y + 28.0 * s)),
        cv::Size(cvRound(15.0 * s), cvRound(20.0 * s)), 0.0, 0.0, 360.0, cv::Scalar(255),
        std::max(2, cvRound(7.0 * s)), cv::LINE_AA);
    cv::Mat1f handleMask;
    handle.convertTo(handleMask, CV_32F, 1.0 / 255.0);
    PaintShaded(scene, handleMask, [&](int x, int) { return Grey(150.0 - 1.2 * (x - c.x - 47.0 * s) / s, cupTint); });
    // The body: a tapering cylinder with rounded bottom, a highlight strip left of the middle.
    cv::Mat1b body = cv::Mat1b::zeros(size);
    const std::vector<cv::Point> side = {cv::Point(cvRound(top.x - topA), cvRound(top.y)),
        cv::Point(cvRound(top.x + topA), cvRound(top.y)), cv::Point(cvRound(bottom.x + bottomA), cvRound(bottom.y)),
        cv::Point(cvRound(bottom.x - bottomA), cvRound(bottom.y))};
    cv::fillConvexPoly(body, side, cv::Scalar(255), cv::LINE_AA);
    // The ellipse rounds off the straight lower edge of the tapering shape.
    cv::ellipse(body, cv::Point(cvRound(bottom.x), cvRound(bottom.y)), cv::Size(cvRound(bottomA), cvRound(12.0 * s)),
        0.0, 0.0, 360.0, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    cv::Mat1f bodyMask;
    body.convertTo(bodyMask, CV_32F, 1.0 / 255.0);
    PaintShaded(scene, bodyMask, [&](int x, int y) {
        const double share = std::clamp((y - top.y) / height, 0.0, 1.0);
        // Half the body's width at this row, shrinking from 46 s to 36 s, so that t runs from -1
        // to 1 across the body at any height and the shading follows the taper.
        const double half = topA + (bottomA - topA) * share;
        const double t = std::clamp((x - c.x) / half, -1.0, 1.0);
        // Brightest at t = -0.3 with 235, falling to 95 at the right edge, where the cosine
        // reaches 0. The maximum keeps a slightly negative cosine out of the power, which would
        // give a NaN.
        double v = 95.0 + 140.0 * std::pow(std::max(0.0, std::cos((t + 0.3) * Pi / 2.6)), 0.8);
        // A narrow strip at t = -0.45. It would lift the sum to about 278, hence the limit of 250
        // in the next line.
        v += 45.0 * std::exp(-std::pow((t + 0.45) / 0.07, 2.0));
        return Grey(std::min(v, 250.0), cupTint);
    });
    // A window mirrored in the glaze, left of the middle.
    DrawWindowReflection(scene, cv::Point2d(c.x - 0.62 * topA, top.y + 0.22 * height), cv::Size2d(8.0 * s, 11.0 * s),
        2.5 * s, 2, 2, 250.0F, bodyMask);
    // The opening: the rim and the coffee with a glint.
    const cv::Mat1f opening = EllipseMask(size, top, cv::Size2d(topA, topB), 0.0);
    PaintShaded(scene, opening, [&](int x, int) { return Grey(228.0 - 20.0 * (x - c.x) / topA, cupTint); });
    PaintShaded(scene, EllipseMask(size, top + cv::Point2d(0.0, 1.0 * s), cv::Size2d(0.86 * topA, 0.8 * topB), 0.0),
        [&](int x, int) { return Grey(48.0 + 10.0 * (x - c.x) / topA, cv::Vec3f(0.6F, 0.8F, 1.25F)); });
    Paint(scene, EllipseMask(size, top + cv::Point2d(-0.4 * topA, 0.0), cv::Size2d(6.0 * s, 2.5 * s), -10.0) * 0.8,
        cv::Vec3f(215.0F, 225.0F, 232.0F));
    // The opening belongs to the mask too, as its upper half rises above the body's straight top
    // edge.
    masks.Cup = Union(Union(bodyMask, handleMask), opening);
}

// A spoon: an oval bowl and a thin handle of polished metal with glints.
void DrawSpoon(cv::Mat3f& scene, const CFPoint& at, double degrees, double s, CObjectMasks& masks)
{
    const cv::Size size = scene.size();
    const double radians = degrees * Pi / 180.0;
    // Points from the bowl along the handle, with counter-clockwise degrees on an image whose y
    // grows downwards.
    const cv::Point2d d(std::cos(radians), -std::sin(radians));
    const cv::Point2d n(-d.y, d.x);
    const cv::Point2d c(at.x, at.y);
    const cv::Mat1f bowl = EllipseMask(size, c, cv::Size2d(24.0 * s, 12.5 * s), -degrees);
    cv::Mat1b handle = cv::Mat1b::zeros(size);
    // Starts inside the bowl, whose half length is 24 s, so that no gap opens between the two
    // parts.
    const cv::Point2d from = c + d * (20.0 * s);
    const cv::Point2d to = c + d * (135.0 * s);
    cv::line(handle, cv::Point(cvRound(from.x), cvRound(from.y)), cv::Point(cvRound(to.x), cvRound(to.y)),
        cv::Scalar(255), std::max(2, cvRound(6.0 * s)), cv::LINE_AA);
    cv::circle(handle, cv::Point(cvRound(to.x), cvRound(to.y)), std::max(2, cvRound(5.0 * s)), cv::Scalar(255),
        cv::FILLED, cv::LINE_AA);
    cv::Mat1f handleMask;
    handle.convertTo(handleMask, CV_32F, 1.0 / 255.0);
    // Bowl and handle as one shape, so the shadow and the metal's shading run across the joint
    // without a seam.
    masks.Spoon = Union(bowl, handleMask);
    cv::Mat1f shadow;
    // A pure shift by 6 s to the right and 7 s down; what moves in from outside the image is
    // empty.
    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 6.0 * s, 0, 1, 7.0 * s);
    cv::warpAffine(masks.Spoon, shadow, shift, size);
    Shadow(scene, shadow, 3.0 * s, 0.5F);
    PaintShaded(scene, masks.Spoon, [&](int x, int y) {
        const cv::Point2d p(x - c.x, y - c.y);
        const double across = p.dot(n) / (12.0 * s);
        // A bright band along the spoon, a little to one side of its axis (3 s against n), and a
        // slow brightening towards the handle's end: about 20 levels at 135 s.
        const double v = 120.0 + 95.0 * std::exp(-std::pow((across + 0.25) / 0.45, 2.0)) + 0.15 * p.dot(d) / s;
        return Grey(std::clamp(v, 60.0, 250.0), cv::Vec3f(1.0F, 0.98F, 0.96F));
    });
    Paint(scene, EllipseMask(size, c + d * (-6.0 * s) + n * (-3.0 * s), cv::Size2d(7.0 * s, 2.5 * s), -degrees) * 0.9,
        cv::Vec3f(250.0F, 250.0F, 250.0F));
    Paint(scene, EllipseMask(size, c + d * (70.0 * s) + n * (-1.0 * s), cv::Size2d(9.0 * s, 1.2 * s), -degrees) * 0.8,
        cv::Vec3f(245.0F, 245.0F, 245.0F));
    // Glints along the handle where it bends the light.
    for(const double along : {40.0, 88.0, 112.0}) {
        Paint(scene, EllipseMask(size, c + d * (along * s), cv::Size2d(5.0 * s, 1.4 * s), -degrees) * 0.8,
            cv::Vec3f(248.0F, 248.0F, 248.0F));
    }
}

// The upright box of the pixels covered by more than half. Its right and lower edges lie past the
// last pixel: columns 10 to 19 give 10 and 20, the same continuous coordinates as the word boxes.
CQuadrilateral BoundingQuad(const cv::Mat1f& mask)
{
    cv::Mat1b on = mask > 0.5F;
    const cv::Rect r = cv::boundingRect(on);
    const auto l = static_cast<double>(r.x);
    const auto t = static_cast<double>(r.y);
    const auto rr = static_cast<double>(r.x + r.width);
    const auto b = static_cast<double>(r.y + r.height);
    return {CFPoint(l, t), CFPoint(rr, t), CFPoint(rr, b), CFPoint(l, b)};
}

// Carries the corners through the view from the flat scene to the photo. Straight lines stay
// straight in a perspective, so the four corners are enough.
CQuadrilateral Warped(const CQuadrilateral& q, const cv::Mat& view)
{
    std::vector<cv::Point2f> points;
    for(const CFPoint& p : q) {
        points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    std::vector<cv::Point2f> seen;
    cv::perspectiveTransform(points, seen, view);
    CQuadrilateral result;
    for(int i = 0; i < 4; ++i) {
        result[static_cast<size_t>(i)] = CFPoint(seen[static_cast<size_t>(i)].x, seen[static_cast<size_t>(i)].y);
    }
    return result;
}

// An index past the end takes the last font, so a scene can still be drawn with fewer fonts
// installed, though in another face.
std::string FirstFont(const std::vector<std::string>& fonts, size_t index)
{
    if(fonts.empty()) {
        throw std::runtime_error("no DejaVu font installed");
    }
    return fonts[std::min(index, fonts.size() - 1)];
}

} // namespace

// The order matters, as the scene variants choose fonts by index. Missing files are left out,
// which moves the later fonts to lower indices.
std::vector<std::string> SceneFonts()
{
    std::vector<std::string> fonts;
    for(const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf",
            "DejaVuSansMono.ttf", "DejaVuSansCondensed-Bold.ttf", "DejaVuSerifCondensed.ttf"}) {
        const std::string path = std::string("/usr/share/fonts/truetype/dejavu/") + name;
        if(std::filesystem::exists(path)) {
            fonts.push_back(path);
        }
    }
    return fonts;
}

// Draws wood, painted words, cup, spoon and labels in that order, builds the character map with
// the same rules of hiding, and then applies light, view, blur, noise and JPEG.
CTableTopPhoto RenderTableTop(const CTableTopScene& scene)
{
    const int width = scene.Width;
    const int height = scene.Height;
    // Unsigned arithmetic, so large seeds wrap around instead of overflowing. Seeds 1 and 2 start
    // the generator at 7932 and 15851.
    CGaussian random(scene.Seed * 7919U + 13U);
    cv::Mat3f flat(height, width);
    // -1 marks a pixel without a character, as 0 is the first character's number.
    cv::Mat1i labels(height, width, -1);
    DrawWood(flat, scene.WoodLevel, scene.GrainPeriod, random);

    CTableTopPhoto result;
    std::vector<CWordInk> painted;
    for(const CTableTopWord& word : scene.Painted) {
        painted.push_back(RenderInk(word, width, height));
        DrawPainted(flat, painted.back(), random);
    }
    CObjectMasks masks;
    // A scale of 0 leaves the object out. Its masks then stay empty, it hides nothing and it gets
    // no outline.
    if(scene.CupScale > 0.0) {
        DrawCup(flat, scene.Cup, scene.CupScale, random, masks);
    }
    if(scene.SpoonScale > 0.0) {
        DrawSpoon(flat, scene.Spoon, scene.SpoonDegrees, scene.SpoonScale, masks);
    }
    std::vector<CWordInk> labelled;
    for(const CTableTopWord& word : scene.Labels) {
        labelled.push_back(RenderInk(word, width, height));
        DrawLabel(flat, word, labelled.back(), random);
    }
    // The labels' characters first; a later label hides what lies under it,
    // the objects hide the paint.
    std::vector<CQuadrilateral> wordBoxes;
    // Numbers run on across the words, labels first. With the label "Quality" and the painted
    // "Kitchen", the label has 0 to 6 and the paint 7 to 13. The boxes are collected in the same
    // order.
    int characters = 0;
    for(const CWordInk& ink : labelled) {
        AddLabels(labels, ink, characters);
        characters += ink.Characters;
        wordBoxes.push_back(ink.Box);
    }
    // The paint's numbers get a map of their own, so that the objects can hide them without
    // touching the labels, which were drawn over the objects.
    cv::Mat1i paintLabels(height, width, -1);
    for(const CWordInk& ink : painted) {
        AddLabels(paintLabels, ink, characters);
        characters += ink.Characters;
        wordBoxes.push_back(ink.Box);
    }
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            // Any coverage counts as hidden, even the soft edge of an object, so a blended pixel
            // is not claimed for a painted character.
            const bool hidden = (!masks.Saucer.empty() && masks.Saucer(y, x) > 0.0F)
                || (!masks.Cup.empty() && masks.Cup(y, x) > 0.0F) || (!masks.Spoon.empty() && masks.Spoon(y, x) > 0.0F);
            if(labels(y, x) < 0 && !hidden) {
                labels(y, x) = paintLabels(y, x);
            }
        }
    }

    // Uneven light: brightest at one point, darker towards the far corners.
    const double lx = scene.LightAt.x * width;
    const double ly = scene.LightAt.y * height;
    const double diagonal = std::hypot(width, height);
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            const double r = std::hypot(x - lx, y - ly) / diagonal;
            // The light falls with the square of the distance, measured in diagonals. With a
            // falloff of 0.6, half a diagonal away gives 1.15 - 0.6 · 1.5 · 0.25 = 0.925. The
            // lower limit keeps far corners from going black or negative.
            flat(y, x) *= static_cast<float>(std::clamp(1.15 - scene.LightFalloff * 1.5 * r * r, 0.3, 1.2));
        }
    }

    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const float dx = static_cast<float>(scene.Tilt) * w;
    const float dy = static_cast<float>(scene.Tilt) * h;
    const std::vector<cv::Point2f> corners = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    // At 800 by 600 with tilt 0.07, dx is 56 and dy 42. The corners go to (56, 16.8), (766.4, 42),
    // (800, 591.6) and (0, 600), so the top edge shrinks and the lower left corner stays.
    const std::vector<cv::Point2f> seen = {{dx, 0.4F * dy}, {w - 0.6F * dx, dy}, {w, h - 0.2F * dy}, {0, h}};
    const cv::Mat view = cv::getPerspectiveTransform(corners, seen);
    cv::Mat3f photo;
    // Parts of the photo that see past the scene repeat its edge pixels, so no black wedges
    // appear.
    cv::warpPerspective(flat, photo, view, flat.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::Mat1s flatLabels;
    // Character numbers have to fit 16 bits here; above 32767 they would saturate and run
    // together.
    labels.convertTo(flatLabels, CV_16S);
    cv::Mat1s seenLabels;
    // The nearest pixel is taken because a mean of two character numbers would name a third
    // character. Outside the scene the map gets -1.
    cv::warpPerspective(flatLabels, seenLabels, view, flat.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
        cv::Scalar(-1));
    seenLabels.convertTo(result.Labels, CV_32S);

    // Skipped at 0 because OpenCV cannot derive a kernel from an empty size and a sigma of 0.
    if(scene.BlurSigma > 0.0) {
        cv::GaussianBlur(photo, photo, cv::Size(), scene.BlurSigma);
    }
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            // One deviate common to the three channels and one for each. As 0.6² + 0.8² = 1, every
            // channel's noise has the standard deviation NoiseSigma, while the channels stay
            // partly correlated.
            const double shared = 0.6 * scene.NoiseSigma * random.Next();
            cv::Vec3f& p = photo(y, x);
            for(int k = 0; k < 3; ++k) {
                p[k] += static_cast<float>(shared + 0.8 * scene.NoiseSigma * random.Next());
            }
        }
    }
    // Rounds and limits the values to 0 to 255. Until here they are floats that may lie outside
    // this range.
    photo.convertTo(result.Photo, CV_8UC3);
    if(scene.JpegQuality > 0) {
        std::vector<unsigned char> bytes;
        // The photo is encoded and decoded in memory to take on the losses of that quality. A
        // quality of 0 skips this step.
        if(!cv::imencode(".jpg", result.Photo, bytes, {cv::IMWRITE_JPEG_QUALITY, scene.JpegQuality})) {
            throw std::runtime_error("the table-top photo cannot be stored as JPEG");
        }
        result.Photo = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }

    for(const CQuadrilateral& box : wordBoxes) {
        result.Words.push_back(Warped(box, view));
    }
    // The order is saucer, cup, spoon, but objects that were not drawn are skipped, so without a
    // cup the spoon comes first.
    for(const cv::Mat1f* mask : {&masks.Saucer, &masks.Cup, &masks.Spoon}) {
        if(!mask->empty()) {
            result.Objects.push_back(Warped(BoundingQuad(*mask), view));
        }
    }
    return result;
}

// Fixed scenes for the tests. Fields that a case does not set keep the defaults of CTableTopScene,
// so changing a default also changes these pictures.
CTableTopScene TableTopSceneVariant(int variant)
{
    const std::vector<std::string> fonts = SceneFonts();
    CTableTopScene scene;
    switch(variant) {
    case 0:
        scene.Seed = 1;
        scene.WoodLevel = 62.0;
        scene.Labels = {{"Quality", FirstFont(fonts, 1), 40, CFPoint(70.5, 175.5), -9.0}};
        scene.Painted = {{"Kitchen", FirstFont(fonts, 3), 48, CFPoint(300.5, 430.5), 2.0}};
        scene.Cup = CFPoint(480.0, 250.0);
        scene.Spoon = CFPoint(130.0, 330.0);
        scene.SpoonDegrees = 18.0;
        break;
    case 1:
        scene.Seed = 2;
        scene.WoodLevel = 50.0;
        scene.GrainPeriod = 12.0;
        scene.Labels = {{"Market", FirstFont(fonts, 2), 38, CFPoint(360.5, 130.5), 7.0}};
        scene.Painted = {{"Oak", FirstFont(fonts, 1), 56, CFPoint(80.5, 420.5), -3.0}};
        scene.Cup = CFPoint(200.0, 240.0);
        scene.CupScale = 0.9;
        scene.Spoon = CFPoint(420.0, 330.0);
        scene.SpoonDegrees = -25.0;
        scene.Tilt = 0.08;
        scene.LightAt = CFPoint(0.75, 0.3);
        scene.LightFalloff = 0.6;
        scene.BlurSigma = 1.3;
        scene.NoiseSigma = 6.0;
        scene.JpegQuality = 30;
        break;
    case 2:
        scene.Seed = 3;
        scene.WoodLevel = 78.0;
        scene.GrainPeriod = 7.0;
        scene.Labels = {{"Coffee", FirstFont(fonts, 4), 36, CFPoint(90.5, 120.5), -14.0}};
        scene.Painted = {{"Bakery", FirstFont(fonts, 5), 46, CFPoint(330.5, 445.5), 4.0}};
        scene.Cup = CFPoint(470.0, 200.0);
        scene.CupScale = 1.1;
        scene.Spoon = CFPoint(120.0, 300.0);
        scene.SpoonDegrees = -10.0;
        scene.Tilt = 0.04;
        scene.LightAt = CFPoint(0.2, 0.8);
        scene.BlurSigma = 0.8;
        scene.NoiseSigma = 4.0;
        scene.JpegQuality = 40;
        break;
    // Any number other than 0, 1 and 2 gives this larger scene, so an unknown variant is not
    // reported as an error.
    default:
        scene.Width = 800;
        scene.Height = 600;
        scene.Seed = 4;
        scene.WoodLevel = 45.0;
        scene.GrainPeriod = 10.0;
        scene.Labels = {{"Organic", FirstFont(fonts, 3), 46, CFPoint(440.5, 150.5), 10.0}};
        scene.Painted = {{"Home", FirstFont(fonts, 0), 62, CFPoint(110.5, 540.5), -4.0}};
        scene.Cup = CFPoint(230.0, 280.0);
        scene.CupScale = 1.25;
        scene.Spoon = CFPoint(500.0, 400.0);
        scene.SpoonDegrees = 30.0;
        scene.SpoonScale = 1.2;
        scene.Tilt = 0.07;
        scene.LightAt = CFPoint(0.5, 0.1);
        scene.LightFalloff = 0.7;
        scene.BlurSigma = 1.5;
        scene.NoiseSigma = 7.0;
        scene.JpegQuality = 25;
        break;
    }
    return scene;
}

} // namespace TextTests
