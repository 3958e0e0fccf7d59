// Codec buffers, small helpers and stored arrays.
#include "ToolsetTestSupport.h"
#include "toolset/CodecBuffers.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/MemoryFile.h"

namespace {

using namespace ToolsetTest;

// Checks the capacity rules of the two codec buffers, sends data through the zip codecs with both,
// and tries the rounding, id text and array helpers. The tests of stored counts write a count by
// hand into a memory file, flush, rewind and load it. They load into an array that already holds
// elements, so that it can be seen to end empty, both for a valid zero and for a count refused
// with ERR_BAD_ARCHIVE.
TEST(CodecBuffers, DataSizeStaysWithinCapacity)
{
    BYTE memory[16] = {};
    const CPtr<Image::ICodecBuffer> buffers[] = {CPtr<Image::ICodecBuffer>(new Image::CCodecBufferInMemory(memory, 16)),
        CPtr<Image::ICodecBuffer>(new Image::CCodecBufferOnHeap(16))};
    for(const auto& buffer : buffers) {
        EXPECT_EQ(buffer->GetBufferSize(), 16);
        EXPECT_EQ(buffer->GetDataSize(), 0);
        buffer->SetDataSize(16);
        buffer->SetDataSize(0);
        EXPECT_THROW(buffer->SetDataSize(-1), BObj::CInternalError);
        EXPECT_THROW(buffer->SetDataSize(17), BObj::CInternalError);
        // Both ends of the range, 0 and 16, are accepted, and a refused size leaves the last good
        // one in place.
        EXPECT_EQ(buffer->GetDataSize(), 0);
    }
    // This buffer works on the caller's memory without a copy, so the memory must outlive it.
    EXPECT_EQ(buffers[0]->GetBuffer(), memory);
    EXPECT_THROW(Image::CCodecBufferInMemory(nullptr, 4), BObj::CInternalError);
    EXPECT_THROW(Image::CCodecBufferInMemory(memory, 0), BObj::CInternalError);
    EXPECT_THROW(Image::CCodecBufferOnHeap(0), BObj::CInternalError);
}

TEST(CodecBuffers, ZipRoundTripThroughTheBuffers)
{
    const CPtr<Image::IZipServices> zip = BObj::CreateObject<Image::IZipServices>(u"Image.ZipServices");
    std::vector<BYTE> data(3000);
    for(std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<BYTE>(i % 13);
    }
    const auto run = [](Image::IZipCodec& codec, std::vector<BYTE>& input) {
        const CPtr<Image::ICodecBuffer> in(new Image::CCodecBufferInMemory(input.data(), static_cast<int>(input.size())));
        // A new buffer reports no data whatever its memory holds, so the codec would see empty
        // input without this.
        in->SetDataSize(static_cast<int>(input.size()));
        const CPtr<Image::ICodecBuffer> out(new Image::CCodecBufferOnHeap(4 * static_cast<int>(input.size())));
        codec.SetInput(in.Ptr());
        codec.Start();
        std::vector<BYTE> result;
        // The output of the last call counts as well, so it is appended before the loop ends.
        // Setting the size back to 0 gives the next call an empty buffer.
        for(bool done = false; !done;) {
            done = codec.Process(out.Ptr()) != 0;
            result.insert(result.end(), out->GetBuffer(), out->GetBuffer() + out->GetDataSize());
            out->SetDataSize(0);
        }
        return result;
    };
    // The codec is a temporary that lives until the end of the whole statement, long enough for
    // the run.
    std::vector<BYTE> packed = run(*zip->CreateEncoder(), data);
    EXPECT_EQ(run(*zip->CreateDecoder(nullptr), packed), data);
}

TEST(ToolsetHelpers, DivideRoundedAndIdText)
{
    // Halves go away from zero: 7 / 2 = 3.5 gives 4 and -7 / 2 gives -4, while 1 / 4 and -1 / 3
    // give 0.
    const int cases[][3] = {{7, 2, 4}, {-7, 2, -4}, {5, 3, 2}, {0, 4, 0}, {1, 4, 0}, {2, 4, 1}, {-2, 4, -1}, {-1, 3, 0}};
    for(const auto& c : cases) {
        EXPECT_EQ(Image::DivideRounded(c[0], c[1]), c[2]) << c[0] << " / " << c[1];
    }
    EXPECT_EQ(Image::FormatIdString(0), u"{id=0}");
    EXPECT_EQ(Image::FormatIdString(65535), u"{id=65535}");
}

TEST(StoredArrays, NegativeCountIsBadData)
{
    for(const int count : {0, -1}) {
        BObj::CMemoryFile file;
        {
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            archive << count;
            archive.Flush();
        }
        file.SeekToBegin();
        BObj::CArchive archive(file, BObj::CArchive::Loading);
        BObj::CArray<BObj::CUnicodeString> strings{u"old"};
        if(count == 0) {
            strings.Serialize(archive);
            EXPECT_TRUE(strings.IsEmpty());
            continue;
        }
        try {
            strings.Serialize(archive);
            ADD_FAILURE() << "a negative count loaded";
        } catch(const BObj::CCheckError& e) {
            EXPECT_TRUE(e.Error() == BObj::ERR_BAD_ARCHIVE);
        }
        EXPECT_TRUE(strings.IsEmpty());
    }
}

TEST(StoredArrays, CountsBeyondTheStoredDataAreBadData)
{
    // A count no data can back (and a negative one) fails before anything
    // is sized to it, for strings and for bytes alike.
    for(const int count : {-1, 0x7FFFFFFF, 1 << 20}) {
        BObj::CMemoryFile file;
        {
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            archive << count;
            archive << 7;
            archive.Flush();
        }
        // Rewinds first, so the same bytes can be loaded into arrays of different element types.
        const auto loadFails = [&](auto& array) {
            file.SeekToBegin();
            BObj::CArchive archive(file, BObj::CArchive::Loading);
            try {
                array.Serialize(archive);
                ADD_FAILURE() << "a count of " << count << " loaded";
            } catch(const BObj::CCheckError& e) {
                EXPECT_TRUE(e.Error() == BObj::ERR_BAD_ARCHIVE) << count;
            }
            EXPECT_TRUE(array.IsEmpty()) << count;
        };
        BObj::CArray<BObj::CUnicodeString> strings{u"old"};
        loadFails(strings);
        BObj::CArray<BYTE> bytes{1, 2};
        loadFails(bytes);
    }
}

TEST(StoredArrays, InsertedCopiesAndGrowth)
{
    BObj::CArray<int> values{1, 2};
    // Leaves room for just the two values, so inserting three more has to grow the buffer; it goes
    // to 10, beyond the 5 needed.
    values.SetBufferSize(2);
    values.InsertAt(9, 1, 3);
    EXPECT_EQ(values, (BObj::CArray<int>{1, 9, 9, 9, 2}));
    EXPECT_EQ(values.GetBufferSize(), 10);
}

} // namespace
