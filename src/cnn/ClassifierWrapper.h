// A stored classic classifier with what a caller needs to feed it: the ids of
// the features it expects, in order, its number of classes and a free
// description. The patterns manager reads one from every classifier pattern
// file (".icp"); nothing fills a wrapper but reading.
//
// Stored form (docs/archive-format.md): version record (2); description;
// int32 class count; array of int32 feature ids; the model in the ML layer's
// model form. Version 1, only read, names the model as an external name.
#pragma once
#include "vexml/Model.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/UnicodeString.h"

namespace Image {

class CClassifierWrapper : public virtual BObj::IObject {
public:
    CClassifierWrapper() = default;

    // Loading replaces the wrapper only once everything has been read; bad
    // data raises ERR_BAD_ARCHIVE and leaves it as it was. Storing needs a
    // loaded wrapper and always writes the current version.
    void Serialize(BObj::CArchive& archive) override;

    // The class the model chooses for the feature values, one per feature id
    // in their order. A model that cannot classify them is an internal error.
    int Classify(const BObj::CArray<double>& features) const;
    BObj::CUnicodeString GetDescription() const;
    void GetFeatureIds(BObj::CArray<int>& ids) const;
    int GetClassesCount() const;
    int GetFeaturesCount() const;

private:
    static constexpr int currentVersion = 2;
    // The version of the model form that names the model as an external name.
    static constexpr int externalNameVersion = 1;

    int version = currentVersion;
    bool loaded = false;
    BObj::CArray<int> featureIds;
    int classesCount = 0;
    BObj::CUnicodeString description;
    BObj::CPtr<VexML::IModel> model;
};

} // namespace Image
