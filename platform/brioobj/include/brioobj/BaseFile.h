// CBaseFile: the byte stream under every archive, file and text stream.
#pragma once
#include "brioobj/UnicodeString.h"

namespace BObj {

class BOBJ_EXPORT CBaseFile {
public:
    enum TSeekOrigin {
        Begin,
        Current,
        End,
    };

    CBaseFile() = default;
    virtual ~CBaseFile();
    CBaseFile(const CBaseFile&) = delete;
    CBaseFile& operator=(const CBaseFile&) = delete;

    // The name that errors about this stream carry (a path for files).
    virtual CUnicodeString GetFileName() const { return {}; }

    // Reads up to `count` bytes and returns how many were read: fewer only at
    // the end of the stream, 0 once it is reached.
    virtual int Read(void* buffer, int count) = 0;
    // Writes all `count` bytes or raises the stream's exception.
    virtual void Write(const void* buffer, int count) = 0;
    // Moves the position and returns the new position from the start.
    virtual INT64 Seek(INT64 offset, TSeekOrigin origin) = 0;
    virtual INT64 GetPosition() const = 0;
    // The stream's length in bytes, or -1 when the stream cannot know it
    // (a stream that produces its bytes on the fly).
    virtual INT64 GetLength() const = 0;
    virtual void Flush() = 0;
    virtual void Close() = 0;

    void SeekToBegin() { Seek(0, Begin); }
    INT64 SeekToEnd() { return Seek(0, End); }
    // The length as an int: an internal error when it does not fit.
    int GetLength32() const;
};

} // namespace BObj
