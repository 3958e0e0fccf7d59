// The names the text detection subsystem registers (DetectedObjects.cpp,
// CRAFTTextObject.cpp, FASTTextObject.cpp, FASTTextMataparms.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName textdetectNames[] = {
    {"textdetect", F, "Image.Analysis.DetectedObjects"},
    {"textdetect", F, "Image.Analysis.CRAFTTextObject"},
    {"textdetect", F, "Image.Analysis.FASTTextObject"},
    {"textdetect", F, "Image.Analysis.FASTText.Metaparams"},
};

} // namespace Image::RegisteredNames
