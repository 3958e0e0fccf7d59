/*
 * Keeps network settings as text, in one map for global parameters and one for layer parameters,
 * and parses such text into integers. A layer parameter is stored under a single key joined from
 * its layer, group and key. The two maps are saved and loaded together, global first.
 */
#include "vexml/SettingsReader.h"
#include "vexml/Errors.h"
#include "brioobj/Archive.h"
#include <charconv>

namespace VexML {

void CDnnSettingsReader::SetNetworkGlobalParam(const BObj::CString& key, const BObj::CString& value)
{
    global.Set(key, value);
}

bool CDnnSettingsReader::HasNetworkGlobalParam(const BObj::CString& key) const
{
    return global.Has(key);
}

BObj::CString CDnnSettingsReader::GetNetworkGlobalParamString(const BObj::CString& key,
    const BObj::CString& defaultValue) const
{
    // Testing the pointer tells a missing key from a stored empty text, which is returned as it
    // is.
    const BObj::CString* value = global.Lookup(key);
    return value != nullptr ? *value : defaultValue;
}

// The separator keeps the parts apart: without it, layer "ab" with group "c" and layer "a" with
// group "bc" would share a key.
BObj::CString CDnnSettingsReader::layerKey(const BObj::CString& layer, const BObj::CString& group,
    const BObj::CString& key)
{
    BObj::CString joined = layer;
    joined += '\n';
    joined += group;
    joined += '\n';
    joined += key;
    return joined;
}

void CDnnSettingsReader::SetNetworkLayerParam(const BObj::CString& layer, const BObj::CString& group,
    const BObj::CString& key, const BObj::CString& value)
{
    // A line break inside a part could make two different triples join to the same key.
    BObjAssert(layer.Find('\n') < 0 && group.Find('\n') < 0 && key.Find('\n') < 0);
    layers.Set(layerKey(layer, group, key), value);
}

bool CDnnSettingsReader::HasNetworkLayerParam(const BObj::CString& layer, const BObj::CString& group,
    const BObj::CString& key) const
{
    return layers.Has(layerKey(layer, group, key));
}

BObj::CString CDnnSettingsReader::GetNetworkLayerParamString(const BObj::CString& layer, const BObj::CString& group,
    const BObj::CString& key, const BObj::CString& defaultValue) const
{
    const BObj::CString* value = layers.Lookup(layerKey(layer, group, key));
    return value != nullptr ? *value : defaultValue;
}

namespace {

void storeMap(BObj::CArchive& archive, const BObj::CMap<BObj::CString, BObj::CString>& map)
{
    archive << map.Size();
    for(const auto& entry : map) {
        archive << entry.Key << entry.Value;
    }
}

void loadMap(BObj::CArchive& archive, BObj::CMap<BObj::CString, BObj::CString>& map)
{
    map.DeleteAll();
    int count = 0;
    archive >> count;
    // Two texts of at least one byte each.
    archive.CheckStoredCount(count, 2);
    for(int i = 0; i < count; ++i) {
        BObj::CString key;
        BObj::CString value;
        archive >> key >> value;
        map.Set(key, value);
    }
}

} // namespace

void CDnnSettingsReader::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        storeMap(archive, global);
        storeMap(archive, layers);
    } else {
        // A failure part way could leave new global settings beside incomplete layer settings, so
        // both maps are emptied before the error goes on. The settings held before the load are
        // not restored.
        try {
            loadMap(archive, global);
            loadMap(archive, layers);
        } catch(...) {
            global.DeleteAll();
            layers.DeleteAll();
            throw;
        }
    }
}

// The number must fill the whole text: "+5" gives 5 and "-5" gives -5, while an empty text, "5x",
// " 5" and values outside the range of int are refused.
int ParseIntSetting(const BObj::CString& text)
{
    const char* first = text.Ptr();
    const char* last = first + text.Length();
    // from_chars takes no leading '+'.
    const char* digits = first != last && *first == '+' ? first + 1 : first;
    int value = 0;
    const auto [end, error] = std::from_chars(digits, last, value);
    // The last test is for "+-5", where from_chars would accept the "-5" left after the plus is
    // skipped.
    if(error != std::errc() || end != last || digits == last || (digits != first && *digits == '-')) {
        BObj::GenerateCheck(ERR_INVALID_STRING_VALUE, text.CreateUnicodeString());
    }
    return value;
}

} // namespace VexML
