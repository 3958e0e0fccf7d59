// Key-value metaparameters of network models ("Image.Services.Cnn.
// KeyValueMetaparams"): texts stored under text keys, such as
// "IDCardsClassifierFeaturesSize" or "Offset", which the model's users parse.
#pragma once
#include "cnnservices/Export.h"
#include "brioobj/Map.h"
#include "brioobj/Object.h"
#include "brioobj/UnicodeString.h"
#include <initializer_list>
#include <utility>

namespace Image::Cnn {

class CNNSERVICES_EXPORT IKeyValueMetaparams : public virtual BObj::IObject {
public:
    // The text stored under the key; empty when the key is not stored.
    virtual BObj::CUnicodeString GetValue(const BObj::CUnicodeString& key) const = 0;
};

class CNNSERVICES_EXPORT CKeyValueMetaparams : public IKeyValueMetaparams {
public:
    CKeyValueMetaparams() = default;
    // The values under their keys, as SetValue sets them in this order.
    CKeyValueMetaparams(std::initializer_list<std::pair<const char16_t*, const char16_t*>> values);

    BObj::CUnicodeString GetValue(const BObj::CUnicodeString& key) const override;
    // Stores the value under the key (replacing an earlier one); internal
    // error for an empty key.
    void SetValue(const BObj::CUnicodeString& key, const BObj::CUnicodeString& value);
    int GetCount() const { return values.Size(); }

    // Version 0: int32 entry count, then per entry the key and the value
    // (Unicode strings) in the order they were first set. Loading refuses an
    // empty key and a key stored twice.
    void Serialize(BObj::CArchive& archive) override;

private:
    BObj::CMap<BObj::CUnicodeString, BObj::CUnicodeString> values;
};

constexpr const char16_t* KeyValueMetaparamsName = u"Image.Services.Cnn.KeyValueMetaparams";

} // namespace Image::Cnn
