/*
 * Writes float blobs to an archive in two compact forms and reads them back. Both forms begin with
 * the shape header, which on loading creates the blob and so fixes how many values the rest must
 * supply. The quantised form replaces values by indices into a table of distinct values; the
 * sparse form treats the blob as a matrix with one row per object. Loaders fill a local blob and
 * assign the caller's pointer last, so bad data leaves the caller's blob as it was.
 */
#include "cnn/CompressedBlobs.h"
#include "cnn/PackedArrays.h"
#include "cnn/SparseMatrices.h"
#include "vexml/StoredLimits.h"
#include "brioobj/ArrayArchive.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace Image {

namespace {

constexpr int BlobShapeVersion = 1;

// Copies the blob's values into ordinary memory, where the code below can go through them one by
// one.
std::vector<float> hostValues(const VexML::CDnnBlob& blob)
{
    std::vector<float> values(static_cast<std::size_t>(blob.GetDataSize()));
    blob.CopyTo(values.data());
    return values;
}

} // namespace

void StoreBlobShape(const BObj::CPtr<VexML::CDnnBlob>& blob, BObj::CArchive& archive)
{
    BObjAssert(archive.IsStoring() && blob != nullptr);
    archive.SerializeVersion(BlobShapeVersion, BlobShapeVersion);
    archive << blob->GetObjectCount() << blob->GetHeight() << blob->GetWidth() << blob->GetChannelsCount();
}

void LoadBlobShape(BObj::CPtr<VexML::CDnnBlob>& blob, BObj::CArchive& archive)
{
    BObjAssert(archive.IsLoading());
    archive.SerializeVersion(BlobShapeVersion, BlobShapeVersion);
    int objects = 0;
    int height = 0;
    int width = 0;
    int channels = 0;
    archive >> objects >> height >> width >> channels;
    VexML::CheckStoredValue(archive, objects, 1, VexML::MaxStoredCount);
    VexML::CheckStoredValue(archive, height, 1, VexML::MaxStoredSide);
    VexML::CheckStoredValue(archive, width, 1, VexML::MaxStoredSide);
    VexML::CheckStoredValue(archive, channels, 1, VexML::MaxStoredCount);
    // The cast makes the product 64-bit from the first multiplication; in int, sides that each
    // pass their own check could overflow together. The test comes before the blob is created, so
    // an oversized shape causes no allocation.
    if(static_cast<long long>(objects) * height * width * channels > MaxStoredDenseValues) {
        archive.GenerateBadArchive();
    }
    blob = VexML::CDnnBlob::Create2DImageBlob(VexML::GetDefaultCpuMathEngine(), VexML::CT_Float, 1, objects, height,
        width, channels);
}

// Works in passes: reserve entry 0 for zero if it occurs, collect the other distinct values in
// order of first appearance, then look up each value's index. The values 3, 0, 3, 5 give the code
// book 0, 3, 5 and the indices 1, 0, 1, 2.
template<class T>
void QuantizeBlob(const VexML::CDnnBlob& blob, BObj::CArray<T>& indices, BObj::CArray<float>& codeBook)
{
    const std::vector<float> values = hostValues(blob);
    indices.DeleteAll();
    codeBook.DeleteAll();
    // Values are keyed by their bits, +0 and -0 as one entry: every value,
    // NaNs of stored data included, finds its own entry.
    auto keyOf = [](float value) {
        std::uint32_t bits = 0;
        if(value != 0.0f) {
            std::memcpy(&bits, &value, sizeof(bits));
        }
        return bits;
    };
    // Integer keys are what let a NaN be found again: compared as a float it would not equal even
    // itself.
    std::unordered_map<std::uint32_t, int> indexOf;
    for(const float value : values) {
        if(value == 0.0f) {
            indexOf.emplace(0u, 0);
            codeBook.Add(0.0f);
            break;
        }
    }
    for(const float value : values) {
        // The code book's size before the addition is the new value's index, and emplace changes
        // nothing for a key already present. For one-byte indices the assertion allows 255
        // entries, so the highest index is 254.
        if(indexOf.emplace(keyOf(value), codeBook.Size()).second) {
            BObjAssert(codeBook.Size() < MaxCodeBookSize<T>());
            codeBook.Add(value);
        }
    }
    indices.SetBufferSize(static_cast<int>(values.size()));
    for(const float value : values) {
        indices.Add(static_cast<T>(indexOf.at(keyOf(value))));
    }
}

template<class T>
void StoreQuantizedBlob(const BObj::CPtr<VexML::CDnnBlob>& blob, BObj::CArchive& archive)
{
    BObjAssert(archive.IsStoring());
    StoreBlobShape(blob, archive);
    BObj::CArray<T> indices;
    BObj::CArray<float> codeBook;
    QuantizeBlob(*blob, indices, codeBook);
    archive << codeBook;
    StoreZippedArray(indices, archive);
}

template<class T>
void LoadQuantizedBlob(BObj::CPtr<VexML::CDnnBlob>& blob, BObj::CArchive& archive)
{
    BObjAssert(archive.IsLoading());
    BObj::CPtr<VexML::CDnnBlob> loaded;
    LoadBlobShape(loaded, archive);
    BObj::CArray<float> codeBook;
    archive >> codeBook;
    // The bound is the one QuantizeBlob keeps, so a blob accepted here has few enough distinct
    // values to be quantised again with the same index type.
    if(codeBook.Size() > MaxCodeBookSize<T>()) {
        archive.GenerateBadArchive();
    }
    BObj::CArray<T> indices;
    // The blob's size is passed as well, but the exact count is still compared afterwards, because
    // the values are later copied into the blob as a whole.
    LoadZippedArray(archive, indices, loaded->GetDataSize());
    if(indices.Size() != loaded->GetDataSize()) {
        archive.GenerateBadArchive();
    }
    std::vector<float> values(static_cast<std::size_t>(indices.Size()));
    for(int i = 0; i < indices.Size(); ++i) {
        // Indices are unsigned, so only the upper end needs a test; an empty code book fails at
        // the first index.
        if(indices[i] >= codeBook.Size()) {
            archive.GenerateBadArchive();
        }
        values[static_cast<std::size_t>(i)] = codeBook[indices[i]];
    }
    loaded->CopyFrom(values.data());
    blob = loaded;
}

// The template bodies are in this source file, so other sources can link only against the index
// types instantiated here. A further type needs its own three lines.
template void QuantizeBlob<unsigned char>(const VexML::CDnnBlob&, BObj::CArray<unsigned char>&, BObj::CArray<float>&);
template void QuantizeBlob<unsigned short>(const VexML::CDnnBlob&, BObj::CArray<unsigned short>&,
    BObj::CArray<float>&);
template void StoreQuantizedBlob<unsigned char>(const BObj::CPtr<VexML::CDnnBlob>&, BObj::CArchive&);
template void StoreQuantizedBlob<unsigned short>(const BObj::CPtr<VexML::CDnnBlob>&, BObj::CArchive&);
template void LoadQuantizedBlob<unsigned char>(BObj::CPtr<VexML::CDnnBlob>&, BObj::CArchive&);
template void LoadQuantizedBlob<unsigned short>(BObj::CPtr<VexML::CDnnBlob>&, BObj::CArchive&);

void StoreSparseBlob(const BObj::CPtr<VexML::CDnnBlob>& blob, BObj::CArchive& archive)
{
    BObjAssert(archive.IsStoring());
    StoreBlobShape(blob, archive);
    const std::vector<float> values = hostValues(*blob);
    const int rows = blob->GetObjectCount();
    // Each object becomes one row holding its height x width x channels values: 8 objects of 3 x 3
    // x 4 give an 8 x 36 matrix. The shape header ensures nothing about the division, so the blob
    // must have at least one object.
    const BObj::CPtr<CSparseFloatMatrix> matrix(
        new CSparseFloatMatrix(values.data(), rows, static_cast<int>(values.size()) / rows));
    archive << matrix;
}

void LoadSparseBlob(BObj::CPtr<VexML::CDnnBlob>& blob, BObj::CArchive& archive)
{
    BObjAssert(archive.IsLoading());
    BObj::CPtr<VexML::CDnnBlob> loaded;
    LoadBlobShape(loaded, archive);
    const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
    const auto* matrix = dynamic_cast<const CSparseFloatMatrix*>(object.Ptr());
    // The cast yields null for a null object as well as for another class. Matching the row count
    // and the total size also fixes the row width, so the dense values fit the blob exactly.
    if(matrix == nullptr || !matrix->IsCreated() || matrix->GetHeight() != loaded->GetObjectCount()
        || static_cast<long long>(matrix->GetHeight()) * matrix->GetWidth() != loaded->GetDataSize()) {
        archive.GenerateBadArchive();
    }
    BObj::CArray<float> dense;
    matrix->GetDense(dense);
    // The writer keeps only values the sparse form stores and refuses a blob
    // without any: such a matrix could not be written back.
    if(std::none_of(dense.begin(), dense.end(), IsStoredSparseValue)) {
        archive.GenerateBadArchive();
    }
    loaded->CopyFrom(dense.GetPtr());
    blob = loaded;
}

} // namespace Image
