// A folder's worth of rendered pictures with planted near duplicates, shared
// by the duplicate-search test and benchmark. The pictures come in blocks:
// a textured scene with its exact copy, a JPEG re-encoded copy (quality 75,
// through OpenCV), a turned, a scaled and a cropped view, then two unrelated
// scenes; the last block is cut where the count ends.
#pragma once
#include "features/TexturedScene.h"
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include "brioobj/Types.h"
#include <string>
#include <utility>
#include <vector>

namespace RetrievalTests {

enum class TPlantedView { Original, ExactCopy, Jpeg, Turned, Scaled, Cropped, Unrelated };

struct CPlantedPicture {
    std::string Name;
    // The scene shown; pictures of different scenes are unrelated.
    int Scene = 0;
    TPlantedView View = TPlantedView::Original;
    int Width = 0;
    int Height = 0;
    // Gray pixels, row by row, as the image module keeps them (darkness).
    std::vector<BObj::BYTE> Pixels;
};

// A view of a scene: pixel p shows the scene point that a turn and a scale
// about the scene's centre, then a shift, bring to p.
struct CSceneView {
    double Scale = 1.0;
    double Turn = 0.0;
    double ShiftX = 0.0;
    double ShiftY = 0.0;
    int Width = 0;
    int Height = 0;
};

// The view's gray pixels (darkness), row by row.
std::vector<BObj::BYTE> RenderSceneView(const TestSupport::CTexturedScene& scene, int sceneWidth, int sceneHeight,
                                        const CSceneView& view);

// The pixels after a JPEG encoding at the quality and its decoding (OpenCV).
std::vector<BObj::BYTE> JpegRoundTrip(const std::vector<BObj::BYTE>& pixels, int width, int height, int quality);

// `count` pictures with scenes of sceneWidth x sceneHeight pixels.
std::vector<CPlantedPicture> MakePlantedPictures(int count, int sceneWidth, int sceneHeight);

// The picture as a gray image of the image module.
BObj::CPtr<Image::IImage> ImageOf(const CPlantedPicture& picture);

// The planted pairs (by position, the original first): each original with
// each of its copies and views.
std::vector<std::pair<int, int>> PlantedPairs(const std::vector<CPlantedPicture>& pictures);

} // namespace RetrievalTests
