// The names the feature points subsystem registers (DetectorParams.cpp,
// FASTDetectorParams.cpp, FASTFeaturesDetector.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName featuresNames[] = {
    {"features", F, "Image.Analysis.AKAZEDetectorParams"},  {"features", F, "Image.Analysis.BRISKDetectorParams"},
    {"features", F, "Image.Analysis.ORBDetectorParams"},    {"features", F, "Image.Analysis.ORBExtractorParams"},
    {"features", F, "Image.Analysis.SIFTDetectorParams"},   {"features", F, "Image.Analysis.FASTDetectorParams"},
    {"features", F, "Image.Analysis.FASTFeaturesDetector"},
};

} // namespace Image::RegisteredNames
