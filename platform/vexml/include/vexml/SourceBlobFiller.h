// A source-blob filler: an object that a network model names for one of its
// source layers and that puts data of some kind into the layer's blob.
#pragma once
#include "vexml/Export.h"
#include "brioobj/Object.h"
#include "brioobj/String.h"

namespace VexML {

class CDnnSettingsReader;

class VEXML_EXPORT IDnnSourceBlobFiller : public virtual BObj::IObject {
public:
    // Reads the filler's settings for the source layer of that name when the
    // model is loaded.
    virtual void ReadSettings(const CDnnSettingsReader& settings, const BObj::CString& layerName) = 0;
};

} // namespace VexML
