// The names the detected objects subsystem registers (DetectedObjects.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName detectedobjectsNames[] = {
    {"detectedobjects", F, "Image.Analysis.DetectedObjects"},
};

} // namespace Image::RegisteredNames
