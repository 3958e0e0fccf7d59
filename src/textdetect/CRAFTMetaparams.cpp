/*
 * Stores, reads back and copies out the sizing values that accompany the network model.
 */
#include "textdetect/CRAFTMetaparams.h"
#include "vexml/StoredLimits.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"

namespace Image {

void CCRAFTMetaparams::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << TargetMinSide << SideMultiple << ScoreMapStride;
        return;
    }
    // Values are read into locals and checked first, so the members change only after all three
    // have passed. The reading order must match the storing order above.
    int targetMinSide = 0;
    int sideMultiple = 0;
    int stride = 0;
    archive >> targetMinSide >> sideMultiple >> stride;
    VexML::CheckStoredValue(archive, targetMinSide, 1, VexML::MaxStoredSide);
    VexML::CheckStoredValue(archive, sideMultiple, 1, VexML::MaxStoredSide);
    VexML::CheckStoredValue(archive, stride, 1, VexML::MaxStoredSide);
    TargetMinSide = targetMinSide;
    SideMultiple = sideMultiple;
    ScoreMapStride = stride;
}

CCRAFTMetaparams LoadCRAFTMetaparams(const BObj::CPtr<Cnn::IStorage>& storage)
{
    BObjAssert(storage != nullptr);
    const BObj::IObject* metaparameters = storage->GetMetaparameters();
    const auto* stored = dynamic_cast<const CCRAFTMetaparams*>(metaparameters);
    // The cast gives null for missing metaparameters as well as for another class, so one check
    // covers both.
    BObjAssert(stored != nullptr);
    // The fields are copied one by one, so a new field has to be added here as well as in
    // Serialize, or callers would see its default.
    CCRAFTMetaparams result;
    result.TargetMinSide = stored->TargetMinSide;
    result.SideMultiple = stored->SideMultiple;
    result.ScoreMapStride = stored->ScoreMapStride;
    return result;
}

BOBJ_REGISTER_CLASS(CCRAFTMetaparams, CRAFTMetaparamsClassName);

} // namespace Image
