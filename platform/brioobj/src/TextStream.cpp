/*
 * Reads lines of UTF-8 text through a block buffer and writes text straight to the same file.
 * Since the buffer reads ahead, the file position can lie beyond the reader's, and each write
 * first moves it back and empties the buffer.
 */
#include "brioobj/TextStream.h"
#include "brioobj/Errors.h"
#include <cstring>
#include <string>

namespace BObj {

CTextStream::CTextStream(CBaseFile& file_) : file(file_), readBuffer(new char[readBlockSize])
{
}

CTextStream::~CTextStream() = default;

bool CTextStream::ReadLine(CUnicodeString& line)
{
    line.Empty();
    std::string bytes;
    bool any = false;
    for(;;) {
        if(readPosition == readEnd && !fillBuffer()) {
            break;
        }
        if(atStart) {
            atStart = false;
            static const char bom[] = "\xEF\xBB\xBF";
            if(readEnd - readPosition >= 3 && std::string_view(readBuffer.get() + readPosition, 3) == bom) {
                readPosition += 3;
                // Going round again refills the buffer if the mark was all it held; a file with
                // nothing else then yields no line.
                continue;
            }
        }
        any = true;
        const char* begin = readBuffer.get() + readPosition;
        const char* stop = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(readEnd - readPosition)));
        if(stop == nullptr) {
            bytes.append(begin, static_cast<std::size_t>(readEnd - readPosition));
            readPosition = readEnd;
            continue;
        }
        bytes.append(begin, static_cast<std::size_t>(stop - begin));
        readPosition += static_cast<int>(stop - begin) + 1;
        // Tested on the assembled line, so a CR LF pair split between two blocks is still
        // recognised.
        if(!bytes.empty() && bytes.back() == '\r') {
            bytes.pop_back();
        }
        line = CUnicodeString(Utf8ToUtf16(bytes));
        return true;
    }
    // The last line may lack a newline: "a\nb" gives "a", "b", then false, while "a\n" gives only
    // "a" before false.
    line = CUnicodeString(Utf8ToUtf16(bytes));
    return any;
}

void CTextStream::Write(const CUnicodeString& text)
{
    Write(text.CreateString(65001));
}

void CTextStream::Write(const CString& utf8Text)
{
    dropReadAhead();
    atStart = false;
    file.Write(utf8Text.Ptr(), utf8Text.Length());
}

void CTextStream::Flush()
{
    file.Flush();
}

bool CTextStream::fillBuffer()
{
    if(atEnd) {
        return false;
    }
    readPosition = 0;
    readEnd = file.Read(readBuffer.get(), readBlockSize);
    if(readEnd == 0) {
        atEnd = true;
        return false;
    }
    return true;
}

void CTextStream::dropReadAhead()
{
    // Writing continues where the reader stopped, not where it read ahead to.
    if(readEnd > readPosition) {
        // With 100 bytes buffered and 40 consumed, the file moves back by 60.
        file.Seek(readPosition - readEnd, CBaseFile::Current);
    }
    readPosition = 0;
    readEnd = 0;
    // The write may change where the file ends, so the next read must ask again.
    atEnd = false;
}

} // namespace BObj
