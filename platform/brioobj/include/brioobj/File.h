// CFile: a stream over a file of the operating system.
#pragma once
#include "brioobj/BaseFile.h"

namespace BObj {

class BOBJ_EXPORT CFile : public CBaseFile {
public:
    // Open flags; combine one access mode with the optional flags.
    enum TOpenFlags : DWORD {
        ModeRead = 0x0001,
        ModeWrite = 0x0002,
        ModeReadWrite = ModeRead | ModeWrite,
        // Creates the file, truncating an existing one.
        ModeCreate = 0x0004,
        // With ModeCreate: an existing file keeps its content.
        ModeNoTruncate = 0x0008,
        // Sharing requests; this platform has no mandatory file locks, so
        // they are accepted and not enforced.
        ShareExclusive = 0x0010,
        ShareDenyWrite = 0x0020,
        ShareDenyNone = 0x0040,
        // The usual flags for reading a file: ModeRead | ShareDenyWrite.
        ReadFlags = ModeRead | ShareDenyWrite,
    };

    CFile() = default;
    // Opens at once (see Open).
    CFile(const CUnicodeString& name, DWORD flags);
    ~CFile() override;

    // Opens the file; a failure raises the file exception with the name (not
    // found, access denied, or a generic file error). Opening an open file or
    // flags without an access mode is an internal error.
    void Open(const CUnicodeString& name, DWORD flags);
    bool IsOpen() const { return handle >= 0; }
    CUnicodeString GetFileName() const override { return fileName; }

    int Read(void* buffer, int count) override;
    void Write(const void* buffer, int count) override;
    INT64 Seek(INT64 offset, TSeekOrigin origin) override;
    INT64 GetPosition() const override;
    INT64 GetLength() const override;
    void SetLength(INT64 length);
    // Writes the system's buffers of the file to the disk.
    void Flush() override;
    // Closes the file; closing a closed file does nothing.
    void Close() override;

private:
    int handle = -1;
    CUnicodeString fileName;

    void checkOpen() const;
    [[noreturn]] void throwLastError() const;
};

} // namespace BObj
