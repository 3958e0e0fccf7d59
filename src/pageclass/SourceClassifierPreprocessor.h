// The inputs of the image source network: the whole image stretched to the
// network's square and ten small crops of the image itself. Free functions,
// no state; every result is a new image owned by the caller.
#pragma once
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <array>

namespace Image {

// The network's inputs: the whole image, then the ten crops.
inline constexpr int SourceCropsCount = 10;
inline constexpr int SourceNetworkInputsCount = 1 + SourceCropsCount;
inline constexpr const char* SourceNetworkInputNames[SourceNetworkInputsCount] = {
    "ImageInput", "Crop0", "Crop1", "Crop2", "Crop3", "Crop4", "Crop5", "Crop6", "Crop7", "Crop8", "Crop9"};
inline constexpr int SourceNetworkInputSide = 224;
inline constexpr int SourceCropSide = 32;
using CSourceNetworkInputs = std::array<BObj::CPtr<IImage>, SourceNetworkInputsCount>;

// The rectangles of the ten crops of a width x height image, in input order:
// 32 x 32 squares centred on the thirds' crossings, the sixths' corners, the
// middle and the top sixth's middle (thirds and halves in integer division,
// rounding down).
std::array<BObj::CRect, SourceCropsCount> SourceClassifierCropRects(int width, int height);

// The network's eleven inputs: the image (a black-and-white one made gray)
// stretched to 224 x 224, then the crops cut out of the image itself, which
// keep its kind. A null image is an internal error.
CSourceNetworkInputs BuildSourceClassifierInput(IImage* image);

} // namespace Image
