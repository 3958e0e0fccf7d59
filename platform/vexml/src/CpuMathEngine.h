// The CPU math engine: blob memory from the foundation allocator (so the
// memory manager current at allocation serves it), a pool of freed blocks
// (unless the engine is made without one), and kernels whose matrix
// products run on the system's BLAS. The convolution splits its work over
// worker threads that it joins before it returns.
#pragma once
#include "vexml/MathEngine.h"
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace VexML {

class CCpuMathEngine : public IMathEngine {
public:
    // `pooling`: whether freed blocks are kept for reuse (as the pool limit
    // says) or go back to their heap at once.
    explicit CCpuMathEngine(bool pooling = true) : keepsFreedBlocks(pooling) {}
    ~CCpuMathEngine() override;

    CMemoryHandle HeapAlloc(std::size_t bytes) override;
    void HeapFree(const CMemoryHandle& handle) override;
    void DataExchangeRaw(const CMemoryHandle& target, const void* source, std::size_t bytes) override;
    void DataExchangeRaw(void* target, const CMemoryHandle& source, std::size_t bytes) override;
    void* GetBuffer(const CMemoryHandle& handle, std::size_t position, std::size_t bytes, bool exchange) override;
    void ReleaseBuffer(const CMemoryHandle& handle, void* buffer, bool exchange) override;

    void SetPoolBlobSizeLimit(std::size_t limitMiB) override { poolLimitMiB = limitMiB; }
    std::size_t GetPoolBlobSizeLimit() const override { return poolLimitMiB; }
    void CleanUp() override;
    std::size_t GetPoolMemoryUsage() const override;

    void VectorCopy(const CFloatHandle& target, const CFloatHandle& source, int n) override;
    void VectorCopy(const CIntHandle& target, const CIntHandle& source, int n) override;
    void VectorFill(const CFloatHandle& target, float value, int n) override;
    void VectorFill(const CIntHandle& target, int value, int n) override;
    void VectorAdd(const CFloatHandle& first, const CFloatHandle& second, const CFloatHandle& result, int n) override;
    void VectorEltwiseMultiply(const CFloatHandle& first, const CFloatHandle& second, const CFloatHandle& result,
        int n) override;
    void VectorMultiply(const CFloatHandle& first, const CFloatHandle& result, int n, float multiplier) override;
    void VectorSigmoid(const CFloatHandle& first, const CFloatHandle& result, int n) override;
    void VectorTanh(const CFloatHandle& first, const CFloatHandle& result, int n) override;
    void VectorReLU(const CFloatHandle& first, const CFloatHandle& result, int n, float upperThreshold) override;
    void VectorLeakyReLU(const CFloatHandle& first, const CFloatHandle& result, int n, float alpha) override;

    void MatrixSoftmaxByRows(const CFloatHandle& matrix, int height, int width, const CFloatHandle& result) override;
    void AddVectorToMatrixRows(int batchSize, const CFloatHandle& matrix, const CFloatHandle& result, int height,
        int width, const CFloatHandle& vector) override;
    void SetVectorToMatrixRows(const CFloatHandle& result, int height, int width, const CFloatHandle& vector) override;
    void MultiplyMatrixByTransposedMatrix(const CFloatHandle& first, int firstHeight, int firstWidth,
        const CFloatHandle& second, int secondHeight, const CFloatHandle& result) override;
    void MultiplyMatrixByMatrix(const CFloatHandle& first, int firstHeight, int firstWidth,
        const CFloatHandle& second, int secondWidth, const CFloatHandle& result) override;
    void MultiplySparseMatrixByMatrix(int height, int width, int resultWidth, const CSparseMatrixDesc& first,
        const CFloatHandle& second, const CFloatHandle& result) override;
    void LinearInterpolation(const CFloatHandle& data, const CFloatHandle& result, TInterpolationCoords coords,
        TInterpolationRound round, int objectCount, int scaledAxis, int objectSize, float scale) override;

    void BlobConvolution(const CConvolutionDesc& desc, const CFloatHandle& input, const CFloatHandle& filter,
        const CFloatHandle* freeTerms, const CFloatHandle& output) override;
    void BlobSparseConvolution(const CConvolutionDesc& desc, const CFloatHandle& input,
        const CSparseMatrixDesc& filter, const CFloatHandle* freeTerms, const CFloatHandle& output) override;
    void BlobMaxPooling(const CPoolingDesc& desc, const CFloatHandle& input, const CFloatHandle& output) override;
    void BlobMeanPooling(const CPoolingDesc& desc, const CFloatHandle& input, const CFloatHandle& output) override;
    void BlobUpsampling2D(const CBlobDesc& input, const CFloatHandle& inputData, int heightCopy, int widthCopy,
        const CBlobDesc& output, const CFloatHandle& outputData) override;
    void BlobMergeByDim(TBlobDim dim, const CBlobDesc* partDescs, const CMemoryHandle* parts, int count,
        const CBlobDesc& wholeDesc, const CMemoryHandle& whole) override;
    void BlobSplitByDim(TBlobDim dim, const CBlobDesc& wholeDesc, const CMemoryHandle& whole,
        const CBlobDesc* partDescs, const CMemoryHandle* parts, int count) override;

private:
    const bool keepsFreedBlocks;
    mutable std::mutex poolLock;
    // Freed blocks by their size class.
    std::multimap<std::size_t, void*> pool;
    std::size_t pooledBytes = 0;
    std::atomic<std::size_t> poolLimitMiB{0};

    // The address of a handle of this engine; internal error for a null
    // handle or one of another engine.
    template<class T>
    T* address(const CTypedMemoryHandle<T>& handle) const;
    void* rawAddress(const CMemoryHandle& handle) const;
    template<class T>
    CTypedMemoryHandle<T> handleOf(T* at) { return CTypedMemoryHandle<T>(this, at); }
    void checkPooling(const CPoolingDesc& desc) const;
    // Internal error unless the compressed rows of `matrix` fit height x width.
    void checkSparse(int height, int width, const CSparseMatrixDesc& matrix) const;
    // The convolution of unit strides over many channels, as products of
    // shifted padded input rows, split over at most `threads` threads.
    void rowConvolution(const CConvolutionDesc& desc, const CFloatHandle& input, const CFloatHandle& filter,
        const CFloatHandle* freeTerms, const CFloatHandle& output, int threads);
    // The 3 x 3 convolution of unit strides and dilations by minimal
    // filtering, split over at most `threads` threads.
    void winogradConvolution(const CConvolutionDesc& desc, const CFloatHandle& input, const CFloatHandle& filter,
        const CFloatHandle* freeTerms, const CFloatHandle& output, int threads);
    // The sparse convolution through minimal filtering of its dense filter.
    void minimalFilteringOfSparse(const CConvolutionDesc& desc, const CFloatHandle& input,
        const CSparseMatrixDesc& filter, const CFloatHandle* freeTerms, const CFloatHandle& output);
    template<class T>
    void copyValues(const CTypedMemoryHandle<T>& target, const CTypedMemoryHandle<T>& source, int n);
    template<class T>
    void fillValues(const CTypedMemoryHandle<T>& target, T value, int n);
    // result[i] = op(first[i]) and result[i] = op(first[i], second[i]) for
    // i < n; nothing is touched when n is 0.
    template<class TOp>
    void mapValues(const CFloatHandle& first, const CFloatHandle& result, int n, TOp op);
    template<class TOp>
    void zipValues(const CFloatHandle& first, const CFloatHandle& second, const CFloatHandle& result, int n, TOp op);
};

} // namespace VexML
