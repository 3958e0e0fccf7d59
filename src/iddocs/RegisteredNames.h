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
};

} // namespace Image::RegisteredNames
