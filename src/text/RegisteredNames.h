// The names the letters, words and text subsystem registers
// (TextOnNaturalScenesFinderParams.cpp, FindTextOnPhoto.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName textNames[] = {
    {"text", F, "Image.TextOnNaturalScenesFinderParams"},
    {"text", F, "Image.Analysis.FindTextOnPhoto"},
};

} // namespace Image::RegisteredNames
