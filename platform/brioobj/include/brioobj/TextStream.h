// CTextStream: UTF-8 text over a byte stream, read by lines, written as strings.
#pragma once
#include "brioobj/BaseFile.h"
#include "brioobj/String.h"
#include <memory>

namespace BObj {

class BOBJ_EXPORT CTextStream {
public:
    // The stream does not own the file, which must outlive it.
    explicit CTextStream(CBaseFile& file);
    ~CTextStream();
    CTextStream(const CTextStream&) = delete;
    CTextStream& operator=(const CTextStream&) = delete;

    CBaseFile& GetFile() const { return file; }

    // Reads the next line without its end ("\n" or "\r\n"); false at the end
    // of the stream. A byte-order mark at the start of the stream is skipped;
    // bytes that are not UTF-8 read as U+FFFD.
    bool ReadLine(CUnicodeString& line);
    // Writes the text as UTF-8, as it is (line ends are the caller's).
    void Write(const CUnicodeString& text);
    void Write(const CString& utf8Text);
    void Flush();

private:
    static constexpr int readBlockSize = 4096;
    CBaseFile& file;
    std::unique_ptr<char[]> readBuffer;
    int readPosition = 0;
    int readEnd = 0;
    bool atStart = true;
    bool atEnd = false;

    bool fillBuffer();
    void dropReadAhead();
};

} // namespace BObj
