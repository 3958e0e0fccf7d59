// The names the logos subsystem registers.
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName logosNames[] = {
    // LogoPattern.cpp
    {"logos", F, "Image.Analysis.LogoPattern"},
    // LogoFinder.cpp
    {"logos", F, "Image.Analysis.LogoFinder"},
};

} // namespace Image::RegisteredNames
