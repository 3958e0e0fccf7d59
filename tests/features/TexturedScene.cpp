/*
 * Builds a random but repeatable field of overlapping shapes and evaluates its brightness at
 * real-valued points. The constructor draws the shapes, then files their indices in a grid of
 * square cells. Brightness sums the contributions listed for one cell, and RenderScene samples
 * that sum once per pixel through the caller's mapping. The grid only saves time: a lookup must
 * give the same sum as a scan over the shapes.
 */
#include "TexturedScene.h"
#include "support/TestImages.h"
#include <algorithm>
#include <cmath>
#include <random>

namespace TestSupport {

namespace {

constexpr double CellSize = 32;

} // namespace

CTexturedScene::CTexturedScene(unsigned seed, double width, double height, int count)
{
    std::mt19937 random(seed);
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    for(int i = 0; i < count; ++i) {
        CShape shape{};
        // The order of the draws is part of the scene: adding or moving one changes what a given
        // seed produces.
        shape.X = uniform(0, width);
        shape.Y = uniform(0, height);
        const double sign = uniform(0, 1) < 0.5 ? -1.0 : 1.0;
        shape.Amplitude = sign * uniform(40, 110);
        // Shapes 0, 3, 6 and so on are blobs. The others keep the zeroed Sigma, which later marks
        // them as rectangles.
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
    // A rectangle adds nothing 0.75 beyond its edges, a blob beyond 4 sigma.
    std::vector<double> reaches;
    double margin = 0;
    for(const CShape& shape : shapes) {
        // Half the diagonal covers the rectangle at any angle; the extra 2 exceeds the ramp even
        // at a corner (0.75 * sqrt 2, about 1.06).
        reaches.push_back(shape.Sigma > 0 ? 4 * shape.Sigma : std::hypot(shape.HalfWidth, shape.HalfHeight) + 2);
        margin = std::max(margin, reaches.back());
    }
    cellLeft = -margin;
    cellTop = -margin;
    // The added cell makes up for truncation: width 480 and margin 32 give 544 / 32 + 1 = 18
    // columns.
    columns = static_cast<int>((width + 2 * margin) / CellSize) + 1;
    rows = static_cast<int>((height + 2 * margin) / CellSize) + 1;
    cells.assign(static_cast<std::size_t>(columns) * rows, {});
    for(std::size_t i = 0; i < shapes.size(); ++i) {
        const CShape& shape = shapes[i];
        const int c0 = std::max(0, static_cast<int>((shape.X - reaches[i] - cellLeft) / CellSize));
        const int c1 = std::min(columns - 1, static_cast<int>((shape.X + reaches[i] - cellLeft) / CellSize));
        const int r0 = std::max(0, static_cast<int>((shape.Y - reaches[i] - cellTop) / CellSize));
        const int r1 = std::min(rows - 1, static_cast<int>((shape.Y + reaches[i] - cellTop) / CellSize));
        for(int r = r0; r <= r1; ++r) {
            for(int c = c0; c <= c1; ++c) {
                cells[static_cast<std::size_t>(r) * columns + c].push_back(static_cast<int>(i));
            }
        }
    }
}

double CTexturedScene::Brightness(double x, double y) const
{
    double value = 128;
    // Floor and compare as doubles, so a point just left of the grid isn't truncated into column 0
    // and a distant one can't overflow an int.
    const double column = std::floor((x - cellLeft) / CellSize);
    const double row = std::floor((y - cellTop) / CellSize);
    const std::vector<int>* near = nullptr;
    if(column >= 0 && column < columns && row >= 0 && row < rows) {
        near = &cells[static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(column)];
    }
    const std::size_t count = near != nullptr ? near->size() : shapes.size();
    for(std::size_t k = 0; k < count; ++k) {
        const CShape& shape = shapes[near != nullptr ? static_cast<std::size_t>((*near)[k]) : k];
        const double dx = x - shape.X;
        const double dy = y - shape.Y;
        if(shape.Sigma > 0) {
            const double reach = 4 * shape.Sigma;
            // This cut-off must not exceed the reach used to fill the cells, or blobs would break
            // off at cell borders.
            if(std::abs(dx) < reach && std::abs(dy) < reach) {
                value += shape.Amplitude * std::exp(-(dx * dx + dy * dy) / (2 * shape.Sigma * shape.Sigma));
            }
            continue;
        }
        const double along = dx * shape.Cos + dy * shape.Sin;
        const double across = -dx * shape.Sin + dy * shape.Cos;
        // Signed distance inside the rectangle, edges ramped over 1.5 units.
        const double inside = std::min(shape.HalfWidth - std::abs(along), shape.HalfHeight - std::abs(across));
        // Half the amplitude applies on the edge itself, all of it from 0.75 inside.
        value += shape.Amplitude * std::clamp(0.5 + inside / 1.5, 0.0, 1.0);
    }
    // Clamped only after the sum, so overlapping shapes of opposite sign can still cancel.
    return std::clamp(value, 0.0, 255.0);
}

BObj::CPtr<Image::IImage> RenderScene(const CTexturedScene& scene, int width, int height,
                                      const std::function<CScenePoint(double x, double y)>& sceneOf)
{
    return MakeGrayImage(width, height, [&](int x, int y) {
        const CScenePoint point = sceneOf(x + 0.5, y + 0.5);
        // Inverted to darkness: the background 128 is stored as 127.
        return 255 - static_cast<int>(std::lround(scene.Brightness(point.X, point.Y)));
    });
}

} // namespace TestSupport
