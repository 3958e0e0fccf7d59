// The end of a loaded archive and the two file forms of one stored object:
// plain, and checked by a trailer with the CRC-32 of the archive's bytes.
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/ObjectFile.h"
#include "brioobj/Registration.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace BObj;

namespace {

using TBytes = std::vector<BYTE>;

class CRecord : public IObject {
public:
    std::vector<int> Values;

    void Serialize(CArchive& archive) override
    {
        archive.SerializeVersion(0);
        int count = static_cast<int>(Values.size());
        archive.Serialize(count);
        if(archive.IsLoading()) {
            archive.CheckStoredCount(count, 4);
            Values.assign(static_cast<std::size_t>(count), 0);
        }
        for(int& value : Values) {
            archive.Serialize(value);
        }
    }
};

BOBJ_REGISTER_CLASS(CRecord, u"BObjTest.ObjectFile.Record");

CPtr<CRecord> record(int count)
{
    const CPtr<CRecord> r(new CRecord);
    for(int i = 0; i < count; ++i) {
        r->Values.push_back(i * 7919 - 3);
    }
    return r;
}

TBytes bytesOf(const CMemoryFile& file)
{
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

TBytes plainForm(IObject* object)
{
    CMemoryFile file;
    CArchive archive(file, CArchive::Storing);
    archive.WriteObject(object);
    archive.Close();
    return bytesOf(file);
}

TBytes checkedForm(IObject* object)
{
    CMemoryFile file;
    WriteCheckedObject(file, object);
    return bytesOf(file);
}

// The values read back, or the identifier of the check error raised.
std::string readBack(const TBytes& bytes, std::vector<int>* values = nullptr)
{
    CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"record.dat");
    try {
        const CPtr<IObject> object = ReadObjectFile(file);
        const auto* loaded = dynamic_cast<const CRecord*>(object.Ptr());
        if(loaded == nullptr) {
            return "not a record";
        }
        if(values != nullptr) {
            *values = loaded->Values;
        }
        return "";
    } catch(const CCheckError& e) {
        EXPECT_EQ(e.Param(1), CUnicodeString(u"record.dat"));
        return e.Error().Identifier();
    }
}

TEST(ArchiveObjectFile, Crc32OfTheKnownCheckString)
{
    // The check value of the CRC-32 of IEEE 802.3 (as zlib computes it).
    const char* text = "123456789";
    EXPECT_EQ(Crc32(text, 9), 0xCBF43926u);
    EXPECT_EQ(Crc32(text, 0), 0u);
    // Continued over two pieces it is the same.
    EXPECT_EQ(Crc32(text + 4, 5, Crc32(text, 4)), 0xCBF43926u);
}

TEST(ArchiveObjectFile, CheckAtEndRefusesAnyByteAfterTheObject)
{
    const TBytes plain = plainForm(record(3).Ptr());
    for(const bool junk : {false, true}) {
        TBytes bytes = plain;
        if(junk) {
            bytes.push_back(0);
        }
        CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
        CArchive archive(file, CArchive::Loading);
        archive.ReadObject();
        if(junk) {
            EXPECT_THROW(archive.CheckAtEnd(), CCheckError);
        } else {
            EXPECT_NO_THROW(archive.CheckAtEnd());
        }
    }
}

TEST(ArchiveObjectFile, TheCheckedFormIsThePlainFormAndItsTrailer)
{
    const CPtr<CRecord> original = record(5);
    const TBytes plain = plainForm(original.Ptr());
    const TBytes checked = checkedForm(original.Ptr());
    ASSERT_EQ(checked.size(), plain.size() + 20);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), checked.begin()));
    TBytes trailer(8 + 8 + 4, 0);
    std::memcpy(trailer.data(), "OBJSUM01", 8);
    for(int i = 0; i < 8; ++i) {
        trailer[8 + static_cast<std::size_t>(i)] = static_cast<BYTE>(plain.size() >> (8 * i));
    }
    const std::uint32_t crc = Crc32(plain.data(), plain.size());
    for(int i = 0; i < 4; ++i) {
        trailer[16 + static_cast<std::size_t>(i)] = static_cast<BYTE>(crc >> (8 * i));
    }
    EXPECT_TRUE(std::equal(trailer.begin(), trailer.end(), checked.end() - 20));

    for(const TBytes* form : {&plain, &checked}) {
        std::vector<int> values;
        EXPECT_EQ(readBack(*form, &values), "");
        EXPECT_EQ(values, original->Values);
    }
}

// Every damaged copy of the checked form is refused, whatever byte is
// changed, wherever it is cut and whatever is appended; the plain form
// refuses appended bytes and cuts (a flipped value byte it cannot tell).
TEST(ArchiveObjectFile, DamagedCopiesAreRefused)
{
    const CPtr<CRecord> original = record(40);
    const TBytes plain = plainForm(original.Ptr());
    const TBytes checked = checkedForm(original.Ptr());
    int refused = 0;
    int copies = 0;
    for(std::size_t i = 0; i < checked.size(); ++i) {
        for(const BYTE mask : {BYTE{0x01}, BYTE{0x80}, BYTE{0xFF}}) {
            TBytes flipped = checked;
            flipped[i] ^= mask;
            ++copies;
            refused += readBack(flipped) == "ERR_BAD_ARCHIVE" ? 1 : 0;
        }
    }
    for(std::size_t length = 0; length < checked.size(); ++length) {
        // Cut just before its trailer, the copy holds the whole plain form,
        // which loads as such: the object as it was written.
        if(length == plain.size()) {
            std::vector<int> values;
            EXPECT_EQ(readBack(TBytes(checked.begin(), checked.begin() + static_cast<long>(length)), &values), "");
            EXPECT_EQ(values, original->Values);
            continue;
        }
        ++copies;
        refused += readBack(TBytes(checked.begin(), checked.begin() + static_cast<long>(length))) ==
                           "ERR_BAD_ARCHIVE"
                       ? 1
                       : 0;
    }
    // The trailer of another record's file: appended to the plain form its
    // length and checksum are not those of the bytes before it.
    const TBytes other = checkedForm(record(41).Ptr());
    for(const TBytes& junk : {TBytes{0}, TBytes(100, 0xAB), checked, TBytes(other.end() - 20, other.end())}) {
        for(const TBytes* form : {&plain, &checked}) {
            TBytes longer = *form;
            longer.insert(longer.end(), junk.begin(), junk.end());
            ++copies;
            refused += readBack(longer) == "ERR_BAD_ARCHIVE" ? 1 : 0;
        }
    }
    EXPECT_EQ(refused, copies);
    for(std::size_t length = 0; length < plain.size(); ++length) {
        EXPECT_EQ(readBack(TBytes(plain.begin(), plain.begin() + static_cast<long>(length))), "ERR_BAD_ARCHIVE")
            << length;
    }
}

TEST(ArchiveObjectFile, ATrailerWithAnotherLengthIsRefused)
{
    // A checked file with bytes inserted before its trailer: the trailer's
    // length no longer matches, even where the checksum would.
    const TBytes checked = checkedForm(record(2).Ptr());
    TBytes longer(checked.begin(), checked.end() - 20);
    longer.push_back(0);
    longer.insert(longer.end(), checked.end() - 20, checked.end());
    EXPECT_EQ(readBack(longer), "ERR_BAD_ARCHIVE");
}

} // namespace
