// The descriptor of one feature point, a bit string or a float vector, and
// the two distances between descriptors of one kind.
#pragma once
#include "image/Features.h"
#include "brioobj/Archive.h"
#include "brioobj/Ptr.h"

namespace Image {

// Created empty (not binary, no data), filled once by SetBinary or SetFloat
// (or by loading) and only read afterwards; shared through BObj::CPtr.
// A binary descriptor keeps its bits in bytes padded to a multiple of 16,
// first bit in the most significant bit of byte 0, bits past the count 0.
// The accessors of the other kind are internal errors.
class CPointDescriptor : public IPointDescriptor {
public:
    static constexpr int BytesAlignment = 16;

    bool IsBinary() const override { return binary; }
    int GetBitsCount() const override;
    const BObj::CArray<BYTE>& GetBinaryData() const override;
    int GetFloatsCount() const override;
    const BObj::CArray<float>& GetFloatData() const override;
    // Takes over the values as the float vector (the source is left empty);
    // a binary descriptor is an internal error.
    virtual void SetFloat(BObj::CArray<float>& values);

    // The first ceil(bitsCount / 8) of bytesCount bytes, the last one cut to
    // its bitsCount mod 8 high bits. Needs bitsCount >= 1 and enough bytes.
    void SetBinary(const BYTE* bits, int bytesCount, int bitsCount);
    // A copy of count >= 1 values.
    void SetFloat(const float* values, int count);
    void SetFloat(const double* values, int count);

    // Version 0: binary flag (one byte); then the bits count (int) and the
    // bytes (int count, bytes), or the floats (int count, floats). Loaded
    // sizes that break the invariants are ERR_BAD_ARCHIVE.
    void Serialize(BObj::CArchive& archive) override;

private:
    bool binary = false;
    int bitsCount = 0;
    BObj::CArray<BYTE> bytes;
    BObj::CArray<float> floats;

    void checkLoaded(const BObj::CArchive& archive) const;
    void clearPaddingBits();
};

// The bits that differ over the whole byte arrays, which must have equal
// lengths holding at least a's bits.
int CalcHammingDistance(const IPointDescriptor& a, const IPointDescriptor& b);
// The sum of squared differences of two float vectors of a's length.
float CalcSquaredL2Distance(const IPointDescriptor& a, const IPointDescriptor& b);

// A new float descriptor of the values divided by their Euclidean norm (the
// values kept when all are 0); a binary descriptor is an internal error.
BObj::CPtr<CPointDescriptor> UnitLengthCopy(const IPointDescriptor& descriptor);

} // namespace Image
