// Sparse matrices of the module's sparse layers.
//
// CSparseMatrix: host matrices in one-based compressed-row form (values,
// column indices, row starts rows + 1 long), with float values or code
// indices into a float code book; stored as polymorphic objects.
// CSparseBlobMatrix: a float matrix in zero-based compressed-row form held in
// three blobs, multiplied by the math engine.
//
// Loading checks every stored index, row start and code index against the
// matrix and code-book sizes, so that no product reads outside the arrays.
#pragma once
#include "vexml/DnnBlob.h"
#include "brioobj/Archive.h"
#include "brioobj/Array.h"

namespace Image {

// Rows and columns of a stored sparse matrix, and values of a stored dense
// form (a filter restored from its compact form).
constexpr int MaxStoredSparseSide = 1 << 20;
constexpr long long MaxStoredDenseValues = 1LL << 26;
// Values of magnitude below this are not stored.
constexpr double SparseValueThreshold = 1e-6;
// A stored value: magnitude at least the threshold, or not a number.
bool IsStoredSparseValue(float value);

template<class T>
class CSparseMatrix : public virtual BObj::IObject {
public:
    // y[r] = sum of value(k) * x[column(k) - 1] over the entries of row r.
    virtual void MultiplyByVector(const float* x, float* y) const = 0;
    // rows x columns floats, zero but at the stored entries.
    virtual void GetDense(BObj::CArray<float>& dense) const = 0;

    bool IsCreated() const { return created != 0; }
    // Internal error until the matrix holds data.
    int GetHeight() const;
    int GetWidth() const;
    int GetEntryCount() const { return values.Size(); }
    const BObj::CArray<T>& GetValues() const { return values; }
    const BObj::CArray<int>& GetColumnIndices() const { return columnIndices; }
    const BObj::CArray<int>& GetRowStarts() const { return rowStarts; }

protected:
    BObj::CArray<T> values;
    BObj::CArray<int> columnIndices; // one-based
    BObj::CArray<int> rowStarts; // one-based, rows + 1
    int rows = -1;
    int columns = -1;
    unsigned char created = 0;

    // Loading: the sizes, the created flag and the compressed rows fit
    // together, else ERR_BAD_ARCHIVE.
    void CheckLoaded(BObj::CArchive& archive) const;
    template<class TValueOf>
    void multiply(const float* x, float* y, const TValueOf& valueOf) const;
    template<class TValueOf>
    void dense(BObj::CArray<float>& result, const TValueOf& valueOf) const;
};

class CSparseFloatMatrix : public CSparseMatrix<float> {
public:
    CSparseFloatMatrix() = default;
    // From row-major dense data: internal error for no data, sizes below 1
    // or no value to keep.
    CSparseFloatMatrix(const float* data, int rows, int columns);

    void MultiplyByVector(const float* x, float* y) const override;
    void GetDense(BObj::CArray<float>& dense) const override;
    // Values, column indices, row starts, columns, rows, created flag.
    void Serialize(BObj::CArchive& archive) override;
};

// T = unsigned char or unsigned short: each value is an index into the code book.
template<class T>
class CSparseMatrixWithCodeBook : public CSparseMatrix<T> {
public:
    void MultiplyByVector(const float* x, float* y) const override;
    void GetDense(BObj::CArray<float>& dense) const override;
    const BObj::CArray<float>& GetCodeBook() const { return codeBook; }
    // Column indices, row starts, columns, rows, created flag, code book,
    // values packed.
    void Serialize(BObj::CArchive& archive) override;

private:
    BObj::CArray<float> codeBook;
};

class CSparseBlobMatrix {
public:
    explicit CSparseBlobMatrix(VexML::IMathEngine& engine);
    // From row-major dense data; a matrix with no value to keep is an internal error.
    CSparseBlobMatrix(int rows, int columns, const float* data, VexML::IMathEngine& engine);
    CSparseBlobMatrix(CSparseBlobMatrix&&) noexcept = default;
    CSparseBlobMatrix& operator=(CSparseBlobMatrix&&) noexcept = default;

    int GetHeight() const { return rows; }
    int GetWidth() const { return columns; }
    bool IsEmpty() const { return values == nullptr; }
    const BObj::CPtr<VexML::CDnnBlob>& RowStarts() const { return rowStarts; }
    const BObj::CPtr<VexML::CDnnBlob>& ColumnIndices() const { return columnIndices; }
    const BObj::CPtr<VexML::CDnnBlob>& Values() const { return values; }
    VexML::CSparseMatrixDesc Desc() const;

    // Internal error unless the blobs exist and their sizes fit the rows.
    void CheckConsistency() const;
    // result (rows x width) = matrix x dense (columns x width).
    void MultiplyByDense(const VexML::CFloatHandle& dense, int width, const VexML::CFloatHandle& result) const;
    // Version 0: the three blobs with presence bytes, rows, columns. Loading
    // refuses (ERR_BAD_ARCHIVE) sizes, row starts or column indices that do
    // not fit the matrix.
    void Serialize(BObj::CArchive& archive);

private:
    BObj::CPtr<VexML::IMathEngine> engine;
    BObj::CPtr<VexML::CDnnBlob> rowStarts;
    BObj::CPtr<VexML::CDnnBlob> columnIndices;
    BObj::CPtr<VexML::CDnnBlob> values;
    int rows = -1;
    int columns = -1;
};

// Loading: ERR_BAD_ARCHIVE unless the zero-based (base 0) or one-based
// (base 1) compressed rows fit rows x columns with `entries` entries.
void CheckStoredCompressedRows(BObj::CArchive& archive, const int* rowStarts, int rowStartCount,
    const int* columnIndices, int entries, int rows, int columns, int base);

} // namespace Image
