// Stored settings of the parameter objects: a loaded value must pass the
// check its setter makes.
#pragma once
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"

namespace Image {

// Stores or loads the value; a loaded value that fails the check is ERR_BAD_ARCHIVE.
template<class T, class TCheck>
void SerializeSetting(BObj::CArchive& archive, T& value, TCheck isValid)
{
    archive.Serialize(value);
    if(archive.IsLoading() && !isValid(value)) {
        archive.GenerateBadArchive();
    }
}

// The same in the compact integer form.
inline void SerializeSmallSetting(BObj::CArchive& archive, int& value)
{
    if(archive.IsStoring()) {
        archive.WriteSmallValue(value);
    } else {
        value = archive.ReadSmallValue();
    }
}

} // namespace Image
