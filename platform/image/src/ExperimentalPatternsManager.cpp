// "Image.ExperimentalPatternsManager": the vocabulary patterns of the SURF
// descriptors, read from the shared-files folders of this layer's library.
#include "image/SurfFeatures.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Registration.h"
#include "brioobj/SharedFiles.h"
#include <iterator>

namespace Image::Detail {

namespace {

namespace FileSystem = BObj::FileSystem;

const char16_t* const PatternsFolderName = u"Image.Patterns";
// The position in this array is the index callers pass to GetPatternFileName and GetPattern, so
// new files belong at the end. PatternsCount follows by itself.
const char16_t* const PatternFiles[] = {u"clusters.surf.256.1.icp"};
constexpr int PatternsCount = static_cast<int>(std::size(PatternFiles));

// Any object of this library gives the library's folder.
const char folderMarker = 0;

BObj::CUnicodeString LibraryFolder()
{
    // The module is looked up by an address inside it, which gives this library's own path and not
    // that of the running program.
    return FileSystem::GetDrivePath(FileSystem::GetModuleFileNameW(const_cast<char*>(&folderMarker)));
}

// The first shared-files folder that holds the file, or an empty path.
BObj::CUnicodeString FindPatternFile(const BObj::CUnicodeString& fileName)
{
    BObj::CArray<BObj::CUnicodeString> folders;
    // The order of this list decides which copy wins when several folders hold the file.
    BObj::GetSharedFilesFolders(LibraryFolder(), folders, PatternsFolderName);
    for(const BObj::CUnicodeString& folder : folders) {
        const BObj::CUnicodeString path = FileSystem::MergePath(folder, fileName);
        if(FileSystem::AccessDir(folder) && FileSystem::AccessFile(path, FileSystem::AM_Read)) {
            return path;
        }
    }
    return {};
}

class CExperimentalPatternsManager : public IExperimentalPatternsManager {
public:
    BObj::CUnicodeString GetPatternFileName(int index) const override
    {
        // An index outside 0 to PatternsCount - 1 is a caller's mistake, so it raises an internal
        // error, not a file exception.
        if(index < 0 || index >= PatternsCount) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        return PatternFiles[index];
    }

    BObj::CPtr<BObj::IObject> GetPattern(int index) override
    {
        // The index is checked in this call, before the disk is touched. Nothing is cached: each
        // call searches the folders and reads the file again.
        const BObj::CUnicodeString fileName = GetPatternFileName(index);
        const BObj::CUnicodeString path = FindPatternFile(fileName);
        if(path.IsEmpty()) {
            // No folder matched, so the exception can carry only the bare file name.
            BObj::ThrowFileException(BObj::FE_NotFound, fileName);
        }
        BObj::CFile file(path, BObj::CFile::ReadFlags);
        BObj::CArchive archive(file, BObj::CArchive::Loading, BObj::CArchive::DefaultBufferSize);
        BObj::CPtr<BObj::IObject> pattern = archive.ReadObject();
        // A file that opens but yields no object is reported as a bad archive, so callers do not
        // get null.
        if(pattern.IsNull()) {
            archive.GenerateBadArchive();
        }
        return pattern;
    }
};

} // namespace

BOBJ_REGISTER_CLASS(CExperimentalPatternsManager, u"Image.ExperimentalPatternsManager");

} // namespace Image::Detail
