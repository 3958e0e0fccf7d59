// The names the CNN runtime registers (BlobFillers.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName cnnNames[] = {
    {"cnn", F, "CoordinatesBlobFiller"},
    {"cnn", F, "Image.Analysis.BicycleGanDataFiller"},
};

} // namespace Image::RegisteredNames
