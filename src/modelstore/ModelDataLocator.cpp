/*
 * Keeps an ordered list of packages and turns a model name into a location whose stream is opened
 * later. A package is added at the front; archives and index files are read at once, and their
 * indexes fill the redirects, fallbacks and tags shared by all packages and add further packages.
 * Locate follows redirects, asks the packages in order, tries an absolute path, and starts over
 * with a fallback name.
 */
#include "modelstore/ModelDataLocator.h"
#include "modelstore/Base64Coder.h"
#include "brioobj/File.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/SharedFiles.h"
#include "frame/ModuleInstance.h"
#include "frame/TextTools.h"
#include "zlib/ZipArchive.h"
#include "zlib/ZlibFile.h"
#include <memory>

namespace Zentrope {

using BObj::CPtr;
using BObj::CUnicodeString;
namespace FileSystem = BObj::FileSystem;

BOBJ_ERROR(ERR_ZR_MODELDATA_REDIRECT_CYCLE, u"The redirects of the model '%1' lead back to '%2'");
BOBJ_ERROR(ERR_ZR_MODELDATA_FALLBACK_CYCLE, u"The fallbacks of the model '%1' lead back to '%2'");
BOBJ_ERROR(ERR_ZR_MODELDATA_PACKAGE_CYCLE, u"The model package '%1' lists itself as a package");
BOBJ_ERROR(ERR_ZR_MODELDATA_BAD_STRING_BLOB, u"The string blob of the model '%1' is not Base64 text");
BOBJ_ERROR(ERR_ZR_MODELDATA_LOAD_CYCLE, u"Loading the model '%2' asks for the model '%1', whose loading waits for it");

namespace {

bool PathExists(const CUnicodeString& path)
{
    return FileSystem::AccessFile(path) || FileSystem::AccessDir(path);
}

// True for a relative name that stays inside the folder it is taken in.
bool StaysInsidePackage(const CUnicodeString& name)
{
    if(FileSystem::IsAbsolutePath(name)) {
        return false;
    }
    // The canonical form exposes detours: a/../../b becomes ../b and is refused, while a/../b
    // becomes b and passes. Comparing three characters keeps a name such as ..b allowed.
    const CUnicodeString canonical = FileSystem::CanonicalizePath(name);
    return !(canonical == u"." || canonical == u".." || canonical.Left(3) == u"../");
}

class CFileLocation : public CModelDataLocator::ILocation {
public:
    explicit CFileLocation(const CUnicodeString& filePath) : path(filePath) {}
    BObj::CBaseFile* GetFile() override
    {
        if(!file.IsOpen()) {
            file.Open(path, BObj::CFile::ReadFlags);
        }
        return &file;
    }
private:
    CUnicodeString path;
    BObj::CFile file;
};

class CContainerLocation : public CModelDataLocator::ILocation {
public:
    CContainerLocation(const CUnicodeString& archiveFile, const CUnicodeString& entry) :
        archivePath(archiveFile), entryName(entry) {}
    ~CContainerLocation() override
    {
        file.reset(); // the entry's stream goes before its archive
    }
    BObj::CBaseFile* GetFile() override
    {
        if(!archive.IsOpen()) {
            archive.Open(archivePath, BObj::CFile::ReadFlags);
        }
        // Tested apart from the archive: when opening the entry throws, the next call finds the
        // archive open and retries only the entry.
        if(file == nullptr) {
            file = archive.OpenFile(entryName);
            BObjAssert(file != nullptr);
        }
        return file.get();
    }
private:
    CUnicodeString archivePath;
    CUnicodeString entryName;
    Zlib::CZipArchive archive;
    std::unique_ptr<BObj::CBaseFile> file;
};

class CStringBlobLocation : public CModelDataLocator::ILocation {
public:
    CStringBlobLocation(const CUnicodeString& text, const CUnicodeString& blobName) :
        blobText(text), name(blobName), memory(1024), zlib(4096) {}
    // The decompressor reads from `memory`, so it is closed while that buffer still exists.
    ~CStringBlobLocation() override { zlib.Close(); }
    BObj::CBaseFile* GetFile() override
    {
        // zlib is opened last, so its being open means the whole chain is ready; after a failure
        // the next call decodes from the beginning.
        if(!zlib.IsOpen()) {
            CBase64Coder coder(Base64StandardAlphabet, '=');
            coder.InitDecodingTable();
            memory.Close();
            if(!coder.Decode(blobText.CreateString(0), memory)) {
                memory.Close();
                BObj::GenerateCheck(ERR_ZR_MODELDATA_BAD_STRING_BLOB, name);
            }
            memory.SetFileName(name);
            memory.SeekToBegin();
            zlib.Open(&memory, Zlib::CZlibFile::Decompress, Zlib::CZlibFile::ZlibFormat);
        }
        return &zlib;
    }
private:
    CUnicodeString blobText;
    CUnicodeString name;
    BObj::CMemoryFile memory;
    Zlib::CZlibFile zlib;
};

// Marks an index as being read for as long as it is.
class CIndexReadScope {
public:
    // Raises the error before pushing, so a failed construction leaves the stack as it was. Only
    // nesting counts: if A lists B and B lists A, entering A again finds [A, B] and fails, but
    // listing one package twice in a row passes.
    CIndexReadScope(std::vector<CUnicodeString>& stack, const CUnicodeString& path) : indexes(stack)
    {
        for(const CUnicodeString& open : indexes) {
            if(FileSystem::CmpNames(open, path) == 0) {
                BObj::GenerateCheck(ERR_ZR_MODELDATA_PACKAGE_CYCLE, path);
            }
        }
        indexes.push_back(path);
    }
    ~CIndexReadScope() { indexes.pop_back(); }
    CIndexReadScope(const CIndexReadScope&) = delete;
    CIndexReadScope& operator=(const CIndexReadScope&) = delete;
private:
    std::vector<CUnicodeString>& indexes;
};

} // namespace

void CModelDataLocator::AddSharedFilesPackages(const CUnicodeString& name, const CUnicodeString& subfolder)
{
    BObj::CArray<CUnicodeString> folders;
    BObj::GetSharedFilesFolders(GetModuleFolder(), folders, name, subfolder);
    // Runs backwards because AddPackage inserts at the front: for folders F0 and F1, F1 is added
    // first and F0 ends up before it.
    for(int i = folders.Size() - 1; i >= 0; i--) {
        AddPackage(folders[i], CUnicodeString());
    }
}

// Gives the first candidate that exists, or an empty string, which AddPackage takes as nothing to
// add.
CUnicodeString CModelDataLocator::resolvePackagePath(const CUnicodeString& path, const CUnicodeString& baseFolder) const
{
    if(path.IsEmpty()) {
        return path;
    }
    if(!baseFolder.IsEmpty()) {
        const CUnicodeString candidate = FileSystem::MergePath(baseFolder, path);
        if(PathExists(candidate)) {
            return candidate;
        }
    }
    for(const CPtr<CPackage>& package : packages) {
        if(package->kind == CPackage::PK_Directory) {
            const CUnicodeString candidate = FileSystem::MergePath(package->path, path);
            if(PathExists(candidate)) {
                return candidate;
            }
        }
    }
    if(FileSystem::IsAbsolutePath(path) && PathExists(path)) {
        return path;
    }
    return CUnicodeString();
}

void CModelDataLocator::AddPackage(const CUnicodeString& path, const CUnicodeString& baseFolder)
{
    const CUnicodeString resolved = resolvePackagePath(path, baseFolder);
    if(resolved.IsEmpty()) {
        return;
    }
    // This reference keeps the package alive while its index is parsed, even if a nested
    // AddPackage of the same path takes it out of the list. The canonical path lets the comparison
    // below recognise another spelling.
    CPtr<CPackage> package = new CPackage(FileSystem::CanonicalizePath(resolved));
    // Adding a known path again moves it to the front with fresh contents: adding B to [A, B, C]
    // gives [B, A, C]. Paths are unique in the list, so one removal is enough.
    for(int i = 0; i < packages.Size(); i++) {
        if(FileSystem::CmpNames(packages[i]->path, package->path) == 0) {
            packages.DeleteAt(i);
            break;
        }
    }
    packages.InsertAt(package, 0);

    if(FileSystem::AccessDir(package->path)) {
        package->kind = CPackage::PK_Directory;
    } else if(Zlib::CZipArchive::IsArchive(package->path)) {
        package->kind = CPackage::PK_Zip;
        readZipPackage(*package);
    } else {
        package->kind = CPackage::PK_Index;
        CIndexReadScope scope(indexesBeingRead, package->path);
        CUnicodeString text;
        {
            BObj::CFile file(package->path, BObj::CFile::ReadFlags);
            text = ReadTextFile(&file);
        }
        ParseIndex(*this, text, FileSystem::GetDrivePath(package->path), package.Ptr());
    }
}

void CModelDataLocator::readZipPackage(CPackage& package)
{
    CIndexReadScope scope(indexesBeingRead, package.path);
    Zlib::CZipArchive archive;
    archive.Open(package.path, BObj::CFile::ReadFlags);
    const std::vector<CUnicodeString> names = archive.GetContents();
    CUnicodeString indexText;
    // Walks backwards and overwrites, so among several Description entries differing in letter
    // case the first stored one supplies the index.
    for(auto name = names.rbegin(); name != names.rend(); ++name) {
        // Entries ending in a separator are folders and hold no data. The emptiness test must come
        // first, as the last character is taken at Length() - 1.
        if(name->IsEmpty() || FileSystem::IsSeparator((*name)[name->Length() - 1])) {
            continue;
        }
        if(FileSystem::CmpNames(*name, u"Description") == 0) {
            std::unique_ptr<BObj::CBaseFile> file = archive.OpenFile(*name);
            BObjAssert(file != nullptr);
            indexText = ReadTextStream(file.get());
            continue;
        }
        package.zipEntries.Set(*name, *name);
    }
    archive.Close();
    if(!indexText.IsEmpty()) {
        ParseIndex(*this, indexText, FileSystem::GetDrivePath(package.path), &package);
    }
}

void CModelDataLocator::AddTag(const CUnicodeString& tagName, const CUnicodeString& fileName)
{
    // Removal affects only tags given so far; a later index may give the tag again. Lookup is used
    // so that removing from an unknown name creates no empty set.
    if(tagName.Length() > 0 && tagName[0] == u'~') {
        TTagSet* set = tags.Lookup(fileName);
        if(set != nullptr) {
            set->Delete(tagName.Mid(1));
        }
        return;
    }
    tags.GetOrCreateValue(fileName).Add(tagName);
}

CUnicodeString CModelDataLocator::followRedirects(const CUnicodeString& requested, const CUnicodeString& name) const
{
    BObj::CHashTable<CUnicodeString, CFileNameHash> seen;
    CUnicodeString current = name;
    while(!current.IsEmpty()) {
        const CUnicodeString* target = redirects.Lookup(current);
        if(target == nullptr) {
            break;
        }
        // With A to B and B to A, A and B are added and the second A raises the error. A redirect
        // to an empty text ends the chain with an empty name, which Locate reports as not found.
        if(!seen.Add(current)) {
            BObj::GenerateCheck(ERR_ZR_MODELDATA_REDIRECT_CYCLE, requested, current);
        }
        current = *target;
    }
    return current;
}

CPtr<CModelDataLocator::ILocation> CModelDataLocator::searchPackages(const CUnicodeString& name) const
{
    // Names that are absolute or climb out of a folder skip the directories only; string blobs and
    // archive entries are still matched by them.
    const bool searchFolders = StaysInsidePackage(name);
    for(const CPtr<CPackage>& package : packages) {
        if(const CUnicodeString* blob = package->stringBlobs.Lookup(name)) {
            return ModelDataHelpers::CreateStringBlobLocation(*blob, name);
        }
        if(const CUnicodeString* entry = package->zipEntries.Lookup(name)) {
            BObjAssert(package->kind == CPackage::PK_Zip);
            return ModelDataHelpers::CreateContainerLocation(package->path, *entry);
        }
        if(package->kind == CPackage::PK_Directory && searchFolders) {
            const CUnicodeString path = FileSystem::MergePath(package->path, FileSystem::CanonicalizePath(name));
            if(FileSystem::AccessFile(path)) {
                return createFileLocation(path);
            }
            // The exact spelling is tried first; this search serves file systems that distinguish
            // letter case. What it finds may be a folder, hence the second check.
            const CUnicodeString found = FileSystem::FindPathIgnoringCase(path);
            if(!found.IsEmpty() && FileSystem::AccessFile(found)) {
                return createFileLocation(found);
            }
        }
    }
    return nullptr;
}

CPtr<CModelDataLocator::ILocation> CModelDataLocator::Locate(const CUnicodeString& requested) const
{
    BObj::CHashTable<CUnicodeString, CFileNameHash> fallbacksTaken;
    CUnicodeString name = requested;
    // If a redirects to b and b falls back to c, the second round sends c through the redirects as
    // well. Only names with a fallback are recorded, so meeting one twice proves a loop that would
    // never end.
    for(;;) {
        name = followRedirects(requested, name);
        if(name.IsEmpty()) {
            return nullptr;
        }
        if(CPtr<ILocation> location = searchPackages(name)) {
            return location;
        }
        if(FileSystem::IsAbsolutePath(name) && FileSystem::AccessFile(name)) {
            return createFileLocation(name);
        }
        const CUnicodeString* substitute = fallbacks.Lookup(name);
        if(substitute == nullptr) {
            return nullptr;
        }
        if(!fallbacksTaken.Add(name)) {
            BObj::GenerateCheck(ERR_ZR_MODELDATA_FALLBACK_CYCLE, requested, name);
        }
        name = *substitute;
    }
}

CPtr<CModelDataLocator::ILocation> CModelDataLocator::createFileLocation(const CUnicodeString& path)
{
    return new CFileLocation(path);
}

namespace ModelDataHelpers {

CPtr<CModelDataLocator::ILocation> CreateContainerLocation(const CUnicodeString& archivePath,
    const CUnicodeString& entryName)
{
    return new CContainerLocation(archivePath, entryName);
}

CPtr<CModelDataLocator::ILocation> CreateStringBlobLocation(const CUnicodeString& blobText, const CUnicodeString& name)
{
    return new CStringBlobLocation(blobText, name);
}

} // namespace ModelDataHelpers

} // namespace Zentrope
