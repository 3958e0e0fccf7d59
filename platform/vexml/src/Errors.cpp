#include "vexml/Errors.h"

namespace VexML {

const BObj::CError ERR_INVALID_STRING_VALUE("ERR_INVALID_STRING_VALUE");
const BObj::CError ERR_RUN_MEMORY_LIMIT("ERR_RUN_MEMORY_LIMIT");

namespace {

const BObj::CMessageTextsRegistration messageTexts{
    {"ERR_INVALID_STRING_VALUE", u"The value \"%1\" is not valid for this setting."},
    {"ERR_RUN_MEMORY_LIMIT", u"The network needs %1 MiB of memory for this input, more than its limit of %2 MiB."},
};

} // namespace

} // namespace VexML
