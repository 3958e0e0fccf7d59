#include <zlib/ZipArchive.h>
#include <brioobj/File.h>
#include <gtest/gtest.h>
#include <zip.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace Zlib;
using BObj::CUnicodeString;

namespace {

CUnicodeString U(const std::string& text)
{
    return CUnicodeString(BObj::Utf8ToUtf16(text));
}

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
    std::string big;

    void SetUp() override
    {
        char name[] = "/tmp/zip_layer_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        zipPath = folder + "/models.zip";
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
        ASSERT_EQ(zip_close(archive), 0);
    }

    void TearDown() override
    {
        std::remove(zipPath.c_str());
        std::remove((folder + "/plain.txt").c_str());
        rmdir(folder.c_str());
    }

    static void add(zip* archive, const char* name, const std::string& data, bool deflate)
    {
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
    EXPECT_EQ(archive.GetContents(),
        (std::vector<CUnicodeString>{u"Description", u"IDReader/", u"IDReader/passport.pat", u"big.bin"}));

    std::unique_ptr<BObj::CBaseFile> stored = archive.OpenFile(u"IDReader/passport.pat");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetLength(), 12);
    EXPECT_EQ(ReadAll(*stored), "stored bytes");
    EXPECT_EQ(archive.OpenFile(u"idreader/passport.pat"), nullptr);
    EXPECT_EQ(archive.OpenFile(u"missing"), nullptr);
    EXPECT_THROW(archive.Open(U(zipPath), BObj::CFile::ReadFlags), BObj::CInternalError);
}

TEST_F(ZipArchiveTest, EntryStreamSeeksBothWaysAndOutlivesTheArchive)
{
    std::unique_ptr<BObj::CBaseFile> file;
    {
        CZipArchive archive;
        archive.Open(U(zipPath), BObj::CFile::ReadFlags);
        file = archive.OpenFile(u"big.bin");
    }
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetLength(), static_cast<BObj::INT64>(big.size()));
    EXPECT_EQ(ReadAll(*file), big);
    EXPECT_EQ(file->Seek(10000, BObj::CBaseFile::Begin), 10000);
    char part[5] = {};
    ASSERT_EQ(file->Read(part, 4), 4);
    EXPECT_EQ(std::string(part), big.substr(10000, 4));
    EXPECT_EQ(file->Seek(-4, BObj::CBaseFile::End), static_cast<BObj::INT64>(big.size()) - 4);
    ASSERT_EQ(file->Read(part, 4), 4);
    EXPECT_EQ(std::string(part), big.substr(big.size() - 4));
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
    EXPECT_FALSE(archive.IsOpen());
    try {
        archive.Open(U(folder + "/missing.zip"), BObj::CFile::ReadFlags);
        ADD_FAILURE() << "opened";
    } catch(const BObj::CFileException& e) {
        EXPECT_EQ(e.Type(), BObj::FE_NotFound);
    }
    EXPECT_THROW(archive.Open(U(zipPath), BObj::CFile::ModeReadWrite), BObj::CInternalError);
}
