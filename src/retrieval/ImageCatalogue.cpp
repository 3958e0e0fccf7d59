#include "retrieval/ImageCatalogue.h"
#include "features/ImageToGray.h"
#include "modelstore/Sha1HashAlgorithm.h"
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include "brioobj/HashTable.h"
#include "brioobj/Sort.h"
#include <cstdio>
#include <vector>

namespace Image {

namespace {

using BObj::CArchive;
using BObj::CArray;
using BObj::CUnicodeString;

// The least bytes of one stored entry: an int32 index and an empty string.
constexpr int MinEntryBytes = 4 + 1;

void HashInt32(Zentrope::CSha1HashAlgorithm& sha1, int value)
{
    const auto bits = static_cast<BObj::DWORD>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    sha1.Update(bytes, 4);
}

CUnicodeString ToUpperHex(const unsigned char* bytes, int count)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    CUnicodeString text;
    for(int i = 0; i < count; i++) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

int LoadCount(CArchive& archive)
{
    int count = 0;
    archive >> count;
    archive.CheckStoredCount(count, MinEntryBytes);
    return count;
}

void StoreIndexToStringMap(const CIndexToStringMap& map, CArchive& archive)
{
    archive << map.Size();
    for(const auto& entry : map) {
        archive << entry.Key << entry.Value;
    }
}

void LoadIndexToStringMap(CIndexToStringMap& map, CArchive& archive)
{
    const int count = LoadCount(archive);
    CIndexToStringMap loaded;
    if(count > 0) {
        loaded.SetHashTableSize(count);
    }
    for(int i = 0; i < count; i++) {
        int index = 0;
        CUnicodeString text;
        archive >> index >> text;
        if(loaded.Has(index)) {
            archive.GenerateBadArchive();
        }
        loaded.Set(index, std::move(text));
    }
    map = std::move(loaded);
}

void StoreStringToIndexMap(const CStringToIndicesMap& map, CArchive& archive)
{
    int count = 0;
    for(const auto& entry : map) {
        count += entry.Value.Size();
    }
    archive << count;
    for(const auto& entry : map) {
        for(int index : entry.Value) {
            archive << entry.Key << index;
        }
    }
}

void LoadStringToIndexMap(CStringToIndicesMap& map, CArchive& archive)
{
    const int count = LoadCount(archive);
    CStringToIndicesMap loaded;
    BObj::CHashTable<int> indices;
    if(count > 0) {
        loaded.SetHashTableSize(count);
        indices.SetHashTableSize(count);
    }
    for(int i = 0; i < count; i++) {
        CUnicodeString text;
        int index = 0;
        archive >> text >> index;
        // Every image has one identity at most.
        if(!indices.Add(index)) {
            archive.GenerateBadArchive();
        }
        loaded.GetOrCreateValue(text).Add(index);
    }
    map = std::move(loaded);
}

// The identity map and the identity multimap must hold the same pairs.
bool AreIdentityMapsConsistent(const CStringToIndicesMap& identityImages, const CIndexToStringMap& imageIdentities)
{
    int pairs = 0;
    for(const auto& entry : identityImages) {
        for(int index : entry.Value) {
            const CUnicodeString* identity = imageIdentities.Lookup(index);
            if(identity == nullptr || *identity != entry.Key) {
                return false;
            }
            pairs++;
        }
    }
    return pairs == imageIdentities.Size();
}

// Writes the archive to "<path>.new", then renames it over the path.
template<class Write>
CUnicodeString WriteSibling(const CUnicodeString& path, const Write& write)
{
    const CUnicodeString written = path + u".new";
    try {
        BObj::CFile file(written, BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        {
            CArchive archive(file, CArchive::Storing, CArchive::DefaultBufferSize);
            write(archive);
            archive.Close();
        }
        file.Close();
    } catch(...) {
        std::remove(BObj::FileSystem::ToSystemPath(written).c_str());
        throw;
    }
    return written;
}

void RenameOver(const CUnicodeString& from, const CUnicodeString& to)
{
    if(std::rename(BObj::FileSystem::ToSystemPath(from).c_str(), BObj::FileSystem::ToSystemPath(to).c_str()) != 0) {
        std::remove(BObj::FileSystem::ToSystemPath(from).c_str());
        BObj::ThrowFileException(BObj::FE_Generic, to);
    }
}

} // namespace

CUnicodeString WriteSiblingFile(const CUnicodeString& path, const std::function<void(CArchive&)>& write)
{
    return WriteSibling(path, write);
}

void RenameSiblingOver(const CUnicodeString& written, const CUnicodeString& path)
{
    RenameOver(written, path);
}

void StoreIndexFile(const CUnicodeString& path, BObj::IObject& object)
{
    RenameOver(WriteSibling(path, [&](CArchive& archive) { object.Serialize(archive); }), path);
}

void LoadIndexFile(const CUnicodeString& path, BObj::IObject& object)
{
    BObj::CFile file(path, BObj::CFile::ModeRead);
    CArchive archive(file, CArchive::Loading, CArchive::DefaultBufferSize);
    object.Serialize(archive);
    // Nothing may follow the stored object.
    if(archive.RemainingBytes() != 0) {
        archive.GenerateBadArchive();
    }
}

bool HoldsAnyIndexFile(const CUnicodeString& folder, std::initializer_list<const char16_t*> names)
{
    for(const char16_t* name : names) {
        if(BObj::FileSystem::AccessFile(BObj::FileSystem::Merge(folder, name))) {
            return true;
        }
    }
    return false;
}

CUnicodeString CalculateImageIdentity(IImage* image)
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    const BObj::CPtr<IImage> gray = ConvertImageToGray(image);
    std::vector<BYTE> pixels;
    ReadGrayPixels(gray.Ptr(), pixels);
    BObjAssert(static_cast<long long>(pixels.size()) == static_cast<long long>(width) * height);

    Zentrope::CSha1HashAlgorithm sha1;
    HashInt32(sha1, width);
    HashInt32(sha1, height);
    for(int y = 0; y < height; y++) {
        sha1.Update(pixels.data() + static_cast<size_t>(y) * width, width);
    }
    unsigned char digest[Zentrope::CSha1HashAlgorithm::HashSize];
    sha1.GetHash(digest);
    return ToUpperHex(digest, Zentrope::CSha1HashAlgorithm::HashSize);
}

void SerializeIndexToStringMap(CIndexToStringMap& map, CArchive& archive)
{
    if(archive.IsStoring()) {
        StoreIndexToStringMap(map, archive);
    } else {
        LoadIndexToStringMap(map, archive);
    }
}

void SerializeStringToIndexMap(CStringToIndicesMap& map, CArchive& archive)
{
    if(archive.IsStoring()) {
        StoreStringToIndexMap(map, archive);
    } else {
        LoadStringToIndexMap(map, archive);
    }
}

int CImageCatalogue::GetUniqueImagesCount() const
{
    BObj::CHashTable<CUnicodeString> identities;
    for(const auto& entry : imageIdentities) {
        identities.Add(entry.Value);
    }
    return identities.Size();
}

void CImageCatalogue::GetImageIndices(CArray<int>& indices) const
{
    indices.DeleteAll();
    for(const auto& entry : stringIds) {
        indices.Add(entry.Key);
    }
    BObj::QuickSort(indices);
}

const CUnicodeString& CImageCatalogue::GetImageStringId(int imageIndex) const
{
    const CUnicodeString* stringId = stringIds.Lookup(imageIndex);
    BObjAssert(stringId != nullptr);
    return *stringId;
}

void CImageCatalogue::GetDuplicates(int imageIndex, CArray<int>& duplicates) const
{
    duplicates.DeleteAll();
    const CUnicodeString* identity = imageIdentities.Lookup(imageIndex);
    BObjAssert(identity != nullptr);
    for(int other : identityImages.Get(*identity)) {
        if(other != imageIndex) {
            duplicates.Add(other);
        }
    }
}

void CImageCatalogue::AddImage(int imageIndex, const CUnicodeString& stringId, IImage* image,
                               const std::function<void()>& indexImage)
{
    BObjAssert(!Has(imageIndex));
    AddImageWithIdentity(imageIndex, stringId, CalculateImageIdentity(image), indexImage);
}

void CImageCatalogue::AddImageWithIdentity(int imageIndex, const CUnicodeString& stringId,
                                           const CUnicodeString& identity, const std::function<void()>& indexImage)
{
    BObjAssert(!Has(imageIndex));
    if(!identityImages.Has(identity)) {
        indexImage();
    }
    stringIds.Set(imageIndex, stringId);
    identityImages.GetOrCreateValue(identity).Add(imageIndex);
    imageIdentities.Set(imageIndex, identity);
}

void CImageCatalogue::AddImageWithoutIdentity(int imageIndex, const CUnicodeString& stringId)
{
    BObjAssert(!Has(imageIndex));
    stringIds.Set(imageIndex, stringId);
}

void CImageCatalogue::Clear()
{
    stringIds.DeleteAll();
    identityImages.DeleteAll();
    imageIdentities.DeleteAll();
}

void CImageCatalogue::SerializeStringIds(CArchive& archive, int version)
{
    if(archive.IsStoring()) {
        storeStringIds(archive, version);
        return;
    }
    archive.SerializeVersion(version);
    LoadIndexToStringMap(stringIds, archive);
}

void CImageCatalogue::storeStringIds(CArchive& archive, int version) const
{
    archive.SerializeVersion(version);
    StoreIndexToStringMap(stringIds, archive);
}

void CImageCatalogue::storeIdentities(CArchive& archive, int version) const
{
    archive.SerializeVersion(version);
    StoreStringToIndexMap(identityImages, archive);
    StoreIndexToStringMap(imageIdentities, archive);
}

void CImageCatalogue::SerializeIdentities(CArchive& archive, int version)
{
    if(archive.IsStoring()) {
        storeIdentities(archive, version);
        return;
    }
    archive.SerializeVersion(version);
    CStringToIndicesMap loadedImages;
    CIndexToStringMap loadedIdentities;
    LoadStringToIndexMap(loadedImages, archive);
    LoadIndexToStringMap(loadedIdentities, archive);
    if(!AreIdentityMapsConsistent(loadedImages, loadedIdentities)) {
        archive.GenerateBadArchive();
    }
    identityImages = std::move(loadedImages);
    imageIdentities = std::move(loadedIdentities);
}

bool CImageCatalogue::FilesExist(const CUnicodeString& folder, const CImageCatalogueFiles& files)
{
    return BObj::FileSystem::AccessFile(BObj::FileSystem::MergePath(folder, files.StringIdsFileName)) &&
           BObj::FileSystem::AccessFile(BObj::FileSystem::MergePath(folder, files.IdentitiesFileName));
}

void CImageCatalogue::Load(const CUnicodeString& folder, const CImageCatalogueFiles& files)
{
    CImageCatalogue loaded;
    {
        BObj::CFile file(BObj::FileSystem::MergePath(folder, files.StringIdsFileName), BObj::CFile::ReadFlags);
        CArchive archive(file, CArchive::Loading, CArchive::DefaultBufferSize);
        loaded.SerializeStringIds(archive, files.Version);
        if(archive.RemainingBytes() != 0) {
            archive.GenerateBadArchive();
        }
    }
    {
        BObj::CFile file(BObj::FileSystem::MergePath(folder, files.IdentitiesFileName), BObj::CFile::ReadFlags);
        CArchive archive(file, CArchive::Loading, CArchive::DefaultBufferSize);
        loaded.SerializeIdentities(archive, files.Version);
        // An identity of an image that has no string id.
        for(const auto& entry : loaded.imageIdentities) {
            if(!loaded.Has(entry.Key)) {
                archive.GenerateBadArchive();
            }
        }
        if(archive.RemainingBytes() != 0) {
            archive.GenerateBadArchive();
        }
    }
    *this = std::move(loaded);
}

void CImageCatalogue::Store(const CUnicodeString& folder, const CImageCatalogueFiles& files) const
{
    const CUnicodeString stringIdsPath = BObj::FileSystem::MergePath(folder, files.StringIdsFileName);
    const CUnicodeString identitiesPath = BObj::FileSystem::MergePath(folder, files.IdentitiesFileName);
    const CUnicodeString stringIdsWritten =
        WriteSibling(stringIdsPath, [&](CArchive& archive) { storeStringIds(archive, files.Version); });
    CUnicodeString identitiesWritten;
    try {
        identitiesWritten =
            WriteSibling(identitiesPath, [&](CArchive& archive) { storeIdentities(archive, files.Version); });
    } catch(...) {
        std::remove(BObj::FileSystem::ToSystemPath(stringIdsWritten).c_str());
        throw;
    }
    RenameOver(stringIdsWritten, stringIdsPath);
    RenameOver(identitiesWritten, identitiesPath);
}

} // namespace Image
