// A folder's worth of rendered pictures with planted near duplicates, shared
// by the duplicate-search test and benchmark. The pictures come in blocks:
// a textured scene with its exact copy, a JPEG re-encoded copy (quality 75,
// through OpenCV), a turned, a scaled and a cropped view, then two unrelated
// scenes; the last block is cut where the count ends.
#pragma once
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

// `count` pictures with scenes of sceneWidth x sceneHeight pixels.
std::vector<CPlantedPicture> MakePlantedPictures(int count, int sceneWidth, int sceneHeight);

// The picture as a gray image of the image module.
BObj::CPtr<Image::IImage> ImageOf(const CPlantedPicture& picture);

// The planted pairs (by position, the original first): each original with
// each of its copies and views.
std::vector<std::pair<int, int>> PlantedPairs(const std::vector<CPlantedPicture>& pictures);

} // namespace RetrievalTests
