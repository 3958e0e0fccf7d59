// The names the page classification subsystem registers
// (FragmentOrientationClassifier.cpp, ImageContentClassifier.cpp, ImageSourceClassifier.cpp,
// ImageTypeClassifierMobile.cpp, LanguageGroupDetector.cpp, LanguageGroupDetectorMobile.cpp, Orientation.cpp,
// OrientationDetector.cpp, TextSizeEvaluator.cpp, TypeClassifierPreprocessor.cpp,
// VectorImageTextSizeDetector.cpp, WritingTypeClassifier.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName pageclassNames[] = {
    {"pageclass", F, "Image.Analysis.LanguageGroupDetector"},
    {"pageclass", F, "Image.Analysis.LanguageGroupDetectorMobile"},
    {"pageclass", F, "Image.Analysis.Orientation"},
    {"pageclass", F, "Image.Analysis.OrientationDetector"},
    {"pageclass", F, "Image.Analysis.FragmentOrientationClassifier"},
    {"pageclass", F, "Image.Analysis.TypeClassifier.BeforeCropPreprocessor"},
    {"pageclass", F, "Image.Analysis.TypeClassifier.CropPreprocessor"},
    {"pageclass", F, "Image.Analysis.TypeClassifier.ResizePreprocessor"},
    {"pageclass", F, "Image.Analysis.ImageContentClassifier"},
    {"pageclass", F, "Image.Analysis.ImageTypeClassifierMobile"},
    {"pageclass", F, "Image.Analysis.ImageSourceClassifier"},
    {"pageclass", F, "Image.Analysis.TextSizeEvaluator"},
    {"pageclass", F, "Image.Analysis.VectorImageTextSizeDetector"},
    {"pageclass", F, "Image.Analysis.VectorImageTextSize"},
    {"pageclass", F, "Image.WritingTypeClassifier"},
};

} // namespace Image::RegisteredNames
