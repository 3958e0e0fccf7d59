/*
 * Moves the parameters' single int to or from the archive, depending on its direction, and
 * registers the parameters and the converter under their class names.
 */
#include "pagequality/GlareDetectorFeaturesConverter.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"

namespace Image {

void CGlareDetectorFeaturesConverterParams::Serialize(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        archive << Value;
    } else {
        archive >> Value;
    }
}

BOBJ_REGISTER_CLASS(CGlareDetectorFeaturesConverterParams, GlareDetectorFeaturesConverterParamsClassName);
BOBJ_REGISTER_CLASS(CGlareDetectorFeaturesConverter, GlareDetectorFeaturesConverterClassName);

} // namespace Image
