#include "TexturedScene.h"
#include "support/TestImages.h"
#include <algorithm>
#include <cmath>
#include <random>

namespace TestSupport {

CTexturedScene::CTexturedScene(unsigned seed, double width, double height, int count)
{
    std::mt19937 random(seed);
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    for(int i = 0; i < count; ++i) {
        CShape shape{};
        shape.X = uniform(0, width);
        shape.Y = uniform(0, height);
        const double sign = uniform(0, 1) < 0.5 ? -1.0 : 1.0;
        shape.Amplitude = sign * uniform(40, 110);
        if(i % 3 == 0) {
            shape.Sigma = uniform(2, 8);
        } else {
            shape.HalfWidth = uniform(4, 22);
            shape.HalfHeight = uniform(4, 22);
            const double angle = uniform(0, 3.14159265358979);
            shape.Cos = std::cos(angle);
            shape.Sin = std::sin(angle);
        }
        shapes.push_back(shape);
    }
}

double CTexturedScene::Brightness(double x, double y) const
{
    double value = 128;
    for(const CShape& shape : shapes) {
        const double dx = x - shape.X;
        const double dy = y - shape.Y;
        if(shape.Sigma > 0) {
            const double reach = 4 * shape.Sigma;
            if(std::abs(dx) < reach && std::abs(dy) < reach) {
                value += shape.Amplitude * std::exp(-(dx * dx + dy * dy) / (2 * shape.Sigma * shape.Sigma));
            }
            continue;
        }
        const double along = dx * shape.Cos + dy * shape.Sin;
        const double across = -dx * shape.Sin + dy * shape.Cos;
        // Signed distance inside the rectangle, edges ramped over 1.5 units.
        const double inside = std::min(shape.HalfWidth - std::abs(along), shape.HalfHeight - std::abs(across));
        value += shape.Amplitude * std::clamp(0.5 + inside / 1.5, 0.0, 1.0);
    }
    return std::clamp(value, 0.0, 255.0);
}

BObj::CPtr<Image::IImage> RenderScene(const CTexturedScene& scene, int width, int height,
                                      const std::function<CScenePoint(double x, double y)>& sceneOf)
{
    return MakeGrayImage(width, height, [&](int x, int y) {
        const CScenePoint point = sceneOf(x + 0.5, y + 0.5);
        return 255 - static_cast<int>(std::lround(scene.Brightness(point.X, point.Y)));
    });
}

} // namespace TestSupport
