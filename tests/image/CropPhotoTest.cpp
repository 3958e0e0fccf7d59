// The generic crop with the settings of the card crop on camera-like photos
// of cards and pages lying on contrasting, textured backgrounds.
#include "DocumentPhotos.h"
#include "GeometryTestSupport.h"
#include "image/Crops.h"
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

namespace DocumentPhotos {

void PrintTo(const CScene& scene, std::ostream* out)
{
    *out << scene.Name;
}

} // namespace DocumentPhotos

namespace {

using namespace ImageTest;
using namespace DocumentPhotos;
using BObj::CPoint;
using Image::IImage;

// The photo as the camera stores it (JPEG when the scene says so).
CPtr<IImage> stored(const CScene& scene, const CPhoto& photo)
{
    CPtr<IImage> image = ColorFromMat(photo.Bgr);
    if(scene.Jpeg) {
        BObj::CArray<BYTE> file;
        Services()->SaveImageToMemory(*image, u".jpg", file);
        CPtr<IImage> decoded;
        Services()->LoadImageFromMemory(decoded, file.GetPtr(), file.Size(), u"photo.jpg");
        image = decoded;
    }
    return image;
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

class CropOnPhotos : public testing::TestWithParam<CScene> {
};

// Every corner within 1% of the document's longer side of where it lies in
// the photo, the corners in the crop's order (from the one of least x + y,
// clockwise), and the hypothesis reliable.
TEST_P(CropOnPhotos, FindsTheDocumentsCorners)
{
    const CScene& scene = GetParam();
    const CPhoto photo = TakePhoto(scene);
    const CPtr<Image::ICropHypothesis> hypothesis = BObj::CreateObject<Image::ICrop>(u"Image.Crop")->FindHypothesis(
        stored(scene, photo).Ptr(), cardCropParams().Ptr());
    CPoint corners[4];
    hypothesis->GetCorners(corners);
    const std::array<cv::Point2d, 4> truth = InPlaceOrder(photo.Corners);
    const double longer = LongerSide(photo.Corners);
    double worst = 0;
    std::string errors;
    for(std::size_t i = 0; i < 4; ++i) {
        const double error = cv::norm(cv::Point2d(corners[i].x, corners[i].y) - truth[i]);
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
