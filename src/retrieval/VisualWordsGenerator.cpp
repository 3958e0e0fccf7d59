#include "retrieval/VisualWordsGenerator.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Registration.h"
#include "brioobj/Time.h"
#include "brioobj/Trace.h"
#include <cstdio>

namespace Image {

using BObj::CArray;
using BObj::CPtr;
using BObj::CUnicodeString;
namespace FileSystem = BObj::FileSystem;

namespace {

const char16_t* const BinaryPrefix = u"binary_vectors_";
const char16_t* const FloatPrefix = u"nonbinary_vectors_";
// A chunk is written under this suffix and renamed when complete, so that a
// failed write leaves no file that matches the chunk names.
const char16_t* const PartialSuffix = u".part";

const char16_t* PrefixOf(bool binary)
{
    return binary ? BinaryPrefix : FloatPrefix;
}

bool Listed(const CArray<CUnicodeString>& paths, const CUnicodeString& path)
{
    for(const CUnicodeString& listed : paths) {
        if(FileSystem::CmpNames(listed, path) == 0) {
            return true;
        }
    }
    return false;
}

void Rename(const CUnicodeString& from, const CUnicodeString& to)
{
    if(std::rename(FileSystem::ToSystemPath(from).c_str(), FileSystem::ToSystemPath(to).c_str()) != 0) {
        throw BObj::CFileException(BObj::FE_Generic, to);
    }
}

} // namespace

CDescriptorsProvider::CDescriptorsProvider(bool binary, const CArray<CUnicodeString>& paths) : binary(binary)
{
    paths.CopyTo(chunkPaths);
    chunkSizes.SetSize(chunkPaths.Size());
    for(int& size : chunkSizes) {
        size = -1;
    }
}

const CDescriptorsSet& CDescriptorsProvider::GetChunk(int index)
{
    BObjAssert(index >= 0 && index < chunkPaths.Size());
    if(index == loadedChunk) {
        return chunk;
    }
    // Nothing held while a chunk is read: a failed read leaves no stale set.
    loadedChunk = -1;
    chunk.Clear();
    BObj::CFile file(chunkPaths[index], BObj::CFile::ReadFlags);
    BObj::CArchive archive(file, BObj::CArchive::Loading, BObj::CArchive::DefaultBufferSize);
    chunk.Serialize(archive);
    loadedChunk = index;
    BObjAssert(chunk.IsBinary() == binary);
    if(expectedSize == -1) {
        expectedSize = chunk.GetSize();
    }
    BObjAssert(chunk.GetSize() == expectedSize);
    chunkSizes[index] = chunk.GetCount();
    return chunk;
}

int CDescriptorsProvider::GetChunkSize(int index)
{
    BObjAssert(index >= 0 && index < chunkPaths.Size());
    if(chunkSizes[index] < 0) {
        GetChunk(index);
    }
    return chunkSizes[index];
}

void CVisualWordsGenerator::reset(const CUnicodeString& newFolder, bool newBinary)
{
    BObjAssert(!newFolder.IsEmpty());
    folder = newFolder;
    binary = newBinary;
    binaryChunks.DeleteAll();
    floatChunks.DeleteAll();
    buffer.Clear();
}

void CVisualWordsGenerator::Init(const CUnicodeString& newFolder, bool newBinary)
{
    reset(newFolder, newBinary);
}

bool CVisualWordsGenerator::Open(const CUnicodeString& newFolder, bool newBinary)
{
    reset(newFolder, newBinary);
    CArray<CUnicodeString>& chunks = binary ? binaryChunks : floatChunks;
    for(const CUnicodeString& path : FileSystem::GetFilesInDirEx(folder, CUnicodeString(PrefixOf(binary)) + u"*.dat")) {
        chunks.Add(path);
    }
    return !chunks.IsEmpty();
}

void CVisualWordsGenerator::AddDescriptors(int imageId, const CArray<CPtr<IPointDescriptor>>& descriptors)
{
    if(descriptors.IsEmpty()) {
        return;
    }
    buffer.Add(imageId, descriptors);
    if(buffer.GetCount() >= ChunkDescriptorsCount) {
        writeChunk();
    }
}

void CVisualWordsGenerator::Flush()
{
    if(buffer.GetCount() > 0) {
        writeChunk();
    }
}

// prefix + "year.month.day.hour.minute.second.dat"; a chunk written within
// the same second as an earlier one, or beside a file of that name, gets a
// suffix "-2", "-3", ... before ".dat".
CUnicodeString CVisualWordsGenerator::makeChunkFileName() const
{
    BObj::CSystemTime now;
    BObj::CTime::GetCurrentTime().GetAsSystemTime(now);
    const CUnicodeString stem = BObj::Sprintf(u"%s%d.%d.%d.%d.%d.%d", PrefixOf(binary), now.Year, now.Month, now.Day,
                                              now.Hour, now.Minute, now.Second);
    CUnicodeString path = FileSystem::Merge(folder, stem, u"dat");
    for(int copy = 2; FileSystem::AccessFile(path) || FileSystem::AccessFile(path + PartialSuffix) ||
                      Listed(binaryChunks, path) || Listed(floatChunks, path);
        ++copy) {
        path = FileSystem::Merge(folder, stem + BObj::Sprintf(u"-%d", copy), u"dat");
    }
    return path;
}

void CVisualWordsGenerator::writeChunk()
{
    const CUnicodeString path = makeChunkFileName();
    const CUnicodeString partial = path + PartialSuffix;
    try {
        BObj::CFile file(partial, BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        BObj::CArchive archive(file, BObj::CArchive::Storing, BObj::CArchive::DefaultBufferSize);
        buffer.Serialize(archive);
        archive.Close();
        file.Close();
        Rename(partial, path);
    } catch(...) {
        if(FileSystem::AccessFile(partial)) {
            FileSystem::Remove(partial);
        }
        throw;
    }
    (binary ? binaryChunks : floatChunks).Add(path);
    buffer.Clear();
}

void CVisualWordsGenerator::Generate(int clustersCount, bool useLsh, CArray<CDescriptorsCluster>& result,
                                     ILogWriter* log)
{
    Flush();
    const CArray<CUnicodeString>& chunks = GetChunks();
    BObjAssert(!chunks.IsEmpty());
    // The xorshift generator cannot start from 0.
    BObj::UINT64 state = randomSeed == 0 ? 1 : static_cast<BObj::UINT64>(static_cast<BObj::INT64>(randomSeed));
    CDescriptorsProvider provider(binary, chunks);
    CDescriptorsClusterizer clusterizer(state, MinClusterSize);
    clusterizer.Clusterize(&provider, clustersCount, useLsh, result, log);
}

BOBJ_REGISTER_CLASS(CVisualWordsGenerator, u"Image.VisualWordsGenerator");

} // namespace Image
