// The names the page quality and cleaning subsystem registers
// (BicycleGan.cpp, DefectDetectorMetaparams.cpp, GlareDetectorFeaturesConverter.cpp,
// GlareDetectorMetaparams.cpp, ImageQualityAssessment.cpp, QualityAssessorMetaparameters.cpp,
// QualityFeaturesEstimator.cpp, StampCleaner.cpp, StampCleanerCnnParams.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

// The entries repeat the names as literals instead of using the classes' own constants, so a
// renamed class must be changed here as well. For example, "Image.DIQClassifierClassName" is also
// the text of QualityFeaturesEstimatorClassName, and "StampCleanerBlobFiller" that of
// StampCleanerBlobFillerClassName. Being inline, the table can be included by several sources.
inline constexpr CName pagequalityNames[] = {
    {"pagequality", F, "Image.Analysis.DefectDetector.Metaparams"},
    {"pagequality", F, "Image.Analysis.GlareDetector.Metaparams"},
    {"pagequality", F, "Image.Analysis.BicycleGan"},
    {"pagequality", F, "Image.Analysis.QualityAssessor.Metaparams"},
    {"pagequality", F, "Image.DIQClassifierClassName"},
    {"pagequality", F, "Image.Analysis.StampCleaner"},
    {"pagequality", F, "StampCleanerBlobFiller"},
    {"pagequality", F, "Image.Analysis.StampCleaner.StampCleanerCnnParams"},
    {"pagequality", F, "Image.GlareDetectorFeaturesConverterParams"},
    {"pagequality", F, "Image.GlareDetectorFeaturesConverter"},
    {"pagequality", F, "Image.Analysis.QualityAssessment"},
};

} // namespace Image::RegisteredNames
