// The settings of a network: values (texts) global to the network and values
// of one layer grouped by name, which source-blob fillers and other parts of
// a model read when it is loaded.
#pragma once
#include "vexml/Export.h"
#include "brioobj/Map.h"
#include "brioobj/String.h"

namespace BObj {
class CArchive;
}

namespace VexML {

class VEXML_EXPORT CDnnSettingsReader {
public:
    CDnnSettingsReader() = default;

    void SetNetworkGlobalParam(const BObj::CString& key, const BObj::CString& value);
    bool HasNetworkGlobalParam(const BObj::CString& key) const;
    // The value, or `defaultValue` when the key is absent.
    BObj::CString GetNetworkGlobalParamString(const BObj::CString& key, const BObj::CString& defaultValue) const;

    void SetNetworkLayerParam(const BObj::CString& layer, const BObj::CString& group, const BObj::CString& key,
        const BObj::CString& value);
    bool HasNetworkLayerParam(const BObj::CString& layer, const BObj::CString& group, const BObj::CString& key) const;
    BObj::CString GetNetworkLayerParamString(const BObj::CString& layer, const BObj::CString& group,
        const BObj::CString& key, const BObj::CString& defaultValue) const;

    bool IsEmpty() const { return global.IsEmpty() && layers.IsEmpty(); }

    // Version, then the global and the layer values as counted lists of texts.
    void Serialize(BObj::CArchive& archive);

private:
    BObj::CMap<BObj::CString, BObj::CString> global;
    // Keyed by layer, group and key joined with a separator no name holds.
    BObj::CMap<BObj::CString, BObj::CString> layers;

    static BObj::CString layerKey(const BObj::CString& layer, const BObj::CString& group, const BObj::CString& key);
};

// A setting's text as a decimal int (an optional sign, then digits, nothing
// else, within the int range); other text raises ERR_INVALID_STRING_VALUE
// with the text as parameter.
VEXML_EXPORT int ParseIntSetting(const BObj::CString& text);

} // namespace VexML
