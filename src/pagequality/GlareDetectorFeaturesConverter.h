// The glare features converter's two registered objects: its parameters (one
// stored int) and the converter itself, which keeps one object and has no
// behaviour or stored form of its own.
#pragma once
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

inline constexpr const char16_t* GlareDetectorFeaturesConverterParamsClassName =
    u"Image.GlareDetectorFeaturesConverterParams";
inline constexpr const char16_t* GlareDetectorFeaturesConverterClassName = u"Image.GlareDetectorFeaturesConverter";

class CGlareDetectorFeaturesConverterParams : public virtual BObj::IObject {
public:
    int Value = 0;

    // The int as 4 bytes, without a version.
    void Serialize(BObj::CArchive& archive) override;
};

class CGlareDetectorFeaturesConverter : public virtual BObj::IObject {
private:
    // Released with the converter; no operation sets it.
    BObj::CPtr<BObj::IObject> held;
};

} // namespace Image
