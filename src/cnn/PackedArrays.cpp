/*
 * Packs arrays of 8-bit or 16-bit integers into an archive and reads them back. Storing splits the
 * items into bytes and loading joins them again; in between, both go through RunArrayCodec, which
 * drives an encoder or decoder from the image zip services until its output is collected in a
 * memory file. While loading, sizes taken from the archive are held to limits, and bad data ends
 * in the archive's bad-archive error rather than in an array.
 */
#include "cnn/PackedArrays.h"
#include "toolset/CodecBuffers.h"
#include "brioobj/ArrayArchive.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace Image {

void CDecoderProcessingCallback::OnProgress(int /*percent*/)
{
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

bool CDecoderProcessingCallback::IsCancelled()
{
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

namespace {

// Moves one step's output to the end of the file and marks the buffer empty for the next step. The
// limit is tested before the write, so the file does not grow past maxBytes; a limit above 0 needs
// an archive to report to.
void appendOutput(ICodecBuffer& output, BObj::CMemoryFile& file, const BObj::CArchive* archive, long long maxBytes)
{
    if(maxBytes > 0 && file.GetLength() + output.GetDataSize() > maxBytes) {
        BObjAssert(archive != nullptr);
        archive->GenerateBadArchive();
    }
    file.Write(output.GetBuffer(), output.GetDataSize());
    output.SetDataSize(0);
}

BObj::CPtr<IZipServices> zipServices()
{
    return BObj::CreateObject<IZipServices>(u"Image.ZipServices");
}

// A step buffer of four times the given size, at least one byte.
int stepCapacity(long long bytes)
{
    // Ten bytes give 64, a hundred give 400; the product is formed in long long, and INT_MAX / 2
    // caps it before the cast to int.
    return static_cast<int>(std::min<long long>(std::max<long long>(4 * bytes, 64), INT_MAX / 2));
}

} // namespace

void RunArrayCodec(IZipCodec& codec, ICodecBuffer& input, ICodecBuffer& output, BObj::CMemoryFile& file,
    const BObj::CArchive* archive, long long maxBytes)
{
    file.SeekToBegin();
    file.SetLength(0);
    codec.SetInput(&input);
    codec.Start();
    output.SetDataSize(0);
    // Process returns 0 while more steps follow; the last step can leave output too, hence the
    // append after the loop.
    while(codec.Process(&output) == 0) {
        appendOutput(output, file, archive, maxBytes);
    }
    appendOutput(output, file, archive, maxBytes);
}

template<class T>
void StoreZippedArray(const BObj::CArray<T>& array, BObj::CArchive& archive)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2);
    BObjAssert(archive.IsStoring());
    const long long byteCount = static_cast<long long>(array.Size()) * static_cast<long long>(sizeof(T));
    BObjAssert(byteCount <= INT_MAX);
    std::vector<BObj::BYTE> raw(static_cast<std::size_t>(byteCount));
    for(int i = 0; i < array.Size(); ++i) {
        const unsigned value = array[i];
        for(std::size_t b = 0; b < sizeof(T); ++b) {
            // Low byte first, whatever the machine's byte order: 0x1234 becomes 0x34, 0x12.
            raw[i * sizeof(T) + b] = static_cast<BObj::BYTE>(value >> (8 * b));
        }
    }
    // The in-memory buffer needs at least one byte; an empty array packs
    // the stream of no bytes from an empty heap buffer.
    BObj::CPtr<ICodecBuffer> input = raw.empty()
        ? BObj::CPtr<ICodecBuffer>(new CCodecBufferOnHeap(1))
        : BObj::CPtr<ICodecBuffer>(new CCodecBufferInMemory(raw.data(), static_cast<int>(raw.size())));
    input->SetDataSize(static_cast<int>(raw.size()));
    BObj::CPtr<ICodecBuffer> output(new CCodecBufferOnHeap(stepCapacity(byteCount)));
    BObj::CMemoryFile file(1024);
    const BObj::CPtr<IZipCodec> encoder = zipServices()->CreateEncoder();
    RunArrayCodec(*encoder, *input, *output, file);
    const int packedLength = static_cast<int>(file.GetLength());
    // The length goes first because the loader sizes its buffer by it.
    archive << packedLength;
    archive.Write(file.GetBuffer(), packedLength);
}

template<class T>
void LoadZippedArray(BObj::CArchive& archive, BObj::CArray<T>& array, int maxItems)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2);
    BObjAssert(archive.IsLoading() && maxItems >= 0);
    array.DeleteAll();
    int packedLength = 0;
    archive >> packedLength;
    // The length comes from the archive, so it is checked before a buffer of that size is
    // allocated.
    archive.CheckStoredCount(packedLength, 1);
    if(packedLength == 0) {
        return;
    }
    std::vector<BObj::BYTE> packed(static_cast<std::size_t>(packedLength));
    archive.Read(packed.data(), packedLength);
    BObj::CPtr<ICodecBuffer> input(new CCodecBufferInMemory(packed.data(), packedLength));
    input->SetDataSize(packedLength);
    BObj::CPtr<ICodecBuffer> output(new CCodecBufferOnHeap(stepCapacity(packedLength)));
    BObj::CMemoryFile file(1024);
    const BObj::CPtr<IProcessingCallback> callback(new CDecoderProcessingCallback);
    const BObj::CPtr<IZipCodec> decoder = zipServices()->CreateDecoder(callback.Ptr());
    try {
        // A limit of 0 would mean no limit, so a maxItems of 0 is passed as one byte; the check
        // below then rejects that byte.
        RunArrayCodec(*decoder, *input, *output, file, &archive,
            std::max<long long>(1, static_cast<long long>(maxItems) * static_cast<long long>(sizeof(T))));
    } catch(const BObj::CCheckError&) {
        // Damaged packed bytes.
        archive.GenerateBadArchive();
    }
    const long long byteCount = file.GetLength();
    if(byteCount % static_cast<long long>(sizeof(T)) != 0 || byteCount / static_cast<long long>(sizeof(T)) > maxItems) {
        archive.GenerateBadArchive();
    }
    const BObj::BYTE* raw = file.GetBuffer();
    array.SetSize(static_cast<int>(byteCount / static_cast<long long>(sizeof(T))));
    for(int i = 0; i < array.Size(); ++i) {
        unsigned value = 0;
        for(std::size_t b = 0; b < sizeof(T); ++b) {
            value |= static_cast<unsigned>(raw[i * sizeof(T) + b]) << (8 * b);
        }
        array[i] = static_cast<T>(value);
    }
}

// The templates are defined in this source file, so other sources can link only the item types
// instantiated here.
template void StoreZippedArray<unsigned char>(const BObj::CArray<unsigned char>&, BObj::CArchive&);
template void StoreZippedArray<unsigned short>(const BObj::CArray<unsigned short>&, BObj::CArchive&);
template void LoadZippedArray<unsigned char>(BObj::CArchive&, BObj::CArray<unsigned char>&, int);
template void LoadZippedArray<unsigned short>(BObj::CArchive&, BObj::CArray<unsigned short>&, int);

} // namespace Image
