/*
 * Records an index folder's files as lengths and SHA-1 digests, and later tells whether the folder
 * still matches that record. Writing builds the whole body in memory, digests it, and stores body
 * and digest together through a sibling file that is renamed into place. Checking reads the fields
 * back in the order they were written, then hashes the named files again and compares. The
 * functions share no state but the folder itself, so order matters: the manifest is removed before
 * a change and written once the other files are complete.
 */
#include "retrieval/IndexFolderManifest.h"
#include "retrieval/ImageCatalogue.h"
#include "modelstore/Sha1HashAlgorithm.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include "brioobj/MemoryFile.h"
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace Image {

BOBJ_ERROR(ERR_RETRIEVAL_INDEX_INCOMPLETE,
           u"The folder '%1' holds an incomplete image retrieval index: its writing was cut short, or an older version made it");

namespace {

using BObj::CUnicodeString;
using TDigest = std::array<unsigned char, Zentrope::CSha1HashAlgorithm::HashSize>;

constexpr int ManifestVersion = 1;
// A manifest of more bytes than this is no manifest of ours.
constexpr BObj::INT64 MaxManifestBytes = 1 << 20;
// The least bytes of one stored entry: an empty name, a length and a digest.
constexpr int MinEntryBytes = 1 + 8 + Zentrope::CSha1HashAlgorithm::HashSize;
// Files are hashed in pieces of this size, so a large index file never has to fit in memory.
constexpr int ReadChunk = 1 << 20;

struct CFileRecord {
    BObj::INT64 Length = 0;
    TDigest Digest{};
};

CUnicodeString manifestPath(const CUnicodeString& folder)
{
    return BObj::FileSystem::Merge(folder, IndexManifestFileName);
}

// The length and digest of a whole file.
CFileRecord recordOf(const CUnicodeString& path)
{
    BObj::CFile file(path, BObj::CFile::ReadFlags);
    Zentrope::CSha1HashAlgorithm sha1;
    std::vector<unsigned char> chunk(ReadChunk);
    CFileRecord record;
    // The length is summed from the bytes actually hashed, so length and digest describe the same
    // data. An empty file gives length 0 and the digest of no bytes.
    for(int read = file.Read(chunk.data(), ReadChunk); read > 0; read = file.Read(chunk.data(), ReadChunk)) {
        sha1.Update(chunk.data(), read);
        record.Length += read;
    }
    sha1.GetHash(record.Digest.data());
    return record;
}

TDigest digestOf(const BObj::BYTE* data, int size)
{
    Zentrope::CSha1HashAlgorithm sha1;
    sha1.Update(data, size);
    TDigest digest{};
    sha1.GetHash(digest.data());
    return digest;
}

struct CManifest {
    CUnicodeString Kind;
    std::map<CUnicodeString, CFileRecord> Files;
};

CManifest readManifest(const CUnicodeString& path)
{
    BObj::CFile file(path, BObj::CFile::ReadFlags);
    const BObj::INT64 length = file.GetLength();
    std::vector<BObj::BYTE> bytes;
    // A file shorter than one digest would make the body length negative, and the upper limit
    // bounds the allocation and keeps the cast to int lossless. A length out of range or a short
    // read leaves the buffer empty, which ends in the same error as a wrong digest.
    if(length >= Zentrope::CSha1HashAlgorithm::HashSize && length <= MaxManifestBytes) {
        bytes.resize(static_cast<size_t>(length));
        if(file.Read(bytes.data(), static_cast<int>(length)) != length) {
            bytes.clear();
        }
    }
    // The digest is the last 20 bytes: a file of 120 bytes has a body of 100 and its digest at
    // offsets 100 to 119. For an empty buffer this is -20, so the test for emptiness must stay
    // first in the condition below.
    const int bodyLength = static_cast<int>(bytes.size()) - Zentrope::CSha1HashAlgorithm::HashSize;
    if(bytes.empty() || digestOf(bytes.data(), bodyLength) != [&] {
           TDigest stored{};
           std::memcpy(stored.data(), bytes.data() + bodyLength, stored.size());
           return stored;
       }()) {
        BObj::GenerateCheck(BObj::ERR_BAD_ARCHIVE, path);
    }
    BObj::CMemoryFile body(bytes.data(), bodyLength);
    body.SetFileName(path);
    BObj::CArchive archive(body, BObj::CArchive::Loading, BObj::CArchive::DefaultBufferSize);
    archive.SerializeVersion(ManifestVersion, ManifestVersion);
    CManifest manifest;
    archive >> manifest.Kind;
    int count = 0;
    archive >> count;
    // The count comes from the file, so it is checked before it drives the loop; an entry takes at
    // least 1 + 8 + 20 = 29 bytes.
    archive.CheckStoredCount(count, MinEntryBytes);
    for(int i = 0; i < count; i++) {
        CUnicodeString name;
        CFileRecord record;
        archive >> name >> record.Length;
        archive.Read(record.Digest.data(), static_cast<int>(record.Digest.size()));
        // emplace reports false for a name already present, so a repeated name is refused instead
        // of one record silently winning.
        if(record.Length < 0 || !manifest.Files.emplace(name, record).second) {
            archive.GenerateBadArchive();
        }
    }
    // The digest shows that the bytes are unchanged, not that they fit this layout, so bytes left
    // after the last entry are refused too.
    if(archive.RemainingBytes() != 0) {
        archive.GenerateBadArchive();
    }
    return manifest;
}

} // namespace

void WriteIndexManifest(const CUnicodeString& folder, const CUnicodeString& kind,
                        std::initializer_list<const char16_t*> files)
{
    BObj::CMemoryFile body;
    {
        BObj::CArchive archive(body, BObj::CArchive::Storing, BObj::CArchive::DefaultBufferSize);
        archive.SerializeVersion(ManifestVersion);
        archive << kind << static_cast<int>(files.size());
        for(const char16_t* name : files) {
            // Each file is read here in full, so its final content must be on disk before this
            // call.
            const CFileRecord record = recordOf(BObj::FileSystem::Merge(folder, name));
            archive << CUnicodeString(name) << record.Length;
            archive.Write(record.Digest.data(), static_cast<int>(record.Digest.size()));
        }
        // The archive is closed before the body is digested, so that nothing is still waiting in
        // its buffer.
        archive.Close();
    }
    const TDigest digest = digestOf(body.GetBuffer(), static_cast<int>(body.GetLength()));
    const CUnicodeString path = manifestPath(folder);
    RenameSiblingOver(WriteSiblingFile(path,
                                       [&](BObj::CArchive& archive) {
                                           archive.Write(body.GetBuffer(), static_cast<int>(body.GetLength()));
                                           archive.Write(digest.data(), static_cast<int>(digest.size()));
                                       }),
                      path);
}

void RemoveIndexManifest(const CUnicodeString& folder)
{
    const CUnicodeString path = manifestPath(folder);
    // A manifest that is already absent counts as removed, so the call can be repeated.
    if(std::remove(BObj::FileSystem::ToSystemPath(path).c_str()) != 0 && errno != ENOENT) {
        BObj::ThrowFileException(BObj::FE_Generic, path);
    }
}

TIndexManifestCheck CheckIndexManifest(const CUnicodeString& folder, const CUnicodeString& kind,
                                       std::initializer_list<const char16_t*> files)
{
    const CUnicodeString path = manifestPath(folder);
    if(!BObj::FileSystem::AccessFile(path)) {
        return TIndexManifestCheck::Missing;
    }
    const CManifest manifest = readManifest(path);
    if(manifest.Kind != kind) {
        return TIndexManifestCheck::NotThisIndex;
    }
    // Presence is settled for all files before any is hashed. A missing file therefore gives
    // NotThisIndex even when an earlier one is damaged; merging the two loops would change that
    // answer.
    for(const char16_t* name : files) {
        if(!BObj::FileSystem::AccessFile(BObj::FileSystem::Merge(folder, name))) {
            return TIndexManifestCheck::NotThisIndex;
        }
    }
    for(const char16_t* name : files) {
        const auto recorded = manifest.Files.find(CUnicodeString(name));
        // A file that is in the folder but not in the record is blamed on the manifest, so the
        // error names the manifest's path.
        if(recorded == manifest.Files.end()) {
            BObj::GenerateCheck(BObj::ERR_BAD_ARCHIVE, path);
        }
        const CUnicodeString filePath = BObj::FileSystem::Merge(folder, name);
        const CFileRecord actual = recordOf(filePath);
        if(actual.Length != recorded->second.Length || actual.Digest != recorded->second.Digest) {
            BObj::GenerateCheck(BObj::ERR_BAD_ARCHIVE, filePath);
        }
    }
    return TIndexManifestCheck::Verified;
}

bool OpenIndexManifest(const CUnicodeString& folder, const CUnicodeString& kind,
                       std::initializer_list<const char16_t*> files)
{
    switch(CheckIndexManifest(folder, kind, files)) {
        case TIndexManifestCheck::Missing:
            if(HoldsAnyIndexFile(folder, files)) {
                BObj::GenerateCheck(ERR_RETRIEVAL_INDEX_INCOMPLETE, folder);
            }
            return false;
        case TIndexManifestCheck::NotThisIndex:
            return false;
        case TIndexManifestCheck::Verified:
            return true;
    }
    return false;
}

} // namespace Image
