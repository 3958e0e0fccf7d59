// The names the logo and official-document search subsystem registers.
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName logosNames[] = {
    // OfficialDocumentPattern.cpp
    {"logos", F, "Image.OfficialDocumentPattern"},
    // OfficialDocumentFinder.cpp
    {"logos", F, "Image.OfficialDocumentFinderClass"},
    // OfficialDocumentPatternBuilder.cpp
    {"logos", F, "Image.OfficialDocumentPatternBuilderClass"},
    // LogoPattern.cpp
    {"logos", F, "Image.Analysis.LogoPattern"},
    // LogoFinder.cpp
    {"logos", F, "Image.Analysis.LogoFinder"},
    // LogoPatternBuilder.cpp
    {"logos", F, "Image.Analysis.LogoPatternBuilder"},
};

} // namespace Image::RegisteredNames
