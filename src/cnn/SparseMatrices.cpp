/*
 * Builds, multiplies, expands and archives sparse matrices, as host arrays with one-based indices
 * or as engine blobs with zero-based ones. The host classes share one product loop and one
 * expansion loop, and pass in a function that turns an entry's position into its float, directly
 * or through a code book. Both forms drop small values by the same test and load through the same
 * compressed-row check, on which the loops depend, as they test no index themselves.
 */
#include "cnn/SparseMatrices.h"
#include "cnn/PackedArrays.h"
#include "vexml/StoredLimits.h"
#include "brioobj/ArrayArchive.h"
#include "brioobj/Registration.h"
#include <cmath>
#include <type_traits>
#include <vector>

namespace Image {

bool IsStoredSparseValue(float value)
{
    // The negated comparison keeps NaN, which `>=` would drop. It runs in double, where 1e-6f lies
    // just below 1e-6 and so is not kept.
    return !(std::fabs(static_cast<double>(value)) < SparseValueThreshold);
}

void CheckStoredCompressedRows(BObj::CArchive& archive, const int* rowStarts, int rowStartCount,
    const int* columnIndices, int entries, int rows, int columns, int base)
{
    // Order matters: rows is bounded before rows + 1 is formed, and the length is confirmed before
    // rowStarts[rows] is read. For base 1, 2 rows and 3 entries, there are 3 starts, the first 1
    // and the last 4.
    if(rows < 1 || columns < 1 || rows > MaxStoredSparseSide || columns > MaxStoredSparseSide
        || entries < 0 || rowStartCount != rows + 1 || rowStarts[0] != base || rowStarts[rows] != entries + base) {
        archive.GenerateBadArchive();
    }
    // With both ends fixed, starts that never decrease stay within the entries. Equal neighbours
    // are an empty row.
    for(int r = 0; r < rows; ++r) {
        if(rowStarts[r + 1] < rowStarts[r]) {
            archive.GenerateBadArchive();
        }
    }
    // Base 1 with 5 columns admits 1 to 5, base 0 admits 0 to 4. Repeats and order within a row
    // are not examined.
    for(int k = 0; k < entries; ++k) {
        if(columnIndices[k] < base || columnIndices[k] >= columns + base) {
            archive.GenerateBadArchive();
        }
    }
}

template<class T>
int CSparseMatrix<T>::GetHeight() const
{
    BObjAssert(IsCreated());
    return rows;
}

template<class T>
int CSparseMatrix<T>::GetWidth() const
{
    BObjAssert(IsCreated());
    return columns;
}

template<class T>
void CSparseMatrix<T>::CheckLoaded(BObj::CArchive& archive) const
{
    if(created > 1 || values.Size() != columnIndices.Size()) {
        archive.GenerateBadArchive();
    }
    // A matrix stored before it held data loads if its arrays are empty; the equal sizes required
    // above cover the column indices too.
    if(created == 0) {
        if(!values.IsEmpty() || !rowStarts.IsEmpty()) {
            archive.GenerateBadArchive();
        }
        return;
    }
    CheckStoredCompressedRows(archive, rowStarts.GetPtr(), rowStarts.Size(), columnIndices.GetPtr(),
        columnIndices.Size(), rows, columns, 1);
}

template<class T>
template<class TValueOf>
void CSparseMatrix<T>::multiply(const float* x, float* y, const TValueOf& valueOf) const
{
    BObjAssert(IsCreated() && x != nullptr && y != nullptr);
    // Starts {1, 3, 4} give row 0 the entries 0 and 1, and row 1 the entry 2; equal starts give a
    // sum of 0. y must not overlap x, which later rows still read.
    for(int r = 0; r < rows; ++r) {
        float sum = 0;
        for(int k = rowStarts[r] - 1; k < rowStarts[r + 1] - 1; ++k) {
            sum += valueOf(k) * x[columnIndices[k] - 1];
        }
        y[r] = sum;
    }
}

template<class T>
template<class TValueOf>
void CSparseMatrix<T>::dense(BObj::CArray<float>& result, const TValueOf& valueOf) const
{
    BObjAssert(IsCreated());
    result.DeleteAll();
    result.Add(0.0f, rows * columns);
    for(int r = 0; r < rows; ++r) {
        for(int k = rowStarts[r] - 1; k < rowStarts[r + 1] - 1; ++k) {
            // Row 1, stored column 3 of 4 goes to 1 * 4 + 3 - 1 = 6. A repeated column keeps its
            // last value here, while multiply adds each.
            result[r * columns + columnIndices[k] - 1] = valueOf(k);
        }
    }
}

// The member bodies are in this source file, so other files can link only to the element types
// instantiated here.
template class CSparseMatrix<float>;
template class CSparseMatrix<unsigned char>;
template class CSparseMatrix<unsigned short>;

CSparseFloatMatrix::CSparseFloatMatrix(const float* data, int rowCount, int columnCount)
{
    BObjAssert(data != nullptr && rowCount > 0 && columnCount > 0);
    // {0, 5, 0, 7, 0, 8} as 2 x 3 gives values 5, 7, 8, columns 2, 1, 3 and starts 1, 2, 4, the
    // last one added after the loop.
    for(int r = 0; r < rowCount; ++r) {
        rowStarts.Add(values.Size() + 1);
        for(int c = 0; c < columnCount; ++c) {
            const float value = data[static_cast<std::size_t>(r) * columnCount + c];
            if(IsStoredSparseValue(value)) {
                values.Add(value);
                columnIndices.Add(c + 1);
            }
        }
    }
    BObjAssert(!values.IsEmpty());
    rowStarts.Add(values.Size() + 1);
    rows = rowCount;
    columns = columnCount;
    created = 1;
}

void CSparseFloatMatrix::MultiplyByVector(const float* x, float* y) const
{
    multiply(x, y, [this](int k) { return values[k]; });
}

void CSparseFloatMatrix::GetDense(BObj::CArray<float>& result) const
{
    dense(result, [this](int k) { return values[k]; });
}

void CSparseFloatMatrix::Serialize(BObj::CArchive& archive)
{
    BObjAssert(archive.IsStoring() || archive.IsLoading());
    // The order of calls is the archive layout. The check comes last because it compares the
    // fields with each other.
    values.Serialize(archive);
    columnIndices.Serialize(archive);
    rowStarts.Serialize(archive);
    archive.Serialize(columns);
    archive.Serialize(rows);
    archive.Serialize(created);
    if(archive.IsLoading()) {
        CheckLoaded(archive);
    }
}

template<class T>
void CSparseMatrixWithCodeBook<T>::MultiplyByVector(const float* x, float* y) const
{
    // Code 2 in the code book {0.5, -1, 3} stands for 3. `this->` is required because the base
    // class depends on T.
    this->multiply(x, y, [this](int k) { return codeBook[this->values[k]]; });
}

template<class T>
void CSparseMatrixWithCodeBook<T>::GetDense(BObj::CArray<float>& result) const
{
    this->dense(result, [this](int k) { return codeBook[this->values[k]]; });
}

template<class T>
void CSparseMatrixWithCodeBook<T>::Serialize(BObj::CArchive& archive)
{
    BObjAssert(archive.IsStoring() || archive.IsLoading());
    this->columnIndices.Serialize(archive);
    this->rowStarts.Serialize(archive);
    archive.Serialize(this->columns);
    archive.Serialize(this->rows);
    archive.Serialize(this->created);
    codeBook.Serialize(archive);
    if(archive.IsStoring()) {
        StoreZippedArray(this->values, archive);
        return;
    }
    // The column indices are loaded first because their count is the number of codes expected
    // here.
    LoadZippedArray(archive, this->values, this->columnIndices.Size());
    this->CheckLoaded(archive);
    // CheckLoaded does not look at the code book; one of 16 floats admits codes 0 to 15.
    for(const T index : this->values) {
        if(index >= codeBook.Size()) {
            archive.GenerateBadArchive();
        }
    }
}

template class CSparseMatrixWithCodeBook<unsigned char>;
template class CSparseMatrixWithCodeBook<unsigned short>;

BOBJ_REGISTER_CLASS(CSparseFloatMatrix, u"Image.Analysis.SparseFloatMatrixClassName");
BOBJ_REGISTER_CLASS(CSparseMatrixWithCodeBook<unsigned char>, u"Image.Analysis.SparseMatrixWithByteCodeBookClassName");
BOBJ_REGISTER_CLASS(CSparseMatrixWithCodeBook<unsigned short>,
    u"Image.Analysis.SparseMatrixWithShortCodeBookClassName");

// Until Serialize or an assignment fills the matrix, Desc and the product raise an internal error.
CSparseBlobMatrix::CSparseBlobMatrix(VexML::IMathEngine& mathEngine) : engine(&mathEngine) {}

CSparseBlobMatrix::CSparseBlobMatrix(int rowCount, int columnCount, const float* data, VexML::IMathEngine& mathEngine) :
    engine(&mathEngine)
{
    BObjAssert(data != nullptr && rowCount > 0 && columnCount > 0);
    // Gathered on the host first, as the blobs are created at their final size. {0, 5, 0, 7, 0, 8}
    // as 2 x 3 gives zero-based starts 0, 1, 3 and columns 1, 0, 2.
    std::vector<int> starts;
    std::vector<int> indices;
    std::vector<float> kept;
    for(int r = 0; r < rowCount; ++r) {
        starts.push_back(static_cast<int>(kept.size()));
        for(int c = 0; c < columnCount; ++c) {
            const float value = data[static_cast<std::size_t>(r) * columnCount + c];
            if(IsStoredSparseValue(value)) {
                kept.push_back(value);
                indices.push_back(c);
            }
        }
    }
    // Blobs of no items do not exist.
    BObjAssert(!kept.empty());
    starts.push_back(static_cast<int>(kept.size()));
    const int entries = static_cast<int>(kept.size());
    rowStarts = VexML::CDnnBlob::CreateDataBlob(mathEngine, VexML::CT_Int, 1, 1, rowCount + 1);
    columnIndices = VexML::CDnnBlob::CreateDataBlob(mathEngine, VexML::CT_Int, 1, 1, entries);
    values = VexML::CDnnBlob::CreateDataBlob(mathEngine, VexML::CT_Float, 1, 1, entries);
    rowStarts->CopyFrom(starts.data());
    columnIndices->CopyFrom(indices.data());
    values->CopyFrom(kept.data());
    rows = rowCount;
    columns = columnCount;
    CheckConsistency();
}

VexML::CSparseMatrixDesc CSparseBlobMatrix::Desc() const
{
    CheckConsistency();
    VexML::CSparseMatrixDesc desc;
    desc.ElementCount = values->GetDataSize();
    desc.Rows = rowStarts->GetData<int>();
    desc.Columns = columnIndices->GetData<int>();
    desc.Values = values->GetData<float>();
    return desc;
}

void CSparseBlobMatrix::CheckConsistency() const
{
    if(engine == nullptr || rowStarts == nullptr || columnIndices == nullptr || values == nullptr
        || rowStarts->GetDataSize() != rows + 1 || values->GetDataSize() != columnIndices->GetDataSize()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

void CSparseBlobMatrix::MultiplyByDense(const VexML::CFloatHandle& dense, int width,
    const VexML::CFloatHandle& result) const
{
    // Desc runs first, so missing blobs fail before the engine is called.
    engine->MultiplySparseMatrixByMatrix(rows, columns, width, Desc(), dense, result);
}

namespace {

// Loading: a present blob of `type` holding its items as one row.
void checkStoredBlob(BObj::CArchive& archive, const BObj::CPtr<VexML::CDnnBlob>& blob, VexML::TBlobType type)
{
    if(blob == nullptr || blob->GetDataType() != type) {
        archive.GenerateBadArchive();
    }
}

std::vector<int> hostInts(const VexML::CDnnBlob& blob)
{
    std::vector<int> items(static_cast<std::size_t>(blob.GetDataSize()));
    blob.CopyTo(items.data());
    return items;
}

} // namespace

void CSparseBlobMatrix::Serialize(BObj::CArchive& archive)
{
    BObjAssert(engine != nullptr);
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        // Storing an empty matrix fails here, since loading would refuse its absent blobs.
        CheckConsistency();
    }
    // Loading works on these copies and assigns the members only after every check, so a refused
    // archive leaves the matrix as it was.
    BObj::CPtr<VexML::CDnnBlob> loaded[3] = {rowStarts, columnIndices, values};
    for(BObj::CPtr<VexML::CDnnBlob>& blob : loaded) {
        VexML::SerializeBlob(*engine, archive, blob);
    }
    int loadedRows = rows;
    int loadedColumns = columns;
    archive.Serialize(loadedRows);
    archive.Serialize(loadedColumns);
    if(archive.IsStoring()) {
        return;
    }
    checkStoredBlob(archive, loaded[0], VexML::CT_Int);
    checkStoredBlob(archive, loaded[1], VexML::CT_Int);
    checkStoredBlob(archive, loaded[2], VexML::CT_Float);
    const std::vector<int> starts = hostInts(*loaded[0]);
    const std::vector<int> indices = hostInts(*loaded[1]);
    // The row check below sees only the number of column indices, so the values are matched to it
    // here.
    if(loaded[2]->GetDataSize() != static_cast<int>(indices.size())) {
        archive.GenerateBadArchive();
    }
    CheckStoredCompressedRows(archive, starts.data(), static_cast<int>(starts.size()), indices.data(),
        static_cast<int>(indices.size()), loadedRows, loadedColumns, 0);
    rowStarts = loaded[0];
    columnIndices = loaded[1];
    values = loaded[2];
    rows = loadedRows;
    columns = loadedColumns;
    CheckConsistency();
}

} // namespace Image
