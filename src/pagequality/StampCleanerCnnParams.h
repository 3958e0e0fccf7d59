// The settings the stamp-removal network "StampCleaner.cnnmodel" carries as
// its storage's metaparameters ("Image.Analysis.StampCleaner.StampCleanerCnnParams"):
// how much smaller its output is than its input, and which input pixel each
// output channel predicts.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/Object.h"

namespace Image {

inline constexpr const char16_t* StampCleanerCnnParamsClassName = u"Image.Analysis.StampCleaner.StampCleanerCnnParams";

class CStampCleanerCnnParams : public virtual BObj::IObject {
public:
    // The output of a W x H input is (W - Shrink) x (H - Shrink).
    int Shrink = 0;
    // Stored and read, used by nothing.
    int Reserved = 0;
    // The number C of output channels.
    int OutputChannels = 0;
    // Output channel c at output position (x, y) predicts the input position
    // (x + OffsetsX[c] + Shrink / 2, y + OffsetsY[c] + Shrink / 2).
    BObj::CArray<int> OffsetsX;
    BObj::CArray<int> OffsetsY;

    // Version 0: Shrink, Reserved, OutputChannels (int32 each), then OffsetsX
    // and OffsetsY (an int32 count and the int32 items each). Loading refuses
    // (ERR_BAD_ARCHIVE, the object unchanged) a newer version, a shrink
    // outside 0 .. VexML::MaxStoredSide and a channel count outside
    // 0 .. VexML::MaxStoredCount.
    void Serialize(BObj::CArchive& archive) override;
};

} // namespace Image
