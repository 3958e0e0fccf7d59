/*
 * Stores and loads what a trained hypotheses classifier needs: its model, the two lists of feature
 * kinds and the class score count, in that order after the version. One Serialize serves both
 * directions, so the storing and the loading branch must keep the same order. Loading goes through
 * local variables, checks them and then hands them to the members.
 */
#include "iddocs/MLClassifierData.h"
#include "iddocs/HypothesisFeatures.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"

namespace Image::IDReader {

namespace {

// Version 1 added the class score count, version 2 the layer's current model form.
constexpr int CurrentVersion = 2;
constexpr int FirstVersionWithClassScores = 1;
constexpr int FirstVersionWithCurrentModelForm = 2;

// The count goes first, because loadKinds needs it to know where the list ends.
void storeKinds(BObj::CArchive& archive, const BObj::CArray<int>& kinds)
{
    archive << kinds.Size();
    for(const int kind : kinds) {
        archive << kind;
    }
}

BObj::CArray<int> loadKinds(BObj::CArchive& archive)
{
    int count = 0;
    archive >> count;
    // Checked before SetBufferSize, so that a damaged count does not lead to a reservation of that
    // size.
    archive.CheckStoredCount(count, static_cast<int>(sizeof(int)));
    BObj::CArray<int> kinds;
    kinds.SetBufferSize(count);
    for(int i = 0; i < count; ++i) {
        int kind = 0;
        archive >> kind;
        kinds.Add(kind);
    }
    return kinds;
}

// Kinds are compared as unsigned values, so negative ones fail too.
void checkKinds(BObj::CArchive& archive, const BObj::CArray<int>& kinds, int kindCount)
{
    for(const int kind : kinds) {
        // As an unsigned value -1 becomes 4294967295, which is above the kind count, so one
        // comparison covers both ends of the range.
        if(static_cast<unsigned>(kind) >= static_cast<unsigned>(kindCount)) {
            archive.GenerateBadArchive();
        }
    }
}

} // namespace

BObj::CUnicodeString CMLHypothesesClassifierData::GetClassifierName() const
{
    return u"Image.Analysis.IDReader.MlHypothesesClassifier";
}

void CMLHypothesesClassifierData::Serialize(BObj::CArchive& archive)
{
    const int version = archive.SerializeVersion(CurrentVersion);
    if(archive.IsStoring()) {
        VexML::SerializeModel(archive, Model);
        storeKinds(archive, LocationFeatureKinds);
        storeKinds(archive, GeometryFeatureKinds);
        archive << ClassScoreCount;
        return;
    }
    // Everything is read before anything changes: a damaged archive leaves
    // the object as it was.
    BObj::CPtr<VexML::IModel> loadedModel;
    if(version >= FirstVersionWithCurrentModelForm) {
        VexML::SerializeModel(archive, loadedModel);
    } else {
        // The older form takes the same place in the archive, so the feature kinds follow it in
        // both cases.
        VexML::LoadFmlModel(archive, loadedModel);
    }
    BObj::CArray<int> locationKinds = loadKinds(archive);
    BObj::CArray<int> geometryKinds = loadKinds(archive);
    checkKinds(archive, geometryKinds, GFK_Count);
    checkKinds(archive, locationKinds, LFK_Count);
    int classScores = 0;
    if(version >= FirstVersionWithClassScores) {
        archive >> classScores;
        // -1 stands for a count never recorded; anything below is damage.
        if(classScores < -1) {
            archive.GenerateBadArchive();
        }
    }
    // From here on nothing is read or checked any more, so the four members change together.
    Model = loadedModel;
    locationKinds.MoveTo(LocationFeatureKinds);
    geometryKinds.MoveTo(GeometryFeatureKinds);
    ClassScoreCount = classScores;
}

BOBJ_REGISTER_CLASS(CMLHypothesesClassifierData, u"Image.Analysis.IDReader.MlHypothesesClassifierData");

} // namespace Image::IDReader
