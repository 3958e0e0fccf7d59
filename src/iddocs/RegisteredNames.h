// The names the identity documents subsystem registers.
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

// Lists the class names of the identity documents subsystem as a compile-time table, grouped by
// the source that each group comment names. Each entry carries the same subsystem string and a
// full dotted name. The spelling has to agree with the registering code: the stacked pages entry,
// for example, is the same text that BOBJ_REGISTER_CLASS receives in StackedPagesConverter.cpp.
// The array takes its length from its entries, so adding a name needs no count to be updated, and
// being inline it is one shared object for every source that includes it.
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
    // IdentityDocumentPreprocessor.cpp
    {"iddocs", F, "Image.Analysis.IdentityDocumentPreprocessor"},
    // StackedPagesConverter.cpp
    {"iddocs", F, "Image.Analysis.IDReader.StackedPagesConverter"},
    // PassportOrientationClassifier.cpp
    {"iddocs", F, "Image.Analysis.PassportOrientationClassifier"},
    // PassportHypothesisClassifier.cpp
    {"iddocs", F, "Image.Analysis.PassportHypothesisClassifier"},
    // PassportCropHypothesis.cpp
    {"iddocs", F, "Image.Analysis.PassportCropHypothesis"},
    // PassportCrop.cpp
    {"iddocs", F, "Image.Analysis.PassportCrop"},
    // PassportCropResizePreprocessor.cpp
    {"iddocs", F, "Image.Analysis.PassportCropResizePreprocessor"},
    // QuintavalDocumentInstanceSegmentator.cpp
    {"iddocs", F, "Image.Analysis.QuintavalDocumentInstanceSegmentator"},
    // QuintavalIDCrop.cpp
    {"iddocs", F, "Image.Analysis.QuintavalIDCrop"},
    // IDCardsClassifier.cpp
    {"iddocs", F, "Image.Analysis.IDCardsClassifier"},
    // DocumentReaderTrainer.cpp
    {"iddocs", F, "Image.Analysis.IDReader.DocumentReaderTrainerConfig"},
    {"iddocs", F, "Image.Analysis.IDReader.DocumentReaderTrainer"},
    // MLClassifierData.cpp
    {"iddocs", F, "Image.Analysis.IDReader.MlHypothesesClassifierData"},
    // MLHypothesesClassifier.cpp
    {"iddocs", F, "Image.Analysis.IDReader.MlHypothesesClassifier"},
};

} // namespace Image::RegisteredNames
