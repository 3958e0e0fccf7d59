/*
 * Writes the settings to an archive or reads them back in the same field order, and registers the
 * class under its name.
 */
#include "pagequality/StampCleanerCnnParams.h"
#include "vexml/StoredLimits.h"
#include "brioobj/Archive.h"
#include "brioobj/ArrayArchive.h"
#include "brioobj/Registration.h"

namespace Image {

void CStampCleanerCnnParams::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << Shrink << Reserved << OutputChannels << OffsetsX << OffsetsY;
        return;
    }
    // Loading fills a local object first, so an exception while reading or checking leaves this
    // object as it was.
    CStampCleanerCnnParams loaded;
    archive >> loaded.Shrink >> loaded.Reserved >> loaded.OutputChannels;
    VexML::CheckStoredValue(archive, loaded.Shrink, 0, VexML::MaxStoredSide);
    VexML::CheckStoredValue(archive, loaded.OutputChannels, 0, VexML::MaxStoredCount);
    archive >> loaded.OffsetsX >> loaded.OffsetsY;
    *this = loaded;
}

BOBJ_REGISTER_CLASS(CStampCleanerCnnParams, StampCleanerCnnParamsClassName);

} // namespace Image
