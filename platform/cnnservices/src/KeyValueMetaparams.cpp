/*
 * Holds a string-to-string map that travels in archives. Pairs enter through SetValue, which the
 * constructor also uses, or through Serialize, which replaces the whole map when loading. Both
 * ways refuse an empty key: SetValue by an assertion, loading by a bad-archive error.
 */
#include "cnnservices/KeyValueMetaparams.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"

namespace Image::Cnn {

CKeyValueMetaparams::CKeyValueMetaparams(std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs)
{
    for(const auto& [key, value] : pairs) {
        SetValue(key, value);
    }
}

// A missing key and a key stored with an empty value look the same to the caller: both give an
// empty string.
BObj::CUnicodeString CKeyValueMetaparams::GetValue(const BObj::CUnicodeString& key) const
{
    const BObj::CUnicodeString* value = values.Lookup(key);
    return value == nullptr ? BObj::CUnicodeString() : *value;
}

void CKeyValueMetaparams::SetValue(const BObj::CUnicodeString& key, const BObj::CUnicodeString& value)
{
    BObjAssert(!key.IsEmpty());
    values.Set(key, value);
}

void CKeyValueMetaparams::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << values.Size();
        for(const auto& entry : values) {
            archive << entry.Key << entry.Value;
        }
        return;
    }
    int count = 0;
    archive >> count;
    // An entry takes at least the length bytes of its two strings.
    archive.CheckStoredCount(count, 2);
    BObj::CMap<BObj::CUnicodeString, BObj::CUnicodeString> read;
    for(int i = 0; i < count; ++i) {
        BObj::CUnicodeString key;
        BObj::CUnicodeString value;
        archive >> key >> value;
        // With repeated keys refused, the finished map has exactly count entries.
        if(key.IsEmpty() || read.Has(key)) {
            archive.GenerateBadArchive();
        }
        read.Set(key, value);
    }
    // The member changes only here, after the last entry has passed its checks.
    values = std::move(read);
}

BOBJ_REGISTER_CLASS(CKeyValueMetaparams, KeyValueMetaparamsName);

} // namespace Image::Cnn
