/*
 * Stores one object as an archive followed by a trailer with a tag, the archive's byte count and
 * its checksum, and reads such a stream back. Writing passes the archive through a wrapper that
 * counts and sums the bytes on their way out, so the trailer needs no second pass. Reading looks
 * for the trailer first and checks length and checksum over the whole content before the archive
 * is parsed through a window that ends where the trailer begins. A stream without the tag, too
 * short for a trailer or with a negative length is parsed directly.
 */
#include "brioobj/ObjectFile.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace BObj {

namespace {

constexpr char TrailerTag[8] = {'O', 'B', 'J', 'S', 'U', 'M', '0', '1'};
constexpr int ChecksumBlockBytes = 1 << 16;

// Runs each byte value through eight shift steps of the reflected CRC-32 polynomial, so that Crc32
// can handle a whole byte per lookup. Entry 1 ends up as 0x77073096.
std::array<std::uint32_t, 256> crcTable()
{
    std::array<std::uint32_t, 256> table{};
    for(std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for(int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

// The lowest byte goes first on any host: 0x0102 with a count of 4 is stored as 02 01 00 00.
void putLittleEndian(BYTE* bytes, std::uint64_t value, int count)
{
    for(int i = 0; i < count; ++i) {
        bytes[i] = static_cast<BYTE>(value >> (8 * i));
    }
}

std::uint64_t getLittleEndian(const BYTE* bytes, int count)
{
    std::uint64_t value = 0;
    for(int i = 0; i < count; ++i) {
        // The cast must come before the shift: a BYTE would be promoted to int only, too narrow
        // for shifts up to 56.
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    return value;
}

// Passes every write on and keeps the count and the checksum of the bytes.
class CChecksummingWriter : public CBaseFile {
public:
    explicit CChecksummingWriter(CBaseFile& target) : target(target) {}

    CUnicodeString GetFileName() const override { return target.GetFileName(); }
    int Read(void*, int) override { GenerateInternalErrorHere(); }
    void Write(const void* buffer, int count) override
    {
        // The target goes first: if it throws, count and checksum still cover only the earlier
        // writes.
        target.Write(buffer, count);
        crc = Crc32(buffer, static_cast<std::size_t>(count), crc);
        length += count;
    }
    INT64 Seek(INT64, TSeekOrigin) override { GenerateInternalErrorHere(); }
    INT64 GetPosition() const override { return length; }
    INT64 GetLength() const override { return length; }
    void Flush() override { target.Flush(); }
    // The target stays open, because the trailer still has to be written to it.
    void Close() override {}

    std::uint32_t Checksum() const { return crc; }
    INT64 Length() const { return length; }

private:
    CBaseFile& target;
    std::uint32_t crc = 0;
    INT64 length = 0;
};

// The first `length` bytes of a stream from its position: what the archive
// of a checked file may read, and nothing of the trailer.
class CStreamWindow : public CBaseFile {
public:
    // The window begins at the source's current position, so the source must be positioned before
    // this is constructed.
    CStreamWindow(CBaseFile& source, INT64 length) : source(source), start(source.GetPosition()), length(length) {}

    CUnicodeString GetFileName() const override { return source.GetFileName(); }
    int Read(void* buffer, int count) override
    {
        const INT64 left = length - position;
        // With length 100 and position 90, a request for 32 bytes reads 10, and the next one
        // returns 0 as at the end of a file.
        const int wanted = static_cast<int>(std::min<INT64>(count, left));
        if(wanted <= 0) {
            return 0;
        }
        const int got = source.Read(buffer, wanted);
        position += got;
        return got;
    }
    void Write(const void*, int) override { GenerateInternalErrorHere(); }
    INT64 Seek(INT64 offset, TSeekOrigin origin) override
    {
        const INT64 base = origin == Begin ? 0 : origin == Current ? position : length;
        // Targets outside the window are pulled to its edge: -5 from position 3 gives 0. The
        // source is then moved too, so both positions stay in step.
        position = std::clamp<INT64>(base + offset, 0, length);
        source.Seek(start + position, Begin);
        return position;
    }
    INT64 GetPosition() const override { return position; }
    INT64 GetLength() const override { return length; }
    void Flush() override {}
    void Close() override {}

private:
    CBaseFile& source;
    const INT64 start;
    const INT64 length;
    INT64 position = 0;
};

[[noreturn]] void badFile(const CBaseFile& file)
{
    GenerateCheck(ERR_BAD_ARCHIVE, file.GetFileName());
}

// Reads exactly `count` bytes or refuses the file as cut short.
void readExactly(CBaseFile& file, BYTE* bytes, int count)
{
    int done = 0;
    while(done < count) {
        const int got = file.Read(bytes + done, count - done);
        // A file that ends early would keep this loop running forever without this test.
        if(got <= 0) {
            badFile(file);
        }
        done += got;
    }
}

CPtr<IObject> readWhole(CBaseFile& file)
{
    CArchive archive(file, CArchive::Loading);
    CPtr<IObject> object = archive.ReadObject();
    archive.CheckAtEnd();
    return object;
}

} // namespace

// The inversion on entry undoes the one on exit, so a result can be passed back in to continue
// over the next block; start with 0. The nine bytes "123456789" give 0xCBF43926, and empty input
// returns `crc` unchanged.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc)
{
    static const std::array<std::uint32_t, 256> table = crcTable();
    const auto* bytes = static_cast<const BYTE*>(data);
    crc = ~crc;
    for(std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

void WriteCheckedObject(CBaseFile& file, IObject* object)
{
    CChecksummingWriter writer(file);
    {
        // The scope ends the archive's life before the count and checksum are taken, so nothing it
        // writes can be missing from the trailer.
        CArchive archive(writer, CArchive::Storing);
        archive.WriteObject(object);
        archive.Close();
    }
    BYTE trailer[ObjectFileTrailerBytes];
    std::memcpy(trailer, TrailerTag, sizeof(TrailerTag));
    putLittleEndian(trailer + 8, static_cast<std::uint64_t>(writer.Length()), 8);
    putLittleEndian(trailer + 16, writer.Checksum(), 4);
    file.Write(trailer, ObjectFileTrailerBytes);
}

CPtr<IObject> ReadObjectFile(CBaseFile& file)
{
    const INT64 start = file.GetPosition();
    const INT64 fileLength = file.GetLength();
    // Counted from the starting position, so the object may follow other data in the stream.
    const INT64 total = fileLength < 0 ? -1 : fileLength - start;
    if(total < ObjectFileTrailerBytes) {
        return readWhole(file);
    }
    BYTE trailer[ObjectFileTrailerBytes];
    file.Seek(start + total - ObjectFileTrailerBytes, CBaseFile::Begin);
    readExactly(file, trailer, ObjectFileTrailerBytes);
    file.Seek(start, CBaseFile::Begin);
    if(std::memcmp(trailer, TrailerTag, sizeof(TrailerTag)) != 0) {
        return readWhole(file);
    }
    const INT64 length = total - ObjectFileTrailerBytes;
    // The stored count must match what lies between start and trailer exactly, so content that was
    // cut or extended is refused before it is summed.
    if(getLittleEndian(trailer + 8, 8) != static_cast<std::uint64_t>(length)) {
        badFile(file);
    }
    // Large content is summed in pieces: 150000 bytes are read as 65536, 65536 and 18928.
    std::vector<BYTE> block(static_cast<std::size_t>(std::min<INT64>(length, ChecksumBlockBytes)));
    std::uint32_t crc = 0;
    for(INT64 done = 0; done < length;) {
        const int count = static_cast<int>(std::min<INT64>(length - done, ChecksumBlockBytes));
        readExactly(file, block.data(), count);
        crc = Crc32(block.data(), static_cast<std::size_t>(count), crc);
        done += count;
    }
    if(crc != getLittleEndian(trailer + 16, 4)) {
        badFile(file);
    }
    // The sum has consumed the content, so go back for the second reading. This must precede the
    // window, which takes the current position as its start.
    file.Seek(start, CBaseFile::Begin);
    CStreamWindow window(file, length);
    return readWhole(window);
}

} // namespace BObj
