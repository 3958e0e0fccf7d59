// The generic crop with the settings of the card crop on camera-like photos
// of cards and pages lying on contrasting, textured backgrounds: perspective,
// uneven light, sensor noise, blur and JPEG coding, as phones take them.
#include "GeometryTestSupport.h"
#include "image/Crops.h"
#include <opencv2/imgproc.hpp>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

using namespace ImageTest;
using BObj::CPoint;
using Image::IImage;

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
    CPtr<IImage> Image;
    // The document's corners in the module's coordinates (pixel centres at halves).
    std::array<cv::Point2d, 4> Corners;
};

// An identity card: tinted, a darker band at the top, a portrait and lines of text.
cv::Mat renderCard(const CScene& scene, cv::RNG& random)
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
cv::Mat renderPage(cv::RNG& random)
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

cv::Mat renderBackground(const CScene& scene, cv::RNG& random)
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
cv::Point2d project(const CScene& scene, const cv::Size& document, double x, double y)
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

CPhoto takePhoto(const CScene& scene)
{
    cv::RNG random(scene.Seed);
    const cv::Mat document = scene.Card ? renderCard(scene, random) : renderPage(random);
    cv::Mat background = renderBackground(scene, random);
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
        photo.Corners[i] = project(scene, document.size(), corners[i].x, corners[i].y);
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
    cv::Mat bytes;
    cv::Mat(lit + noise).convertTo(bytes, CV_8UC3);
    photo.Image = ColorFromMat(bytes);
    if(scene.Jpeg) {
        BObj::CArray<BYTE> file;
        Services()->SaveImageToMemory(*photo.Image, u".jpg", file);
        CPtr<IImage> decoded;
        Services()->LoadImageFromMemory(decoded, file.GetPtr(), file.Size(), u"photo.jpg");
        photo.Image = decoded;
    }
    return photo;
}

// The card crop's settings: the identity-card aspect ratio, no margin, no
// least area, three edge maps.
CPtr<Image::ICropParams> cardCropParams()
{
    const CPtr<Image::ICropParams> params = BObj::CreateObject<Image::ICropParams>(u"Image.CropParams");
    params->SetFitCutToAspectRatio(true);
    params->SetCutMargin(0);
    params->SetMinAreaFraction(0);
    params->SetAspectRatio(1.585772508336421);
    params->SetEdgeLevels(3);
    return params;
}

const CScene scenes[] = {
    {"card on wood", true, {1600, 1200}, 8, 20, 0.45, {0.04, -0.03}, B_Wood, 0.55, 5, 1.2, true, 11},
    {"card on fabric", true, {1600, 1200}, -12, 28, 0.40, {-0.05, 0.04}, B_Fabric, 0.6, 6, 1.0, true, 12},
    {"card on stone", true, {1280, 960}, 25, 15, 0.50, {0.02, 0.02}, B_Speckled, 0.5, 4, 1.5, true, 13},
    {"dark card on a cloth", true, {1280, 960}, -5, 30, 0.45, {0.0, 0.05}, B_LightCloth, 0.6, 5, 1.0, true, 14},
    {"page on wood", false, {1200, 1600}, 6, 22, 0.62, {0.0, 0.0}, B_Wood, 0.5, 5, 1.3, true, 15},
    {"page on stone", false, {1200, 1600}, -10, 18, 0.60, {0.03, -0.02}, B_Speckled, 0.55, 6, 1.0, true, 16},
    // As a phone takes them: five megapixels, rounded card corners, shadows,
    // glare, the table's edge.
    {"phone: card on wood", true, {2592, 1944}, 6, 18, 0.42, {0.03, -0.02}, B_Wood, 0.55, 4, 2.0, true, 21, true, 0.006,
        0, false},
    {"phone: card with glare", true, {2592, 1944}, -9, 24, 0.38, {-0.04, 0.03}, B_Fabric, 0.6, 4, 1.8, true, 22, true,
        0.005, 60, false},
    {"phone: card by the edge", true, {2592, 1944}, -15, 25, 0.35, {-0.1, 0.2}, B_Speckled, 0.5, 5, 1.8, true, 33, true,
        0.008, 40, true},
    {"phone: dark card", true, {2592, 1944}, -4, 26, 0.40, {0.0, 0.04}, B_LightCloth, 0.6, 4, 1.8, true, 24, true, 0.006,
        0, false},
    {"phone: dark card, 8 MP", true, {3264, 2448}, -4, 26, 0.40, {0.0, 0.04}, B_LightCloth, 0.6, 4, 1.8, true, 24, true,
        0.006, 0, false},
    {"phone: dark card tilted", true, {2592, 1944}, 10, 40, 0.5, {0.0, 0.0}, B_LightCloth, 0.5, 5, 2.0, true, 34, true,
        0.008, 0, false},
    {"phone: small card", true, {2592, 1944}, 35, 20, 0.25, {0.1, 0.1}, B_Wood, 0.5, 5, 1.5, true, 31, true, 0.006, 0,
        true},
    {"phone: page on wood", false, {1944, 2592}, 5, 20, 0.60, {0.0, -0.03}, B_Wood, 0.5, 4, 2.0, true, 25, false, 0.006,
        0, true},
    {"phone: page filling it", false, {1944, 2592}, 3, 10, 0.85, {0.0, 0.0}, B_Fabric, 0.6, 5, 1.5, true, 32, false,
        0.004, 0, false},
    {"phone: page across", false, {2592, 1944}, 80, 15, 0.55, {0.0, 0.0}, B_Speckled, 0.6, 5, 1.5, true, 35, false,
        0.006, 30, false},
};

void PrintTo(const CScene& scene, std::ostream* out)
{
    *out << scene.Name;
}

class CropOnPhotos : public testing::TestWithParam<CScene> {
};

// Every corner within 1% of the document's longer side of where it lies in
// the photo, the corners in the crop's order (from the one of least x + y,
// clockwise), and the hypothesis reliable.
TEST_P(CropOnPhotos, FindsTheDocumentsCorners)
{
    const CScene& scene = GetParam();
    const CPhoto photo = takePhoto(scene);
    const CPtr<Image::ICropHypothesis> hypothesis =
        BObj::CreateObject<Image::ICrop>(u"Image.Crop")->FindHypothesis(photo.Image.Ptr(), cardCropParams().Ptr());
    CPoint corners[4];
    hypothesis->GetCorners(corners);
    std::size_t first = 0;
    for(std::size_t i = 1; i < 4; ++i) {
        if(photo.Corners[i].x + photo.Corners[i].y < photo.Corners[first].x + photo.Corners[first].y) {
            first = i;
        }
    }
    double longer = 0;
    for(std::size_t i = 0; i < 4; ++i) {
        longer = std::max(longer, cv::norm(photo.Corners[(i + 1) % 4] - photo.Corners[i]));
    }
    double worst = 0;
    std::string errors;
    for(std::size_t i = 0; i < 4; ++i) {
        const cv::Point2d truth = photo.Corners[(first + i) % 4];
        const double error = cv::norm(cv::Point2d(corners[i].x, corners[i].y) - truth);
        worst = std::max(worst, error);
        errors += " " + std::to_string(static_cast<int>(std::lround(error)));
    }
    std::printf("[ corners  ] %-24s errors%s px (document %d px)\n", scene.Name, errors.c_str(),
        static_cast<int>(longer));
    EXPECT_LT(worst, 0.01 * longer) << errors;
    EXPECT_FALSE(hypothesis->IsUnreliable());
}

INSTANTIATE_TEST_SUITE_P(Scenes, CropOnPhotos, testing::ValuesIn(scenes), [](const auto& info) {
    std::string name;
    for(const char* c = info.param.Name; *c != 0; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
});

} // namespace
