// Photos of cards and pages lying on contrasting, textured backgrounds, as
// phones take them: perspective, uneven light, rounded card corners,
// shadows, glare, sensor noise and blur, with the document's true corners.
#pragma once
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace DocumentPhotos {

enum TBackground { B_Wood, B_Fabric, B_Speckled, B_LightCloth };

struct CScene {
    const char* Name;
    bool Card;
    cv::Size Photo;
    // In-plane turn and tilt away from the camera, degrees.
    double Turn;
    double Tilt;
    // The document's longer side in the photo, roughly, as a share of the photo's width.
    double Share;
    // The document's centre, shifted from the photo's by these shares of its size.
    cv::Point2d Offset;
    TBackground Background;
    // Light falls from one side: the far side gets this share of the near side's light.
    double Light;
    double Noise;
    double Blur;
    bool Jpeg;
    unsigned Seed;
    // Photo-like extras: the card's rounded corners, the document's soft
    // shadow on the background (offset, as a share of the photo's width), a
    // glare spot on the document (peak brightness added) and the table's
    // edge crossing the background.
    bool Rounded = false;
    double Shadow = 0;
    double Glare = 0;
    bool TableEdge = false;
};

struct CPhoto {
    // Blue, green, red bytes.
    cv::Mat Bgr;
    // The document's corners in the module's coordinates (pixel centres at
    // halves), clockwise from its own top-left.
    std::array<cv::Point2d, 4> Corners;
};

// An identity card: tinted, a darker band at the top, a portrait and lines of text.
inline cv::Mat RenderCard(const CScene& scene, cv::RNG& random)
{
    const bool dark = scene.Background == B_LightCloth;
    cv::Mat card(540, 856, CV_8UC3, dark ? cv::Scalar(120, 70, 40) : cv::Scalar(215, 228, 236));
    cv::rectangle(card, cv::Rect(0, 0, 856, 110), dark ? cv::Scalar(150, 95, 60) : cv::Scalar(170, 190, 205), cv::FILLED);
    cv::rectangle(card, cv::Rect(40, 150, 220, 290), cv::Scalar(120, 130, 150), cv::FILLED);
    cv::circle(card, cv::Point(150, 260), 60, cv::Scalar(90, 100, 120), cv::FILLED);
    const cv::Scalar ink = dark ? cv::Scalar(235, 235, 235) : cv::Scalar(50, 45, 40);
    for(int row = 0; row < 8; ++row) {
        const int words = 2 + random.uniform(0, 3);
        int x = 300;
        for(int word = 0; word < words && x < 800; ++word) {
            const int width = random.uniform(40, 140);
            cv::rectangle(card, cv::Rect(x, 150 + row * 42, std::min(width, 820 - x), 18), ink, cv::FILLED);
            x += width + 20;
        }
    }
    return card;
}

// A printed page: white, a heading and paragraphs of text lines.
inline cv::Mat RenderPage(cv::RNG& random)
{
    cv::Mat page(1188, 840, CV_8UC3, cv::Scalar(246, 246, 244));
    cv::rectangle(page, cv::Rect(90, 90, 420, 34), cv::Scalar(40, 40, 40), cv::FILLED);
    for(int row = 0; row < 36; ++row) {
        if(row % 9 == 8) {
            continue;
        }
        const int right = row % 9 == 7 ? random.uniform(250, 600) : random.uniform(700, 750);
        for(int x = 90; x < right;) {
            const int width = random.uniform(30, 110);
            cv::rectangle(page, cv::Rect(x, 170 + row * 27, std::min(width, right - x), 12), cv::Scalar(60, 60, 60),
                cv::FILLED);
            x += width + 14;
        }
    }
    return page;
}

inline cv::Mat RenderBackground(const CScene& scene, cv::RNG& random)
{
    const cv::Size size = scene.Photo;
    cv::Mat background(size, CV_32FC3);
    cv::Mat grain(size, CV_32FC1);
    random.fill(grain, cv::RNG::NORMAL, 0, 1);
    switch(scene.Background) {
        case B_Wood: {
            // Dark wood: streaks along the boards, knots of grain between them.
            cv::GaussianBlur(grain, grain, cv::Size(0, 0), 25, 1.5);
            cv::normalize(grain, grain, -1, 1, cv::NORM_MINMAX);
            for(int y = 0; y < size.height; ++y) {
                for(int x = 0; x < size.width; ++x) {
                    const double streak = 0.5 + 0.5 * std::sin(y * 0.11 + 3 * grain.at<float>(y, x));
                    const double board = (y / 140) % 2 == 0 ? 1.0 : 0.85;
                    const double v = board * (45 + 45 * streak);
                    background.at<cv::Vec3f>(y, x) = cv::Vec3f(float(0.45 * v), float(0.7 * v), float(v));
                }
            }
            break;
        }
        case B_Fabric: {
            // A dark woven cloth: a fine weave and lint.
            for(int y = 0; y < size.height; ++y) {
                for(int x = 0; x < size.width; ++x) {
                    const double weave = ((x / 3 + y / 3) % 2 == 0 ? 18 : -18) + 6 * grain.at<float>(y, x);
                    background.at<cv::Vec3f>(y, x) = cv::Vec3f(float(70 + weave), float(45 + weave), float(35 + weave));
                }
            }
            break;
        }
        case B_Speckled: {
            // A speckled stone counter: blobs of light and dark on mid-gray.
            cv::GaussianBlur(grain, grain, cv::Size(0, 0), 3);
            cv::normalize(grain, grain, -1, 1, cv::NORM_MINMAX);
            for(int y = 0; y < size.height; ++y) {
                for(int x = 0; x < size.width; ++x) {
                    const double g = grain.at<float>(y, x);
                    const double v = 85 + 120 * (g > 0.35 ? 1.0 : g < -0.35 ? -0.5 : 0.2 * g);
                    background.at<cv::Vec3f>(y, x) = cv::Vec3f(float(v), float(v * 0.95), float(v * 0.9));
                }
            }
            break;
        }
        case B_LightCloth: {
            // A light checked tablecloth under a dark card.
            for(int y = 0; y < size.height; ++y) {
                for(int x = 0; x < size.width; ++x) {
                    const bool line = (x % 40) < 6 || (y % 40) < 6;
                    const double v = (line ? 190 : 235) + 8 * grain.at<float>(y, x);
                    background.at<cv::Vec3f>(y, x) = cv::Vec3f(float(v), float(line ? v * 0.8 : v), float(v));
                }
            }
            break;
        }
    }
    return background;
}

// The document's point as the camera sees it: turned in its plane, tilted
// away from the camera and scaled so that its longer side is about the share
// of the photo's width.
inline cv::Point2d Project(const CScene& scene, const cv::Size& document, double x, double y)
{
    const double turn = scene.Turn * CV_PI / 180;
    const double tilt = scene.Tilt * CV_PI / 180;
    const double longer = std::max(document.width, document.height);
    const double scale = scene.Share * scene.Photo.width / longer;
    const double cx = (x - document.width / 2.0) * scale;
    const double cy = (y - document.height / 2.0) * scale;
    const double tx = std::cos(turn) * cx - std::sin(turn) * cy;
    const double ty = std::sin(turn) * cx + std::cos(turn) * cy;
    const double distance = 1.2 * scene.Photo.width;
    const double z = distance + ty * std::sin(tilt);
    const cv::Point2d centre(scene.Photo.width * (0.5 + scene.Offset.x), scene.Photo.height * (0.5 + scene.Offset.y));
    return centre + cv::Point2d(distance * tx / z, distance * ty * std::cos(tilt) / z);
}

// The scene's photo before the camera codes it.
inline CPhoto TakePhoto(const CScene& scene)
{
    cv::RNG random(scene.Seed);
    const cv::Mat document = scene.Card ? RenderCard(scene, random) : RenderPage(random);
    cv::Mat background = RenderBackground(scene, random);
    const cv::Size size = scene.Photo;
    if(scene.TableEdge) {
        // The table ends below: a dark floor beyond a slanted edge.
        const int left = size.height * 9 / 10;
        const int right = size.height * 8 / 10;
        std::vector<cv::Point> floor{{0, left}, {size.width, right}, {size.width, size.height}, {0, size.height}};
        cv::fillConvexPoly(background, floor, cv::Scalar(25, 22, 20), cv::LINE_AA);
    }
    CPhoto photo;
    cv::Point2f from[4];
    cv::Point2f to[4];
    const cv::Point2d corners[4] = {{0, 0}, {double(document.cols), 0}, {double(document.cols), double(document.rows)},
        {0, double(document.rows)}};
    for(int i = 0; i < 4; ++i) {
        photo.Corners[i] = Project(scene, document.size(), corners[i].x, corners[i].y);
        // OpenCV puts pixel centres at whole values.
        from[i] = cv::Point2f(corners[i] - cv::Point2d(0.5, 0.5));
        to[i] = cv::Point2f(photo.Corners[i] - cv::Point2d(0.5, 0.5));
    }
    const cv::Mat homography = cv::getPerspectiveTransform(from, to);
    // What the document covers: its rectangle, or the card's with corners
    // rounded as identity cards have them (3.18 of 85.6 mm).
    cv::Mat shape(document.size(), CV_8UC1, cv::Scalar(255));
    if(scene.Rounded) {
        shape = 0;
        const int r = static_cast<int>(std::lround(document.cols * 3.18 / 85.6));
        const int w = document.cols;
        const int h = document.rows;
        cv::rectangle(shape, cv::Rect(r, 0, w - 2 * r, h), cv::Scalar(255), cv::FILLED);
        cv::rectangle(shape, cv::Rect(0, r, w, h - 2 * r), cv::Scalar(255), cv::FILLED);
        for(const cv::Point centre : {cv::Point(r, r), cv::Point(w - 1 - r, r), cv::Point(w - 1 - r, h - 1 - r),
                 cv::Point(r, h - 1 - r)}) {
            cv::circle(shape, centre, r, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        }
    }
    cv::Mat seen;
    cv::Mat cover;
    cv::warpPerspective(document, seen, homography, size, cv::INTER_AREA);
    cv::warpPerspective(shape, cover, homography, size, cv::INTER_LINEAR);
    cv::Mat alpha;
    cover.convertTo(alpha, CV_32F, 1.0 / 255);
    if(scene.Shadow > 0) {
        // The document lifted a little off the table: a soft shadow beside it.
        const double offset = scene.Shadow * size.width;
        const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, offset, 0, 1, 1.3 * offset);
        cv::Mat shade;
        cv::warpAffine(alpha, shade, shift, size);
        cv::GaussianBlur(shade, shade, cv::Size(0, 0), 1.5 * offset);
        cv::Mat darker;
        cv::merge(std::vector<cv::Mat>(3, 1 - 0.45 * shade), darker);
        background = background.mul(darker);
    }
    cv::Mat paper;
    seen.convertTo(paper, CV_32FC3);
    if(scene.Glare > 0) {
        // A glossy spot where the lamp shows on the document.
        cv::Mat spot(size, CV_32FC1, cv::Scalar(0));
        const cv::Point2d at = 0.7 * photo.Corners[1] + 0.3 * photo.Corners[3];
        cv::circle(spot, at, static_cast<int>(0.04 * size.width), cv::Scalar(1), cv::FILLED, cv::LINE_AA);
        cv::GaussianBlur(spot, spot, cv::Size(0, 0), 0.04 * size.width);
        cv::normalize(spot, spot, 0, scene.Glare, cv::NORM_MINMAX);
        cv::Mat glare;
        cv::merge(std::vector<cv::Mat>(3, spot), glare);
        paper += glare;
    }
    cv::Mat alpha3;
    cv::merge(std::vector<cv::Mat>(3, alpha), alpha3);
    cv::Mat lit = paper.mul(alpha3) + background.mul(cv::Scalar::all(1) - alpha3);
    // Light falls from one side: the far side gets the scene's share of it
    // (worked out on a coarse grid, it changes slowly).
    const cv::Size coarse((size.width + 7) / 8, (size.height + 7) / 8);
    cv::Mat light(coarse, CV_32FC1);
    const cv::Point2d lamp(-0.3 * size.width, -0.2 * size.height);
    const double reach = std::hypot(1.3 * size.width, 1.2 * size.height);
    for(int y = 0; y < coarse.height; ++y) {
        float* row = light.ptr<float>(y);
        for(int x = 0; x < coarse.width; ++x) {
            const double far = std::hypot(8 * x + 4 - lamp.x, 8 * y + 4 - lamp.y) / reach;
            row[x] = static_cast<float>(1 - (1 - scene.Light) * std::min(1.0, far));
        }
    }
    cv::resize(light, light, size, 0, 0, cv::INTER_LINEAR);
    cv::Mat light3;
    cv::merge(std::vector<cv::Mat>(3, light), light3);
    lit = lit.mul(light3);
    if(scene.Blur > 0) {
        cv::GaussianBlur(lit, lit, cv::Size(0, 0), scene.Blur);
    }
    cv::Mat noise(size, CV_32FC3);
    random.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(scene.Noise));
    cv::Mat(lit + noise).convertTo(photo.Bgr, CV_8UC3);
    return photo;
}

// The corner of least x + y first, then clockwise: the order in which the
// crops give a document's corners.
inline std::array<cv::Point2d, 4> InPlaceOrder(const std::array<cv::Point2d, 4>& corners)
{
    std::size_t first = 0;
    for(std::size_t i = 1; i < 4; ++i) {
        if(corners[i].x + corners[i].y < corners[first].x + corners[first].y) {
            first = i;
        }
    }
    std::array<cv::Point2d, 4> ordered;
    for(std::size_t i = 0; i < 4; ++i) {
        ordered[i] = corners[(first + i) % 4];
    }
    return ordered;
}

// The document's longer side in the photo.
inline double LongerSide(const std::array<cv::Point2d, 4>& corners)
{
    double longer = 0;
    for(std::size_t i = 0; i < 4; ++i) {
        longer = std::max(longer, cv::norm(corners[(i + 1) % 4] - corners[i]));
    }
    return longer;
}

} // namespace DocumentPhotos
