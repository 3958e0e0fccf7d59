// The model data locator: turns a model name into readable data by searching
// an ordered list of packages (directories, zip archives, package index
// files), after the redirects and before the fallbacks that the package
// indexes give.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/BaseFile.h"
#include "brioobj/FileSystem.h"
#include "brioobj/HashTable.h"
#include "brioobj/Map.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include <vector>

namespace Zentrope {

// Keys compared as file names: letter case and '\' against '/' do not count.
struct CFileNameHash {
    static int HashKey(const BObj::CUnicodeString& name) { return static_cast<int>(BObj::FileSystem::HashPath(name)); }
    static bool IsEqual(const BObj::CUnicodeString& a, const BObj::CUnicodeString& b)
    {
        return BObj::FileSystem::CmpNames(a, b) == 0;
    }
};

// Redirects that lead back to a name already met: %1 the name asked for, %2 the name met again.
extern const BObj::CError ERR_ZR_MODELDATA_REDIRECT_CYCLE;
// Fallbacks that lead back to a name already met: %1 the name asked for, %2 the name met again.
extern const BObj::CError ERR_ZR_MODELDATA_FALLBACK_CYCLE;
// A package index or zip archive that lists itself, directly or through
// other indexes, as a package: %1 its path.
extern const BObj::CError ERR_ZR_MODELDATA_PACKAGE_CYCLE;
// A string blob whose text is not Base64: %1 the blob's name.
extern const BObj::CError ERR_ZR_MODELDATA_BAD_STRING_BLOB;
// Loads of the model data cache that wait for each other (also a thread
// asking for a model it is loading itself): %1 the model asked for, %2 the
// model whose loading asked for it.
extern const BObj::CError ERR_ZR_MODELDATA_LOAD_CYCLE;

class CModelDataLocator : public virtual BObj::IObject {
public:
    using TNameMap = BObj::CMap<BObj::CUnicodeString, BObj::CUnicodeString, CFileNameHash>;
    using TTagSet = BObj::CHashTable<BObj::CUnicodeString>;

    class CPackage : public virtual BObj::IObject {
    public:
        enum TKind {
            PK_Directory = 0,
            PK_Zip = 1,
            PK_Index = 2,
        };

        explicit CPackage(const BObj::CUnicodeString& canonicalPath) : path(canonicalPath) {}

        TKind Kind() const { return kind; }
        const BObj::CUnicodeString& Path() const { return path; }
        // Name to Base64 text of zlib-compressed bytes, from the package's own index.
        TNameMap& StringBlobs() { return stringBlobs; }
        const TNameMap& StringBlobs() const { return stringBlobs; }
        // Entries of a zip archive: the name as a file name to the name as stored.
        const TNameMap& ZipEntries() const { return zipEntries; }

    private:
        friend class CModelDataLocator;
        TKind kind = PK_Directory;
        BObj::CUnicodeString path;
        TNameMap stringBlobs;
        TNameMap zipEntries;
    };

    // Located data: a stream opened on the first GetFile and owned by the location.
    class ILocation : public virtual BObj::IObject {
    public:
        // The stream positioned at the start of the data; the same stream on later calls.
        virtual BObj::CBaseFile* GetFile() = 0;
    };

    // Adds one package per shared-files folder of the module for the name;
    // the first folder is searched first.
    void AddSharedFilesPackages(const BObj::CUnicodeString& name, const BObj::CUnicodeString& subfolder);
    // Adds the directory, zip archive or index file that the path names
    // (relative to `baseFolder`, then to the directory packages, or absolute)
    // in front of the others; a path where nothing exists is skipped. Index
    // files and archive indexes are read at once.
    void AddPackage(const BObj::CUnicodeString& path, const BObj::CUnicodeString& baseFolder);

    // The data of the name, or null when nothing holds it. Only reads, so any
    // number of threads may locate at once once the packages are added.
    BObj::CPtr<ILocation> Locate(const BObj::CUnicodeString& name) const;

    static BObj::CPtr<ILocation> createFileLocation(const BObj::CUnicodeString& path);

    // Packages in search order (index 0 first).
    int PackagesCount() const { return packages.Size(); }
    const CPackage& GetPackage(int index) const { return *packages[index]; }

    // Locator-wide redirects, fallbacks and tags, filled by the package indexes.
    TNameMap& Redirects() { return redirects; }
    TNameMap& Fallbacks() { return fallbacks; }
    const TNameMap& Redirects() const { return redirects; }
    const TNameMap& Fallbacks() const { return fallbacks; }
    // Gives the name the tag, or takes it away when the tag name starts with "~".
    void AddTag(const BObj::CUnicodeString& tagName, const BObj::CUnicodeString& fileName);
    // The tags of a name, or null when it has none recorded.
    const TTagSet* GetTags(const BObj::CUnicodeString& fileName) const { return tags.Lookup(fileName); }

private:
    BObj::CArray<BObj::CPtr<CPackage>> packages;
    TNameMap redirects;
    TNameMap fallbacks;
    BObj::CMap<BObj::CUnicodeString, TTagSet, CFileNameHash> tags;
    // Index files and archives whose indexes are being read, outermost first.
    std::vector<BObj::CUnicodeString> indexesBeingRead;

    BObj::CUnicodeString resolvePackagePath(const BObj::CUnicodeString& path, const BObj::CUnicodeString& baseFolder) const;
    void readZipPackage(CPackage& package);
    BObj::CUnicodeString followRedirects(const BObj::CUnicodeString& requested, const BObj::CUnicodeString& name) const;
    BObj::CPtr<ILocation> searchPackages(const BObj::CUnicodeString& name) const;
};

// Parses a package index text and applies it: redirects, fallbacks and tags
// to the locator, string blobs to the package that owns the index, listed
// packages (relative to `baseFolder`) added to the locator. "!include" in the
// text resolves against `baseFolder` as well.
void ParseIndex(CModelDataLocator& locator, const BObj::CUnicodeString& text, const BObj::CUnicodeString& baseFolder,
    CModelDataLocator::CPackage* package);

namespace ModelDataHelpers {

BObj::CPtr<CModelDataLocator::ILocation> CreateContainerLocation(const BObj::CUnicodeString& archivePath,
    const BObj::CUnicodeString& entryName);
// `name` names the blob in errors.
BObj::CPtr<CModelDataLocator::ILocation> CreateStringBlobLocation(const BObj::CUnicodeString& blobText,
    const BObj::CUnicodeString& name = {});

} // namespace ModelDataHelpers

} // namespace Zentrope
