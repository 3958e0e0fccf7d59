// A continuous textured scene for the feature extractors' tests: soft-edged
// rotated rectangles and Gaussian blobs over mid gray. Images of it are
// sampled at pixel centres, so an image of the scene moved by a known
// transform needs no resampling of another image.
#pragma once
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include <functional>
#include <vector>

namespace TestSupport {

struct CScenePoint {
    double X;
    double Y;
};

class CTexturedScene {
public:
    // Shapes spread over [0, width] x [0, height].
    CTexturedScene(unsigned seed, double width, double height, int shapes);
    // Brightness at a point of the scene, 0 to 255.
    double Brightness(double x, double y) const;

private:
    struct CShape {
        double X, Y;
        double HalfWidth, HalfHeight; // rectangles; 0 for blobs
        double Cos, Sin;
        double Sigma; // blobs; 0 for rectangles
        double Amplitude;
    };
    std::vector<CShape> shapes;
    // The shapes that reach each square cell of the scene's area (with a
    // margin), in their order: the others add nothing there.
    double cellLeft = 0, cellTop = 0;
    int columns = 0, rows = 0;
    std::vector<std::vector<int>> cells;
};

// A gray image (darkness, as the image module keeps it) of width x height
// pixels whose pixel (x, y) shows the scene at sceneOf(x + 0.5, y + 0.5).
BObj::CPtr<Image::IImage> RenderScene(const CTexturedScene& scene, int width, int height,
                                      const std::function<CScenePoint(double x, double y)>& sceneOf);

} // namespace TestSupport
