// The completeness mark and checksums of a stored index folder: the file
// "indexManifest.dat", written last when an index is closed after a change,
// names the index kind and each of the index's files with its length and
// SHA-1 digest. An index that is being changed has no manifest (it is
// removed before the first byte changes), so a folder whose index files lack
// one holds an index whose writing was cut short (or one made before indexes
// carried the mark): Open refuses it with ERR_RETRIEVAL_INDEX_INCOMPLETE.
// A file whose bytes differ from the manifest's record is refused with
// ERR_BAD_ARCHIVE naming that file, before anything of it is read.
//
// Byte form (docs/archive-format.md): the archive version 1, the kind
// (Unicode string), an int32 count and per file its name (Unicode string),
// its length (int64) and its 20 digest bytes; then the SHA-1 of all the
// bytes before it.
#pragma once
#include "brioobj/Errors.h"
#include "brioobj/UnicodeString.h"
#include <initializer_list>

namespace Image {

// Parameter 1: the folder.
extern const BObj::CError ERR_RETRIEVAL_INDEX_INCOMPLETE;

inline constexpr const char16_t* IndexManifestFileName = u"indexManifest.dat";

// Writes the manifest of the named files of the folder (each must exist),
// whole or not at all.
void WriteIndexManifest(const BObj::CUnicodeString& folder, const BObj::CUnicodeString& kind,
                        std::initializer_list<const char16_t*> files);

// Removes the manifest before the folder's index changes; a manifest that
// cannot be removed raises the file error (and nothing changed).
void RemoveIndexManifest(const BObj::CUnicodeString& folder);

enum class TIndexManifestCheck {
    // No manifest in the folder.
    Missing,
    // The manifest names another kind of index, or a named file is missing.
    NotThisIndex,
    // Every named file is as the manifest records it.
    Verified,
};

// Checks the folder's manifest and the named files against it. A manifest
// that is not whole, that lacks one of the files or records another length
// or digest raises ERR_BAD_ARCHIVE naming the manifest or the file.
TIndexManifestCheck CheckIndexManifest(const BObj::CUnicodeString& folder, const BObj::CUnicodeString& kind,
                                       std::initializer_list<const char16_t*> files);

// The check of Open: Missing gives ERR_RETRIEVAL_INDEX_INCOMPLETE when the
// folder holds any of the files and false otherwise; NotThisIndex gives
// false; Verified gives true.
bool OpenIndexManifest(const BObj::CUnicodeString& folder, const BObj::CUnicodeString& kind,
                       std::initializer_list<const char16_t*> files);

} // namespace Image
