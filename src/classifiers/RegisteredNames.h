// The names the trainable image classifiers register.
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName classifiersNames[] = {
    // ThumbnailParams.cpp
    {"classifiers", F, "Image.ThumbnailImageClassificationParams"},
    {"classifiers", F, "Image.ThumbnailImageClassifierTrainingParams"},
    // ThumbnailImageClassifierPattern.cpp
    {"classifiers", F, "Image.ThumbnailImageClassifierPattern"},
    // ThumbnailImageClassifier.cpp
    {"classifiers", F, "Image.ThumbnailImageClassifier"},
    // LegacyThumbnailImageClassifier.cpp
    {"classifiers", F, "Image.LegacyThumbnailImageClassifier"},
    {"classifiers", F, "Image.LegacyThumbnailImageClassifierTrainer"},
    {"classifiers", F, "Image.ThumbnailImageTrainingResultClassName"},
};

} // namespace Image::RegisteredNames
