// The names the trainable image classifiers register.
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

// Lists the names of the classifier, trainer, pattern and parameter classes as compile-time rows,
// grouped under the source file each belongs to. Every row gives "classifiers", the value F and
// the name as a string. The registration macros in those sources spell the name out again, as
// ThumbnailImageClassifier.cpp does with "Image.ThumbnailImageClassifier", so a rename has to
// change both places. Being inline, the array can be included from several sources and still be
// one object.
inline constexpr CName classifiersNames[] = {
    // CnnFeaturesExtractor.cpp, CnnDistortionTransformer.cpp, ImageClassifierWithCnnFeatures.cpp,
    // ImageClassifierWithCnnFeaturesTrainer.cpp
    {"classifiers", F, "Image.Analysis.CnnFeaturesExtractorClass"},
    {"classifiers", F, "Image.Analysis.CnnDistortionImageTransformerClass"},
    {"classifiers", F, "Image.Analysis.CnnDistortionImageTransformerParamsClass"},
    {"classifiers", F, "Image.ImageClassifierWithCnnFeatures"},
    {"classifiers", F, "Image.ImageClassifierWithCnnFeaturesModel"},
    {"classifiers", F, "Image.ImageClassifierWithCnnFeaturesTrainer"},
    {"classifiers", F, "Image.ImageClassifierWithCnnFeaturesTrainerParams"},
    // ThumbnailParams.cpp
    {"classifiers", F, "Image.ThumbnailImageClassificationParams"},
    {"classifiers", F, "Image.ThumbnailImageClassifierTrainingParams"},
    // ThumbnailImageClassifierPattern.cpp
    {"classifiers", F, "Image.ThumbnailImageClassifierPattern"},
    // ThumbnailImageClassifier.cpp
    {"classifiers", F, "Image.ThumbnailImageClassifier"},
    // ThumbnailImageClassifierTrainer.cpp
    {"classifiers", F, "Image.ThumbnailImageClassifierTrainer"},
    // LegacyThumbnailImageClassifier.cpp
    {"classifiers", F, "Image.LegacyThumbnailImageClassifier"},
    {"classifiers", F, "Image.LegacyThumbnailImageClassifierTrainer"},
    {"classifiers", F, "Image.ThumbnailImageTrainingResultClassName"},
};

} // namespace Image::RegisteredNames
