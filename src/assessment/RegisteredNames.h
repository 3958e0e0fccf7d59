// The names the page and image assessment subsystem registers
// (LanguageGroupDetector.cpp, LanguageGroupDetectorMobile.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName assessmentNames[] = {
    {"assessment", F, "Image.Analysis.LanguageGroupDetector"},
    {"assessment", F, "Image.Analysis.LanguageGroupDetectorMobile"},
};

} // namespace Image::RegisteredNames
