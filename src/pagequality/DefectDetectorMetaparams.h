// The settings the patch defect network "DefectDetector.cnnmodel" carries as
// its storage's metaparameters ("Image.Analysis.DefectDetector.Metaparams"):
// the patch size, the ranges its four scores are mapped into and the names
// of the outputs the detector reads.
#pragma once
#include "brioobj/Object.h"
#include "brioobj/String.h"

namespace Image::DefectDetector {

inline constexpr const char16_t* DefectDetectorMetaparamsClassName = u"Image.Analysis.DefectDetector.Metaparams";

// A closed range of single-precision values.
struct CScoreRange {
    float Low = 0;
    float High = 0;

    // Low + (High - Low) x value.
    float Map(float value) const { return Low + (High - Low) * value; }
};

class CDefectDetectorMetaparams : public virtual BObj::IObject {
public:
    // Width and height of every patch; -1 (the default) matches no patch.
    int PatchSize = -1;
    CScoreRange RangeA; // score 3
    CScoreRange RangeB; // score 0
    CScoreRange RangeC; // score 1
    CScoreRange RangeD; // score 2
    BObj::CString FirstOutputName;
    BObj::CString SecondOutputName;
    // The output of the six score values.
    BObj::CString ScoresOutputName;

    // Version 1 (version 0 reads alike): PatchSize (int32), the eight range
    // ends as floats (A low, A high, B low, ... D high), then the three
    // output names. Loading refuses (ERR_BAD_ARCHIVE, the object unchanged)
    // a patch size other than -1 outside 1 .. VexML::MaxStoredSide and a
    // range end that is not a finite number.
    void Serialize(BObj::CArchive& archive) override;
};

} // namespace Image::DefectDetector
