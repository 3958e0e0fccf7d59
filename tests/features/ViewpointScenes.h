// Image pairs with a known projective transform for the matching tests: a
// textured plane seen head-on and after the camera turned about the vertical
// axis, photograph-like copies (light falling off across the frame, a gain
// and an offset, pixels averaged over their area, noise), and a textured box
// placed in a cluttered scene.
#pragma once
#include "TexturedScene.h"
#include "support/TestImages.h"
#include "features/FeaturePoints.h"
#include "math/LinearAlgebra.h"
#include "image/Features.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>

namespace TestSupport {

using TTransform = std::array<double, 9>;

// The points an extractor of the registered names (params may be null)
// finds in the image, each with its descriptor.
inline BObj::CArray<::CFeaturePointWithDescriptor> ExtractDescribedPoints(const char16_t* extractorName,
                                                                               const char16_t* imageParamsName,
                                                                               const char16_t* detectorParamsName,
                                                                               Image::IImage* image)
{
    const auto extractor = BObj::CreateObject<Image::IFeaturesExtractor>(extractorName);
    const BObj::CPtr<BObj::IObject> imageParams =
        imageParamsName != nullptr ? BObj::CreateObject<BObj::IObject>(imageParamsName) : nullptr;
    const BObj::CPtr<Image::IFeaturesDetectorParams> detectorParams =
        detectorParamsName != nullptr ? BObj::CreateObject<Image::IFeaturesDetectorParams>(detectorParamsName)
                                      : nullptr;
    extractor->SetImage(image, imageParams.Ptr());
    BObj::CArray<::CFeaturePoint> points;
    extractor->DetectFeaturePoints(detectorParams.Ptr(), points);
    BObj::CArray<BObj::CPtr<Image::IPointDescriptor>> descriptors;
    extractor->ComputeDescriptors(nullptr, points, descriptors);
    BObj::CArray<::CFeaturePointWithDescriptor> described;
    for(int i = 0; i < points.Size() && i < descriptors.Size(); ++i) {
        described.Add(::CFeaturePointWithDescriptor{points[i], descriptors[i]});
    }
    return described;
}

inline CScenePoint Through(const double* h, double x, double y)
{
    const double w = h[6] * x + h[7] * y + h[8];
    return {(h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w};
}

// The plane z = 0 of pixels (x, y) around the image centre, seen by a camera
// of focal length `focal` at that distance, turned by `degrees` about the
// vertical axis and zoomed by `zoom`: u = cx + zoom f cos(a) X / (f - sin(a) X),
// v = cy + zoom f Y / (f - sin(a) X), with X = x - cx, Y = y - cy.
inline TTransform ViewpointTransform(int width, int height, double degrees, double focal, double zoom)
{
    const double a = degrees * 3.14159265358979323846 / 180;
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    // Rows over (X, Y, 1), the centre added back, then X = x - cx, Y = y - cy.
    const double r0[3] = {zoom * focal * std::cos(a) - cx * std::sin(a), 0, cx * focal};
    const double r1[3] = {-cy * std::sin(a), zoom * focal, cy * focal};
    const double r2[3] = {-std::sin(a), 0, focal};
    TTransform h{};
    const double* rows[3] = {r0, r1, r2};
    for(int i = 0; i < 3; ++i) {
        h[3 * i] = rows[i][0];
        h[3 * i + 1] = rows[i][1];
        h[3 * i + 2] = rows[i][2] - rows[i][0] * cx - rows[i][1] * cy;
    }
    const double last = h[8];
    for(double& entry : h) {
        entry /= last;
    }
    return h;
}

// How a camera spoils a picture: each pixel the mean of samples x samples
// points over its area, brightness gain * b + offset times a light that falls
// off by `falloff` from the left edge to the right one, Gaussian noise.
struct CPhotoLook {
    int Samples = 1;
    double Gain = 1;
    double Offset = 0;
    double Falloff = 0;
    double Noise = 0;
    unsigned Seed = 1;
};

// A gray image (darkness) of the brightness at sceneOf of each pixel's points.
inline BObj::CPtr<Image::IImage> RenderPhoto(const std::function<double(double x, double y)>& brightness, int width,
                                             int height, const std::function<CScenePoint(double x, double y)>& sceneOf,
                                             const CPhotoLook& look)
{
    std::mt19937 random(look.Seed);
    std::normal_distribution<double> noise(0, look.Noise > 0 ? look.Noise : 1);
    const int n = std::max(1, look.Samples);
    return MakeGrayImage(width, height, [&](int x, int y) {
        double sum = 0;
        for(int i = 0; i < n; ++i) {
            for(int j = 0; j < n; ++j) {
                const CScenePoint p = sceneOf(x + (i + 0.5) / n, y + (j + 0.5) / n);
                sum += brightness(p.X, p.Y);
            }
        }
        const double light = 1 - look.Falloff * x / width;
        double value = (look.Gain * sum / (n * n) + look.Offset) * light;
        if(look.Noise > 0) {
            value += noise(random);
        }
        return 255 - static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0)));
    });
}

inline BObj::CPtr<Image::IImage> RenderPhoto(const CTexturedScene& scene, int width, int height,
                                             const std::function<CScenePoint(double x, double y)>& sceneOf,
                                             const CPhotoLook& look)
{
    return RenderPhoto([&](double x, double y) { return scene.Brightness(x, y); }, width, height, sceneOf, look);
}

// A plane and its view from a turned camera, the transform from the first
// image to the second.
struct CViewpointPair {
    BObj::CPtr<Image::IImage> First;
    BObj::CPtr<Image::IImage> Second;
    TTransform Transform{};
};

inline CViewpointPair MakeViewpointPair(const CTexturedScene& scene, int width, int height, double degrees,
                                        const CPhotoLook& secondLook)
{
    CViewpointPair pair;
    pair.Transform = ViewpointTransform(width, height, degrees, 1.4 * width, 0.8);
    const TTransform back = Image::LinearAlgebra::Invert3x3(pair.Transform.data());
    pair.First = RenderPhoto(scene, width, height, [](double x, double y) { return CScenePoint{x, y}; }, CPhotoLook{});
    pair.Second = RenderPhoto(scene, width, height, [&](double x, double y) { return Through(back.data(), x, y); },
                              secondLook);
    return pair;
}

// A box (its own textured face, framed by a dark border) alone, and placed
// by the transform in a scene cluttered with other shapes.
inline CViewpointPair MakeBoxInClutter(int boxWidth, int boxHeight, int width, int height, const TTransform& place,
                                       const CPhotoLook& look)
{
    const CTexturedScene face(31, boxWidth, boxHeight, boxWidth * boxHeight / 350);
    const CTexturedScene clutter(32, width, height, width * height / 250);
    const auto boxBrightness = [&](double x, double y) {
        const double border = 6;
        if(x < border || y < border || x > boxWidth - border || y > boxHeight - border) {
            return 40.0;
        }
        return face.Brightness(x, y);
    };
    CViewpointPair pair;
    pair.Transform = place;
    const TTransform back = Image::LinearAlgebra::Invert3x3(place.data());
    pair.First = RenderPhoto(boxBrightness, boxWidth, boxHeight, [](double x, double y) { return CScenePoint{x, y}; },
                             CPhotoLook{});
    // Scene points are those of the box where the box is, of the clutter
    // (offset so that the two never coincide) elsewhere.
    pair.Second = RenderPhoto(
        [&](double x, double y) {
            if(x >= 0 && y >= 0 && x <= boxWidth && y <= boxHeight) {
                return boxBrightness(x, y);
            }
            const CScenePoint p = Through(place.data(), x, y);
            return clutter.Brightness(p.X, p.Y);
        },
        width, height, [&](double x, double y) { return Through(back.data(), x, y); }, look);
    return pair;
}

} // namespace TestSupport
