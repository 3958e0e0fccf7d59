/*
 * Stores and loads the glare model's threshold, collector settings and switches, in the same order
 * both ways.
 */
#include "pagequality/GlareDetectorMetaparams.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"

namespace Image {

void CGlareDetectorMetaparams::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << Threshold;
        for(const int setting : CollectorSettings) {
            archive << setting;
        }
        for(const bool on : FeatureSwitches) {
            archive << on;
        }
        return;
    }
    // Read into a temporary so that an exception part way leaves this object unchanged. Settings
    // of -1 load normally; CGlareDetectorOnFeatures::Detect refuses them later.
    CGlareDetectorMetaparams loaded;
    archive >> loaded.Threshold;
    for(int& setting : loaded.CollectorSettings) {
        archive >> setting;
    }
    for(bool& on : loaded.FeatureSwitches) {
        archive >> on;
    }
    *this = loaded;
}

BOBJ_REGISTER_CLASS(CGlareDetectorMetaparams, GlareDetectorMetaparamsClassName);

} // namespace Image
