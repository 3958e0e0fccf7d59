/*
 * Keeps a filled size within a fixed capacity for two kinds of buffer, one over borrowed memory
 * and one over a heap block, and adds helpers for rounded division and id text.
 */
#include "toolset/CodecBuffers.h"
#include "brioobj/Errors.h"
#include "brioobj/Memory.h"
#include <string>

namespace Image {

namespace {

void checkDataSize(int size, int capacity)
{
    if(size < 0 || size > capacity) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

} // namespace

CCodecBufferInMemory::CCodecBufferInMemory(BYTE* data, int capacity) : data(data), capacity(capacity)
{
    if(data == nullptr || capacity < 1) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

void CCodecBufferInMemory::SetDataSize(int size)
{
    checkDataSize(size, capacity);
    dataSize = size;
}

CCodecBufferOnHeap::CCodecBufferOnHeap(int capacity) : capacity(capacity), data(nullptr)
{
    if(capacity < 1) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // The check comes first because a negative capacity would become a huge std::size_t here.
    data = static_cast<BYTE*>(BObj::doAlloc(static_cast<std::size_t>(capacity)));
}

CCodecBufferOnHeap::~CCodecBufferOnHeap()
{
    BObj::doFree(data);
}

void CCodecBufferOnHeap::SetDataSize(int size)
{
    checkDataSize(size, capacity);
    dataSize = size;
}

int DivideRounded(int a, int b)
{
    if(b == 0) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // Widened to long long so that a + half cannot overflow near INT_MAX. 7 / 2 gives (7 + 1) / 2
    // = 4, and -7 / 2 gives (-7 - 1) / 2 = -4.
    const long long half = b / 2;
    const long long q = a >= 1 ? (static_cast<long long>(a) + half) / b : (static_cast<long long>(a) - half) / b;
    return static_cast<int>(q);
}

BObj::CUnicodeString FormatIdString(unsigned short id)
{
    const std::string digits = std::to_string(id);
    // Decimal digits are plain ASCII, so widening char by char is enough: 42 gives {id=42}.
    return BObj::CUnicodeString(u"{id=") + BObj::CUnicodeString(std::u16string(digits.begin(), digits.end())) + u"}";
}

} // namespace Image
