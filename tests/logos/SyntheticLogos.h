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

} // namespace TestSupport
