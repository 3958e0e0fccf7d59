/*
 * Saves and loads the network's size settings, checking loaded values before they reach the
 * object, and registers the class under its archive name.
 */
#include "pagequality/QualityAssessorMetaparameters.h"
#include "vexml/StoredLimits.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"

namespace Image::DefectDetector {

void CQualityAssessorMetaparameters::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(1);
    if(archive.IsStoring()) {
        archive << SizeMultiple << PatchSize << Reserved[0] << Reserved[1];
        return;
    }
    // Reading goes into a temporary that is copied over only after the checks, so a refused
    // archive leaves this object as it was.
    CQualityAssessorMetaparameters loaded;
    archive >> loaded.SizeMultiple >> loaded.PatchSize >> loaded.Reserved[0] >> loaded.Reserved[1];
    // Both sides size images: unset, or a side the image layer can make.
    for(const int side : {loaded.SizeMultiple, loaded.PatchSize}) {
        if(side != -1) {
            VexML::CheckStoredValue(archive, side, 1, VexML::MaxStoredSide);
        }
    }
    // The unset value needs its own test, because -1 % 16 is -1 in C++ and would be refused.
    if(loaded.SizeMultiple != -1 && loaded.SizeMultiple % 16 != 0) {
        archive.GenerateBadArchive();
    }
    *this = loaded;
}

BOBJ_REGISTER_CLASS(CQualityAssessorMetaparameters, QualityAssessorMetaparamsClassName);

} // namespace Image::DefectDetector
