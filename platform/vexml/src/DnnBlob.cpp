/*
 * Keeps a typed multidimensional array of floats or ints in memory owned through a math engine.
 * The shape and type live in desc and the memory in data, which is null for a blob made from an
 * engine alone until Serialize loads it. Creation functions build a description and end in the
 * constructor that allocates and zeroes the memory; copying, filling, splitting and merging are
 * passed on to the engine. Serialization moves the values through host memory as 32-bit words, in
 * a byte order that does not depend on the machine.
 */
#include "vexml/DnnBlob.h"
#include "brioobj/Archive.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace VexML {

CDnnBlob::CDnnBlob(IMathEngine& engine) : mathEngine(&engine) {}

CDnnBlob::CDnnBlob(IMathEngine& engine, const CBlobDesc& blobDesc) : mathEngine(&engine), desc(blobDesc)
{
    BObjAssert(desc.GetDataType() == CT_Float || desc.GetDataType() == CT_Int);
    // Both allowed types take 4 bytes per value, so a blob of 2 x 3 values needs 24 bytes.
    const std::size_t bytes = static_cast<std::size_t>(desc.BlobSize()) * 4;
    data = mathEngine->HeapAlloc(bytes);
    try {
        Clear();
    } catch(...) {
        // The destructor does not run for an object whose constructor throws, so the memory has to
        // be given back here.
        freeData();
        throw;
    }
}

CDnnBlob::~CDnnBlob()
{
    try {
        freeData();
    } catch(const std::exception& e) {
        BObj::TraceDestructorException("CDnnBlob", e);
    }
}

void CDnnBlob::freeData()
{
    if(!data.IsNull()) {
        const CMemoryHandle held = data;
        // The member is reset before the engine is called, so if HeapFree throws, a later call
        // does not free the same block again.
        data = CMemoryHandle();
        mathEngine->HeapFree(held);
    }
}

BObj::CPtr<CDnnBlob> CDnnBlob::CreateBlob(IMathEngine& mathEngine, TBlobType type, const CBlobDesc& desc)
{
    // The type argument wins over the one in the description, which is copied so that the caller's
    // stays unchanged.
    CBlobDesc typed = desc;
    typed.SetDataType(type);
    return BObj::CPtr<CDnnBlob>(new CDnnBlob(mathEngine, typed));
}

BObj::CPtr<CDnnBlob> CDnnBlob::CreateBlob(IMathEngine& mathEngine, const CBlobDesc& desc)
{
    return CreateBlob(mathEngine, desc.GetDataType(), desc);
}

BObj::CPtr<CDnnBlob> CDnnBlob::CreateDataBlob(IMathEngine& mathEngine, TBlobType type, int batchLength,
    int batchWidth, int channels)
{
    CBlobDesc desc(type);
    desc.SetDimSize(BD_BatchLength, batchLength);
    desc.SetDimSize(BD_BatchWidth, batchWidth);
    desc.SetDimSize(BD_Channels, channels);
    return CreateBlob(mathEngine, type, desc);
}

BObj::CPtr<CDnnBlob> CDnnBlob::Create2DImageBlob(IMathEngine& mathEngine, TBlobType type, int batchLength,
    int batchWidth, int height, int width, int channels)
{
    CBlobDesc desc(type);
    desc.SetDimSize(BD_BatchLength, batchLength);
    desc.SetDimSize(BD_BatchWidth, batchWidth);
    desc.SetDimSize(BD_Height, height);
    desc.SetDimSize(BD_Width, width);
    desc.SetDimSize(BD_Channels, channels);
    return CreateBlob(mathEngine, type, desc);
}

BObj::CPtr<CDnnBlob> CDnnBlob::CreateVector(IMathEngine& mathEngine, TBlobType type, int size)
{
    return CreateDataBlob(mathEngine, type, 1, 1, size);
}

// Raises an internal error at the caller's source and line when the blob has another type or holds
// no memory yet.
void CDnnBlob::checkType(TBlobType expected, const char* source, int line) const
{
    if(desc.GetDataType() != expected || data.IsNull()) {
        BObj::GenerateInternalError(source, line);
    }
}

void CDnnBlob::checkObjectIndex(int index) const
{
    if(index < 0 || index >= GetObjectCount()) {
        BObj::GenerateInternalError("VexML::CDnnBlob::GetObjectData", __LINE__);
    }
}

void CDnnBlob::CopyFrom(const CDnnBlob* other)
{
    // Only the type and the number of values must agree, not the shape: a 2 x 3 blob can be copied
    // into a 3 x 2 one, value by value in memory order.
    BObjAssert(other != nullptr && other->GetDataType() == GetDataType() && other->GetDataSize() == GetDataSize());
    if(GetDataType() == CT_Float) {
        mathEngine->VectorCopy(GetData<float>(), other->GetData<float>(), GetDataSize());
    } else {
        mathEngine->VectorCopy(GetData<int>(), other->GetData<int>(), GetDataSize());
    }
}

BObj::CPtr<CDnnBlob> CDnnBlob::GetCopy() const
{
    // A blob without memory has nothing to copy. The copy shares the engine and description but
    // has its own block.
    BObjAssert(!data.IsNull());
    BObj::CPtr<CDnnBlob> copy = CreateBlob(*mathEngine, desc);
    copy->CopyFrom(this);
    return copy;
}

void CDnnBlob::Fill(float value)
{
    mathEngine->VectorFill(GetData<float>(), value, GetDataSize());
}

void CDnnBlob::Fill(int value)
{
    mathEngine->VectorFill(GetData<int>(), value, GetDataSize());
}

void CDnnBlob::Clear()
{
    if(GetDataType() == CT_Float) {
        Fill(0.0f);
    } else {
        Fill(0);
    }
}

// Changes the shape over the same memory without moving values, so the total must stay equal: 2 x
// 6 may become 3 x 4, but not 3 x 5. The type of the new description is ignored, because the
// stored values keep theirs.
void CDnnBlob::ReinterpretDimensions(const CBlobDesc& newDesc)
{
    BObjAssert(newDesc.BlobSize() == desc.BlobSize());
    const TBlobType type = desc.GetDataType();
    desc = newDesc;
    desc.SetDataType(type);
}

void CDnnBlob::ReleaseBuffer(void* buffer, bool exchange)
{
    mathEngine->ReleaseBuffer(data, buffer, exchange);
}

namespace {

// Appends the description and handle of each blob at matching positions, as the engine's split and
// merge calls take them as parallel arrays. A null blob or one of another type fails the
// assertion, since the values are moved without conversion.
void collect(const BObj::CArray<BObj::CPtr<CDnnBlob>>& blobs, TBlobType type, std::vector<CBlobDesc>& descs,
    std::vector<CMemoryHandle>& handles)
{
    for(const BObj::CPtr<CDnnBlob>& blob : blobs) {
        BObjAssert(blob != nullptr && blob->GetDataType() == type);
        descs.push_back(blob->GetDesc());
        if(type == CT_Float) {
            handles.push_back(blob->GetData<float>());
        } else {
            handles.push_back(blob->GetData<int>());
        }
    }
}

CMemoryHandle dataOf(const CDnnBlob& blob)
{
    if(blob.GetDataType() == CT_Float) {
        return blob.GetData<float>();
    }
    return blob.GetData<int>();
}

} // namespace

void CDnnBlob::SplitByDim(IMathEngine& mathEngine, TBlobDim dim, const BObj::CPtr<CDnnBlob>& from,
    const BObj::CArray<BObj::CPtr<CDnnBlob>>& to)
{
    BObjAssert(from != nullptr && !to.IsEmpty());
    std::vector<CBlobDesc> descs;
    std::vector<CMemoryHandle> handles;
    // The type of the whole blob is what every part has to match.
    collect(to, from->GetDataType(), descs, handles);
    mathEngine.BlobSplitByDim(dim, from->GetDesc(), dataOf(*from), descs.data(), handles.data(),
        static_cast<int>(descs.size()));
}

void CDnnBlob::MergeByDim(IMathEngine& mathEngine, TBlobDim dim, const BObj::CArray<BObj::CPtr<CDnnBlob>>& from,
    const BObj::CPtr<CDnnBlob>& to)
{
    BObjAssert(to != nullptr && !from.IsEmpty());
    std::vector<CBlobDesc> descs;
    std::vector<CMemoryHandle> handles;
    collect(from, to->GetDataType(), descs, handles);
    mathEngine.BlobMergeByDim(dim, descs.data(), handles.data(), static_cast<int>(descs.size()), to->GetDesc(),
        dataOf(*to));
}

void CDnnBlob::SplitByChannels(IMathEngine& mathEngine, const BObj::CPtr<CDnnBlob>& from,
    const BObj::CArray<BObj::CPtr<CDnnBlob>>& to)
{
    SplitByDim(mathEngine, BD_Channels, from, to);
}

void CDnnBlob::MergeByChannels(IMathEngine& mathEngine, const BObj::CArray<BObj::CPtr<CDnnBlob>>& from,
    const BObj::CPtr<CDnnBlob>& to)
{
    MergeByDim(mathEngine, BD_Channels, from, to);
}

namespace {

constexpr int BlobVersion = 0;
// Values are read in chunks so that a stream of unknown length cannot make
// the reader allocate more than it really holds.
constexpr int ReadChunkValues = 1 << 16;

// Writes each value with its lowest byte first: 0x01020304 becomes the bytes 04 03 02 01. Shifting
// instead of copying memory makes the result the same on any machine.
void storeValues(BObj::CArchive& archive, const std::vector<BObj::DWORD>& values)
{
    std::vector<BObj::BYTE> bytes(values.size() * 4);
    for(std::size_t i = 0; i < values.size(); ++i) {
        for(int b = 0; b < 4; ++b) {
            bytes[i * 4 + b] = static_cast<BObj::BYTE>(values[i] >> (8 * b));
        }
    }
    archive.Write(bytes.data(), static_cast<int>(bytes.size()));
}

std::vector<BObj::DWORD> loadValues(BObj::CArchive& archive, int count)
{
    std::vector<BObj::DWORD> values;
    std::vector<BObj::BYTE> bytes;
    while(static_cast<int>(values.size()) < count) {
        // The last chunk may be shorter: 100000 values are read as 65536 and then 34464.
        const int chunk = std::min(ReadChunkValues, count - static_cast<int>(values.size()));
        bytes.resize(static_cast<std::size_t>(chunk) * 4);
        // The bytes are read before values grows, so a stream that ends early fails after at most
        // one chunk of excess buffer.
        archive.Read(bytes.data(), chunk * 4);
        for(int i = 0; i < chunk; ++i) {
            BObj::DWORD value = 0;
            for(int b = 0; b < 4; ++b) {
                value |= static_cast<BObj::DWORD>(bytes[static_cast<std::size_t>(i) * 4 + b]) << (8 * b);
            }
            values.push_back(value);
        }
    }
    return values;
}

} // namespace

// Stores the type, the size of each dimension and then the values; loading reads them in the same
// order and replaces the blob's type, shape and memory.
void CDnnBlob::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(BlobVersion);
    if(archive.IsStoring()) {
        BObjAssert(!data.IsNull());
        archive << static_cast<int>(desc.GetDataType());
        for(int d = 0; d < BD_Count; ++d) {
            archive << desc.DimSize(d);
        }
        // Floats are carried as raw 32-bit patterns, so they come back bit for bit.
        std::vector<BObj::DWORD> values(static_cast<std::size_t>(GetDataSize()));
        mathEngine->DataExchangeRaw(values.data(), data, values.size() * 4);
        storeValues(archive, values);
        return;
    }
    int type = 0;
    archive >> type;
    if(type != CT_Float && type != CT_Int) {
        archive.GenerateBadArchive();
    }
    CBlobDesc loaded(static_cast<TBlobType>(type));
    long long total = 1;
    for(int d = 0; d < BD_Count; ++d) {
        int size = 0;
        archive >> size;
        total *= size;
        // Testing after each factor keeps the running product small enough that the next
        // multiplication cannot overflow long long. The bound of INT_MAX / 4 also keeps the byte
        // count, 4 per value, within int.
        if(size < 1 || total > INT_MAX / 4) {
            archive.GenerateBadArchive();
        }
        loaded.SetDimSize(d, size);
    }
    // Checks the claimed count against the archive before any memory is taken for the values.
    archive.CheckStoredCount(total, 4);
    const std::vector<BObj::DWORD> values = loadValues(archive, static_cast<int>(total));
    // The new block is allocated and filled before the old one is released, so a failure up to
    // here leaves the blob as it was.
    const CMemoryHandle newData = mathEngine->HeapAlloc(values.size() * 4);
    try {
        mathEngine->DataExchangeRaw(newData, values.data(), values.size() * 4);
    } catch(...) {
        mathEngine->HeapFree(newData);
        throw;
    }
    freeData();
    data = newData;
    desc = loaded;
}

// Handles a pointer that may be null: a leading byte is 1 for an absent blob and 0 when its data
// follows. Other values make the archive bad.
void SerializeBlob(IMathEngine& mathEngine, BObj::CArchive& archive, BObj::CPtr<CDnnBlob>& blob)
{
    if(archive.IsStoring()) {
        const BObj::BYTE absent = blob == nullptr ? 1 : 0;
        archive << absent;
        if(blob != nullptr) {
            blob->Serialize(archive);
        }
        return;
    }
    BObj::BYTE absent = 0;
    archive >> absent;
    if(absent > 1) {
        archive.GenerateBadArchive();
    }
    if(absent == 1) {
        blob = nullptr;
        return;
    }
    // Loads into a new blob and assigns it last, so a failed read leaves the caller's pointer
    // alone, and others who hold the old blob do not see its contents change.
    BObj::CPtr<CDnnBlob> loaded(new CDnnBlob(mathEngine));
    loaded->Serialize(archive);
    blob = loaded;
}

} // namespace VexML
