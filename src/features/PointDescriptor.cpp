/*
 * Stores a feature point's descriptor as either a padded bit string or a float vector, and
 * measures the distance between two descriptors of one kind. The pointer-based setters switch the
 * kind and empty the array of the other one. Setting and loading bits both end by zeroing
 * everything past the bit count, which the Hamming distance depends on because it compares whole
 * arrays, padding included.
 */
#include "features/PointDescriptor.h"
#include "math/HammingDistance.h"
#include "math/SquaredL2Distance.h"
#include "brioobj/Errors.h"
#include <cmath>
#include <cstring>

namespace Image {

namespace {

// Rounds up through quotient and remainder, so no sum can overflow near the largest int; 9 bits
// give 1 + 1 = 2 bytes.
int BytesOfBits(int bitsCount)
{
    return bitsCount / 8 + (bitsCount % 8 != 0 ? 1 : 0);
}

// Rounds up to a multiple of the alignment: 17 bytes give 32 / 16 * 16 = 32, while 16 give 31 / 16
// * 16 = 16.
int PaddedLength(int bytesCount)
{
    return (bytesCount + CPointDescriptor::BytesAlignment - 1) / CPointDescriptor::BytesAlignment *
           CPointDescriptor::BytesAlignment;
}

} // namespace

int CPointDescriptor::GetBitsCount() const
{
    BObjAssert(binary);
    return bitsCount;
}

const BObj::CArray<BYTE>& CPointDescriptor::GetBinaryData() const
{
    BObjAssert(binary);
    return bytes;
}

int CPointDescriptor::GetFloatsCount() const
{
    BObjAssert(!binary);
    return floats.Size();
}

const BObj::CArray<float>& CPointDescriptor::GetFloatData() const
{
    BObjAssert(!binary);
    return floats;
}

void CPointDescriptor::SetFloat(BObj::CArray<float>& values)
{
    BObjAssert(!binary);
    // Emptied before the swap, because the swap hands the old contents to the caller.
    floats.DeleteAll();
    floats.Swap(values);
}

// The bits must lie outside this descriptor's own bytes, which are emptied before the copy. Input
// bytes past the used ones are ignored.
void CPointDescriptor::SetBinary(const BYTE* bits, int bytesCount, int bitsCount_)
{
    BObjAssert(bitsCount_ >= 1 && bits != nullptr);
    const int used = BytesOfBits(bitsCount_);
    BObjAssert(bytesCount >= used);
    binary = true;
    bitsCount = bitsCount_;
    floats.DeleteAll();
    bytes.DeleteAll();
    bytes.Add(BYTE(0), PaddedLength(used));
    std::memcpy(bytes.GetPtr(), bits, static_cast<std::size_t>(used));
    clearPaddingBits();
}

void CPointDescriptor::clearPaddingBits()
{
    const int used = BytesOfBits(bitsCount);
    // With 12 bits, used is 2 and tail is 4, so the mask 0xF0 keeps the high half of byte 1. A
    // tail of 0 means the last byte is full and must stay whole.
    if(const int tail = bitsCount % 8; tail != 0) {
        bytes[used - 1] &= static_cast<BYTE>(0xFF << (8 - tail));
    }
    // Matters for loaded arrays, whose padding may hold anything; SetBinary has already zeroed it.
    for(int i = used; i < bytes.Size(); ++i) {
        bytes[i] = 0;
    }
}

void CPointDescriptor::SetFloat(const float* values, int count)
{
    BObjAssert(count >= 1 && values != nullptr);
    binary = false;
    bitsCount = 0;
    bytes.DeleteAll();
    floats.DeleteAll();
    floats.Add(values, count);
}

void CPointDescriptor::SetFloat(const double* values, int count)
{
    BObjAssert(count >= 1 && values != nullptr);
    binary = false;
    bitsCount = 0;
    bytes.DeleteAll();
    floats.DeleteAll();
    floats.SetSize(count);
    for(int i = 0; i < count; ++i) {
        floats[i] = static_cast<float>(values[i]);
    }
}

void CPointDescriptor::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << binary;
        if(binary) {
            archive << bitsCount << bytes;
        } else {
            archive << floats;
        }
        return;
    }
    bool loadedBinary = false;
    archive >> loadedBinary;
    // Reads into a separate descriptor and swaps only after the check, so a load that throws
    // leaves this one as it was. The swap also replaces the array of the other kind with an empty
    // one.
    CPointDescriptor loaded;
    loaded.binary = loadedBinary;
    if(loadedBinary) {
        archive >> loaded.bitsCount >> loaded.bytes;
    } else {
        archive >> loaded.floats;
    }
    loaded.checkLoaded(archive);
    binary = loaded.binary;
    bitsCount = loaded.bitsCount;
    bytes.Swap(loaded.bytes);
    floats.Swap(loaded.floats);
    if(binary) {
        clearPaddingBits();
    }
}

void CPointDescriptor::checkLoaded(const BObj::CArchive& archive) const
{
    // 130 bits need 17 bytes, so an array of 32 passes and one of 17 fails on the alignment. A
    // float descriptor needs at least one value.
    const bool fits =
        binary ? bitsCount >= 1 && bytes.Size() >= BytesOfBits(bitsCount) && bytes.Size() % BytesAlignment == 0
               : !floats.IsEmpty();
    if(!fits) {
        archive.GenerateBadArchive();
    }
}

int CalcHammingDistance(const IPointDescriptor& a, const IPointDescriptor& b)
{
    const BObj::CArray<BYTE>& first = a.GetBinaryData();
    const BObj::CArray<BYTE>& second = b.GetBinaryData();
    // The product is 64-bit because eight times the byte count can outgrow an int.
    BObjAssert(first.Size() == second.Size() && static_cast<long long>(first.Size()) * 8 >= a.GetBitsCount());
    return CalculateHammingDistance(first.GetPtr(), second.GetPtr(), first.Size());
}

float CalcSquaredL2Distance(const IPointDescriptor& a, const IPointDescriptor& b)
{
    const BObj::CArray<float>& first = a.GetFloatData();
    const BObj::CArray<float>& second = b.GetFloatData();
    BObjAssert(first.Size() == second.Size() && first.Size() == a.GetFloatsCount());
    return CalculateSquaredL2Distance(first.GetPtr(), second.GetPtr(), first.Size());
}

BObj::CPtr<CPointDescriptor> UnitLengthCopy(const IPointDescriptor& descriptor)
{
    BObjAssert(!descriptor.IsBinary());
    const BObj::CArray<float>& values = descriptor.GetFloatData();
    double squares = 0;
    for(const float value : values) {
        squares += static_cast<double>(value) * value;
    }
    // The values (3, 4) sum to 25 and scale by 0.2 to (0.6, 0.8). A zero vector takes scale 1,
    // which avoids dividing by zero.
    const double scale = squares > 0 ? 1.0 / std::sqrt(squares) : 1.0;
    BObj::CArray<double> scaled;
    for(const float value : values) {
        scaled.Add(value * scale);
    }
    const BObj::CPtr<CPointDescriptor> copy(new CPointDescriptor);
    copy->SetFloat(scaled.GetPtr(), scaled.Size());
    return copy;
}

} // namespace Image
