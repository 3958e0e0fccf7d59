// Ruled grids as a camera or a scanner would give them: straight ruling
// lines drawn across a page, seen through a homography (turn and slight
// perspective), under uneven light, then blurred and noised like a camera
// picture; or hard-edged (binary) lines as a black-and-white scan gives them.
// The true crossings come along, mapped by the same homography.
#pragma once
#include "support/TestImages.h"
#include "geometry/FPoint.h"
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace FormsTest {

struct CGridPhotoSettings {
    int Width = 1800;
    int Height = 1350;
    // Ruling lines across and down (the grid has one field fewer each way).
    int Columns = 10;
    int Rows = 10;
    // The grid's corners in the flat page, as shares of the image's sides.
    double Left = 0.1;
    double Top = 0.1;
    double Right = 0.9;
    double Bottom = 0.9;
    // Turn of the page around the image centre, degrees.
    double Angle = 0.0;
    // Perspective: the far (top) side of the grid shrinks by this share of
    // its width, the near side keeps it.
    double Keystone = 0.0;
    // Half the stroke width in pixels.
    double HalfWidth = 1.5;
    // Hard edges: a pixel is ink or paper, nothing between.
    bool Binary = false;
    // Darkness of the ink relative to the paper, 0 ... 1.
    double Ink = 1.0;
    // Paper brightness at the top-left and at the bottom-right corner (0 ... 255);
    // a vignette darkens the corners by `Vignette` times the paper there.
    double LightFrom = 255.0;
    double LightTo = 255.0;
    double Vignette = 0.0;
    // Gaussian blur sigma and gray-level noise sigma of the camera.
    double Blur = 0.0;
    double Noise = 0.0;
    // JPEG quality of the saved picture (0: not compressed).
    int JpegQuality = 0;
};

struct CGridPhoto {
    BObj::CPtr<Image::IImage> Image;
    // Every crossing of a column line with a row line, where the image shows it.
    std::vector<CFPoint> Crossings;
};

inline CFPoint Mapped(const cv::Matx33d& h, double x, double y)
{
    const cv::Vec3d p = h * cv::Vec3d(x, y, 1.0);
    return CFPoint(p[0] / p[2], p[1] / p[2]);
}

// Coverage of a pixel centre at distance d from the stroke's axis.
inline double Coverage(double d, const CGridPhotoSettings& s)
{
    if(s.Binary) {
        return d <= s.HalfWidth ? 1.0 : 0.0;
    }
    return std::clamp(s.HalfWidth + 0.5 - d, 0.0, 1.0);
}

inline CGridPhoto PhotographGrid(const CGridPhotoSettings& s, unsigned seed = 1)
{
    const double w = s.Width;
    const double h = s.Height;
    // The flat grid's corners and where the camera puts them.
    const std::vector<cv::Point2d> flat{{s.Left * w, s.Top * h}, {s.Right * w, s.Top * h},
        {s.Right * w, s.Bottom * h}, {s.Left * w, s.Bottom * h}};
    const double inset = s.Keystone * (s.Right - s.Left) * w / 2;
    std::vector<cv::Point2d> seen{{flat[0].x + inset, flat[0].y}, {flat[1].x - inset, flat[1].y}, flat[2], flat[3]};
    const double turn = s.Angle * std::numbers::pi / 180;
    for(cv::Point2d& p : seen) {
        const double dx = p.x - w / 2;
        const double dy = p.y - h / 2;
        p = cv::Point2d(w / 2 + std::cos(turn) * dx - std::sin(turn) * dy, h / 2 + std::sin(turn) * dx + std::cos(turn) * dy);
    }
    std::vector<cv::Point2f> from;
    std::vector<cv::Point2f> to;
    for(std::size_t i = 0; i < 4; ++i) {
        from.emplace_back(static_cast<float>(flat[i].x), static_cast<float>(flat[i].y));
        to.emplace_back(static_cast<float>(seen[i].x), static_cast<float>(seen[i].y));
    }
    const cv::Matx33d homography(cv::getPerspectiveTransform(from, to));

    std::vector<double> xs;
    std::vector<double> ys;
    for(int i = 0; i < s.Columns; ++i) {
        xs.push_back((s.Left + (s.Right - s.Left) * i / (s.Columns - 1)) * w);
    }
    for(int i = 0; i < s.Rows; ++i) {
        ys.push_back((s.Top + (s.Bottom - s.Top) * i / (s.Rows - 1)) * h);
    }
    // Lines stay straight under a homography: each ruling is the segment
    // between its mapped ends. Steep ones are drawn row by row, flat ones
    // column by column, over a few pixels either side of the axis.
    cv::Mat ink(s.Height, s.Width, CV_64FC1, cv::Scalar(0.0));
    const int reach = static_cast<int>(std::ceil(s.HalfWidth)) + 3;
    const auto draw = [&](const CFPoint& a, const CFPoint& b, bool steep) {
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length = std::hypot(dx, dy);
        const double from0 = steep ? std::min(a.y, b.y) : std::min(a.x, b.x);
        const double to0 = steep ? std::max(a.y, b.y) : std::max(a.x, b.x);
        for(int along = static_cast<int>(std::floor(from0)) - reach; along <= static_cast<int>(std::ceil(to0)) + reach;
            ++along) {
            const double t = steep ? (along - a.y) / dy : (along - a.x) / dx;
            const double centre = steep ? a.x + t * dx : a.y + t * dy;
            for(int across = static_cast<int>(std::floor(centre)) - reach;
                across <= static_cast<int>(std::ceil(centre)) + reach; ++across) {
                const int x = steep ? across : along;
                const int y = steep ? along : across;
                if(x < 0 || y < 0 || x >= s.Width || y >= s.Height) {
                    continue;
                }
                const double u = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (length * length), 0.0, 1.0);
                const double d = std::hypot(x - (a.x + u * dx), y - (a.y + u * dy));
                double& pixel = ink.at<double>(y, x);
                pixel = std::max(pixel, Coverage(d, s));
            }
        }
    };
    for(double x : xs) {
        draw(Mapped(homography, x, ys.front()), Mapped(homography, x, ys.back()), true);
    }
    for(double y : ys) {
        draw(Mapped(homography, xs.front(), y), Mapped(homography, xs.back(), y), false);
    }

    cv::Mat brightness(s.Height, s.Width, CV_64FC1);
    const double diagonal = std::hypot(w, h);
    for(int y = 0; y < s.Height; ++y) {
        for(int x = 0; x < s.Width; ++x) {
            const double along = (x + y) / (w + h);
            const double fromCentre = std::hypot(x - w / 2, y - h / 2) / (diagonal / 2);
            const double paper = (s.LightFrom + (s.LightTo - s.LightFrom) * along) * (1 - s.Vignette * fromCentre * fromCentre);
            brightness.at<double>(y, x) = paper * (1 - s.Ink * ink.at<double>(y, x));
        }
    }
    if(s.Blur > 0) {
        cv::GaussianBlur(brightness, brightness, cv::Size(0, 0), s.Blur);
    }
    if(s.Noise > 0) {
        cv::Mat noise(s.Height, s.Width, CV_64FC1);
        cv::RNG random(seed);
        random.fill(noise, cv::RNG::NORMAL, 0.0, s.Noise);
        brightness += noise;
    }
    cv::Mat picture(s.Height, s.Width, CV_8UC1);
    for(int y = 0; y < s.Height; ++y) {
        for(int x = 0; x < s.Width; ++x) {
            picture.at<unsigned char>(y, x) =
                static_cast<unsigned char>(std::clamp(std::round(brightness.at<double>(y, x)), 0.0, 255.0));
        }
    }
    if(s.JpegQuality > 0) {
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", picture, bytes, {cv::IMWRITE_JPEG_QUALITY, s.JpegQuality});
        picture = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
    }
    // Gray images of the image module hold darkness.
    std::vector<BObj::BYTE> darkness(static_cast<std::size_t>(s.Width) * s.Height);
    for(int y = 0; y < s.Height; ++y) {
        for(int x = 0; x < s.Width; ++x) {
            darkness[static_cast<std::size_t>(y) * s.Width + x] =
                static_cast<BObj::BYTE>(255 - picture.at<unsigned char>(y, x));
        }
    }
    CGridPhoto photo;
    photo.Image = TestSupport::MakeGrayImage(s.Width, s.Height, darkness);
    for(double x : xs) {
        for(double y : ys) {
            photo.Crossings.push_back(Mapped(homography, x, y));
        }
    }
    return photo;
}

// How the found points meet the true crossings: the crossings with a point
// within the tolerance, the largest distance from such a crossing to its
// nearest point, the points farther than the tolerance from every crossing,
// and the pairs of points closer than the tolerance to each other.
struct CCrossingsMatch {
    int Found = 0;
    double WorstError = 0.0;
    int Strays = 0;
    int Repeats = 0;
};

inline CCrossingsMatch MatchCrossings(const std::vector<CFPoint>& crossings, const std::vector<CFPoint>& points,
    double tolerance)
{
    const auto distance = [](const CFPoint& a, const CFPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    CCrossingsMatch match;
    for(const CFPoint& crossing : crossings) {
        double best = 1e9;
        for(const CFPoint& point : points) {
            best = std::min(best, distance(crossing, point));
        }
        if(best <= tolerance) {
            ++match.Found;
            match.WorstError = std::max(match.WorstError, best);
        }
    }
    for(std::size_t i = 0; i < points.size(); ++i) {
        double best = 1e9;
        for(const CFPoint& crossing : crossings) {
            best = std::min(best, distance(crossing, points[i]));
        }
        match.Strays += best > tolerance ? 1 : 0;
        for(std::size_t j = i + 1; j < points.size(); ++j) {
            match.Repeats += distance(points[i], points[j]) <= tolerance ? 1 : 0;
        }
    }
    return match;
}

} // namespace FormsTest
