// The names the page and image assessment subsystem registers
// (LanguageGroupDetector.cpp, LanguageGroupDetectorMobile.cpp, Orientation.cpp,
// OrientationDetector.cpp, FragmentOrientationClassifier.cpp,
// TypeClassifierPreprocessor.cpp, ImageContentClassifier.cpp, ImageTypeClassifierMobile.cpp,
// TextSizeEvaluator.cpp, DefectDetectorMetaparams.cpp, GlareDetectorMetaparams.cpp, BicycleGan.cpp,
// QualityFeaturesEstimator.cpp,
// FaceDetector.cpp, FaceDetectorParams.cpp, FaceAlignment.cpp,
// WritingTypeClassifier.cpp,
// StampCleaner.cpp, StampCleanerCnnParams.cpp, ImageSourceClassifier.cpp,
// QualityAssessorMetaparameters.cpp, VectorImageTextSizeDetector.cpp,
// GlareDetectorFeaturesConverter.cpp, ImageQualityAssessment.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

// Holds a constant table that pairs the subsystem label "assessment" and the shared marker F with
// one name per row; it registers nothing by being included. The row type comes from the frame
// header, and the array takes its length from the initialiser, so a new row needs no count changed
// elsewhere. Being inline and constexpr, the table may be included by several source files and
// still be one object. The names are plain literals that the compiler cannot check against the
// classes they stand for, so spelling matters: every name but StampCleanerBlobFiller starts with
// "Image.", and the part after that differs in depth.
inline constexpr CName assessmentNames[] = {
    {"assessment", F, "Image.Analysis.LanguageGroupDetector"},
    {"assessment", F, "Image.Analysis.LanguageGroupDetectorMobile"},
    {"assessment", F, "Image.Analysis.Orientation"},
    {"assessment", F, "Image.Analysis.OrientationDetector"},
    {"assessment", F, "Image.Analysis.FragmentOrientationClassifier"},
    {"assessment", F, "Image.Analysis.TypeClassifier.BeforeCropPreprocessor"},
    {"assessment", F, "Image.Analysis.TypeClassifier.CropPreprocessor"},
    {"assessment", F, "Image.Analysis.TypeClassifier.ResizePreprocessor"},
    {"assessment", F, "Image.Analysis.ImageContentClassifier"},
    {"assessment", F, "Image.Analysis.ImageTypeClassifierMobile"},
    {"assessment", F, "Image.Analysis.ImageSourceClassifier"},
    {"assessment", F, "Image.Analysis.TextSizeEvaluator"},
    {"assessment", F, "Image.Analysis.DefectDetector.Metaparams"},
    {"assessment", F, "Image.Analysis.GlareDetector.Metaparams"},
    {"assessment", F, "Image.Analysis.BicycleGan"},
    {"assessment", F, "Image.Analysis.QualityAssessor.Metaparams"},
    {"assessment", F, "Image.Analysis.VectorImageTextSizeDetector"},
    {"assessment", F, "Image.Analysis.VectorImageTextSize"},
    {"assessment", F, "Image.DIQClassifierClassName"},
    {"assessment", F, "Image.Analysis.FaceDetector"},
    {"assessment", F, "Image.Analysis.FaceDetectorParams"},
    {"assessment", F, "Image.Analysis.FaceAlignment"},
    {"assessment", F, "Image.WritingTypeClassifier"},
    {"assessment", F, "Image.Analysis.StampCleaner"},
    {"assessment", F, "StampCleanerBlobFiller"},
    {"assessment", F, "Image.Analysis.StampCleaner.StampCleanerCnnParams"},
    {"assessment", F, "Image.GlareDetectorFeaturesConverterParams"},
    {"assessment", F, "Image.GlareDetectorFeaturesConverter"},
    {"assessment", F, "Image.Analysis.QualityAssessment"},
};

} // namespace Image::RegisteredNames
