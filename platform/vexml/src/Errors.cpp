#include "vexml/Errors.h"

namespace VexML {

const BObj::CError ERR_INVALID_STRING_VALUE("ERR_INVALID_STRING_VALUE");

namespace {

const BObj::CMessageTextsRegistration messageTexts{
    {"ERR_INVALID_STRING_VALUE", u"The value \"%1\" is not valid for this setting."},
};

} // namespace

} // namespace VexML
