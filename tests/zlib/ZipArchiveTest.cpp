/*
 * Tests reading zip archives through CZipArchive against a real archive that libzip writes afresh
 * for each test. The fixture builds it in a temporary folder with a deflated text, a directory, an
 * uncompressed entry and a large deflated entry, and removes it afterwards. The tests recognise
 * archives by path, list and open entries, seek in an entry's stream, and check which kind of
 * error each failure raises. The last test damages copies of the archive's bytes in many ways and
 * runs the same open, list and read path over them.
 */
#include "zlib/ZipArchive.h"
#include "brioobj/File.h"
#include <gtest/gtest.h>
#include <zip.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace Zlib;
using BObj::CUnicodeString;

namespace {

CUnicodeString U(const std::string& text)
{
    return CUnicodeString(BObj::Utf8ToUtf16(text));
}

// Reads from the current position, not from the start, so a second full read needs a Seek to 0
// first. The block is much smaller than the big entry, which is therefore read in many calls.
std::string ReadAll(BObj::CBaseFile& file)
{
    std::string result;
    char block[1000];
    for(int got; (got = file.Read(block, sizeof(block))) > 0;) {
        result.append(block, static_cast<std::size_t>(got));
    }
    return result;
}

class ZipArchiveTest : public testing::Test {
protected:
    std::string folder;
    std::string zipPath;
    // The expected content of big.bin, kept so that tests can compare whole reads and parts of it.
    std::string big;

    void SetUp() override
    {
        char name[] = "/tmp/zip_layer_XXXXXX";
        // mkdtemp writes the unique folder name over the X's, so the name must be a writable array
        // and not a string literal.
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        zipPath = folder + "/models.zip";
        // Builds at least 20000 characters of varied but repeatable numbers: "0,919,838,757,...".
        for(int i = 0; big.size() < 20000; i++) {
            big += std::to_string(i * 7919 % 1000) + ",";
        }
        int error = 0;
        zip* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        add(archive, "Description", "Packages: []\n", true);
        ASSERT_GE(zip_dir_add(archive, "IDReader", ZIP_FL_ENC_UTF_8), 0);
        add(archive, "IDReader/passport.pat", "stored bytes", false);
        add(archive, "big.bin", big, true);
        // libzip writes the file when the archive is closed, so the entries' buffers must last
        // until this call.
        ASSERT_EQ(zip_close(archive), 0);
    }

    void TearDown() override
    {
        // rmdir removes only an empty folder, so both files go first. A test that writes a file
        // under another name must remove it itself. The results are ignored because many tests
        // create no plain.txt.
        std::remove(zipPath.c_str());
        std::remove((folder + "/plain.txt").c_str());
        rmdir(folder.c_str());
    }

    static void add(zip* archive, const char* name, const std::string& data, bool deflate)
    {
        // The copy comes from strdup because the last argument, 1, makes libzip release the buffer
        // with free. strdup stops at the first NUL while the length is data.size(), so the data
        // must contain no NUL bytes.
        zip_source_t* source = zip_source_buffer(archive, strdup(data.c_str()), data.size(), 1);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
};

} // namespace

TEST_F(ZipArchiveTest, IsArchiveTellsZipFromOtherPaths)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is examined.
    std::ofstream(folder + "/plain.txt") << "Redirects: {}\n";
    EXPECT_TRUE(CZipArchive::IsArchive(U(zipPath)));
    EXPECT_FALSE(CZipArchive::IsArchive(U(folder + "/plain.txt")));
    EXPECT_FALSE(CZipArchive::IsArchive(U(folder)));
    EXPECT_FALSE(CZipArchive::IsArchive(U(folder + "/missing.zip")));
}

TEST_F(ZipArchiveTest, ListsEntriesAndReadsThemExactlyByName)
{
    CZipArchive archive;
    archive.Open(U(zipPath), BObj::CFile::ReadFlags);
    // Entries come in the order they were added, and the directory is listed with a trailing
    // slash.
    EXPECT_EQ(archive.GetContents(),
        (std::vector<CUnicodeString>{u"Description", u"IDReader/", u"IDReader/passport.pat", u"big.bin"}));

    std::unique_ptr<BObj::CBaseFile> stored = archive.OpenFile(u"IDReader/passport.pat");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetLength(), 12);
    EXPECT_EQ(ReadAll(*stored), "stored bytes");
    // Names are matched with their case, and an unknown name gives null instead of an exception.
    EXPECT_EQ(archive.OpenFile(u"idreader/passport.pat"), nullptr);
    EXPECT_EQ(archive.OpenFile(u"missing"), nullptr);
    // Opening an archive that is already open is an internal error.
    EXPECT_THROW(archive.Open(U(zipPath), BObj::CFile::ReadFlags), BObj::CInternalError);
}

TEST_F(ZipArchiveTest, EntryStreamSeeksBothWaysAndOutlivesTheArchive)
{
    // Declared outside the block so that the stream is used after its archive has been destroyed.
    std::unique_ptr<BObj::CBaseFile> file;
    {
        CZipArchive archive;
        archive.Open(U(zipPath), BObj::CFile::ReadFlags);
        file = archive.OpenFile(u"big.bin");
    }
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetLength(), static_cast<BObj::INT64>(big.size()));
    EXPECT_EQ(ReadAll(*file), big);
    // The stream stands at its end after the full read, so this seek goes back in deflated data;
    // the one from End below goes forward again.
    EXPECT_EQ(file->Seek(10000, BObj::CBaseFile::Begin), 10000);
    // Five zeroed bytes leave a terminator after the four that are read.
    char part[5] = {};
    ASSERT_EQ(file->Read(part, 4), 4);
    EXPECT_EQ(std::string(part), big.substr(10000, 4));
    EXPECT_EQ(file->Seek(-4, BObj::CBaseFile::End), static_cast<BObj::INT64>(big.size()) - 4);
    ASSERT_EQ(file->Read(part, 4), 4);
    EXPECT_EQ(std::string(part), big.substr(big.size() - 4));
    // One byte past the end is refused, as is writing.
    EXPECT_THROW(file->Seek(1, BObj::CBaseFile::End), BObj::CFileException);
    EXPECT_THROW(file->Write("x", 1), BObj::CFileException);
}

TEST_F(ZipArchiveTest, OpeningWhatIsNoArchiveFails)
{
    std::ofstream(folder + "/plain.txt") << "no archive";
    CZipArchive archive;
    try {
        archive.Open(U(folder + "/plain.txt"), BObj::CFile::ReadFlags);
        ADD_FAILURE() << "opened";
    } catch(const BObj::CCheckError& e) {
        EXPECT_EQ(e.Error(), ERR_ZIP_CANNOT_OPEN);
        EXPECT_EQ(e.Param(1), U(folder + "/plain.txt"));
    }
    // A failed Open leaves the object closed, so the same object can try the next path.
    EXPECT_FALSE(archive.IsOpen());
    try {
        archive.Open(U(folder + "/missing.zip"), BObj::CFile::ReadFlags);
        ADD_FAILURE() << "opened";
    } catch(const BObj::CFileException& e) {
        // A missing file is reported as a file exception, while an existing file that is no zip
        // gives the check error above.
        EXPECT_EQ(e.Type(), BObj::FE_NotFound);
    }
    // The path is a valid archive here, so it is the read-write mode that is refused.
    EXPECT_THROW(archive.Open(U(zipPath), BObj::CFile::ModeReadWrite), BObj::CInternalError);
}

// Truncated or overwritten archives: every step either works or reports bad
// data (never an internal error); nothing reads outside its buffers (the suite
// runs under the address sanitizer).
TEST_F(ZipArchiveTest, DamagedArchivesFailCleanly)
{
    std::string original;
    {
        std::ifstream in(zipPath, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(original.size(), 100u);
    std::vector<std::string> damaged;
    // The cuts leave nothing, a bare signature, a piece of the first entry, half the file,
    // everything but the 22-byte end record, and everything but the last byte.
    for(std::size_t size : {std::size_t{0}, std::size_t{4}, std::size_t{30}, original.size() / 2, original.size() - 22,
            original.size() - 1}) {
        damaged.push_back(original.substr(0, size));
    }
    for(std::size_t at = 0; at < original.size(); at += 7) {
        std::string copy = original;
        // XOR with a nonzero value is certain to change the byte.
        copy[at] = static_cast<char>(copy[at] ^ 0xA5);
        damaged.push_back(copy);
    }
    // Sizes and offsets of the end record and of the central directory set to their largest values.
    const std::size_t end = original.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    for(std::size_t field : {std::size_t{10}, std::size_t{12}, std::size_t{16}, std::size_t{20}}) {
        std::string copy = original;
        // Four bytes are filled from each offset, so a fill may run into the next field. From
        // offset 20 just two bytes remain in the 22-byte record, and the size check stops the loop
        // there.
        for(std::size_t i = field; i < field + 4 && end + i < copy.size(); i++) {
            copy[end + i] = '\xFF';
        }
        damaged.push_back(copy);
    }

    const std::string damagedPath = folder + "/plain.txt";
    int opened = 0;
    int failed = 0;
    for(const std::string& bytes : damaged) {
        std::ofstream(damagedPath, std::ios::binary | std::ios::trunc) << bytes;
        try {
            // The result does not matter for damaged bytes; the call merely has to return or raise
            // one of the two errors caught below.
            CZipArchive::IsArchive(U(damagedPath));
            CZipArchive archive;
            archive.Open(U(damagedPath), BObj::CFile::ReadFlags);
            // Counted right after Open, so an archive that opens and then fails while being read
            // counts in both totals.
            opened++;
            for(const CUnicodeString& name : archive.GetContents()) {
                if(std::unique_ptr<BObj::CBaseFile> file = archive.OpenFile(name)) {
                    ReadAll(*file);
                    // The second pass makes the stream start over after it has reached its end.
                    file->Seek(0, BObj::CBaseFile::Begin);
                    ReadAll(*file);
                }
            }
        } catch(const BObj::CCheckError&) {
            // Just these two exception types are caught; an internal error escapes and fails the
            // test.
            failed++;
        } catch(const BObj::CFileException&) {
            failed++;
        }
    }
    // Both totals must be above zero, or the damaged set would exercise only one of the two
    // outcomes.
    EXPECT_GT(opened, 0);
    EXPECT_GT(failed, 0);
}
