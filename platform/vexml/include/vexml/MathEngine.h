// The math engine: the device memory of blobs and the operations that
// networks compute with. This library has one engine kind, on the CPU, whose
// matrix products run on the system's BLAS.
//
// Memory on an engine is addressed by handles; a handle is only meaningful to
// its engine. Host code reaches the data through the data exchange or through
// buffers (GetBuffer / ReleaseBuffer).
#pragma once
#include "vexml/BlobDesc.h"
#include "vexml/Export.h"
#include "brioobj/Ptr.h"
#include <cstddef>

namespace VexML {

class IMathEngine;

// An untyped handle of engine memory: null, or an address on an engine.
class CMemoryHandle {
public:
    CMemoryHandle() = default;
    bool IsNull() const { return address == nullptr; }
    IMathEngine* GetMathEngine() const { return engine; }
    friend bool operator==(const CMemoryHandle& a, const CMemoryHandle& b) = default;

protected:
    CMemoryHandle(IMathEngine* owner, void* at) : engine(owner), address(at) {}
    IMathEngine* engine = nullptr;
    void* address = nullptr;

    friend class CCpuMathEngine;
};

// A handle of values of one type; offsets count values.
template<class T>
class CTypedMemoryHandle : public CMemoryHandle {
public:
    CTypedMemoryHandle() = default;
    explicit CTypedMemoryHandle(const CMemoryHandle& raw) : CMemoryHandle(raw) {}

    CTypedMemoryHandle operator+(std::ptrdiff_t offset) const
    {
        return CTypedMemoryHandle(engine, static_cast<T*>(address) + offset);
    }
    CTypedMemoryHandle& operator+=(std::ptrdiff_t offset)
    {
        address = static_cast<T*>(address) + offset;
        return *this;
    }

private:
    CTypedMemoryHandle(IMathEngine* owner, T* at) : CMemoryHandle(owner, at) {}
    friend class CCpuMathEngine;
};

using CFloatHandle = CTypedMemoryHandle<float>;
using CIntHandle = CTypedMemoryHandle<int>;

// A matrix in zero-based compressed-row form on an engine: Rows holds
// height + 1 row starts, Columns and Values one entry each.
struct CSparseMatrixDesc {
    int ElementCount = 0;
    CIntHandle Rows;
    CIntHandle Columns;
    CFloatHandle Values;
};

// The settings of a two-dimensional convolution over blobs of the
// descriptors' shapes. The filter is FilterCount x Height x Width x Channels.
struct CConvolutionDesc {
    CBlobDesc Input;
    CBlobDesc Filter;
    CBlobDesc Output;
    int PaddingHeight = 0;
    int PaddingWidth = 0;
    int StrideHeight = 1;
    int StrideWidth = 1;
    int DilationHeight = 1;
    int DilationWidth = 1;
};

// The settings of max and mean pooling (no padding).
struct CPoolingDesc {
    CBlobDesc Input;
    CBlobDesc Output;
    int FilterHeight = 1;
    int FilterWidth = 1;
    int StrideHeight = 1;
    int StrideWidth = 1;
};

// How an output position of a linear interpolation maps to input positions.
enum TInterpolationCoords {
    // in = out / scale
    IC_Asymmetric = 0,
    // in = (out + 0.5) / scale - 0.5, clamped into the input
    IC_HalfPixel = 1,
    // the first and the last positions of input and output coincide
    IC_AlignCorners = 2,
};

// Rounding of the mapped input position; IR_None interpolates between the
// two neighbours.
enum TInterpolationRound {
    IR_None = 0,
};

// The engine is reference counted: every blob keeps its engine alive.
class VEXML_EXPORT IMathEngine : public virtual BObj::IObject {
public:
    // Memory. A failed allocation raises the memory exception.
    virtual CMemoryHandle HeapAlloc(std::size_t bytes) = 0;
    virtual void HeapFree(const CMemoryHandle& handle) = 0;
    template<class T>
    CTypedMemoryHandle<T> HeapAllocTyped(std::size_t count)
    {
        return CTypedMemoryHandle<T>(HeapAlloc(count * sizeof(T)));
    }

    // Host <-> engine copies of raw bytes.
    virtual void DataExchangeRaw(const CMemoryHandle& target, const void* source, std::size_t bytes) = 0;
    virtual void DataExchangeRaw(void* target, const CMemoryHandle& source, std::size_t bytes) = 0;
    template<class T>
    void DataExchangeTyped(const CTypedMemoryHandle<T>& target, const T* source, std::size_t count)
    {
        DataExchangeRaw(target, source, count * sizeof(T));
    }
    template<class T>
    void DataExchangeTyped(T* target, const CTypedMemoryHandle<T>& source, std::size_t count)
    {
        DataExchangeRaw(target, source, count * sizeof(T));
    }

    // A host buffer of `bytes` bytes at byte `position` of the handle's
    // memory, holding its values when `exchange` is set. ReleaseBuffer gives
    // it back, copying its contents to the engine when `exchange` is set.
    virtual void* GetBuffer(const CMemoryHandle& handle, std::size_t position, std::size_t bytes, bool exchange) = 0;
    virtual void ReleaseBuffer(const CMemoryHandle& handle, void* buffer, bool exchange) = 0;

    // The pool of freed blocks. A limit of 0 keeps every freed block for
    // reuse; a limit of n > 0 keeps only blocks of at most n MiB and returns
    // larger ones at once. CleanUp returns every pooled block.
    virtual void SetPoolBlobSizeLimit(std::size_t limitMiB) = 0;
    virtual std::size_t GetPoolBlobSizeLimit() const = 0;
    virtual void CleanUp() = 0;
    // Bytes held in the pool.
    virtual std::size_t GetPoolMemoryUsage() const = 0;

    // Vectors of n values.
    virtual void VectorCopy(const CFloatHandle& target, const CFloatHandle& source, int n) = 0;
    virtual void VectorCopy(const CIntHandle& target, const CIntHandle& source, int n) = 0;
    virtual void VectorFill(const CFloatHandle& target, float value, int n) = 0;
    virtual void VectorFill(const CIntHandle& target, int value, int n) = 0;
    virtual void VectorAdd(const CFloatHandle& first, const CFloatHandle& second, const CFloatHandle& result, int n) = 0;
    virtual void VectorEltwiseMultiply(const CFloatHandle& first, const CFloatHandle& second,
        const CFloatHandle& result, int n) = 0;
    virtual void VectorMultiply(const CFloatHandle& first, const CFloatHandle& result, int n, float multiplier) = 0;
    virtual void VectorSigmoid(const CFloatHandle& first, const CFloatHandle& result, int n) = 0;
    virtual void VectorTanh(const CFloatHandle& first, const CFloatHandle& result, int n) = 0;
    // max(0, x), and at most the threshold when it is above 0.
    virtual void VectorReLU(const CFloatHandle& first, const CFloatHandle& result, int n, float upperThreshold) = 0;
    virtual void VectorLeakyReLU(const CFloatHandle& first, const CFloatHandle& result, int n, float alpha) = 0;

    // Matrices, row-major.
    // Each row of height x width becomes its softmax.
    virtual void MatrixSoftmaxByRows(const CFloatHandle& matrix, int height, int width, const CFloatHandle& result) = 0;
    // result row i = matrix row i + vector, for batchSize x height rows of width values.
    virtual void AddVectorToMatrixRows(int batchSize, const CFloatHandle& matrix, const CFloatHandle& result,
        int height, int width, const CFloatHandle& vector) = 0;
    // Every row of height x width becomes the vector.
    virtual void SetVectorToMatrixRows(const CFloatHandle& result, int height, int width, const CFloatHandle& vector) = 0;
    // result (firstHeight x secondHeight) = first (firstHeight x firstWidth) x second^T (second: secondHeight x firstWidth).
    virtual void MultiplyMatrixByTransposedMatrix(const CFloatHandle& first, int firstHeight, int firstWidth,
        const CFloatHandle& second, int secondHeight, const CFloatHandle& result) = 0;
    // result (firstHeight x secondWidth) = first (firstHeight x firstWidth) x second (firstWidth x secondWidth).
    virtual void MultiplyMatrixByMatrix(const CFloatHandle& first, int firstHeight, int firstWidth,
        const CFloatHandle& second, int secondWidth, const CFloatHandle& result) = 0;
    // result (height x resultWidth) = sparse (height x width) x second (width x resultWidth).
    // Row starts or column indices outside the matrix are an internal error.
    virtual void MultiplySparseMatrixByMatrix(int height, int width, int resultWidth, const CSparseMatrixDesc& first,
        const CFloatHandle& second, const CFloatHandle& result) = 0;

    // Linear interpolation along one axis: the data are objectCount blocks of
    // scaledAxis x objectSize values; the result has objectCount blocks of
    // newAxis x objectSize values, newAxis = scaledAxis x scale rounded to the
    // nearest integer (at least 1).
    virtual void LinearInterpolation(const CFloatHandle& data, const CFloatHandle& result,
        TInterpolationCoords coords, TInterpolationRound round, int objectCount, int scaledAxis, int objectSize,
        float scale) = 0;

    // Blob kernels.
    // output = convolution of input by filter, plus the free terms (null for none).
    virtual void BlobConvolution(const CConvolutionDesc& desc, const CFloatHandle& input, const CFloatHandle& filter,
        const CFloatHandle* freeTerms, const CFloatHandle& output) = 0;
    // output = convolution of input by the sparse filter (filter count rows,
    // filter height x width x channels columns), with zero padding, plus the
    // free terms (null for none). Unit strides and dilations only.
    virtual void BlobSparseConvolution(const CConvolutionDesc& desc, const CFloatHandle& input,
        const CSparseMatrixDesc& filter, const CFloatHandle* freeTerms, const CFloatHandle& output) = 0;
    virtual void BlobMaxPooling(const CPoolingDesc& desc, const CFloatHandle& input, const CFloatHandle& output) = 0;
    virtual void BlobMeanPooling(const CPoolingDesc& desc, const CFloatHandle& input, const CFloatHandle& output) = 0;
    // Nearest-neighbour upsampling: every pixel copied heightCopy x widthCopy times.
    virtual void BlobUpsampling2D(const CBlobDesc& input, const CFloatHandle& inputData, int heightCopy,
        int widthCopy, const CBlobDesc& output, const CFloatHandle& outputData) = 0;
    // The blobs of `parts` laid side by side along `dim` form `whole`: every
    // dimension but `dim` is equal, and the sizes along `dim` add up. Values
    // are moved as raw 4-byte items, so the calls serve float and int blobs.
    virtual void BlobMergeByDim(TBlobDim dim, const CBlobDesc* partDescs, const CMemoryHandle* parts, int count,
        const CBlobDesc& wholeDesc, const CMemoryHandle& whole) = 0;
    virtual void BlobSplitByDim(TBlobDim dim, const CBlobDesc& wholeDesc, const CMemoryHandle& whole,
        const CBlobDesc* partDescs, const CMemoryHandle* parts, int count) = 0;
};

// A new CPU engine with a pool of its own.
VEXML_EXPORT BObj::CPtr<IMathEngine> CreateCpuMathEngine();
// The process-wide CPU engine; it is never destroyed. It keeps no pool:
// memory its blobs free goes back to its heap at once, whatever the limit.
VEXML_EXPORT IMathEngine& GetDefaultCpuMathEngine();

// Sets an engine's pool blob-size limit for its lifetime and restores the
// previous limit afterwards.
class VEXML_EXPORT CPoolBlobSizeLimitSwitcher {
public:
    CPoolBlobSizeLimitSwitcher(IMathEngine& engine, std::size_t limitMiB);
    ~CPoolBlobSizeLimitSwitcher();
    CPoolBlobSizeLimitSwitcher(const CPoolBlobSizeLimitSwitcher&) = delete;
    CPoolBlobSizeLimitSwitcher& operator=(const CPoolBlobSizeLimitSwitcher&) = delete;

private:
    IMathEngine& engine;
    std::size_t previous;
};

} // namespace VexML
