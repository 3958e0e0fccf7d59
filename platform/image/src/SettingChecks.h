// Checks of the parameter objects' settings: a setter refuses a value
// outside the range with ERR_IMAGE_SETTING_OUT_OF_RANGE, loading refuses a
// stored one as bad data.
#pragma once
#include "image/SettingErrors.h"
#include "brioobj/Archive.h"

namespace Image::Detail {

// Raises ERR_IMAGE_SETTING_OUT_OF_RANGE unless `allowed`.
void CheckSetting(bool allowed, const char16_t* setting, double value, const char16_t* range);

// Loads or stores one setting; a loaded value that fails `allowed` is bad data.
template<class T, class TAllowed>
void SerializeSetting(BObj::CArchive& archive, T& value, TAllowed allowed)
{
    T stored = value;
    archive.Serialize(stored);
    if(archive.IsLoading()) {
        if(!allowed(stored)) {
            archive.GenerateBadArchive();
        }
        value = stored;
    }
}

} // namespace Image::Detail
