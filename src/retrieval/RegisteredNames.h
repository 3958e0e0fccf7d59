// The names the image retrieval subsystem registers.
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName retrievalNames[] = {
    // DescriptorsClustersPattern.cpp
    {"retrieval", F, "Image.DescriptorsClustersPattern"},
    // ImageRetrievalIndexBasedOnTarfs.cpp
    {"retrieval", F, "Image.Analysis.ImageRetrievalIndexBasedOnTarfs"},
    // VisualWordsGenerator.cpp
    {"retrieval", F, "Image.VisualWordsGenerator"},
};

} // namespace Image::RegisteredNames
