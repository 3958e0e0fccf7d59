// The names the fixed forms subsystem registers.
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName formsNames[] = {
    // FixedFormsFeaturesDetectorParams.cpp
    {"forms", F, "Image.Analysis.FixedFormsFeaturesDetectorParams"},
    {"forms", F, "Image.Analysis.FixedFormsSRIFParams"},
    // FixedFormsFeaturesExtractor.cpp
    {"forms", F, "Image.Analysis.FixedFormsFeaturesExtractor"},
    {"forms", F, "Image.Analysis.FixedFormsMarkupFeaturesExtractor"},
    // FixedFormsVariationsFiltering.cpp
    {"forms", F, "Image.Analysis.FixedForms.VariationsFiltering"},
    {"forms", F, "Image.Analysis.FixedForms.VariationsMetaparams"},
    // FixedFormsFieldFiltering.cpp
    {"forms", F, "Image.Analysis.FixedFormsFieldFiltering"},
    {"forms", F, "Image.Analysis.FixedForms.Metaparams"},
};

} // namespace Image::RegisteredNames
