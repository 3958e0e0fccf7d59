// The byte buffers of the image module's zip coders.
#pragma once
#include "image/Services.h"

namespace Image {

// Over memory the caller owns and keeps alive for the buffer's lifetime.
class CCodecBufferInMemory : public ICodecBuffer {
public:
    // A null pointer or a capacity below 1 is an internal error.
    CCodecBufferInMemory(BYTE* data, int capacity);
    int GetBufferSize() const override { return capacity; }
    int GetDataSize() const override { return dataSize; }
    void SetDataSize(int size) override;
    BYTE* GetBuffer() override { return data; }
private:
    BYTE* data;
    int capacity;
    int dataSize = 0;
};

// Owns a block of the capacity (contents not initialised).
class CCodecBufferOnHeap : public ICodecBuffer {
public:
    // A capacity below 1 is an internal error.
    explicit CCodecBufferOnHeap(int capacity);
    ~CCodecBufferOnHeap() override;
    CCodecBufferOnHeap(const CCodecBufferOnHeap&) = delete;
    CCodecBufferOnHeap& operator=(const CCodecBufferOnHeap&) = delete;
    int GetBufferSize() const override { return capacity; }
    int GetDataSize() const override { return dataSize; }
    void SetDataSize(int size) override;
    BYTE* GetBuffer() override { return data; }
private:
    int capacity;
    int dataSize = 0;
    BYTE* data;
};

// a / b rounded half away from zero for a positive divisor:
// (a + b / 2) / b when a >= 1, (a - b / 2) / b otherwise (truncating divisions).
int DivideRounded(int a, int b);
// "{id=" followed by the decimal digits of the id and "}".
BObj::CUnicodeString FormatIdString(unsigned short id);

} // namespace Image
