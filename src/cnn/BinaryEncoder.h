// CBinaryEncoder: turns a category text (an EXIF field such as a camera model)
// into a fixed-length vector of 0s and 1s for a classic classifier. Each known
// category has a code, the set of positions that are 1; an unknown non-empty
// category has the default code {0}, the empty text no position at all.
//
// The table is read from ".encoder" files, which hold the encoder's stored
// form and nothing else (docs/archive-format.md): version record (0), the
// vector size (compact integer), an int32 entry count, then per entry the
// category (Unicode string), an int32 word count and that many 32-bit words of
// the code (bit b of word w is position 32 w + b). Loading refuses, as bad
// data, a vector size outside [1, VexML::MaxStoredCount], a category stored
// twice and a code with a position at or beyond the vector size.
#pragma once
#include "vexml/Problem.h"
#include "brioobj/DynamicBitSet.h"
#include "brioobj/Map.h"
#include "brioobj/Object.h"
#include "brioobj/UnicodeString.h"

namespace VexML {

class CBinaryEncoder : public virtual BObj::IObject {
public:
    // Empty, vector size -1 until read.
    CBinaryEncoder();

    // A vector of the vector size: 1.0 at the positions of the category's
    // code. Internal error before the encoder is read or given a size.
    CFloatVector Encode(const BObj::CUnicodeString& category) const;
    int GetVectorSize() const { return vectorSize; }

    // For writing encoders. The size: 1 to VexML::MaxStoredCount, internal
    // error otherwise or when a code has a position beyond it.
    void SetVectorSize(int size);
    // Sets the category's code; internal error for a position at or beyond the size.
    void SetCode(const BObj::CUnicodeString& category, const BObj::CDynamicBitSet& code);

    // Storing an encoder that has no size is an internal error.
    void Serialize(BObj::CArchive& archive) override;

private:
    BObj::CMap<BObj::CUnicodeString, BObj::CDynamicBitSet> codes;
    BObj::CDynamicBitSet defaultCode;
    int vectorSize = -1;
};

} // namespace VexML
