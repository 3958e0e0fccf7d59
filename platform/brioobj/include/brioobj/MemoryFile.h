// CMemoryFile: a growable stream in memory, or a read-only stream over bytes
// that someone else owns.
#pragma once
#include "brioobj/BaseFile.h"

namespace BObj {

class BOBJ_EXPORT CMemoryFile : public CBaseFile {
public:
    // An empty stream whose block grows by at least `growBytes` at a time.
    explicit CMemoryFile(int growBytes = 1024);
    // A read-only stream over `size` bytes at `data`, which must outlive the
    // stream; writing raises the access-denied file exception.
    CMemoryFile(const void* data, int size);
    ~CMemoryFile() override;

    void SetFileName(const CUnicodeString& name) { fileName = name; }
    CUnicodeString GetFileName() const override { return fileName; }

    int Read(void* buffer, int count) override;
    // Writes at the position, growing the stream; a gap left by a seek past
    // the end reads as zeros.
    void Write(const void* buffer, int count) override;
    // A position before the start raises the bad-seek file exception.
    INT64 Seek(INT64 offset, TSeekOrigin origin) override;
    INT64 GetPosition() const override { return position; }
    INT64 GetLength() const override { return length; }
    // Cuts or extends (with zeros) the stream; the position is kept.
    void SetLength(int newLength);
    void Flush() override {}
    // Releases the block: the stream becomes empty and writable.
    void Close() override;

    // The stream's bytes (GetLength() of them); valid until the next write.
    const BYTE* GetBuffer() const { return data; }
    bool IsReadOnly() const { return readOnly; }

private:
    BYTE* data = nullptr;
    int length = 0;
    int capacity = 0;
    int position = 0;
    int growBytes;
    bool readOnly = false;
    CUnicodeString fileName;

    void reserve(INT64 needed);
    void checkWritable() const;
};

} // namespace BObj
