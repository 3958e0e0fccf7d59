// The names the identity documents subsystem registers.
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName iddocsNames[] = {
    // IDDocumentModel.cpp
    {"iddocs", F, "Image.Analysis.IDReader.DocumentModel.Internal"},
    {"iddocs", F, "Image.Analysis.IDReader.PageModel.Internal"},
    {"iddocs", F, "Image.Analysis.IDReader.FieldModel.Internal"},
    // IDDocumentBuilder.cpp
    {"iddocs", F, "Image.Analysis.IDReader.DocumentModelBuilder"},
    // FindTextGenerator.cpp
    {"iddocs", F, "Image.Analysis.IDReader.FindTextGenerator"},
    {"iddocs", F, "Image.Analysis.IDReader.FindTextClassifiedGenerator"},
    // HeuristicClassifier.cpp
    {"iddocs", F, "Image.Analysis.IDReader.HeuristicClassifier"},
    {"iddocs", F, "Image.Analysis.IDReader.HeuristicClassifierData"},
    // NaiveClassifier.cpp
    {"iddocs", F, "Image.Analysis.IDReader.NaiveClassifier"},
    {"iddocs", F, "Image.Analysis.IDReader.NaiveClassifierData"},
    // IDReader.cpp
    {"iddocs", F, "Image.Analysis.IDReader"},
    // StackedPagesConverter.cpp
    {"iddocs", F, "Image.Analysis.IDReader.StackedPagesConverter"},
    // MLClassifierData.cpp
    {"iddocs", F, "Image.Analysis.IDReader.MlHypothesesClassifierData"},
    // MLHypothesesClassifier.cpp
    {"iddocs", F, "Image.Analysis.IDReader.MlHypothesesClassifier"},
};

} // namespace Image::RegisteredNames
