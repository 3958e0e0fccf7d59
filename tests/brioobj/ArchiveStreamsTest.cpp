// The byte streams under the archive: OS files, memory streams, text streams,
// and the archive's buffering over them.
#include "support/TempFolder.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/TextStream.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace BObj;

namespace {

class ArchiveFiles : public ::testing::Test {
protected:
    TestSupport::CTempFolder temp{"brioobj-archive"};
    const std::filesystem::path folder = temp.Root();

    CUnicodeString PathOf(const char* name) const
    {
        return CString((folder / name).string()).CreateUnicodeString();
    }
    std::string ContentOf(const char* name) const
    {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteContent(const char* name, const std::string& content) const
    {
        std::ofstream(folder / name, std::ios::binary) << content;
    }
};

void ExpectFileError(const std::function<void()>& action, int type, const CUnicodeString& name)
{
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch(const CFileException& e) {
        EXPECT_EQ(e.Type(), type);
        EXPECT_EQ(e.FileName(), name);
    }
}

} // namespace

TEST_F(ArchiveFiles, ArchiveRoundTripsThroughAFileWhateverTheBufferSize)
{
    // Values straddle buffer ends, and raw blocks larger than the buffer take
    // the unbuffered path, in both directions.
    std::vector<int> numbers(3000);
    for(int i = 0; i < 3000; ++i) {
        numbers[static_cast<std::size_t>(i)] = i * 7919 - 1000000;
    }
    const CString text(std::string(10000, 'w'));
    const CUnicodeString wide(5000, u'\u0416');
    std::vector<BYTE> block(9000);
    for(std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<BYTE>(i * 31);
    }
    const INT64 expectedLength = 3000 * 4 + 5 + 10000 + 5 + 10000 + 9000 + 8;

    for(int bufferSize : {1, 7, 4096}) {
        SCOPED_TRACE(bufferSize);
        const CUnicodeString path = PathOf("round.dat");
        {
            CFile file(path, CFile::ModeWrite | CFile::ModeCreate);
            CArchive archive(file, CArchive::Storing, bufferSize);
            for(int n : numbers) {
                archive << n;
            }
            archive << text << wide;
            archive.Write(block.data(), static_cast<int>(block.size()));
            archive << 2.5;
            archive.Close();
        }
        CFile file(path, CFile::ReadFlags);
        EXPECT_EQ(file.GetLength(), expectedLength);
        CArchive archive(file, CArchive::Loading, bufferSize);
        EXPECT_EQ(archive.GetName(), path);
        for(int n : numbers) {
            int loaded = 0;
            archive.Serialize(loaded);
            ASSERT_EQ(loaded, n);
        }
        CString loadedText;
        CUnicodeString loadedWide;
        archive >> loadedText >> loadedWide;
        EXPECT_EQ(loadedText, text);
        EXPECT_EQ(loadedWide, wide);
        std::vector<BYTE> loadedBlock(block.size());
        archive.Read(loadedBlock.data(), static_cast<int>(loadedBlock.size()));
        EXPECT_EQ(loadedBlock, block);
        double last = 0;
        archive >> last;
        EXPECT_EQ(last, 2.5);
        EXPECT_EQ(archive.RemainingBytes(), 0);
    }
}

TEST_F(ArchiveFiles, TruncatedFileRaisesBadArchiveNamingThePath)
{
    const CUnicodeString path = PathOf("cut.dat");
    {
        CFile file(path, CFile::ModeWrite | CFile::ModeCreate);
        CArchive archive(file, CArchive::Storing);
        archive << CUnicodeString(u"complete") << 1.0;
    }
    {
        CFile file(path, CFile::ModeReadWrite);
        file.SetLength(file.GetLength() - 1);
    }
    CFile file(path, CFile::ReadFlags);
    CArchive archive(file, CArchive::Loading);
    CUnicodeString text;
    archive >> text;
    EXPECT_EQ(text, CUnicodeString(u"complete"));
    double value = 0;
    try {
        archive >> value;
        FAIL() << "no error";
    } catch(const CCheckError& e) {
        EXPECT_TRUE(e.Error() == ERR_BAD_ARCHIVE);
        EXPECT_EQ(e.Param(1), path);
        EXPECT_NE(e.MessageText().Find(path), -1);
    }
}

TEST_F(ArchiveFiles, OpenFlagsAndFailures)
{
    EXPECT_EQ(static_cast<DWORD>(CFile::ReadFlags), 33u);

    const CUnicodeString missing = PathOf("missing.dat");
    ExpectFileError([&] { CFile file(missing, CFile::ReadFlags); }, FE_NotFound, missing);
    const CUnicodeString directory = CString(folder.string()).CreateUnicodeString();
    ExpectFileError([&] { CFile file(directory, CFile::ReadFlags); }, FE_AccessDenied, directory);

    WriteContent("old.dat", "old content");
    const CUnicodeString old = PathOf("old.dat");
    {
        CFile file(old, CFile::ModeWrite | CFile::ModeCreate | CFile::ModeNoTruncate);
        EXPECT_EQ(file.GetLength(), 11);
        file.SeekToEnd();
        file.Write("!", 1);
    }
    EXPECT_EQ(ContentOf("old.dat"), "old content!");
    {
        CFile file(old, CFile::ModeWrite | CFile::ModeCreate);
        EXPECT_EQ(file.GetLength(), 0);
        file.Write("new", 3);
    }
    EXPECT_EQ(ContentOf("old.dat"), "new");

    CFile reader(old, CFile::ReadFlags);
    ExpectFileError([&] { reader.Write("x", 1); }, FE_AccessDenied, old);
    char bytes[8] = {};
    EXPECT_EQ(reader.Read(bytes, 8), 3);
    EXPECT_EQ(reader.Read(bytes, 8), 0);
    EXPECT_THROW(reader.Open(old, CFile::ReadFlags), CInternalError);
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_THROW(reader.GetLength(), CInternalError);
    EXPECT_THROW(CFile().Open(old, CFile::ShareDenyWrite), CInternalError);
}

TEST(ArchiveMemoryFile, GrowsSeeksAndCuts)
{
    CMemoryFile file(4);
    file.Write("abcdef", 6);
    EXPECT_EQ(file.GetLength(), 6);
    EXPECT_EQ(file.Seek(2, CBaseFile::End), 8);
    file.Write("z", 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetBuffer()), 9), std::string("abcdef\0\0z", 9));

    file.SeekToBegin();
    char bytes[16] = {};
    EXPECT_EQ(file.Read(bytes, 16), 9);
    EXPECT_EQ(file.Read(bytes, 16), 0);

    file.SetLength(0);
    file.SeekToBegin();
    file.Write("q", 1);
    EXPECT_EQ(file.GetLength(), 1);

    file.SetFileName(u"mem");
    try {
        file.Seek(-2, CBaseFile::Current);
        FAIL() << "no error";
    } catch(const CFileException& e) {
        EXPECT_EQ(e.Type(), FE_BadSeek);
        EXPECT_EQ(e.FileName(), CUnicodeString(u"mem"));
    }
    EXPECT_EQ(file.GetPosition(), 1);
}

TEST(ArchiveMemoryFile, WrappedBytesAreReadOnly)
{
    const char bytes[] = {'x', 'y', 'z'};
    CMemoryFile file(bytes, 3);
    EXPECT_TRUE(file.IsReadOnly());
    EXPECT_THROW(file.Write("a", 1), CFileException);
    EXPECT_THROW(file.SetLength(1), CFileException);
    char out[4] = {};
    file.Seek(1, CBaseFile::Begin);
    EXPECT_EQ(file.Read(out, 4), 2);
    EXPECT_EQ(std::string(out, 2), "yz");
    EXPECT_EQ(bytes[0], 'x');
}

TEST(ArchiveTextStream, ReadsLinesOfUtf8Text)
{
    struct CCase {
        const char* what;
        std::string text;
        std::vector<std::u16string> lines;
    };
    const std::vector<CCase> cases = {
        {"mixed line ends", "a\r\nb\n\nc", {u"a", u"b", u"", u"c"}},
        {"final line end", "one\n", {u"one"}},
        {"byte-order mark and UTF-8", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\r\n\xE2\x82\xAC", {u"\u00E9t\u00E9", u"\u20AC"}},
        {"bad UTF-8", "a\xFF" "b", {u"a\uFFFDb"}},
        {"empty", "", {}},
        {"only a mark", "\xEF\xBB\xBF", {}},
        {"carriage return inside a line", "10%\r20%\r\n", {u"10%\r20%"}},
        {"line longer than a block", std::string(9000, 'L') + "\nend", {std::u16string(9000, u'L'), u"end"}},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryFile file(c.text.data(), static_cast<int>(c.text.size()));
        CTextStream stream(file);
        std::vector<std::u16string> lines;
        CUnicodeString line;
        while(stream.ReadLine(line)) {
            lines.push_back(line.Str());
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_FALSE(stream.ReadLine(line));
        EXPECT_TRUE(line.IsEmpty());
    }
}

TEST(ArchiveTextStream, WritesUtf8WhereTheReaderStopped)
{
    CMemoryFile file;
    {
        CTextStream stream(file);
        stream.Write(CUnicodeString(u"Training\r\n"));
        stream.Write(CUnicodeString(u"\u00E9\u20AC\r\n"));
        stream.Write(CString("last\r\n"));
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetBuffer()), static_cast<std::size_t>(file.GetLength())),
        "Training\r\n\xC3\xA9\xE2\x82\xAC\r\nlast\r\n");

    file.SeekToBegin();
    CTextStream stream(file);
    CUnicodeString line;
    ASSERT_TRUE(stream.ReadLine(line));
    EXPECT_EQ(line, CUnicodeString(u"Training"));
    stream.Write(CString("X"));
    EXPECT_EQ(file.GetPosition(), 11);
    ASSERT_TRUE(stream.ReadLine(line));
    EXPECT_EQ(line, CUnicodeString(u"\uFFFD\u20AC"));
}
