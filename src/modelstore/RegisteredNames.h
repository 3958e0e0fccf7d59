// The names the model store registers (PatternsManager.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName modelstoreNames[] = {
    {"modelstore", F, "Image.AnalysisPatternsManager"},
    {"modelstore", F, "Image.ImageAnalysisPatternsReleaser"},
};

} // namespace Image::RegisteredNames
