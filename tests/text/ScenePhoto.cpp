/*
 * Draws artificial photos of words whose true outlines are known. Words are blended one after
 * another onto a flat float scene, and the box of each word's ink is noted on the way. The
 * finished scene is then warped by a 3 by 3 view matrix, and the same matrix carries the boxes to
 * quadrilaterals, so picture and outlines stay in step. The glyph drawing also serves to give the
 * ink of a single word without a scene. Area and intersection of quadrilaterals are computed on
 * their convex hulls.
 */
#include "ScenePhoto.h"
#include "support/FreeTypeFont.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace TextTests {

namespace {

// Coverage at or above this share counts as ink.
constexpr float InkCoverage = 0.5F;

// The channels run blue, green, red, as in the background, so the plate is a dark blue.
const cv::Vec3f DarkInk(40.0F, 35.0F, 30.0F);
const cv::Vec3f LightInk(225.0F, 235.0F, 235.0F);
const cv::Vec3f PlateColour(90.0F, 60.0F, 45.0F);

// A light gradient with soft ripples, as blue, green, red.
cv::Mat3f Background(int width, int height)
{
    cv::Mat3f scene(height, width);
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            // The base stays between about 134 and 236 (175 - 25 - 16 and 175 + 45 + 16), so dark
            // ink stands out anywhere on it, while light ink needs a plate behind it.
            const double base = 175.0 + 45.0 * x / width - 25.0 * y / height
                + 10.0 * std::sin(x / 23.0) * std::cos(y / 17.0) + 6.0 * std::sin((x + 2.0 * y) / 7.0);
            scene(y, x) = cv::Vec3f(static_cast<float>(0.9 * base), static_cast<float>(base),
                static_cast<float>(std::min(255.0, 1.05 * base)));
        }
    }
    return scene;
}

// The coverage (0 to 1) of the word's glyphs from the pen position.
cv::Mat1f WordCoverage(FT_Face face, const CPhotoWord& word, int width, int height)
{
    // A width of 0 tells FreeType to use the height for both.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(word.PixelSize));
    cv::Mat1f coverage = cv::Mat1f::zeros(height, width);
    double penX = word.X;
    for(const char character : word.Text) {
        // Plain char may be signed; without the cast a code above 127 would turn into a huge
        // character code. Each load overwrites the face's glyph slot, so the bitmap has to be
        // copied before the next one.
        FT_Load_Char(face, static_cast<unsigned char>(character), FT_LOAD_RENDER);
        const FT_GlyphSlot glyph = face->glyph;
        const int left = static_cast<int>(std::lround(penX)) + glyph->bitmap_left;
        // bitmap_top counts upwards from the baseline while image rows run downwards, hence the
        // subtraction; word.Y is the baseline.
        const int top = static_cast<int>(std::lround(word.Y)) - glyph->bitmap_top;
        for(int r = 0; r < static_cast<int>(glyph->bitmap.rows); ++r) {
            for(int c = 0; c < static_cast<int>(glyph->bitmap.width); ++c) {
                const int x = left + c;
                const int y = top + r;
                if(x >= 0 && x < width && y >= 0 && y < height) {
                    // Rows are pitch bytes apart, which can differ from the bitmap's width.
                    const float value = glyph->bitmap.buffer[r * glyph->bitmap.pitch + c] / 255.0F;
                    // Taking the maximum keeps a glyph's empty margin from erasing its neighbour's
                    // ink, and keeps overlaps at 1 or below.
                    coverage(y, x) = std::max(coverage(y, x), value);
                }
            }
        }
        // Advances come in 1/64 pixel. The pen keeps the fraction and is rounded only for drawing,
        // so rounding errors do not add up along the word.
        penX += glyph->advance.x / 64.0;
    }
    return coverage;
}

// The box of the ink, in continuous coordinates (pixel x covers [x, x + 1)).
cv::Rect InkBox(const cv::Mat1f& coverage)
{
    // Pixels below half coverage do not widen the box, although Paint still blends them into the
    // scene.
    cv::Mat1b ink = coverage >= InkCoverage;
    const cv::Rect box = cv::boundingRect(ink);
    if(box.area() == 0) {
        throw std::runtime_error("a photo word has no ink inside the scene");
    }
    return box;
}

// Plain alpha blending: coverage 0 keeps the scene, 1 replaces it, and 0.25 mixes in a quarter of
// the colour. The coverage must be as large as the scene.
void Paint(cv::Mat3f& scene, const cv::Mat1f& coverage, const cv::Vec3f& colour)
{
    for(int y = 0; y < scene.rows; ++y) {
        for(int x = 0; x < scene.cols; ++x) {
            const float a = coverage(y, x);
            scene(y, x) = (1.0F - a) * scene(y, x) + a * colour;
        }
    }
}


// Clockwise on the image from the top left, the order the photo's word quadrilaterals inherit.
// Right and bottom are the outer pixel edges: x = 10 with width 5 ends at 15.
std::vector<cv::Point2f> Corners(const cv::Rect& box)
{
    const auto l = static_cast<float>(box.x);
    const auto t = static_cast<float>(box.y);
    const auto r = static_cast<float>(box.x + box.width);
    const auto b = static_cast<float>(box.y + box.height);
    return {{l, t}, {r, t}, {r, b}, {l, b}};
}

// The hull puts the corners into a consistent order around a convex outline, which the
// intersection needs, so the order of the corners in q does not matter.
std::vector<cv::Point2f> Hull(const CQuadrilateral& q)
{
    std::vector<cv::Point2f> points;
    for(const CFPoint& p : q) {
        points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    std::vector<cv::Point2f> hull;
    cv::convexHull(points, hull);
    return hull;
}

} // namespace

// Copies row by row, three bytes per pixel with the channel order unchanged. Each line taken from
// the writer is released before the next is asked for.
BObj::CPtr<Image::IImage> ToModuleImage(const cv::Mat3b& photo)
{
    BObj::CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    BObj::CPtr<Image::IImage> image;
    services->CreateColorImage(image, photo.cols, photo.rows, 0, 0);
    const auto writer = BObj::CheckedCast<Image::IRGBImageWriter>(image->GetWriter());
    for(int y = 0; y < photo.rows; ++y) {
        Image::BYTE* line = writer->GetLine(y);
        std::copy(photo.ptr<Image::BYTE>(y), photo.ptr<Image::BYTE>(y) + 3 * photo.cols, line);
        writer->ReleaseLine(y);
    }
    return image;
}

std::vector<CPhotoWord> ScenePhotoWords(int width, int height)
{
    const double w = width;
    const double h = height;
    // Sizes follow the height but have a floor: height 600 gives 60 and 37, height 200 gives 24
    // and 18. Positions are pure shares of the scene, so they keep shrinking below that.
    const int title = std::max(24, height / 10);
    const int body = std::max(18, height / 16);
    return {
        {"Garden", title, 0.12 * w, 0.22 * h, false},
        {"Fresh", body, 0.12 * w, 0.42 * h, false},
        {"bread", body, 0.36 * w, 0.42 * h, false},
        {"daily", body, 0.60 * w, 0.42 * h, false},
        {"OPEN", title, 0.62 * w, 0.70 * h, true},
        {"Market", body, 0.12 * w, 0.72 * h, false},
    };
}

CScenePhoto RenderScenePhotoInView(int width, int height, const std::vector<CPhotoWord>& words,
    const std::array<double, 9>& view, const std::string& fontPath)
{
    TestSupport::CFreeTypeFace freeType(fontPath);
    cv::Mat3f scene = Background(width, height);
    std::vector<cv::Rect> boxes;
    for(const CPhotoWord& word : words) {
        const cv::Mat1f coverage = WordCoverage(freeType.Face(), word, width, height);
        const cv::Rect box = InkBox(coverage);
        if(word.OnPlate) {
            const int margin = word.PixelSize / 3;
            cv::Rect plate(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin);
            // Clipped because OpenCV throws on a region that reaches outside the matrix.
            plate &= cv::Rect(0, 0, width, height);
            scene(plate).setTo(PlateColour);
        }
        // Ink goes on after the plate, which would otherwise cover it.
        Paint(scene, coverage, word.OnPlate ? LightInk : DarkInk);
        boxes.push_back(box);
    }
    // The array is read row by row; the clone gives the matrix its own memory, so the const data
    // behind the cast is never written.
    const cv::Mat viewMatrix = cv::Mat(3, 3, CV_64F, const_cast<double*>(view.data())).clone();
    cv::Mat3b flatPhoto;
    scene.convertTo(flatPhoto, CV_8UC3);
    cv::Mat3b photo;
    // warpPerspective inverts the matrix itself, so the flat-to-photo matrix is right both here
    // and for the corners below. Replicated borders fill the uncovered wedges with scene colours
    // instead of black.
    cv::warpPerspective(flatPhoto, photo, viewMatrix, flatPhoto.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);

    CScenePhoto result;
    result.Image = ToModuleImage(photo);
    for(const cv::Rect& box : boxes) {
        std::vector<cv::Point2f> corners;
        cv::perspectiveTransform(Corners(box), corners, viewMatrix);
        CQuadrilateral quad;
        for(int i = 0; i < 4; ++i) {
            quad[i] = CFPoint(corners[i].x, corners[i].y);
        }
        result.Words.push_back(quad);
    }
    return result;
}

// A tilt of 0 leaves the corners in place. With 0.1 at 1000 by 600, dx is 100 and dy 60, so the
// corners go to (100, 30), (900, 60), (1000, 582) and (0, 600): the top edge shrinks as if farther
// away.
std::array<double, 9> ScenePhotoView(int width, int height, double tilt)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float dx = static_cast<float>(tilt) * w;
    const float dy = static_cast<float>(tilt) * h;
    const std::vector<cv::Point2f> flat = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const std::vector<cv::Point2f> seen = {{dx, 0.5F * dy}, {w - dx, dy}, {w, h - 0.3F * dy}, {0, h}};
    const cv::Mat view = cv::getPerspectiveTransform(flat, seen);
    std::array<double, 9> matrix{};
    for(int i = 0; i < 9; ++i) {
        matrix[static_cast<std::size_t>(i)] = view.at<double>(i / 3, i % 3);
    }
    return matrix;
}

CScenePhoto RenderScenePhoto(int width, int height, const std::vector<CPhotoWord>& words, double tilt,
                             const std::string& fontPath)
{
    return RenderScenePhotoInView(width, height, words, ScenePhotoView(width, height, tilt), fontPath);
}

CDrawnWordInk DrawnWordInk(const CPhotoWord& word, const std::string& fontPath)
{
    TestSupport::CFreeTypeFace freeType(fontPath);
    // The canvas allows two pixel sizes per character plus one spare, and two below the baseline
    // for descenders; it is cropped to the ink afterwards.
    const int width = static_cast<int>(word.X) + 2 * word.PixelSize * static_cast<int>(word.Text.size() + 1);
    const int height = static_cast<int>(word.Y) + 2 * word.PixelSize;
    const cv::Mat1f coverage = WordCoverage(freeType.Face(), word, width, height);
    const cv::Mat1f ink = coverage(InkBox(coverage));
    CDrawnWordInk drawn;
    drawn.Width = ink.cols;
    drawn.Height = ink.rows;
    // The crop shares the canvas's memory and row stride, so its rows are not contiguous and are
    // appended one at a time.
    for(int y = 0; y < ink.rows; ++y) {
        drawn.Coverage.insert(drawn.Coverage.end(), ink.ptr<float>(y), ink.ptr<float>(y) + ink.cols);
    }
    return drawn;
}

double QuadrilateralArea(const CQuadrilateral& q)
{
    return cv::contourArea(Hull(q));
}

double QuadrilateralIntersection(const CQuadrilateral& a, const CQuadrilateral& b)
{
    std::vector<cv::Point2f> common;
    // The return value is the common area, 0 for disjoint shapes; the common polygon itself is not
    // needed.
    return cv::intersectConvexConvex(Hull(a), Hull(b), common);
}

} // namespace TextTests
