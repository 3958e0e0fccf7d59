/*
 * Inflates a zlib-format stream on demand, feeding zlib from a buffer that is refilled from the
 * source in pieces of up to bufferSize bytes. Open, Read, Seek and Close share one CState, which
 * exists exactly while `source` is set. Seeking is built on Read: forwards it inflates and drops
 * bytes, backwards it first rewinds the source to where Open found it. The source is read ahead,
 * so nothing else may move its position between calls.
 */
#include "zlib/ZlibFile.h"
#include <zlib.h>
#include <algorithm>
#include <climits>
#include <vector>

namespace Zlib {

using BObj::CUnicodeString;
using BObj::INT64;

BOBJ_ERROR(ERR_ZLIB_BAD_DATA, u"The compressed data of '%1' are damaged: %2");

struct CZlibFile::CState {
    // Zeroed fields make zlib use its default allocators and start with no input. zlib's internal
    // state points back to this object, so it must stay at one address; the unique_ptr sees to
    // that.
    z_stream stream{};
    std::vector<unsigned char> input;
    bool initialised = false;
    bool finished = false;

    explicit CState(int size) : input(static_cast<std::size_t>(size)) {}
    ~CState()
    {
        // False when inflateInit failed, in which case there is nothing to end.
        if(initialised) {
            inflateEnd(&stream);
        }
    }
};

CZlibFile::CZlibFile(int size) : bufferSize(size)
{
    BObjAssert(size > 0);
}

CZlibFile::~CZlibFile()
{
    Close();
}

void CZlibFile::Open(BObj::CBaseFile* from, int direction, int format)
{
    BObjAssert(!IsOpen() && from != nullptr);
    BObjAssert(direction == Decompress && format == ZlibFormat);
    source = from;
    sourceStart = source->GetPosition();
    state = std::make_unique<CState>(bufferSize);
    if(inflateInit(&state->stream) != Z_OK) {
        state.reset();
        source = nullptr;
        BObj::ThrowMemoryException();
    }
    state->initialised = true;
    position = 0;
}

CUnicodeString CZlibFile::GetFileName() const
{
    return source != nullptr ? source->GetFileName() : CUnicodeString();
}

int CZlibFile::Read(void* buffer, int count)
{
    BObjAssert(IsOpen());
    BObjAssert(count >= 0 && (buffer != nullptr || count == 0));
    z_stream& stream = state->stream;
    stream.next_out = static_cast<Bytef*>(buffer);
    stream.avail_out = static_cast<uInt>(count);
    // Once finished, further reads return 0, and source bytes after the compressed stream's end
    // are ignored.
    while(stream.avail_out > 0 && !state->finished) {
        // Input left from an earlier call is used up before the source is read again, since
        // inflate may stop because the output is full.
        if(stream.avail_in == 0) {
            const int got = source->Read(state->input.data(), bufferSize);
            if(got == 0) {
                BObj::GenerateCheck(ERR_ZLIB_BAD_DATA, GetFileName(), u"the data end before the stream does");
            }
            stream.next_in = state->input.data();
            stream.avail_in = static_cast<uInt>(got);
        }
        const int result = inflate(&stream, Z_NO_FLUSH);
        if(result == Z_STREAM_END) {
            state->finished = true;
        } else if(result == Z_MEM_ERROR) {
            BObj::ThrowMemoryException();
        } else if(result != Z_OK && result != Z_BUF_ERROR) {
            BObj::GenerateCheck(ERR_ZLIB_BAD_DATA, GetFileName(),
                CUnicodeString(BObj::Utf8ToUtf16(stream.msg != nullptr ? stream.msg : "inflate failed")));
        }
    }
    const int produced = count - static_cast<int>(stream.avail_out);
    position += produced;
    return produced;
}

void CZlibFile::Write(const void*, int)
{
    BObj::ThrowFileException(BObj::FE_AccessDenied, GetFileName());
}

INT64 CZlibFile::Seek(INT64 offset, TSeekOrigin origin)
{
    BObjAssert(IsOpen());
    if(origin == End) {
        BObj::ThrowFileException(BObj::FE_BadSeek, GetFileName());
    }
    const INT64 target = (origin == Begin ? 0 : position) + offset;
    if(target < 0) {
        BObj::ThrowFileException(BObj::FE_BadSeek, GetFileName());
    }
    // From position 10000, an offset of -4000 from Current gives 6000: the stream restarts at 0
    // and skip inflates 6000 bytes, as 4096 and 1904.
    if(target < position) {
        restart();
    }
    skip(target - position);
    return position;
}

void CZlibFile::Close()
{
    state.reset();
    source = nullptr;
    position = 0;
}

void CZlibFile::restart()
{
    source->Seek(sourceStart, Begin);
    inflateReset(&state->stream);
    // The buffered bytes belong to the old source position; keeping them would feed inflate from
    // the middle of the data.
    state->stream.avail_in = 0;
    state->finished = false;
    position = 0;
}

void CZlibFile::skip(INT64 count)
{
    std::vector<char> block(4096);
    while(count > 0) {
        const int step = static_cast<int>(std::min<INT64>(count, static_cast<INT64>(block.size())));
        // A short read means the data ended before the target, so the seek fails with the stream
        // left at its end.
        if(Read(block.data(), step) != step) {
            BObj::ThrowFileException(BObj::FE_BadSeek, GetFileName());
        }
        count -= step;
    }
}

} // namespace Zlib
