#include "SyntheticLogos.h"
#include "logos/LogoFeatures.h"
#include "logos/LogoFinderPrepareImage.h"
#include "support/TestImages.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Factory.h"
#include <cmath>
#include <map>
#include <numbers>

namespace TestSupport {

namespace {

constexpr int LogoShapes = 260;
constexpr int BackgroundShapes = 160;

} // namespace

CTexturedScene LogoTexture(unsigned seed)
{
    return CTexturedScene(seed, LogoWidth, LogoHeight, LogoShapes);
}

BObj::CPtr<Image::IImage> MakeLogoImage(unsigned seed)
{
    const CTexturedScene texture = LogoTexture(seed);
    return RenderScene(texture, LogoWidth, LogoHeight, [](double x, double y) { return CScenePoint{x, y}; });
}

CFPoint CLogoPlacement::Map(const CFPoint& p) const
{
    const double a = Degrees * std::numbers::pi / 180;
    return {Scale * (std::cos(a) * p.x - std::sin(a) * p.y) + ShiftX,
            Scale * (std::sin(a) * p.x + std::cos(a) * p.y) + ShiftY};
}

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
    const CFPoint centre = placement.Map(CFPoint(LogoWidth / 2.0, LogoHeight / 2.0));
    placement.ShiftX = centreX - centre.x;
    placement.ShiftY = centreY - centre.y;
    return placement;
}

BObj::CPtr<Image::IImage> MakeLogoScene(int width, int height, unsigned backgroundSeed,
                                        const std::vector<CLogoPlacement>& placements)
{
    std::map<unsigned, CTexturedScene> logos;
    for(const CLogoPlacement& placement : placements) {
        logos.try_emplace(placement.LogoSeed, LogoTexture(placement.LogoSeed));
    }
    const CTexturedScene background(backgroundSeed, width, height, BackgroundShapes);
    return MakeGrayImage(width, height, [&](int x, int y) {
        const CFPoint centre(x + 0.5, y + 0.5);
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
    const BObj::CPtr<Image::IImage> prepared = Image::PrepareLogoImage(logo, 0, BObj::rational(0), converter.Ptr());
    BObj::CArray<CFeaturePointWithDescriptor> points;
    Image::ExtractLogoFeatures(Image::CreateLogoFeatureObjects(featureType), prepared.Ptr(), points);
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
    const std::vector<BObj::BYTE> bytes(64, fill);
    descriptor->SetBinary(bytes.data(), 64, 512);
    return descriptor;
}

} // namespace TestSupport
