// The names the feature points subsystem registers.
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

// One table shared by every source file that includes this header, built at compile time. The
// names are narrow strings spelled out again here, while the source files register their classes
// with u"" literals: CSIFTFeaturesExtractor is registered as
// u"Image.Analysis.SIFTFeaturesExtractor" and appears below as the same text without the prefix. A
// class that is added, renamed or removed therefore has to be changed in both places. The rows are
// grouped under the source files whose classes they name, so a new row belongs under its own
// file's comment.
inline constexpr CName featuresNames[] = {
    // DetectorParams.cpp
    {"features", F, "Image.Analysis.AKAZEDetectorParams"},
    {"features", F, "Image.Analysis.BRISKDetectorParams"},
    {"features", F, "Image.Analysis.ORBDetectorParams"},
    {"features", F, "Image.Analysis.ORBExtractorParams"},
    {"features", F, "Image.Analysis.SIFTDetectorParams"},
    // FASTDetectorParams.cpp, FASTFeaturesDetector.cpp
    {"features", F, "Image.Analysis.FASTDetectorParams"},
    {"features", F, "Image.Analysis.FASTFeaturesDetector"},
    // AKAZEFeaturesExtractor.cpp, ORBFeaturesExtractor.cpp, SIFTFeaturesExtractor.cpp, BRISKFeaturesExtractor.cpp
    {"features", F, "Image.Analysis.AKAZEFeaturesExtractor"},
    {"features", F, "Image.Analysis.KAZEFeaturesExtractor"},
    {"features", F, "Image.Analysis.ORBFeaturesExtractor"},
    {"features", F, "Image.Analysis.SIFTFeaturesExtractor"},
    {"features", F, "Image.Analysis.BRISKFeaturesExtractor"},
    // FeaturePointsMatcher.cpp
    {"features", F, "Image.Analysis.FeaturePointsMatcher"},
    // FeatureMatchesVerifier.cpp
    {"features", F, "Image.Analysis.FeatureMatchesVerifier"},
    // WordCentroidDetectorParams.cpp, WordCentroidFeaturesExtractor.cpp
    {"features", F, "Image.Analysis.WordCentroidDetectorParams"},
    {"features", F, "Image.Analysis.WordCentroidFeaturesExtractor"},
    // TARFDetectorParams.cpp, TARFFeaturesExtractor.cpp
    {"features", F, "Image.Analysis.TARFDetectorParams"},
    {"features", F, "Image.Analysis.TARFFeaturesExtractor"},
    // GaborFilterBank.cpp
    {"features", F, "Image.Analysis.GaborFilterBankBuilder"},
};

} // namespace Image::RegisteredNames
