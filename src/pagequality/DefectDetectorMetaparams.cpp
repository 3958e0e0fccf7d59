/*
 * Writes and reads the patch network's settings in one fixed field order, which both branches must
 * share. Loading fills a temporary object, checks the numbers as they arrive and assigns the
 * result only after the last field.
 */
#include "pagequality/DefectDetectorMetaparams.h"
#include "vexml/StoredLimits.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"
#include <cmath>

namespace Image::DefectDetector {

namespace {

constexpr int CurrentVersion = 1;
constexpr int NoPatchSize = -1;

void checkRange(BObj::CArchive& archive, const CScoreRange& range)
{
    // A NaN or infinite end would spread through Map into the scores. Low above High passes, and
    // Map then simply runs downwards.
    if(!std::isfinite(range.Low) || !std::isfinite(range.High)) {
        archive.GenerateBadArchive();
    }
}

} // namespace

void CDefectDetectorMetaparams::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(CurrentVersion);
    if(archive.IsStoring()) {
        archive << PatchSize;
        for(const CScoreRange* range : {&RangeA, &RangeB, &RangeC, &RangeD}) {
            archive << range->Low << range->High;
        }
        archive << FirstOutputName << SecondOutputName << ScoresOutputName;
        return;
    }
    CDefectDetectorMetaparams loaded;
    archive >> loaded.PatchSize;
    // The default -1 has to bypass the check below, whose lower bound of 1 would refuse it.
    if(loaded.PatchSize != NoPatchSize) {
        VexML::CheckStoredValue(archive, loaded.PatchSize, 1, VexML::MaxStoredSide);
    }
    for(CScoreRange* range : {&loaded.RangeA, &loaded.RangeB, &loaded.RangeC, &loaded.RangeD}) {
        archive >> range->Low >> range->High;
        checkRange(archive, *range);
    }
    archive >> loaded.FirstOutputName >> loaded.SecondOutputName >> loaded.ScoresOutputName;
    *this = loaded;
}

BOBJ_REGISTER_CLASS(CDefectDetectorMetaparams, DefectDetectorMetaparamsClassName);

} // namespace Image::DefectDetector
