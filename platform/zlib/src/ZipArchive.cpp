/*
 * Serves the entries of a zip archive as seekable read-only streams on top of libzip, whose
 * functions are reached through the pointer table that Zip() returns. CZipArchive holds the libzip
 * handle in a shared pointer and finds an entry by comparing names index by index. Each stream it
 * hands out copies that pointer, so the handle is discarded when the archive object and the last
 * stream have let go of it. Failures to open or read become exceptions that carry the archive's
 * path and libzip's own text.
 */
#include "zlib/ZipArchive.h"
#include "brioobj/Dll.h"
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include <zip.h>
#include <algorithm>
#include <string>

namespace Zlib {

using BObj::CUnicodeString;
using BObj::INT64;

BOBJ_ERROR(ERR_ZIP_CANNOT_OPEN, u"The zip archive '%1' cannot be opened: %2");
BOBJ_ERROR(ERR_ZIP_CANNOT_READ, u"The entry '%2' of the zip archive '%1' cannot be read: %3");

namespace {

// The entry points of libzip that the archives call. The library is loaded
// when the first archive is opened, not with the layer: it brings its
// compression and cryptography libraries, a tenth of a host's start-up.
struct CZipLibrary {
    // The types come from zip.h through decltype, which does not evaluate its operand, so these
    // members create no link-time reference to libzip. A new function needs a member here and a
    // line in resolveZip.
    decltype(&::zip_open) Open = nullptr;
    decltype(&::zip_discard) Discard = nullptr;
    decltype(&::zip_strerror) StrError = nullptr;
    decltype(&::zip_error_init_with_code) ErrorInitWithCode = nullptr;
    decltype(&::zip_error_strerror) ErrorStrError = nullptr;
    decltype(&::zip_error_fini) ErrorFini = nullptr;
    decltype(&::zip_get_num_entries) GetNumEntries = nullptr;
    decltype(&::zip_get_name) GetName = nullptr;
    decltype(&::zip_stat_init) StatInit = nullptr;
    decltype(&::zip_stat_index) StatIndex = nullptr;
    decltype(&::zip_fopen_index) FopenIndex = nullptr;
    decltype(&::zip_fread) Fread = nullptr;
    decltype(&::zip_fclose) Fclose = nullptr;
    decltype(&::zip_file_get_error) FileGetError = nullptr;
};

void resolveZip(const BObj::CDll& library, CZipLibrary& entries)
{
    BObj::ResolveDllFunction(library, "zip_open", entries.Open);
    BObj::ResolveDllFunction(library, "zip_discard", entries.Discard);
    BObj::ResolveDllFunction(library, "zip_strerror", entries.StrError);
    BObj::ResolveDllFunction(library, "zip_error_init_with_code", entries.ErrorInitWithCode);
    BObj::ResolveDllFunction(library, "zip_error_strerror", entries.ErrorStrError);
    BObj::ResolveDllFunction(library, "zip_error_fini", entries.ErrorFini);
    BObj::ResolveDllFunction(library, "zip_get_num_entries", entries.GetNumEntries);
    BObj::ResolveDllFunction(library, "zip_get_name", entries.GetName);
    BObj::ResolveDllFunction(library, "zip_stat_init", entries.StatInit);
    BObj::ResolveDllFunction(library, "zip_stat_index", entries.StatIndex);
    BObj::ResolveDllFunction(library, "zip_fopen_index", entries.FopenIndex);
    BObj::ResolveDllFunction(library, "zip_fread", entries.Fread);
    BObj::ResolveDllFunction(library, "zip_fclose", entries.Fclose);
    BObj::ResolveDllFunction(library, "zip_file_get_error", entries.FileGetError);
}

// libzip, loaded once for the process and never unloaded (archives and their
// streams may be released as late as the process's exit). Raises
// ERR_DLL_LOAD_FAILED when it cannot be loaded; a later call tries again.
const CZipLibrary& Zip()
{
    static BObj::CLibraryOnFirstUse<CZipLibrary> library(ZLIB_LAYER_LIBZIP_FILE, resolveZip);
    return library.Get();
}

// A null text becomes an empty string. zip_get_name returns null on failure, so such an entry
// still takes its place in GetContents.
CUnicodeString FromUtf8(const char* text)
{
    return CUnicodeString(BObj::Utf8ToUtf16(text != nullptr ? text : ""));
}

CUnicodeString ErrorText(int code)
{
    zip_error_t error;
    Zip().ErrorInitWithCode(&error, code);
    // The text belongs to the error object, so it is converted to a string of our own before
    // ErrorFini releases it.
    CUnicodeString text = FromUtf8(Zip().ErrorStrError(&error));
    Zip().ErrorFini(&error);
    return text;
}

// Returns null on failure, with libzip's code in errorCode. The deleter discards rather than
// closes with zip_close, which fits a handle opened for reading only: nothing is ever written
// back.
std::shared_ptr<zip> OpenArchive(const CUnicodeString& path, int* errorCode)
{
    zip* handle = Zip().Open(BObj::FileSystem::ToSystemPath(path).c_str(), ZIP_RDONLY, errorCode);
    if(handle == nullptr) {
        return nullptr;
    }
    return std::shared_ptr<zip>(handle, [](zip* z) { Zip().Discard(z); });
}

// One entry of an open archive, read in order; seeking back reopens it.
class CZipEntryFile : public BObj::CBaseFile {
public:
    // Within the initialisers `archive` in parentheses is the parameter, the path text, not the
    // member that holds the handle. `file` and `position` have their default values before the
    // body runs, so the first reopen finds nothing to close.
    CZipEntryFile(std::shared_ptr<zip> owner, zip_uint64_t entryIndex, CUnicodeString archive,
        CUnicodeString entry, INT64 size) :
        archive(std::move(owner)), index(entryIndex), archivePath(std::move(archive)),
        entryName(std::move(entry)), length(size)
    {
        reopen();
    }
    // The destructor's body runs before the members are destroyed, so the entry is closed while
    // the shared handle is still held.
    ~CZipEntryFile() override { closeEntry(); }

    // An entry "a/b.txt" of "x.zip" is named "x.zip/a/b.txt"; this is a label for messages, not a
    // path that the file system can open.
    CUnicodeString GetFileName() const override { return archivePath + u"/" + entryName; }

    int Read(void* buffer, int count) override
    {
        BObjAssert(count >= 0 && (buffer != nullptr || count == 0));
        if(file == nullptr) {
            BObj::GenerateInternalErrorHere();
        }
        int total = 0;
        // zip_fread may give fewer bytes than asked, so it is called until the buffer is full or
        // it returns 0 at the entry's end. A result below `count` therefore means the end was
        // reached.
        while(total < count) {
            const zip_int64_t got = Zip().Fread(file, static_cast<char*>(buffer) + total,
                static_cast<zip_uint64_t>(count - total));
            if(got < 0) {
                BObj::GenerateCheck(ERR_ZIP_CANNOT_READ, archivePath, entryName,
                    FromUtf8(Zip().ErrorStrError(Zip().FileGetError(file))));
            }
            if(got == 0) {
                break;
            }
            total += static_cast<int>(got);
        }
        position += total;
        return total;
    }

    void Write(const void*, int) override { BObj::ThrowFileException(BObj::FE_AccessDenied, GetFileName()); }

    INT64 Seek(INT64 offset, TSeekOrigin origin) override
    {
        const INT64 base = origin == Begin ? 0 : origin == Current ? position : length;
        const INT64 target = base + offset;
        // Exactly `length` is a valid target: the position after the last byte, where Read returns
        // 0.
        if(target < 0 || target > length) {
            BObj::ThrowFileException(BObj::FE_BadSeek, GetFileName());
        }
        // The entry is only ever read forwards, so an earlier target means starting again from
        // byte 0. From position 9000 to 5000, the entry is reopened and 5000 bytes are read and
        // dropped, as blocks of 4096 and 904.
        if(target < position) {
            reopen();
        }
        char block[4096];
        // Read advances `position`, which is what ends this loop. A short block means the entry
        // holds fewer bytes than its recorded size.
        while(position < target) {
            const int step = static_cast<int>(std::min<INT64>(target - position, sizeof(block)));
            if(Read(block, step) != step) {
                BObj::ThrowFileException(BObj::FE_BadSeek, GetFileName());
            }
        }
        return position;
    }

    INT64 GetPosition() const override { return position; }
    INT64 GetLength() const override { return length; }
    void Flush() override {}
    // Releases the entry alone; the share in the archive's handle is kept until this object is
    // destroyed. A Read after this is an internal error.
    void Close() override { closeEntry(); }

private:
    std::shared_ptr<zip> archive;
    const zip_uint64_t index;
    const CUnicodeString archivePath;
    const CUnicodeString entryName;
    const INT64 length;
    zip_file_t* file = nullptr;
    INT64 position = 0;

    void closeEntry()
    {
        if(file != nullptr) {
            Zip().Fclose(file);
            file = nullptr;
        }
    }

    // Puts the stream at the entry's first byte. Flags of 0 ask libzip for the uncompressed data,
    // which is what `position` and `length` count.
    void reopen()
    {
        closeEntry();
        position = 0;
        file = Zip().FopenIndex(archive.get(), index, 0);
        if(file == nullptr) {
            // With no entry handle to ask, the reason is taken from the archive's handle; Read
            // takes it from the entry's handle.
            BObj::GenerateCheck(ERR_ZIP_CANNOT_READ, archivePath, entryName,
                FromUtf8(Zip().StrError(archive.get())));
        }
    }
};

} // namespace

CZipArchive::~CZipArchive()
{
    Close();
}

bool CZipArchive::IsArchive(const CUnicodeString& path)
{
    // Returning here for an inaccessible path also avoids loading libzip for it.
    if(!BObj::FileSystem::AccessFile(path)) {
        return false;
    }
    int errorCode = 0;
    // The temporary handle is discarded at the end of this statement, so nothing stays open.
    return OpenArchive(path, &errorCode) != nullptr;
}

void CZipArchive::Open(const CUnicodeString& archivePath, BObj::DWORD flags)
{
    BObjAssert(!IsOpen());
    // Only the access mode bits are compared; other flags, such as sharing ones, are not looked
    // at.
    BObjAssert((flags & BObj::CFile::ModeReadWrite) == BObj::CFile::ModeRead);
    if(!BObj::FileSystem::AccessFile(archivePath)) {
        BObj::ThrowFileException(BObj::FE_NotFound, archivePath);
    }
    int errorCode = 0;
    archive = OpenArchive(archivePath, &errorCode);
    if(archive == nullptr) {
        BObj::GenerateCheck(ERR_ZIP_CANNOT_OPEN, archivePath, ErrorText(errorCode));
    }
    // Set only after success, so a failed Open leaves the object closed and without a path. The
    // errors above therefore use the argument.
    path = archivePath;
}

void CZipArchive::Close()
{
    archive.reset();
    path.Empty();
}

std::vector<CUnicodeString> CZipArchive::GetContents() const
{
    BObjAssert(IsOpen());
    const zip_int64_t count = Zip().GetNumEntries(archive.get(), 0);
    std::vector<CUnicodeString> names;
    // zip_get_num_entries can return -1; without the clamp the cast would turn that into a huge
    // size to reserve.
    names.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for(zip_int64_t i = 0; i < count; i++) {
        names.push_back(FromUtf8(Zip().GetName(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS)));
    }
    return names;
}

std::unique_ptr<BObj::CBaseFile> CZipArchive::OpenFile(const CUnicodeString& entryName)
{
    BObjAssert(IsOpen());
    const zip_int64_t count = Zip().GetNumEntries(archive.get(), 0);
    for(zip_int64_t i = 0; i < count; i++) {
        const auto index = static_cast<zip_uint64_t>(i);
        // Names are decoded exactly as in GetContents, so a name from that list is found again
        // here. When several entries share a name, the first in the archive's order is opened.
        if(FromUtf8(Zip().GetName(archive.get(), index, ZIP_FL_ENC_GUESS)) != entryName) {
            continue;
        }
        zip_stat_t info;
        Zip().StatInit(&info);
        // A successful call may still leave fields unset, which `valid` tells. The size is
        // required because the stream uses it as its length and as the limit of Seek.
        if(Zip().StatIndex(archive.get(), index, 0, &info) != 0 || (info.valid & ZIP_STAT_SIZE) == 0) {
            BObj::GenerateCheck(ERR_ZIP_CANNOT_READ, path, entryName, FromUtf8(Zip().StrError(archive.get())));
        }
        return std::make_unique<CZipEntryFile>(archive, index, path, entryName, static_cast<INT64>(info.size));
    }
    return nullptr;
}

} // namespace Zlib
