// The names the trainable image classifiers register (CnnFeaturesExtractor.cpp,
// CnnDistortionTransformer.cpp, ImageClassifierWithCnnFeatures.cpp,
// ImageClassifierWithCnnFeaturesTrainer.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName classifiersNames[] = {
    {"classifiers", F, "Image.Analysis.CnnFeaturesExtractorClass"},
    {"classifiers", F, "Image.Analysis.CnnDistortionImageTransformerClass"},
    {"classifiers", F, "Image.Analysis.CnnDistortionImageTransformerParamsClass"},
    {"classifiers", F, "Image.ImageClassifierWithCnnFeatures"},
    {"classifiers", F, "Image.ImageClassifierWithCnnFeaturesModel"},
    {"classifiers", F, "Image.ImageClassifierWithCnnFeaturesTrainer"},
    {"classifiers", F, "Image.ImageClassifierWithCnnFeaturesTrainerParams"},
};

} // namespace Image::RegisteredNames
