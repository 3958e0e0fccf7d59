// Errors of the ML layer.
#pragma once
#include "vexml/Export.h"
#include "brioobj/Errors.h"

namespace VexML {

// A setting whose text is not a valid value; parameter 1 is the text.
VEXML_EXPORT extern const BObj::CError ERR_INVALID_STRING_VALUE;
// A run whose blobs would exceed the network's run memory limit; parameter 1
// is the memory the run needs, parameter 2 the limit, both in MiB.
VEXML_EXPORT extern const BObj::CError ERR_RUN_MEMORY_LIMIT;

} // namespace VexML
