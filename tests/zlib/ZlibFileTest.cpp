/*
 * Checks CZlibFile by packing text with zlib's own compress2, laying the packed bytes in a
 * CMemoryFile and reading them back through the wrapper. The first test covers the round trip,
 * positions and seeking, the second broken input, the third the arguments and operations that are
 * refused. The memory file reads from strings of the test, which are declared first and so outlive
 * it.
 */
#include "zlib/ZlibFile.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <zlib.h>
#include <string>

using namespace Zlib;

namespace {

std::string Compress(const std::string& data)
{
    // compressBound gives the worst-case length; compress2 then overwrites size with the length
    // really used, and the resize below cuts the unused tail off.
    uLongf size = compressBound(data.size());
    std::string packed(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
        reinterpret_cast<const Bytef*>(data.data()), data.size(), 9), Z_OK);
    packed.resize(size);
    return packed;
}

std::string ReadAll(BObj::CBaseFile& file, int block)
{
    std::string result;
    std::string buffer(static_cast<std::size_t>(block), '\0');
    // A result of 0 ends the loop, while an exception from Read passes through to the test, which
    // the damaged-data test depends on.
    for(int got; (got = file.Read(buffer.data(), block)) > 0;) {
        result.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return result;
}

std::string Sample()
{
    std::string text;
    // The numbers run 0, 31, 62, 93, 27 (124 - 97) and repeat after 97 lines, so the text packs
    // well yet exceeds 21000 bytes and takes many reads.
    for(int i = 0; i < 3000; i++) {
        text += "line " + std::to_string(i * 31 % 97) + "\n";
    }
    return text;
}

} // namespace

TEST(ZlibFile, InflatesFromTheSourcePositionWithAnyBufferSize)
{
    const std::string text = Sample();
    const std::string packed = "HEAD" + Compress(text);
    for(int bufferSize : {1, 7, 4096}) {
        SCOPED_TRACE(bufferSize);
        BObj::CMemoryFile memory(packed.data(), static_cast<int>(packed.size()));
        // Skips the 4 bytes of "HEAD", so inflating must begin at the source's current position,
        // not at its start.
        memory.Seek(4, BObj::CBaseFile::Begin);
        CZlibFile file(bufferSize);
        file.Open(&memory, CZlibFile::Decompress, CZlibFile::ZlibFormat);
        EXPECT_EQ(ReadAll(file, 333), text);
        EXPECT_EQ(file.GetPosition(), static_cast<BObj::INT64>(text.size()));
        EXPECT_EQ(file.Read(nullptr, 0), 0);

        // Seeking back inflates anew from the start of the compressed data.
        EXPECT_EQ(file.Seek(100, BObj::CBaseFile::Begin), 100);
        // The sixth byte stays zero and ends the string after the 5 bytes read.
        char part[6] = {};
        ASSERT_EQ(file.Read(part, 5), 5);
        EXPECT_EQ(std::string(part), text.substr(100, 5));
        // The read moved the position from 100 to 105, so 10 further is 115.
        EXPECT_EQ(file.Seek(10, BObj::CBaseFile::Current), 115);
        EXPECT_THROW(file.Seek(0, BObj::CBaseFile::End), BObj::CFileException);
    }
}

TEST(ZlibFile, DamagedOrTruncatedDataRaiseBadData)
{
    const std::string packed = Compress(Sample());
    std::string flipped = packed;
    // Byte 10 lies behind the two-byte zlib header, so the compressed data is damaged and not the
    // header.
    flipped[10] = static_cast<char>(flipped[10] ^ 0x55);
    const std::string cases[] = {packed.substr(0, packed.size() / 2), flipped, "not compressed at all", ""};
    for(const std::string& data : cases) {
        BObj::CMemoryFile memory(data.data(), static_cast<int>(data.size()));
        CZlibFile file;
        file.Open(&memory, CZlibFile::Decompress, CZlibFile::ZlibFormat);
        try {
            ReadAll(file, 4096);
            // Without this, a read that ends quietly would let the case pass.
            ADD_FAILURE() << "no error for " << data.size() << " bytes";
        } catch(const BObj::CCheckError& e) {
            EXPECT_EQ(e.Error(), ERR_ZLIB_BAD_DATA);
        }
    }
}

TEST(ZlibFile, OnlyInflatingZlibDataIsKnown)
{
    BObj::CMemoryFile memory;
    CZlibFile file;
    EXPECT_THROW(file.Open(&memory, 1, CZlibFile::ZlibFormat), BObj::CInternalError);
    EXPECT_THROW(file.Open(&memory, CZlibFile::Decompress, 1), BObj::CInternalError);
    EXPECT_THROW(file.Open(nullptr, CZlibFile::Decompress, CZlibFile::ZlibFormat), BObj::CInternalError);
    // The same object must still open properly after the three refused calls.
    file.Open(&memory, CZlibFile::Decompress, CZlibFile::ZlibFormat);
    EXPECT_THROW(file.Write("x", 1), BObj::CFileException);
}
