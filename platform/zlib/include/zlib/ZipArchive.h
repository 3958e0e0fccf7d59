// Zip archives read through their entries as byte streams.
#pragma once
#include "zlib/Export.h"
#include "brioobj/BaseFile.h"
#include "brioobj/Errors.h"
#include <memory>
#include <vector>

struct zip;

namespace Zlib {

// An archive that cannot be opened as a zip archive: %1 the archive, %2 why.
extern ZLIB_LAYER_EXPORT const BObj::CError ERR_ZIP_CANNOT_OPEN;
// An entry that cannot be read: %1 the archive, %2 the entry, %3 why.
extern ZLIB_LAYER_EXPORT const BObj::CError ERR_ZIP_CANNOT_READ;

class ZLIB_LAYER_EXPORT CZipArchive {
public:
    CZipArchive() = default;
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // True when `path` names a file that opens as a zip archive.
    static bool IsArchive(const BObj::CUnicodeString& path);

    // Opens the archive for reading; `flags` are the file open flags and must
    // ask for reading only (BObj::CFile::ReadFlags). A missing file raises the
    // file exception FE_NotFound, a file that is no zip archive
    // ERR_ZIP_CANNOT_OPEN. Opening an open archive is an internal error.
    void Open(const BObj::CUnicodeString& path, BObj::DWORD flags);
    bool IsOpen() const { return archive != nullptr; }
    const BObj::CUnicodeString& GetPath() const { return path; }
    // Closes the archive; streams opened from it stay readable.
    void Close();

    // The names of all entries, folder entries included (their names end
    // with '/'), in the archive's order. Internal error when not open.
    std::vector<BObj::CUnicodeString> GetContents() const;
    // A stream of the entry whose name equals `entryName` exactly, or null
    // when there is none. The stream keeps what it needs of the archive, so it
    // may outlive this object. Internal error when not open.
    std::unique_ptr<BObj::CBaseFile> OpenFile(const BObj::CUnicodeString& entryName);

private:
    std::shared_ptr<zip> archive;
    BObj::CUnicodeString path;
};

} // namespace Zlib
