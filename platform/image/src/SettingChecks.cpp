/*
 * Refuses a setting outside its range with an error that names the setting, the value and the
 * allowed range.
 */
#include "SettingChecks.h"
#include <cstdio>

namespace Image {

BOBJ_ERROR(ERR_IMAGE_SETTING_OUT_OF_RANGE, u"The setting %1 cannot take the value %2; allowed: %3");

namespace Detail {

namespace {

BObj::CUnicodeString textOf(double value)
{
    char digits[32];
    // Fifteen significant digits hide binary rounding, so 0.1 reads as 0.1. The longest such text
    // fits easily into 32 characters.
    std::snprintf(digits, sizeof(digits), "%.15g", value);
    BObj::CUnicodeString text;
    for(const char* c = digits; *c != '\0'; ++c) {
        text += static_cast<char16_t>(*c);
    }
    return text;
}

} // namespace

void CheckSetting(bool allowed, const char16_t* setting, double value, const char16_t* range)
{
    if(!allowed) {
        BObj::GenerateCheck(ERR_IMAGE_SETTING_OUT_OF_RANGE, setting, textOf(value), range);
    }
}

} // namespace Detail

} // namespace Image
