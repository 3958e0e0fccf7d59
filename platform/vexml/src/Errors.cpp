/*
 * Sets the message texts of two errors, with numbered places for their values.
 */
#include "vexml/Errors.h"

namespace VexML {

BOBJ_ERROR(ERR_INVALID_STRING_VALUE, u"The value \"%1\" is not valid for this setting.");
BOBJ_ERROR(ERR_RUN_MEMORY_LIMIT, u"The network needs %1 MiB of memory for this input, more than its limit of %2 MiB.");

} // namespace VexML
