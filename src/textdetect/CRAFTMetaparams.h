// The tuning values the CRAFT network model carries as its storage's
// metaparameters ("Image.Analysis.FindText.CRAFTMetaparams").
#pragma once
#include "cnnservices/Storage.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

inline constexpr const char16_t* CRAFTMetaparamsClassName = u"Image.Analysis.FindText.CRAFTMetaparams";

struct CCRAFTMetaparams : public virtual BObj::IObject {
    // Length of the shorter image side after scaling when no text height is known.
    int TargetMinSide = 1024;
    // Both sides of the working image are multiples of it.
    int SideMultiple = 16;
    // Working-image pixels per score-map cell.
    int ScoreMapStride = 2;

    // Version 0: TargetMinSide, SideMultiple, ScoreMapStride. Stored values
    // below 1 are refused: they would divide by zero when the image is sized.
    void Serialize(BObj::CArchive& archive) override;
};

// A copy of the storage's metaparameters; a null storage or metaparameters of
// another class are internal errors.
CCRAFTMetaparams LoadCRAFTMetaparams(const BObj::CPtr<Cnn::IStorage>& storage);

} // namespace Image
