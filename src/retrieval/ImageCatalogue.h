// The image catalogue every image-retrieval index keeps beside its search
// structure: the string id the caller gave each image index, and the image
// identities that tell exact duplicates apart, with the two catalogue files
// of an index folder (byte forms in docs/archive-format.md).
//
// Image identity: 40 upper-case hexadecimal characters, the SHA-1 of the
// image's width and height (two 4-byte little-endian integers) followed by
// its gray pixels row after row. Resolution and colour do not enter; the
// dimensions do, so that a 2 x 2 and a 4 x 1 image of the same bytes differ.
//
// Duplicate policy: an image whose identity is catalogued already is
// catalogued under its own index but not indexed again; only the first of a
// group of exact duplicates can appear in similarity results, the others are
// reached through GetDuplicates.
#pragma once
#include "image/Image.h"
#include "brioobj/Archive.h"
#include "brioobj/Array.h"
#include "brioobj/Map.h"
#include "brioobj/UnicodeString.h"
#include <functional>
#include <initializer_list>

namespace Image {

// The identity of an image (any kind the gray conversion takes).
BObj::CUnicodeString CalculateImageIdentity(IImage* image);

// The file names and the version of one index kind's catalogue files.
struct CImageCatalogueFiles {
    const char16_t* StringIdsFileName;
    const char16_t* IdentitiesFileName;
    // The version written; loading accepts 0 up to it.
    int Version;
};

inline constexpr CImageCatalogueFiles TarfIndexCatalogueFiles{u"imagesStringIds.dat", u"imagesHashesIds.dat", 1};
inline constexpr CImageCatalogueFiles GeometricHashIndexCatalogueFiles{u"imagesStringIds.dat", u"imagesHashesIds.dat",
                                                                       0};
inline constexpr CImageCatalogueFiles GistIndexCatalogueFiles{u"imagesStringIdsFileName.dat",
                                                              u"imagesHashesFileName.dat", 1};

// Index folder files are written whole or not at all: WriteSiblingFile
// writes the archive to "<path>.new" (removed again when writing fails) and
// returns that name; RenameSiblingOver puts it in place of the old file.
BObj::CUnicodeString WriteSiblingFile(const BObj::CUnicodeString& path,
                                      const std::function<void(BObj::CArchive&)>& write);
void RenameSiblingOver(const BObj::CUnicodeString& written, const BObj::CUnicodeString& path);
// One object stored whole or not at all in its own index folder file.
void StoreIndexFile(const BObj::CUnicodeString& path, BObj::IObject& object);
// One object loaded from the whole of its index folder file.
void LoadIndexFile(const BObj::CUnicodeString& path, BObj::IObject& object);
// True when the folder holds any of the named files (a folder that holds an
// index, or a part of one).
bool HoldsAnyIndexFile(const BObj::CUnicodeString& folder, std::initializer_list<const char16_t*> names);

// Image index -> string id, or image index -> identity.
using CIndexToStringMap = BObj::CMap<int, BObj::CUnicodeString>;
// Identity -> the image indices catalogued with it, in the order they came.
using CStringToIndicesMap = BObj::CMap<BObj::CUnicodeString, BObj::CArray<int>>;

// Stores or loads one map (by the archive's direction): an int32 count, then
// the entries (int32 index and string, or string and int32 index; the
// multimap one entry per index). Loading replaces the map's content and
// raises ERR_BAD_ARCHIVE for a count the stream cannot hold or a repeated
// image index.
void SerializeIndexToStringMap(CIndexToStringMap& map, BObj::CArchive& archive);
void SerializeStringToIndexMap(CStringToIndicesMap& map, BObj::CArchive& archive);

class CImageCatalogue {
public:
    int GetImagesCount() const { return stringIds.Size(); }
    // The number of distinct identities.
    int GetUniqueImagesCount() const;
    // Every catalogued image index, ascending.
    void GetImageIndices(BObj::CArray<int>& indices) const;
    bool Has(int imageIndex) const { return stringIds.Has(imageIndex); }
    // Internal error for an image index not catalogued.
    const BObj::CUnicodeString& GetImageStringId(int imageIndex) const;
    // The other images with the same identity; internal error for an image
    // index catalogued without an identity.
    void GetDuplicates(int imageIndex, BObj::CArray<int>& duplicates) const;

    // The duplicate policy: catalogues the image with its identity and calls
    // `indexImage` only when no catalogued image has that identity. Internal
    // error when the index is catalogued already; when `indexImage` fails
    // the catalogue stays as it was.
    void AddImage(int imageIndex, const BObj::CUnicodeString& stringId, IImage* image,
                  const std::function<void()>& indexImage);
    // AddImage with the image's identity computed already.
    void AddImageWithIdentity(int imageIndex, const BObj::CUnicodeString& stringId,
                              const BObj::CUnicodeString& identity, const std::function<void()>& indexImage);
    // Catalogues an image without an identity (it counts as an image but is
    // nobody's duplicate); internal error when the index is catalogued already.
    void AddImageWithoutIdentity(int imageIndex, const BObj::CUnicodeString& stringId);
    void Clear();

    // The catalogue's archive forms (docs/archive-format.md).
    void SerializeStringIds(BObj::CArchive& archive, int version);
    void SerializeIdentities(BObj::CArchive& archive, int version);

    // Both catalogue files exist in the folder.
    static bool FilesExist(const BObj::CUnicodeString& folder, const CImageCatalogueFiles& files);
    // Replaces the catalogue with the folder's files. Bad data raise
    // ERR_BAD_ARCHIVE and leave the catalogue as it was.
    void Load(const BObj::CUnicodeString& folder, const CImageCatalogueFiles& files);
    // Writes both files, each to a temporary name first and then renamed over
    // the old one, so a failure never leaves a half-written file in place.
    void Store(const BObj::CUnicodeString& folder, const CImageCatalogueFiles& files) const;

private:
    CIndexToStringMap stringIds;
    CStringToIndicesMap identityImages;
    CIndexToStringMap imageIdentities;

    void storeStringIds(BObj::CArchive& archive, int version) const;
    void storeIdentities(BObj::CArchive& archive, int version) const;
};

} // namespace Image
