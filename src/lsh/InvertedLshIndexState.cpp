/*
 * Saves and loads the state of an LSH index: its table names, index names, sorted flag and item
 * count. Writing goes through a temporary neighbour file that is then renamed to the final path.
 * Reading looks at the first number to tell the current form from an older one that holds just the
 * two name lists, and both forms refuse trailing bytes.
 */
#include "lsh/InvertedLshIndexState.h"
#include "lsh/SQLiteDatabase.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include <cstdio>

namespace Image {

namespace {

// The older form starts with its table count instead, so a nonzero first number selects that form.
constexpr int32_t StateMarker = 0;
constexpr int StateVersion = 1;
// The names must already satisfy IsLshTableName, because loadNames refuses a list containing one
// that does not.
void storeNames(BObj::CArchive& archive, const BObj::CArray<BObj::CUnicodeString>& names)
{
    archive << static_cast<int32_t>(names.Size());
    for(const BObj::CUnicodeString& name : names) {
        archive << name;
    }
}

BObj::CArray<BObj::CUnicodeString> loadNames(BObj::CArchive& archive)
{
    int32_t count = 0;
    archive >> count;
    // Every name takes at least its one-byte length.
    archive.CheckStoredCount(count, 1);
    BObj::CArray<BObj::CUnicodeString> names;
    for(int32_t i = 0; i < count; i++) {
        BObj::CUnicodeString name;
        archive >> name;
        if(!IsLshTableName(name)) {
            archive.GenerateBadArchive();
        }
        names.Add(name);
    }
    return names;
}

CInvertedLshIndexState loadOlderForm(BObj::CBaseFile& file)
{
    // The marker read has already consumed bytes that here belong to the table count, so reading
    // restarts at the beginning of the file.
    file.Seek(0, BObj::CBaseFile::Begin);
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    CInvertedLshIndexState state;
    state.TableNames = loadNames(archive);
    state.IndexNames = loadNames(archive);
    // The older form stores neither value, so the index counts as unsorted and -1 stands for an
    // unknown item count.
    state.IsSorted = false;
    state.ItemsCount = -1;
    if(archive.RemainingBytes() != 0) {
        archive.GenerateBadArchive();
    }
    return state;
}

} // namespace

bool IsLshTableName(const BObj::CUnicodeString& name)
{
    // The index's own names start with a letter.
    return IsSQLiteName(name) && name[0] != u'_';
}

void StoreInvertedLshIndexState(BObj::CBaseFile& file, const CInvertedLshIndexState& state)
{
    BObj::CArchive archive(file, BObj::CArchive::Storing);
    archive << StateMarker;
    archive.SerializeVersion(StateVersion);
    storeNames(archive, state.TableNames);
    storeNames(archive, state.IndexNames);
    archive << state.IsSorted;
    // The fixed 64-bit width must match the int64_t that the loader reads.
    archive << static_cast<int64_t>(state.ItemsCount);
    archive.Close();
}

CInvertedLshIndexState LoadInvertedLshIndexState(BObj::CBaseFile& file)
{
    int32_t marker = 0;
    {
        // The inner scope destroys this archive before loadOlderForm opens its own on the same
        // file.
        BObj::CArchive archive(file, BObj::CArchive::Loading);
        archive >> marker;
        if(marker == StateMarker) {
            CInvertedLshIndexState state;
            if(archive.SerializeVersion(StateVersion) < 1) {
                archive.GenerateBadArchive();
            }
            state.TableNames = loadNames(archive);
            state.IndexNames = loadNames(archive);
            archive >> state.IsSorted;
            int64_t items = 0;
            archive >> items;
            state.ItemsCount = items;
            // Nothing may follow the state.
            if(archive.RemainingBytes() != 0) {
                archive.GenerateBadArchive();
            }
            return state;
        }
    }
    return loadOlderForm(file);
}

void WriteInvertedLshIndexState(const BObj::CUnicodeString& path, const CInvertedLshIndexState& state)
{
    // Writing beside the target leaves an existing state file untouched if storing fails halfway.
    const BObj::CUnicodeString written = path + u".new";
    try {
        BObj::CFile file(written, BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        StoreInvertedLshIndexState(file, state);
        // Closed inside the try block so that an error on closing also removes the partial file.
        file.Close();
    } catch(const BObj::CException&) {
        // Creation itself may have failed, so there may be nothing to remove. Unwinding has
        // already destroyed the file object here.
        if(BObj::FileSystem::AccessFile(written)) {
            std::remove(BObj::FileSystem::ToSystemPath(written).c_str());
        }
        throw;
    }
    const std::string from = BObj::FileSystem::ToSystemPath(written);
    const std::string to = BObj::FileSystem::ToSystemPath(path);
    if(std::rename(from.c_str(), to.c_str()) != 0) {
        BObj::ThrowFileException(BObj::FE_Generic, path);
    }
}

CInvertedLshIndexState ReadInvertedLshIndexState(const BObj::CUnicodeString& path)
{
    BObj::CFile file(path, BObj::CFile::ReadFlags);
    return LoadInvertedLshIndexState(file);
}

} // namespace Image
