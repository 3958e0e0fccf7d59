// The patch defect detector: runs "DefectDetector.cnnmodel" on square patches
// of a page and gives back, per patch, the raw contents of two of its
// outputs, four scores mapped into the ranges of the model's metaparameters
// (DefectDetectorMetaparams.h) and a yes/no verdict. A plain class without
// state; the network comes from the patterns manager, one copy per thread.
#pragma once
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image::DefectDetector {

inline constexpr const char16_t* DefectDetectorModelName = u"DefectDetector.cnnmodel";

// The result of one patch; new records are all zero.
struct CPatchDefectRecord {
    // The patch's place on the page, written by the caller.
    BObj::CRect Rect;
    float Scores[4] = {0, 0, 0, 0};
    bool IsDefect = false;
};

class CPatchDetectDetector {
public:
    // The three result arrays are resized to the patch count (records there
    // keep their Rect); output i and record i belong to patch i.
    void DetectPatches(const BObj::CArray<BObj::CPtr<IImage>>& patches, BObj::CArray<BObj::CArray<float>>& firstOutputs,
                       BObj::CArray<BObj::CArray<float>>& secondOutputs,
                       BObj::CArray<CPatchDefectRecord>& records) const;
    // One patch: its side must equal the metaparameters' PatchSize. The two
    // outputs take all values of the named network outputs; the record's
    // Scores and IsDefect are set (its Rect stays). A missing model or
    // output, a patch of another size, metaparameters of another class and
    // a scores output of other than six values are internal errors.
    void DetectPatch(IImage* patch, BObj::CArray<float>& firstOutput, BObj::CArray<float>& secondOutput,
                     CPatchDefectRecord& scoresAndVerdict) const;
};

} // namespace Image::DefectDetector
