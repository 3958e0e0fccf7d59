// The settings the page quality network "QualityAssessorA4.cnnmodel" carries
// as its storage's metaparameters ("Image.Analysis.QualityAssessor.Metaparams").
#pragma once
#include "brioobj/Object.h"

namespace Image::DefectDetector {

inline constexpr const char16_t* QualityAssessorMetaparamsClassName = u"Image.Analysis.QualityAssessor.Metaparams";

class CQualityAssessorMetaparameters : public virtual BObj::IObject {
public:
    // The prepared page's side is rounded down to a multiple of it (itself a
    // multiple of 16); -1 when not set.
    int SizeMultiple = -1;
    // Every patch is stretched to PatchSize x PatchSize; -1 when not set.
    int PatchSize = -1;
    // Stored and read; no operation uses them.
    int Reserved[2] = {-1, -1};

    // Version 1, then the four ints in the order above. Loading refuses
    // (ERR_BAD_ARCHIVE, the object unchanged) a set side outside
    // 1 .. VexML::MaxStoredSide and a size multiple not divisible by 16.
    void Serialize(BObj::CArchive& archive) override;
};

} // namespace Image::DefectDetector
