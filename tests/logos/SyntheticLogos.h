// Synthetic logos for the logo tests: a textured logo picture, scenes that
// show it at known similarity transforms over another texture, and logo
// patterns made from the picture the way the pattern builder holds them
// (points of the prepared picture mapped back into the picture's coordinates).
#pragma once
#include "TexturedScene.h"
#include "logos/LogoPattern.h"
#include "features/PointDescriptor.h"
#include "geometry/FPoint.h"
#include "brioobj/FastArray.h"
#include "brioobj/Rect.h"
#include <opencv2/core.hpp>
#include <vector>

namespace TestSupport {

constexpr int LogoWidth = 600;
constexpr int LogoHeight = 450;

constexpr unsigned DefaultLogoSeed = 7;

// A logo's texture over [0, LogoWidth] x [0, LogoHeight]; other seeds give other logos.
CTexturedScene LogoTexture(unsigned seed = DefaultLogoSeed);
BObj::CPtr<Image::IImage> MakeLogoImage(unsigned seed = DefaultLogoSeed);

// Image point = Scale * R(Degrees) * logo point + (ShiftX, ShiftY).
struct CLogoPlacement {
    double Degrees = 0;
    double Scale = 1;
    double ShiftX = 0;
    double ShiftY = 0;
    unsigned LogoSeed = DefaultLogoSeed;

    CFPoint Map(const CFPoint& logoPoint) const;
    CFPoint MapBack(const CFPoint& imagePoint) const;
    // The logo's corners (0, 0), (w, 0), (w, h), (0, h) in the image.
    BObj::CFastArray<CFPoint, 4> Corners() const;
};

// The placement that puts the logo's centre at the point.
CLogoPlacement CentredPlacement(double degrees, double scale, double centreX, double centreY,
                                unsigned logoSeed = DefaultLogoSeed);

// A scene of another texture (seeded) with the logo at every placement.
BObj::CPtr<Image::IImage> MakeLogoScene(int width, int height, unsigned backgroundSeed,
                                        const std::vector<CLogoPlacement>& placements);

// A binary descriptor of 64 equal bytes (512 bits).
BObj::CPtr<Image::IPointDescriptor> BinaryDescriptor(BObj::BYTE fill);

// A pattern of the picture's points of the feature type, named.
BObj::CPtr<Image::CLogoPattern> MakeLogoPattern(Image::IImage* logo, int featureType, const char16_t* name);

// A printed logo on the front of a box, photographed. The box front is
// BoxFaceWidth x BoxFaceHeight pixels of brightness with the logo (an emblem
// and bold lettering on a light plate) at BoxLogoRect; the rest holds a band
// and small print.
constexpr int BoxFaceWidth = 700;
constexpr int BoxFaceHeight = 480;
const cv::Rect BoxLogoRect(140, 60, 420, 280);

// The box front's brightness; other seeds give other lettering and emblems.
cv::Mat RenderBoxFace(unsigned seed = DefaultLogoSeed);

// How the box front lies in a photograph: turned by Degrees and scaled by
// Scale about its centre, which lands at (CentreX, CentreY); Tilt turns the
// front about its vertical axis first (its right side recedes by that share).
struct CBoxView {
    double Scale = 1;
    double Degrees = 0;
    double Tilt = 0;
    double CentreX = 0;
    double CentreY = 0;

    // The projective map from box-front pixels to photograph pixels.
    cv::Matx33d Homography() const;
    // The logo plate's corners (top-left, top-right, bottom-right, bottom-left) in the photograph.
    BObj::CFastArray<CFPoint, 4> LogoCorners() const;
};

// The lighting and the camera's faults in a photograph.
struct CPhotoFaults {
    double Gain = 1;
    double Offset = 0;
    // Brightness added from the left edge (0) to the right edge (this).
    double Gradient = 0;
    double BlurSigma = 0;
    double NoiseSigma = 0;
    bool Jpeg = false;
};

// A photograph of width x height over a textured ground (seeded); with
// clutter, other boxes (other seeds) and textured objects stand around; the
// box of the face seed lies at the view unless withBox is false.
BObj::CPtr<Image::IImage> PhotographBox(int width, int height, const CBoxView& view, const CPhotoFaults& faults,
                                        unsigned seed, bool clutter, bool withBox = true,
                                        unsigned faceSeed = DefaultLogoSeed);

// The sample photograph of the box: the front upright at scale 1 in a
// SampleWidth x SampleHeight picture, lightly noised; the logo plate covers
// BoxSampleLogoRegion.
constexpr int BoxSampleWidth = 1000;
constexpr int BoxSampleHeight = 750;
CBoxView BoxSampleView();
BObj::CRect BoxSampleLogoRegion();
BObj::CPtr<Image::IImage> PhotographBoxSample(unsigned seed);

// The pixels of the rectangle of an image, as a new gray image.
BObj::CPtr<Image::IImage> CropImage(Image::IImage* image, const BObj::CRect& rect);
// The image resized by the factor (area averaging when shrinking).
BObj::CPtr<Image::IImage> ResizeImage(Image::IImage* image, double factor);

// The image turned by the degrees and scaled about its centre, on a canvas
// that holds all of it (edge pixels repeated into the corners).
BObj::CPtr<Image::IImage> TurnImage(Image::IImage* image, double degrees, double scale);

// The largest distance between corresponding corners.
double WorstCornerDistance(const BObj::CFastArray<CFPoint, 4>& found, const BObj::CFastArray<CFPoint, 4>& expected);

} // namespace TestSupport
