// Arrays of small integers (code indices of quantised weights) packed by the
// image module's zip services: an int32 byte count, then the zlib stream of
// the items' little-endian bytes. The item count is the unpacked length.
#pragma once
#include "image/Services.h"
#include "brioobj/Archive.h"
#include "brioobj/Array.h"
#include "brioobj/MemoryFile.h"

namespace Image {

// The callback given to the decoder, which never calls back.
class CDecoderProcessingCallback : public IProcessingCallback {
public:
    void OnProgress(int percent) override;
    bool IsCancelled() override;
};

// Runs an encoder or decoder over the whole input, collecting all its output
// in `file` (emptied first), step by step through the output buffer. A
// positive `maxBytes` bounds the collected output: more is bad data of
// `archive`.
void RunArrayCodec(IZipCodec& codec, ICodecBuffer& input, ICodecBuffer& output, BObj::CMemoryFile& file,
    const BObj::CArchive* archive = nullptr, long long maxBytes = 0);

// T is unsigned char or unsigned short. An empty array is stored as the
// packed form of no bytes.
template<class T>
void StoreZippedArray(const BObj::CArray<T>& array, BObj::CArchive& archive);
// Empties the array, then reads the packed form. A negative length, damaged
// packed bytes, an odd byte count of 16-bit items or more than `maxItems`
// items are ERR_BAD_ARCHIVE.
template<class T>
void LoadZippedArray(BObj::CArchive& archive, BObj::CArray<T>& array, int maxItems);

} // namespace Image
