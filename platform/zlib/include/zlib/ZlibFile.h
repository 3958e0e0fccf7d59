// A stream that inflates the zlib-format data of another stream.
#pragma once
#include "zlib/Export.h"
#include "brioobj/BaseFile.h"
#include "brioobj/Errors.h"
#include <memory>

namespace Zlib {

// Compressed data that cannot be inflated: %1 the stream's name, %2 why.
extern ZLIB_LAYER_EXPORT const BObj::CError ERR_ZLIB_BAD_DATA;

class ZLIB_LAYER_EXPORT CZlibFile : public BObj::CBaseFile {
public:
    // Directions and formats of Open.
    static constexpr int Decompress = 0;
    static constexpr int ZlibFormat = 2;

    // `bufferSize` bytes of compressed data are read from the source at a time.
    explicit CZlibFile(int bufferSize = 4096);
    ~CZlibFile() override;

    // Starts inflating `source` from its current position. Only the direction
    // Decompress and the format ZlibFormat are known; anything else, a null
    // source or an open stream is an internal error. The source is not owned
    // and must outlive the stream.
    void Open(BObj::CBaseFile* source, int direction, int format);
    bool IsOpen() const { return source != nullptr; }

    BObj::CUnicodeString GetFileName() const override;
    // The inflated bytes; damaged or truncated data raise ERR_ZLIB_BAD_DATA.
    int Read(void* buffer, int count) override;
    // The stream is read-only: the access-denied file exception.
    void Write(const void* buffer, int count) override;
    // Positions count inflated bytes. Seeking back starts inflating anew;
    // seeking from the end, before the start or past the end raises the
    // bad-seek file exception.
    BObj::INT64 Seek(BObj::INT64 offset, TSeekOrigin origin) override;
    BObj::INT64 GetPosition() const override { return position; }
    // Unknown until inflated: -1.
    BObj::INT64 GetLength() const override { return -1; }
    void Flush() override {}
    void Close() override;

private:
    struct CState;
    const int bufferSize;
    BObj::CBaseFile* source = nullptr;
    BObj::INT64 sourceStart = 0;
    BObj::INT64 position = 0;
    std::unique_ptr<CState> state;

    void restart();
    void skip(BObj::INT64 count);
};

} // namespace Zlib
