/*
 * Stores, loads and hands out the FAST network's tuning values. Loading checks the stride, text
 * height and shrink ratio, so code that gets them from a loaded storage can divide by the stride
 * and use the rounded text height without checking again.
 */
#include "textdetect/FASTTextMataparms.h"
#include "vexml/StoredLimits.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <cmath>

namespace Image {

namespace {

// Rounded half away from zero; values beyond the int range are clamped so
// that the range check below refuses them.
int roundToInt(double value)
{
    const double rounded = std::round(value);
    // The negated comparison also catches NaN, which becomes the least int and so fails the range
    // check on loading.
    if(!(rounded > -2147483648.0)) {
        return -2147483647 - 1;
    }
    if(rounded > 2147483647.0) {
        return 2147483647;
    }
    return static_cast<int>(rounded);
}

} // namespace

void CFASTTextMataparms::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << Stride << MinBoxSize << TextHeight << ShrinkRatio;
        return;
    }
    // Values go through locals so that the fields are assigned only after the checks.
    int stride = 0;
    int minBoxSize = 0;
    double textHeight = 0;
    double shrinkRatio = 0;
    archive >> stride >> minBoxSize >> textHeight >> shrinkRatio;
    VexML::CheckStoredValue(archive, stride, 1, VexML::MaxStoredSide);
    // The rounded height is checked because it is what the scale uses: 0.4 is refused, 0.5 counts
    // as 1.
    VexML::CheckStoredValue(archive, roundToInt(textHeight), 1, VexML::MaxStoredSide);
    if(!(shrinkRatio >= 0.0 && shrinkRatio < 1.0)) {
        archive.GenerateBadArchive();
    }
    Stride = stride;
    MinBoxSize = minBoxSize;
    TextHeight = textHeight;
    ShrinkRatio = shrinkRatio;
}

const CFASTTextMataparms& GetFASTTextMetaparams(const Cnn::IStorage* storage)
{
    BObjAssert(storage != nullptr);
    const auto* metaparams = dynamic_cast<const CFASTTextMataparms*>(storage->GetMetaparameters());
    BObjAssert(metaparams != nullptr);
    return *metaparams;
}

int RoundedTextHeight(const CFASTTextMataparms& metaparams)
{
    return roundToInt(metaparams.TextHeight);
}

BOBJ_REGISTER_CLASS(CFASTTextMataparms, FASTTextMetaparamsClassName);

} // namespace Image
