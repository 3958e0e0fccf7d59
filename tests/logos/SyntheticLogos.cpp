/*
 * Builds the pictures and patterns that the logo tests work on, all derived from seeds so that a
 * run can be repeated. Drawing is done in brightness (0 black, 255 white) on OpenCV matrices,
 * while the library's gray images hold darkness, so pictures are inverted on the way out and again
 * when read back. One family renders a textured logo at similarity placements over a background;
 * the other draws a box front, warps it into a photograph through a homography and then adds
 * lighting and camera faults. The same placement or view that draws a logo also yields its
 * expected corners, so ground truth and picture cannot drift apart.
 */
#include "SyntheticLogos.h"
#include "logos/LogoFeatures.h"
#include "logos/LogoFinderPrepareImage.h"
#include "support/TestImages.h"
#include "features/ImageToGray.h"
#include "toolset/ModuleServices.h"
#include "image/CoordinatesConverter.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>

namespace TestSupport {

namespace {

// These counts go into the texture generator together with the seed, so changing one changes the
// pictures that existing seeds give.
constexpr int LogoShapes = 260;
constexpr int BackgroundShapes = 160;
constexpr int GroundShapes = 90;
constexpr int ClutterObjects = 6;

// Homogeneous matrix for column vectors: in a product, the rightmost factor acts on the point
// first.
cv::Matx33d translation(double x, double y)
{
    return {1, 0, x, 0, 1, y, 0, 0, 1};
}

// Paints the scene's brightness over the rectangle of the picture.
void paintTexture(cv::Mat& picture, const cv::Rect& box, unsigned seed, int shapes)
{
    // The scene has the box's own size and coordinates, so the texture starts at the box's corner
    // wherever the box lies. Adding 0.5 samples at pixel centres.
    const CTexturedScene scene(seed, box.width, box.height, shapes);
    for(int y = 0; y < box.height; ++y) {
        for(int x = 0; x < box.width; ++x) {
            picture.at<uchar>(box.y + y, box.x + x) = cv::saturate_cast<uchar>(scene.Brightness(x + 0.5, y + 0.5));
        }
    }
}

// Draws the picture onto the canvas through the homography.
void warpOnto(cv::Mat& canvas, const cv::Mat& picture, const cv::Matx33d& homography)
{
    // The homography maps picture to canvas; OpenCV inverts it to find the source of each canvas
    // pixel.
    cv::Mat warped;
    cv::Mat mask;
    cv::warpPerspective(picture, warped, cv::Mat(homography), canvas.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    // An all-white picture warped the same way marks the pixels that the picture covers.
    // Nearest-neighbour sampling keeps the mask at 0 or 255, and without it the black surroundings
    // of the warped picture would overwrite the canvas.
    cv::warpPerspective(cv::Mat(picture.size(), CV_8UC1, cv::Scalar(255)), mask, cv::Mat(homography), canvas.size(),
                        cv::INTER_NEAREST);
    warped.copyTo(canvas, mask);
}

// Letters run from first to first + 25, so 'A' gives capitals and 'a' small letters. The word
// advances the shared generator, so its length and the place of the call affect everything drawn
// afterwards.
std::string randomWord(std::mt19937& random, int letters, char first)
{
    std::uniform_int_distribution<int> letter(0, 25);
    std::string word;
    for(int i = 0; i < letters; ++i) {
        word += static_cast<char>(first + letter(random));
    }
    return word;
}

// Another object on the shelf: a textured front with a word on it.
cv::Mat renderOtherObject(unsigned seed, std::mt19937& random)
{
    std::uniform_int_distribution<int> side(260, 520);
    cv::Mat object(side(random), side(random), CV_8UC1);
    paintTexture(object, cv::Rect(0, 0, object.cols, object.rows), seed, 40);
    cv::putText(object, randomWord(random, 4, 'A'), cv::Point(20, object.rows / 2), cv::FONT_HERSHEY_TRIPLEX, 1.6,
                cv::Scalar(255), 4, cv::LINE_AA);
    return object;
}

// Turns brightness into the library's darkness: 240 becomes 15. The callback gets (x, y), whereas
// at() takes row before column.
BObj::CPtr<Image::IImage> darknessImage(const cv::Mat& brightness)
{
    return MakeGrayImage(brightness.cols, brightness.rows,
                         [&brightness](int x, int y) { return 255 - brightness.at<uchar>(y, x); });
}

// Inverse of darknessImage. The pixels are read as rows of exactly the image's width, without
// padding between them; the cast to size_t comes before the multiplication so that the offset is
// not computed in int.
cv::Mat brightnessOf(Image::IImage* image)
{
    const BObj::CPtr<Image::IImageInfo> info = image->GetInfo();
    std::vector<BObj::BYTE> pixels;
    Image::ReadGrayPixels(image, pixels);
    cv::Mat brightness(info->GetHeight(), info->GetWidth(), CV_8UC1);
    for(int y = 0; y < brightness.rows; ++y) {
        for(int x = 0; x < brightness.cols; ++x) {
            brightness.at<uchar>(y, x) =
                static_cast<uchar>(255 - pixels[static_cast<size_t>(y) * brightness.cols + x]);
        }
    }
    return brightness;
}

// Encodes and decodes in memory, so the result carries the losses of JPEG compression without
// touching the disk.
BObj::CPtr<Image::IImage> jpegRoundTrip(Image::IImage* image)
{
    BObj::CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    BObj::CArray<BObj::BYTE> bytes;
    services->SaveImageToMemory(*image, u".jpg", bytes);
    BObj::CPtr<Image::IImage> result;
    services->LoadImageFromMemory(result, bytes.GetPtr(), bytes.Size(), u"photo.jpg");
    return result;
}

} // namespace

cv::Mat RenderBoxFace(unsigned seed)
{
    // One generator feeds the small print, the star and the lettering in turn. A draw added or
    // moved here changes whatever is drawn after it for the same seed.
    std::mt19937 random(seed);
    cv::Mat face(BoxFaceHeight, BoxFaceWidth, CV_8UC1, cv::Scalar(185));
    // A band with small print at the bottom, a stripe at the top.
    cv::rectangle(face, cv::Rect(0, 380, BoxFaceWidth, 100), cv::Scalar(80), cv::FILLED);
    cv::putText(face, "NET WT 500 g   " + randomWord(random, 6, 'A'), cv::Point(30, 420), cv::FONT_HERSHEY_SIMPLEX,
                0.7, cv::Scalar(225), 2, cv::LINE_AA);
    cv::putText(face, randomWord(random, 12, 'a'), cv::Point(30, 455), cv::FONT_HERSHEY_SIMPLEX, 0.6,
                cv::Scalar(200), 1, cv::LINE_AA);
    cv::rectangle(face, cv::Rect(0, 18, BoxFaceWidth, 16), cv::Scalar(120), cv::FILLED);
    // The logo plate: an emblem and bold lettering with a tagline.
    const cv::Rect plate = BoxLogoRect;
    cv::rectangle(face, plate, cv::Scalar(240), cv::FILLED);
    cv::rectangle(face, plate, cv::Scalar(30), 5, cv::LINE_AA);
    // With the plate at (140, 60) the emblem's centre is (235, 200). Its radius of 72 reaches x =
    // 307, which leaves it clear of the lettering that starts at x = 325.
    const cv::Point emblem(plate.x + 95, plate.y + 140);
    cv::circle(face, emblem, 72, cv::Scalar(45), cv::FILLED, cv::LINE_AA);
    cv::circle(face, emblem, 50, cv::Scalar(235), 9, cv::LINE_AA);
    std::uniform_int_distribution<int> corners(3, 6);
    const int points = corners(random);
    std::vector<cv::Point> star;
    // Outer and inner vertices alternate at radii 34 and 14, starting straight up. With 3 points
    // there are 6 vertices 60 degrees apart, the first at (235, 166). Radius 34 stays inside the
    // ring, whose inner edge is near 45.
    for(int i = 0; i < 2 * points; ++i) {
        const double a = i * std::numbers::pi / points;
        const double r = i % 2 == 0 ? 34 : 14;
        star.emplace_back(emblem.x + static_cast<int>(r * std::sin(a)), emblem.y - static_cast<int>(r * std::cos(a)));
    }
    cv::fillPoly(face, std::vector<std::vector<cv::Point>>{star}, cv::Scalar(215), cv::LINE_AA);
    cv::putText(face, randomWord(random, 5, 'A'), cv::Point(plate.x + 185, plate.y + 150), cv::FONT_HERSHEY_DUPLEX,
                1.5, cv::Scalar(20), 5, cv::LINE_AA);
    cv::putText(face, randomWord(random, 9, 'a'), cv::Point(plate.x + 190, plate.y + 205), cv::FONT_HERSHEY_SIMPLEX,
                0.85, cv::Scalar(60), 2, cv::LINE_AA);
    // Four swatches at x = 330, 382, 434 and 486 with brightness 40, 85, 130 and 175; the last one
    // ends at 526, inside the plate's right edge at 560.
    for(int i = 0; i < 4; ++i) {
        cv::rectangle(face, cv::Rect(plate.x + 190 + 52 * i, plate.y + 232, 40, 18), cv::Scalar(40 + 45 * i),
                      cv::FILLED);
    }
    return face;
}

// Composes the view about the front's centre. Tilt has to stay below 0.5: at that value the
// divisor w reaches 0 on the left edge, and at 1 the formula for k divides by zero.
cv::Matx33d CBoxView::Homography() const
{
    const double half = BoxFaceWidth / 2.0;
    // Chosen so that the right edge, at x = half, gets w = 1 + k * half = 1 / (1 - Tilt), which
    // shrinks it by the factor 1 - Tilt. For Tilt 0.2, w is 1.25 on the right (factor 0.8) and
    // 0.75 on the left, which grows by about 1.33.
    const double k = Tilt / ((1 - Tilt) * half);
    const cv::Matx33d tilt(1, 0, 0, 0, 1, 0, k, 0, 1);
    const double a = Degrees * std::numbers::pi / 180;
    // Image y points down, so positive Degrees turn the front clockwise as seen on the screen.
    const cv::Matx33d turn(Scale * std::cos(a), -Scale * std::sin(a), 0, Scale * std::sin(a), Scale * std::cos(a), 0,
                           0, 0, 1);
    // Read from the right: move the centre to the origin, tilt, turn and scale, then move to the
    // target. The tilt leaves the origin fixed with w = 1, so the centre lands exactly on
    // (CentreX, CentreY).
    return translation(CentreX, CentreY) * turn * tilt * translation(-half, -BoxFaceHeight / 2.0);
}

BObj::CFastArray<CFPoint, 4> CBoxView::LogoCorners() const
{
    const cv::Matx33d h = Homography();
    const cv::Rect& r = BoxLogoRect;
    BObj::CFastArray<CFPoint, 4> corners;
    for(const cv::Point2d& c : {cv::Point2d(r.x, r.y), cv::Point2d(r.x + r.width, r.y),
                                cv::Point2d(r.x + r.width, r.y + r.height), cv::Point2d(r.x, r.y + r.height)}) {
        const cv::Vec3d q = h * cv::Vec3d(c.x, c.y, 1);
        // The division by the third coordinate turns the homogeneous result into a pixel position;
        // it matters as soon as Tilt is not 0, when the third coordinate varies with x.
        corners.Add(CFPoint(q[0] / q[2], q[1] / q[2]));
    }
    return corners;
}

BObj::CPtr<Image::IImage> PhotographBox(int width, int height, const CBoxView& view, const CPhotoFaults& faults,
                                        unsigned seed, bool clutter, bool withBox, unsigned faceSeed)
{
    cv::Mat photo(height, width, CV_8UC1);
    paintTexture(photo, cv::Rect(0, 0, width, height), seed, GroundShapes);
    // Clutter and grain share this generator, so for one seed the grain differs between a
    // photograph with clutter and one without.
    std::mt19937 random(seed);
    if(clutter) {
        std::uniform_real_distribution<double> x(0, width);
        std::uniform_real_distribution<double> y(0, height);
        std::uniform_real_distribution<double> turn(-40, 40);
        std::uniform_real_distribution<double> scale(0.5, 0.9);
        for(int i = 0; i < ClutterObjects; ++i) {
            // The offset gives the objects texture seeds of their own, seed + 1000 to seed + 1005,
            // apart from the ground's.
            const cv::Mat object = renderOtherObject(seed + 1000 + static_cast<unsigned>(i), random);
            const double a = turn(random) * std::numbers::pi / 180;
            const double s = scale(random);
            // Turns and scales the object about its own centre. That centre may fall near the
            // border, in which case the warp cuts off what lies outside.
            const cv::Matx33d place = translation(x(random), y(random)) *
                                      cv::Matx33d(s * std::cos(a), -s * std::sin(a), 0, s * std::sin(a),
                                                  s * std::cos(a), 0, 0, 0, 1) *
                                      translation(-object.cols / 2.0, -object.rows / 2.0);
            warpOnto(photo, object, place);
        }
    }
    // Drawn after the clutter, so no other object can cover the box.
    if(withBox) {
        warpOnto(photo, RenderBoxFace(faceSeed), view.Homography());
    }
    // Lighting and blur are computed in floating point, so values outside 0 to 255 survive until
    // the final cast: gain 1.5 on 200 stays 300 here. Rounding and clipping happen once, after the
    // noise.
    cv::Mat lit(photo.size(), CV_64FC1);
    for(int py = 0; py < height; ++py) {
        for(int px = 0; px < width; ++px) {
            lit.at<double>(py, px) =
                faults.Gain * photo.at<uchar>(py, px) + faults.Offset + faults.Gradient * px / width;
        }
    }
    // An empty kernel size makes OpenCV derive it from sigma, which then has to be positive; hence
    // the test.
    if(faults.BlurSigma > 0) {
        cv::GaussianBlur(lit, lit, cv::Size(0, 0), faults.BlurSigma);
    }
    // The standard requires a positive deviation, so a zero NoiseSigma is replaced by a tiny one,
    // and the loop then draws nothing from it. The noise follows the blur, so the grain itself is
    // not smoothed.
    std::normal_distribution<double> grain(0.0, std::max(faults.NoiseSigma, 1e-9));
    for(int py = 0; py < height; ++py) {
        for(int px = 0; px < width; ++px) {
            const double noise = faults.NoiseSigma > 0 ? grain(random) : 0.0;
            photo.at<uchar>(py, px) = cv::saturate_cast<uchar>(lit.at<double>(py, px) + noise);
        }
    }
    const BObj::CPtr<Image::IImage> image = darknessImage(photo);
    return faults.Jpeg ? jpegRoundTrip(image.Ptr()) : image;
}

CBoxView BoxSampleView()
{
    return {1, 0, 0, BoxSampleWidth / 2.0, BoxSampleHeight / 2.0};
}

BObj::CRect BoxSampleLogoRegion()
{
    // Corners 0 and 2 describe the whole region because the sample view is neither turned nor
    // tilted. The front's origin lies at (500 - 350, 375 - 240) = (150, 135), so the plate covers
    // (290, 195) to (710, 475).
    const BObj::CFastArray<CFPoint, 4> corners = BoxSampleView().LogoCorners();
    return {static_cast<int>(std::lround(corners[0].x)), static_cast<int>(std::lround(corners[0].y)),
            static_cast<int>(std::lround(corners[2].x)), static_cast<int>(std::lround(corners[2].y))};
}

BObj::CPtr<Image::IImage> PhotographBoxSample(unsigned seed)
{
    CPhotoFaults faults;
    faults.NoiseSigma = 3;
    faults.BlurSigma = 0.6;
    // The seed varies the ground and the grain; the face seed keeps its default, so each sample
    // shows the same logo.
    return PhotographBox(BoxSampleWidth, BoxSampleHeight, BoxSampleView(), faults, seed, false);
}

BObj::CPtr<Image::IImage> CropImage(Image::IImage* image, const BObj::CRect& rect)
{
    const cv::Mat brightness = brightnessOf(image);
    // The rectangle has to lie within the image, because OpenCV raises an error for a region that
    // reaches outside.
    return darknessImage(brightness(cv::Rect(rect.left, rect.top, rect.Width(), rect.Height())).clone());
}

BObj::CPtr<Image::IImage> ResizeImage(Image::IImage* image, double factor)
{
    const cv::Mat brightness = brightnessOf(image);
    cv::Mat resized;
    // The empty size lets OpenCV compute it from the factors: 1000 x 750 at 0.5 gives 500 x 375.
    cv::resize(brightness, resized, cv::Size(), factor, factor, factor < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    return darknessImage(resized);
}

BObj::CPtr<Image::IImage> TurnImage(Image::IImage* image, double degrees, double scale)
{
    const cv::Mat brightness = brightnessOf(image);
    const cv::Point2f centre(brightness.cols / 2.0f, brightness.rows / 2.0f);
    // Positive degrees turn counter-clockwise here, opposite to CBoxView and CLogoPlacement.
    cv::Mat turn = cv::getRotationMatrix2D(centre, degrees, scale);
    // RotatedRect counts its angle the other way round, but the upright bounds of a rectangle are
    // the same for both signs.
    const cv::Rect2f bounds = cv::RotatedRect(centre, cv::Size2f(static_cast<float>(brightness.cols * scale),
                                                                 static_cast<float>(brightness.rows * scale)),
                                              static_cast<float>(degrees))
                                  .boundingRect2f();
    // Moves the picture's centre to the centre of the new canvas. For 600 x 450 turned by 90
    // degrees the canvas is about 450 x 600, so the shifts change by -75 and +75; without this,
    // parts would be cut off.
    turn.at<double>(0, 2) += bounds.width / 2.0 - centre.x;
    turn.at<double>(1, 2) += bounds.height / 2.0 - centre.y;
    cv::Mat turned;
    cv::warpAffine(brightness, turned, turn, cv::Size(cvRound(bounds.width), cvRound(bounds.height)), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
    return darknessImage(turned);
}

// Corners are compared index by index, so both lists must start at the same corner and run the
// same way round. A corner off by (3, 4) counts as 5.
double WorstCornerDistance(const BObj::CFastArray<CFPoint, 4>& found, const BObj::CFastArray<CFPoint, 4>& expected)
{
    double worst = 0;
    for(int i = 0; i < 4; ++i) {
        worst = std::max(worst, std::hypot(found[i].x - expected[i].x, found[i].y - expected[i].y));
    }
    return worst;
}

CTexturedScene LogoTexture(unsigned seed)
{
    return CTexturedScene(seed, LogoWidth, LogoHeight, LogoShapes);
}

BObj::CPtr<Image::IImage> MakeLogoImage(unsigned seed)
{
    const CTexturedScene texture = LogoTexture(seed);
    // The identity mapping makes the image's coordinates those of LogoTexture, which the
    // placements also use.
    return RenderScene(texture, LogoWidth, LogoHeight, [](double x, double y) { return CScenePoint{x, y}; });
}

// Turns about the logo's corner (0, 0), not its centre. With 90 degrees and scale 2, (10, 0) goes
// to (0, 20) before the shift.
CFPoint CLogoPlacement::Map(const CFPoint& p) const
{
    const double a = Degrees * std::numbers::pi / 180;
    return {Scale * (std::cos(a) * p.x - std::sin(a) * p.y) + ShiftX,
            Scale * (std::sin(a) * p.x + std::cos(a) * p.y) + ShiftY};
}

// Undoes Map in reverse order: shift, scale, then the transposed rotation. Scale must not be 0.
// Continuing Map's example, (0, 20) becomes (0, 10) and then (10, 0).
CFPoint CLogoPlacement::MapBack(const CFPoint& q) const
{
    const double a = Degrees * std::numbers::pi / 180;
    const double x = (q.x - ShiftX) / Scale;
    const double y = (q.y - ShiftY) / Scale;
    return {std::cos(a) * x + std::sin(a) * y, -std::sin(a) * x + std::cos(a) * y};
}

BObj::CFastArray<CFPoint, 4> CLogoPlacement::Corners() const
{
    BObj::CFastArray<CFPoint, 4> corners;
    for(const CFPoint& corner : {CFPoint(0, 0), CFPoint(LogoWidth, 0), CFPoint(LogoWidth, LogoHeight),
                                 CFPoint(0, LogoHeight)}) {
        corners.Add(Map(corner));
    }
    return corners;
}

CLogoPlacement CentredPlacement(double degrees, double scale, double centreX, double centreY, unsigned logoSeed)
{
    CLogoPlacement placement{degrees, scale, 0, 0, logoSeed};
    // With the shifts still 0 this shows where turning and scaling alone put the centre; the rest
    // is the shift. At 0 degrees and scale 0.5, the centre (300, 225) goes to (150, 112.5), so a
    // target of (400, 300) needs the shift (250, 187.5).
    const CFPoint centre = placement.Map(CFPoint(LogoWidth / 2.0, LogoHeight / 2.0));
    placement.ShiftX = centreX - centre.x;
    placement.ShiftY = centreY - centre.y;
    return placement;
}

BObj::CPtr<Image::IImage> MakeLogoScene(int width, int height, unsigned backgroundSeed,
                                        const std::vector<CLogoPlacement>& placements)
{
    // Placements with the same seed share one texture.
    std::map<unsigned, CTexturedScene> logos;
    for(const CLogoPlacement& placement : placements) {
        logos.try_emplace(placement.LogoSeed, LogoTexture(placement.LogoSeed));
    }
    const CTexturedScene background(backgroundSeed, width, height, BackgroundShapes);
    return MakeGrayImage(width, height, [&](int x, int y) {
        const CFPoint centre(x + 0.5, y + 0.5);
        // A negative value means that no logo covers the pixel. The loop does not stop at the
        // first hit, so where placements overlap the last in the list shows.
        double brightness = -1;
        for(const CLogoPlacement& placement : placements) {
            const CFPoint p = placement.MapBack(centre);
            if(p.x >= 0 && p.x < LogoWidth && p.y >= 0 && p.y < LogoHeight) {
                brightness = logos.at(placement.LogoSeed).Brightness(p.x, p.y);
            }
        }
        if(brightness < 0) {
            brightness = background.Brightness(centre.x, centre.y);
        }
        return 255 - static_cast<int>(std::lround(brightness));
    });
}

BObj::CPtr<Image::CLogoPattern> MakeLogoPattern(Image::IImage* logo, int featureType, const char16_t* name)
{
    const BObj::CPtr<Image::ICompoundCoordinatesConverter> converter =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    // Preparing also sets up the converter, which afterwards leads from prepared coordinates back
    // to the logo's. It must therefore run before any ConvertFloatPointBack.
    const BObj::CPtr<Image::IImage> prepared = Image::PrepareLogoImage(logo, 0, BObj::rational(0), converter.Ptr());
    BObj::CArray<CFeaturePointWithDescriptor> points;
    Image::ExtractLogoFeatures(Image::CreateLogoFeatureObjects(featureType), prepared.Ptr(), points);
    // Measures the scale by mapping a horizontal segment of 100 prepared pixels back. If it spans
    // 200 logo pixels, scale is 2 and a point of size 6 gets size 12. One factor serves both axes,
    // so the preparation has to scale them alike.
    double x0 = 0, y0 = 0, x1 = 100, y1 = 0;
    converter->ConvertFloatPointBack(x0, y0);
    converter->ConvertFloatPointBack(x1, y1);
    const double scale = std::hypot(x1 - x0, y1 - y0) / 100;
    const BObj::CPtr<Image::IImageInfo> info = logo->GetInfo();
    BObj::CArray<CFeaturePointWithDescriptor> inside;
    for(CFeaturePointWithDescriptor point : points) {
        double x = point.Point.Position.x;
        double y = point.Point.Position.y;
        converter->ConvertFloatPointBack(x, y);
        // Points that map back beyond the logo's first or last pixel are dropped, so the pattern
        // holds positions inside its own image.
        if(x >= 0 && y >= 0 && x <= info->GetWidth() - 1 && y <= info->GetHeight() - 1) {
            point.Point.Position = Image::CFloatPoint{x, y};
            point.Point.Size *= scale;
            inside.Add(point);
        }
    }
    const BObj::CPtr<Image::CLogoPattern> pattern(new Image::CLogoPattern);
    pattern->SetFeatureType(featureType);
    pattern->SetName(name);
    pattern->SetFeaturePoints(inside);
    pattern->SetImage(logo);
    return pattern;
}

BObj::CPtr<Image::IPointDescriptor> BinaryDescriptor(BObj::BYTE fill)
{
    const BObj::CPtr<Image::CPointDescriptor> descriptor(new Image::CPointDescriptor);
    // 64 bytes make the 512 bits passed below. Fills that differ in one bit, such as 0 and 1, give
    // descriptors 64 bits apart.
    const std::vector<BObj::BYTE> bytes(64, fill);
    descriptor->SetBinary(bytes.data(), 64, 512);
    return descriptor;
}

} // namespace TestSupport
