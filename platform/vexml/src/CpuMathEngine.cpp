#include "CpuMathEngine.h"
#include "WinogradConvolution.h"
#include "brioobj/Errors.h"
#include "brioobj/Memory.h"
#include "brioobj/System.h"
#include <algorithm>
#include <atomic>
#include <cblas.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <immintrin.h>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

namespace VexML {

namespace {

// Blocks are aligned for vector loads and carry a header before the data.
constexpr std::size_t BlockAlignment = 64;
constexpr std::size_t SizeClass = 256;

struct CBlockHeader {
    void* block;
    std::size_t size;
};

constexpr std::size_t HeaderRoom = (sizeof(CBlockHeader) + BlockAlignment - 1) / BlockAlignment * BlockAlignment;

CBlockHeader* headerOf(void* data)
{
    return reinterpret_cast<CBlockHeader*>(static_cast<char*>(data) - sizeof(CBlockHeader));
}

std::size_t sizeClassOf(std::size_t bytes)
{
    if(bytes > std::numeric_limits<std::size_t>::max() / 2) {
        BObj::ThrowMemoryException();
    }
    return std::max<std::size_t>(SizeClass, (bytes + SizeClass - 1) / SizeClass * SizeClass);
}

void* allocateBlock(std::size_t size)
{
    void* block = BObj::doAlloc(size + HeaderRoom + BlockAlignment);
    const auto start = reinterpret_cast<std::uintptr_t>(block) + HeaderRoom;
    void* data = reinterpret_cast<void*>((start + BlockAlignment - 1) / BlockAlignment * BlockAlignment);
    *headerOf(data) = CBlockHeader{block, size};
    return data;
}

void freeBlock(void* data) noexcept
{
    BObj::doFree(headerOf(data)->block);
}

inline float sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

// A flat convolution's blobs agree: the filter's channels are the input's,
// one output channel per filter, one output object per input object.
void checkConvolutionBlobs(const CBlobDesc& in, const CBlobDesc& f, const CBlobDesc& out)
{
    BObjAssert(in.Depth() == 1 && f.Depth() == 1 && out.Depth() == 1 && f.Channels() == in.Channels());
    BObjAssert(out.Channels() == f.ObjectCount() && out.ObjectCount() == in.ObjectCount());
}

} // namespace

CCpuMathEngine::~CCpuMathEngine()
{
    CleanUp();
}

void* CCpuMathEngine::rawAddress(const CMemoryHandle& handle) const
{
    // Every engine of this library keeps its data in host memory, so a
    // handle of any CPU engine can be used here (a network may hold layers
    // made on the default engine).
    if(handle.IsNull() || (handle.GetMathEngine() != static_cast<const IMathEngine*>(this)
        && dynamic_cast<const CCpuMathEngine*>(handle.GetMathEngine()) == nullptr)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return handle.address;
}

template<class T>
T* CCpuMathEngine::address(const CTypedMemoryHandle<T>& handle) const
{
    return static_cast<T*>(rawAddress(handle));
}

CMemoryHandle CCpuMathEngine::HeapAlloc(std::size_t bytes)
{
    const std::size_t size = sizeClassOf(bytes);
    {
        std::lock_guard<std::mutex> guard(poolLock);
        const auto found = pool.find(size);
        if(found != pool.end()) {
            void* data = found->second;
            pool.erase(found);
            pooledBytes -= size;
            return CMemoryHandle(this, data);
        }
    }
    return CMemoryHandle(this, allocateBlock(size));
}

void CCpuMathEngine::HeapFree(const CMemoryHandle& handle)
{
    if(handle.IsNull()) {
        return;
    }
    void* data = rawAddress(handle);
    const std::size_t size = headerOf(data)->size;
    const std::size_t limit = poolLimitMiB.load();
    if(keepsFreedBlocks && (limit == 0 || size <= limit * 1024 * 1024)) {
        std::lock_guard<std::mutex> guard(poolLock);
        pool.emplace(size, data);
        pooledBytes += size;
        return;
    }
    freeBlock(data);
}

void CCpuMathEngine::CleanUp()
{
    std::multimap<std::size_t, void*> blocks;
    {
        std::lock_guard<std::mutex> guard(poolLock);
        blocks.swap(pool);
        pooledBytes = 0;
    }
    for(const auto& entry : blocks) {
        freeBlock(entry.second);
    }
}

std::size_t CCpuMathEngine::GetPoolMemoryUsage() const
{
    std::lock_guard<std::mutex> guard(poolLock);
    return pooledBytes;
}

void CCpuMathEngine::DataExchangeRaw(const CMemoryHandle& target, const void* source, std::size_t bytes)
{
    if(bytes > 0) {
        BObjAssert(source != nullptr);
        std::memmove(rawAddress(target), source, bytes);
    }
}

void CCpuMathEngine::DataExchangeRaw(void* target, const CMemoryHandle& source, std::size_t bytes)
{
    if(bytes > 0) {
        BObjAssert(target != nullptr);
        std::memmove(target, rawAddress(source), bytes);
    }
}

// The engine's memory is host memory: a buffer is the memory itself.
void* CCpuMathEngine::GetBuffer(const CMemoryHandle& handle, std::size_t position, std::size_t, bool)
{
    return static_cast<char*>(rawAddress(handle)) + position;
}

void CCpuMathEngine::ReleaseBuffer(const CMemoryHandle& handle, void* buffer, bool)
{
    rawAddress(handle);
    BObjAssert(buffer != nullptr);
}

template<class T>
void CCpuMathEngine::copyValues(const CTypedMemoryHandle<T>& target, const CTypedMemoryHandle<T>& source, int n)
{
    BObjAssert(n >= 0);
    if(n > 0) {
        std::memmove(address(target), address(source), static_cast<std::size_t>(n) * sizeof(T));
    }
}

template<class T>
void CCpuMathEngine::fillValues(const CTypedMemoryHandle<T>& target, T value, int n)
{
    BObjAssert(n >= 0);
    if(n > 0) {
        std::fill_n(address(target), n, value);
    }
}

void CCpuMathEngine::VectorCopy(const CFloatHandle& target, const CFloatHandle& source, int n)
{
    copyValues(target, source, n);
}

void CCpuMathEngine::VectorCopy(const CIntHandle& target, const CIntHandle& source, int n)
{
    copyValues(target, source, n);
}

void CCpuMathEngine::VectorFill(const CFloatHandle& target, float value, int n)
{
    fillValues(target, value, n);
}

void CCpuMathEngine::VectorFill(const CIntHandle& target, int value, int n)
{
    fillValues(target, value, n);
}

template<class TOp>
void CCpuMathEngine::mapValues(const CFloatHandle& first, const CFloatHandle& result, int n, TOp op)
{
    BObjAssert(n >= 0);
    if(n == 0) {
        return;
    }
    const float* a = address(first);
    float* c = address(result);
    for(int i = 0; i < n; ++i) {
        c[i] = op(a[i]);
    }
}

template<class TOp>
void CCpuMathEngine::zipValues(const CFloatHandle& first, const CFloatHandle& second, const CFloatHandle& result,
    int n, TOp op)
{
    BObjAssert(n >= 0);
    if(n == 0) {
        return;
    }
    const float* a = address(first);
    const float* b = address(second);
    float* c = address(result);
    for(int i = 0; i < n; ++i) {
        c[i] = op(a[i], b[i]);
    }
}

void CCpuMathEngine::VectorAdd(const CFloatHandle& first, const CFloatHandle& second, const CFloatHandle& result,
    int n)
{
    zipValues(first, second, result, n, [](float a, float b) { return a + b; });
}

void CCpuMathEngine::VectorEltwiseMultiply(const CFloatHandle& first, const CFloatHandle& second,
    const CFloatHandle& result, int n)
{
    zipValues(first, second, result, n, [](float a, float b) { return a * b; });
}

void CCpuMathEngine::VectorMultiply(const CFloatHandle& first, const CFloatHandle& result, int n, float multiplier)
{
    mapValues(first, result, n, [multiplier](float a) { return a * multiplier; });
}

void CCpuMathEngine::VectorSigmoid(const CFloatHandle& first, const CFloatHandle& result, int n)
{
    mapValues(first, result, n, [](float a) { return sigmoid(a); });
}

void CCpuMathEngine::VectorTanh(const CFloatHandle& first, const CFloatHandle& result, int n)
{
    mapValues(first, result, n, [](float a) { return std::tanh(a); });
}

void CCpuMathEngine::VectorReLU(const CFloatHandle& first, const CFloatHandle& result, int n, float upperThreshold)
{
    mapValues(first, result, n, [upperThreshold](float a) {
        const float value = std::max(a, 0.0f);
        return upperThreshold > 0 ? std::min(value, upperThreshold) : value;
    });
}

void CCpuMathEngine::VectorLeakyReLU(const CFloatHandle& first, const CFloatHandle& result, int n, float alpha)
{
    mapValues(first, result, n, [alpha](float a) { return a > 0 ? a : alpha * a; });
}

void CCpuMathEngine::MatrixSoftmaxByRows(const CFloatHandle& matrix, int height, int width, const CFloatHandle& result)
{
    BObjAssert(height >= 0 && width >= 1);
    if(height == 0) {
        return;
    }
    const float* in = address(matrix);
    float* out = address(result);
    for(int row = 0; row < height; ++row) {
        const float* x = in + static_cast<std::size_t>(row) * width;
        float* y = out + static_cast<std::size_t>(row) * width;
        const float maximum = *std::max_element(x, x + width);
        float sum = 0;
        for(int i = 0; i < width; ++i) {
            y[i] = std::exp(x[i] - maximum);
            sum += y[i];
        }
        for(int i = 0; i < width; ++i) {
            y[i] /= sum;
        }
    }
}

void CCpuMathEngine::AddVectorToMatrixRows(int batchSize, const CFloatHandle& matrix, const CFloatHandle& result,
    int height, int width, const CFloatHandle& vector)
{
    BObjAssert(batchSize >= 0 && height >= 0 && width >= 0);
    const long long rows = static_cast<long long>(batchSize) * height;
    if(rows == 0 || width == 0) {
        return;
    }
    const float* in = address(matrix);
    float* out = address(result);
    const float* v = address(vector);
    for(long long row = 0; row < rows; ++row) {
        const float* x = in + row * width;
        float* y = out + row * width;
        for(int i = 0; i < width; ++i) {
            y[i] = x[i] + v[i];
        }
    }
}

void CCpuMathEngine::SetVectorToMatrixRows(const CFloatHandle& result, int height, int width,
    const CFloatHandle& vector)
{
    BObjAssert(height >= 0 && width >= 0);
    if(height == 0 || width == 0) {
        return;
    }
    float* out = address(result);
    const float* v = address(vector);
    for(long long row = 0; row < height; ++row) {
        std::memcpy(out + row * width, v, static_cast<std::size_t>(width) * sizeof(float));
    }
}

void CCpuMathEngine::MultiplyMatrixByTransposedMatrix(const CFloatHandle& first, int firstHeight, int firstWidth,
    const CFloatHandle& second, int secondHeight, const CFloatHandle& result)
{
    BObjAssert(firstHeight >= 0 && firstWidth >= 1 && secondHeight >= 0);
    if(firstHeight == 0 || secondHeight == 0) {
        return;
    }
    if(firstHeight == 1) {
        // One row (a fully connected layer on one object): the BLAS's matrix
        // by vector product is several times faster than its matrix product.
        cblas_sgemv(CblasRowMajor, CblasNoTrans, secondHeight, firstWidth, 1.0f, address(second), firstWidth,
            address(first), 1, 0.0f, address(result), 1);
        return;
    }
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, firstHeight, secondHeight, firstWidth, 1.0f,
        address(first), firstWidth, address(second), firstWidth, 0.0f, address(result), secondHeight);
}

void CCpuMathEngine::MultiplyMatrixByMatrix(const CFloatHandle& first, int firstHeight, int firstWidth,
    const CFloatHandle& second, int secondWidth, const CFloatHandle& result)
{
    BObjAssert(firstHeight >= 0 && firstWidth >= 1 && secondWidth >= 0);
    if(firstHeight == 0 || secondWidth == 0) {
        return;
    }
    if(firstHeight == 1) {
        cblas_sgemv(CblasRowMajor, CblasTrans, firstWidth, secondWidth, 1.0f, address(second), secondWidth,
            address(first), 1, 0.0f, address(result), 1);
        return;
    }
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, firstHeight, secondWidth, firstWidth, 1.0f,
        address(first), firstWidth, address(second), secondWidth, 0.0f, address(result), secondWidth);
}

void CCpuMathEngine::LinearInterpolation(const CFloatHandle& data, const CFloatHandle& result,
    TInterpolationCoords coords, TInterpolationRound round, int objectCount, int scaledAxis, int objectSize,
    float scale)
{
    BObjAssert(objectCount >= 0 && scaledAxis >= 1 && objectSize >= 0 && scale > 0);
    BObjAssert(round == IR_None);
    const long long newAxisLong = std::llround(static_cast<double>(scaledAxis) * scale);
    BObjAssert(newAxisLong <= std::numeric_limits<int>::max());
    const int newAxis = static_cast<int>(std::max(1LL, newAxisLong));
    if(objectCount == 0 || objectSize == 0) {
        return;
    }
    const float* in = address(data);
    float* out = address(result);
    for(int o = 0; o < newAxis; ++o) {
        double position = 0;
        switch(coords) {
            case IC_Asymmetric:
                position = o / static_cast<double>(scale);
                break;
            case IC_HalfPixel:
                position = (o + 0.5) / static_cast<double>(scale) - 0.5;
                break;
            case IC_AlignCorners:
                position = newAxis > 1 ? static_cast<double>(o) * (scaledAxis - 1) / (newAxis - 1) : 0.0;
                break;
            default:
                BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        position = std::clamp(position, 0.0, static_cast<double>(scaledAxis - 1));
        const int low = static_cast<int>(position);
        const int high = std::min(low + 1, scaledAxis - 1);
        const float t = static_cast<float>(position - low);
        for(long long object = 0; object < objectCount; ++object) {
            const float* a = in + (object * scaledAxis + low) * objectSize;
            const float* b = in + (object * scaledAxis + high) * objectSize;
            float* y = out + (object * newAxis + o) * objectSize;
            for(int i = 0; i < objectSize; ++i) {
                y[i] = a[i] + (b[i] - a[i]) * t;
            }
        }
    }
}

namespace {

// The float values of one part's band of the im2col patch matrix: small
// enough to stay in the cache of the core that multiplies it.
constexpr long long PatchBandValues = 1LL << 17;
// The fewest multiply-adds worth a thread of their own.
constexpr long long PartMultiplyAdds = 1LL << 18;

// Keeps the BLAS single-threaded while any convolution of the process runs:
// a convolution splits its work over threads of its own, each multiplying
// with one BLAS thread. The thread count set before the first of them is the
// count they use and is restored when the last of them returns.
class CSerialBlasScope {
public:
    CSerialBlasScope()
    {
        CState& state = sharedState();
        std::lock_guard<std::mutex> guard(state.Lock);
        if(state.Users++ == 0) {
            state.Threads = std::max(1, openblas_get_num_threads());
            if(state.Threads > 1) {
                openblas_set_num_threads(1);
            }
        }
        threads = state.Threads;
    }
    ~CSerialBlasScope()
    {
        CState& state = sharedState();
        std::lock_guard<std::mutex> guard(state.Lock);
        if(--state.Users == 0 && state.Threads > 1) {
            openblas_set_num_threads(state.Threads);
        }
    }
    CSerialBlasScope(const CSerialBlasScope&) = delete;
    CSerialBlasScope& operator=(const CSerialBlasScope&) = delete;

    // The BLAS thread count set outside every convolution.
    int Threads() const { return threads; }
    // The same count, whether or not a convolution runs now.
    static int ConfiguredThreads()
    {
        CState& state = sharedState();
        std::lock_guard<std::mutex> guard(state.Lock);
        return state.Users > 0 ? state.Threads : std::max(1, openblas_get_num_threads());
    }

private:
    struct CState {
        std::mutex Lock;
        int Users = 0;
        int Threads = 1;
    };
    int threads = 1;

    static CState& sharedState()
    {
        static CState state;
        return state;
    }
};

// Runs body(part) for every part below `parts`, the first on the calling
// thread and each other on a thread of its own (on the calling thread too
// when no thread can be started), and returns when all are done.
template<class TBody>
void runParts(int parts, const TBody& body)
{
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(parts - 1));
    for(int part = 1; part < parts; ++part) {
        try {
            workers.emplace_back(std::cref(body), part);
        } catch(const std::system_error&) {
            body(part);
        }
    }
    body(0);
    for(std::thread& worker : workers) {
        worker.join();
    }
}

// Runs body(part, unit) for every unit below `units` on `parts` parts (as
// runParts), each part taking the next unit nobody has taken when it has
// finished one. On a loaded machine a part whose thread waits for a
// processor takes fewer units, instead of holding up the others at the end
// with a fixed share of its own.
template<class TBody>
void runUnits(int parts, long long units, const TBody& body)
{
    std::atomic<long long> next(0);
    runParts(parts, [&](int part) {
        for(long long unit = next.fetch_add(1, std::memory_order_relaxed); unit < units;
            unit = next.fetch_add(1, std::memory_order_relaxed)) {
            body(part, unit);
        }
    });
}

// Result columns multiplied together: the rows of the dense factor they
// touch stay in the cache while every sparse row adds into them.
constexpr int SparseColumnBlock = 128;

// Result columns summed in registers over every entry of a row.
constexpr int SparseColumnChunk = 16;

// result rows [rowBegin, rowEnd), columns [columnBegin, columnEnd) of a
// sparse x dense product whose compressed rows were checked.
void multiplySparseBlock(const int* rows, const int* columns, const float* values, const float* b, float* c,
    int resultWidth, int rowBegin, int rowEnd, int columnBegin, int columnEnd)
{
    for(int block = columnBegin; block < columnEnd; block += SparseColumnBlock) {
        const int blockEnd = std::min(columnEnd, block + SparseColumnBlock);
        for(int row = rowBegin; row < rowEnd; ++row) {
            float* y = c + static_cast<std::size_t>(row) * resultWidth;
            int column = block;
            for(; column + SparseColumnChunk <= blockEnd; column += SparseColumnChunk) {
                float sum[SparseColumnChunk] = {};
                for(int k = rows[row]; k < rows[row + 1]; ++k) {
                    const float value = values[k];
                    const float* x = b + static_cast<std::size_t>(columns[k]) * resultWidth + column;
                    for(int i = 0; i < SparseColumnChunk; ++i) {
                        sum[i] += value * x[i];
                    }
                }
                std::copy_n(sum, SparseColumnChunk, y + column);
            }
            for(; column < blockEnd; ++column) {
                float sum = 0;
                for(int k = rows[row]; k < rows[row + 1]; ++k) {
                    sum += values[k] * b[static_cast<std::size_t>(columns[k]) * resultWidth + column];
                }
                y[column] = sum;
            }
        }
    }
}

} // namespace

void CCpuMathEngine::checkSparse(int height, int width, const CSparseMatrixDesc& matrix) const
{
    BObjAssert(height >= 0 && width >= 0 && matrix.ElementCount >= 0);
    const int* rows = address(matrix.Rows);
    const int* columns = matrix.ElementCount > 0 ? address(matrix.Columns) : nullptr;
    BObjAssert(rows[0] >= 0 && rows[height] <= matrix.ElementCount);
    for(int row = 0; row < height; ++row) {
        BObjAssert(rows[row] <= rows[row + 1]);
    }
    for(int k = rows[0]; k < rows[height]; ++k) {
        BObjAssert(columns[k] >= 0 && columns[k] < width);
    }
    if(matrix.ElementCount > 0) {
        address(matrix.Values);
    }
}

void CCpuMathEngine::MultiplySparseMatrixByMatrix(int height, int width, int resultWidth,
    const CSparseMatrixDesc& first, const CFloatHandle& second, const CFloatHandle& result)
{
    BObjAssert(height >= 0 && width >= 0 && resultWidth >= 0 && first.ElementCount >= 0);
    if(height == 0 || resultWidth == 0) {
        return;
    }
    checkSparse(height, width, first);
    const int* rows = address(first.Rows);
    const int* columns = first.ElementCount > 0 ? address(first.Columns) : nullptr;
    const float* values = first.ElementCount > 0 ? address(first.Values) : nullptr;
    const float* b = address(second);
    float* c = address(result);
    // Wide results split by columns, narrow ones by rows.
    const long long work = static_cast<long long>(rows[height] - rows[0] + height) * resultWidth;
    const bool byColumns = resultWidth >= 2 * SparseColumnBlock;
    const int units = byColumns ? (resultWidth + SparseColumnBlock - 1) / SparseColumnBlock : height;
    const int parts = static_cast<int>(std::min<long long>({CSerialBlasScope::ConfiguredThreads(),
        BObj::GetLogicalProcessorsCount(), units, std::max(1LL, work / PartMultiplyAdds)}));
    runParts(parts, [&](int part) {
        const int unitBegin = static_cast<int>(static_cast<long long>(units) * part / parts);
        const int unitEnd = static_cast<int>(static_cast<long long>(units) * (part + 1) / parts);
        if(byColumns) {
            multiplySparseBlock(rows, columns, values, b, c, resultWidth, 0, height, unitBegin * SparseColumnBlock,
                std::min(resultWidth, unitEnd * SparseColumnBlock));
        } else {
            multiplySparseBlock(rows, columns, values, b, c, resultWidth, unitBegin, unitEnd, 0, resultWidth);
        }
    });
}

namespace {

// A convolution laid out for its kernels: the input image of each object is
// height x width x channels, the filter filterCount x fH x fW x channels and
// the output image of each object outH x outW x filterCount.
struct CConvGeometry {
    const CConvolutionDesc& Desc;
    const float* Input;
    const float* Filter;
    const float* FreeTerms;
    float* Output;
    int PatchWidth;
    long long OutPixels;
    // Whether the input itself is the patch matrix (1 x 1 filter, unit
    // strides, no padding).
    bool Pointwise;
};

// Writes the patch-matrix row of output pixel (y, x) of `image`: window row,
// window column, channel, with zeros where the window leaves the input.
void fillPatchRow(const CConvolutionDesc& desc, const float* image, int y, int x, float* row)
{
    const int channels = desc.Input.Channels();
    const int inH = desc.Input.Height();
    const int inW = desc.Input.Width();
    const int fH = desc.Filter.Height();
    const int fW = desc.Filter.Width();
    const int sx0 = x * desc.StrideWidth - desc.PaddingWidth;
    for(int dy = 0; dy < fH; ++dy) {
        const int sy = y * desc.StrideHeight - desc.PaddingHeight + dy * desc.DilationHeight;
        float* part = row + static_cast<std::size_t>(dy) * fW * channels;
        if(sy < 0 || sy >= inH) {
            std::fill_n(part, fW * channels, 0.0f);
            continue;
        }
        const float* line = image + static_cast<long long>(sy) * inW * channels;
        if(desc.DilationWidth == 1 && sx0 >= 0 && sx0 + fW <= inW) {
            std::memcpy(part, line + static_cast<long long>(sx0) * channels,
                sizeof(float) * static_cast<std::size_t>(fW) * channels);
            continue;
        }
        for(int dx = 0; dx < fW; ++dx) {
            const int sx = sx0 + dx * desc.DilationWidth;
            float* cell = part + static_cast<std::size_t>(dx) * channels;
            if(sx < 0 || sx >= inW) {
                std::fill_n(cell, channels, 0.0f);
            } else {
                std::memcpy(cell, line + static_cast<long long>(sx) * channels,
                    sizeof(float) * static_cast<std::size_t>(channels));
            }
        }
    }
}

// Computes `count` output pixels from pixel `first` on, counted through all
// objects: the free terms (or zeros) plus the product of their patch rows
// (written to `patch`, unless pointwise) by the filter.
void convolvePixels(const CConvGeometry& g, long long first, int count, float* patch)
{
    const int filterCount = g.Desc.Filter.ObjectCount();
    float* result = g.Output + first * filterCount;
    if(g.FreeTerms != nullptr) {
        for(int i = 0; i < count; ++i) {
            std::memcpy(result + static_cast<long long>(i) * filterCount, g.FreeTerms,
                sizeof(float) * static_cast<std::size_t>(filterCount));
        }
    }
    const float* rows = g.Input + first * g.PatchWidth;
    if(!g.Pointwise) {
        const int outW = g.Desc.Output.Width();
        long long object = first / g.OutPixels;
        const long long pixel = first % g.OutPixels;
        int y = static_cast<int>(pixel / outW);
        int x = static_cast<int>(pixel % outW);
        for(int i = 0; i < count; ++i) {
            fillPatchRow(g.Desc, g.Input + object * g.Desc.Input.ObjectSize(), y, x,
                patch + static_cast<long long>(i) * g.PatchWidth);
            if(++x == outW) {
                x = 0;
                if(++y == g.Desc.Output.Height()) {
                    y = 0;
                    ++object;
                }
            }
        }
        rows = patch;
    }
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, count, filterCount, g.PatchWidth, 1.0f, rows, g.PatchWidth,
        g.Filter, g.PatchWidth, g.FreeTerms != nullptr ? 1.0f : 0.0f, result, filterCount);
}

// The fewest input channels for which a convolution multiplies shifted rows
// of the padded input directly (one product per window element, each as
// deep as the channels); fewer channels go through the patch matrix.
constexpr int RowProductChannels = 32;
// The output pixels (with the padded rows' extra columns) of one band of a
// row-product convolution.
constexpr int RowBandPixels = 2048;
// The most float values of one part's padded rows and products: wider
// inputs, with many channels, go through the patch matrix.
constexpr long long RowBandValues = 1LL << 20;

// The bands that each part of a many-part convolution should find to take.
constexpr long long BandsPerPart = 4;

// The most output rows of a band of a row-product convolution, 0 when not
// even one row fits RowBandValues.
int rowBandRows(const CConvolutionDesc& desc)
{
    const long long paddedWidth = desc.Input.Width() + 2LL * desc.PaddingWidth;
    const long long extraRows = static_cast<long long>(desc.Filter.Height() - 1) * desc.DilationHeight;
    // Values per band row, and those of the extra padded rows every band reads.
    const long long perRow = paddedWidth * (desc.Input.Channels() + desc.Filter.ObjectCount());
    const long long fixed = extraRows * paddedWidth * desc.Input.Channels();
    if(fixed + perRow > RowBandValues) {
        return 0;
    }
    return static_cast<int>(std::clamp<long long>(std::min(RowBandPixels / paddedWidth, (RowBandValues - fixed) / perRow),
        1, desc.Output.Height()));
}

// A convolution of unit strides and unit width dilation over inputs of at
// least RowProductChannels channels. Output row y, column x is the sum over
// window elements (dy, dx) of padded input pixel (y + dy * dilation, x + dx)
// times the filters' column of that element: with the padded rows laid end
// to end, the pixels a window element reads for consecutive outputs of a
// band are consecutive padded pixels, so each element is one matrix product
// of a band of shifted padded pixels (row stride = the channels) by the
// filters' slice, accumulated into the band's products (`PaddedWidth`
// columns a row, of which the first `Desc.Output.Width()` are outputs).
struct CRowConvGeometry {
    const CConvolutionDesc& Desc;
    const float* Input;
    const float* Filter;
    const float* FreeTerms;
    float* Output;
    int PaddedWidth;
    int BandRows;
    // Padded rows that a band of BandRows output rows reads.
    int BandInputRows;
};

// Output rows [firstRow, firstRow + rows) of `object`: the padded input rows
// they read into `padded`, the products into `products`, then the output.
void convolveRowBand(const CRowConvGeometry& g, int object, int firstRow, int rows, float* padded, float* products)
{
    const CConvolutionDesc& desc = g.Desc;
    const int channels = desc.Input.Channels();
    const int inH = desc.Input.Height();
    const int inW = desc.Input.Width();
    const int fH = desc.Filter.Height();
    const int fW = desc.Filter.Width();
    const int filterCount = desc.Filter.ObjectCount();
    const int outW = desc.Output.Width();
    const std::size_t rowValues = static_cast<std::size_t>(g.PaddedWidth) * channels;
    const int inputRows = rows + (fH - 1) * desc.DilationHeight;
    const float* image = g.Input + static_cast<long long>(object) * desc.Input.ObjectSize();
    for(int r = 0; r < inputRows; ++r) {
        const int sy = firstRow + r - desc.PaddingHeight;
        float* target = padded + static_cast<std::size_t>(r) * rowValues;
        if(sy < 0 || sy >= inH) {
            std::fill_n(target, rowValues, 0.0f);
            continue;
        }
        const std::size_t left = static_cast<std::size_t>(desc.PaddingWidth) * channels;
        const std::size_t inside = static_cast<std::size_t>(inW) * channels;
        std::fill_n(target, left, 0.0f);
        std::memcpy(target + left, image + static_cast<long long>(sy) * inside, sizeof(float) * inside);
        std::fill_n(target + left + inside, rowValues - left - inside, 0.0f);
    }
    // The last row's extra columns are left out, so that no product reads
    // beyond the band's padded rows.
    const int pixels = rows * g.PaddedWidth - (fW - 1);
    const int patchWidth = fH * fW * channels;
    for(int dy = 0; dy < fH; ++dy) {
        for(int dx = 0; dx < fW; ++dx) {
            const float* shifted =
                padded + static_cast<std::size_t>(dy) * desc.DilationHeight * rowValues + static_cast<std::size_t>(dx) * channels;
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, pixels, filterCount, channels, 1.0f, shifted, channels,
                g.Filter + static_cast<std::size_t>(dy * fW + dx) * channels, patchWidth, dy + dx == 0 ? 0.0f : 1.0f,
                products, filterCount);
        }
    }
    float* result = g.Output + static_cast<long long>(object) * desc.Output.ObjectSize()
        + static_cast<long long>(firstRow) * outW * filterCount;
    for(int r = 0; r < rows; ++r) {
        for(int x = 0; x < outW; ++x) {
            const float* product = products + (static_cast<std::size_t>(r) * g.PaddedWidth + x) * filterCount;
            float* cell = result + (static_cast<std::size_t>(r) * outW + x) * filterCount;
            if(g.FreeTerms != nullptr) {
                for(int f = 0; f < filterCount; ++f) {
                    cell[f] = product[f] + g.FreeTerms[f];
                }
            } else {
                std::memcpy(cell, product, sizeof(float) * static_cast<std::size_t>(filterCount));
            }
        }
    }
}

} // namespace

void CCpuMathEngine::rowConvolution(const CConvolutionDesc& desc, const CFloatHandle& input,
    const CFloatHandle& filter, const CFloatHandle* freeTerms, const CFloatHandle& output, int threads)
{
    const CBlobDesc& in = desc.Input;
    const CBlobDesc& out = desc.Output;
    const int paddedWidth = in.Width() + 2 * desc.PaddingWidth;
    BObjAssert(out.Width() <= paddedWidth - desc.Filter.Width() + 1);
    BObjAssert(out.Height() + (desc.Filter.Height() - 1) * desc.DilationHeight <= in.Height() + 2 * desc.PaddingHeight);
    const int largestBand = rowBandRows(desc);
    BObjAssert(largestBand >= 1);
    const long long rows = static_cast<long long>(out.Height()) * out.ObjectCount();
    const long long work = static_cast<long long>(out.BlobSize()) * desc.Filter.ObjectSize();
    const int parts = static_cast<int>(std::min<long long>({threads, rows, std::max(1LL, work / PartMultiplyAdds)}));
    // Bands of the rows of each object, taken by the parts one at a time:
    // with several parts, bands small enough that each part takes a few.
    const int bandRows = parts == 1 ? largestBand
        : static_cast<int>(std::clamp<long long>((rows + BandsPerPart * parts - 1) / (BandsPerPart * parts), 1,
            largestBand));
    const CRowConvGeometry g{desc, address(input), address(filter), freeTerms != nullptr ? address(*freeTerms) : nullptr,
        address(output), paddedWidth, bandRows, bandRows + (desc.Filter.Height() - 1) * desc.DilationHeight};
    const long long objectBands = (out.Height() + bandRows - 1) / bandRows;
    const std::size_t paddedValues =
        (static_cast<std::size_t>(g.BandInputRows) * paddedWidth * in.Channels() + 15) / 16 * 16;
    const std::size_t productValues =
        (static_cast<std::size_t>(bandRows) * paddedWidth * desc.Filter.ObjectCount() + 15) / 16 * 16;
    const CFloatHandle buffers = HeapAllocTyped<float>((paddedValues + productValues) * static_cast<std::size_t>(parts));
    float* bufferData = address(buffers);
    try {
        runUnits(parts, objectBands * out.ObjectCount(), [&](int part, long long band) {
            float* padded = bufferData + (paddedValues + productValues) * static_cast<std::size_t>(part);
            float* products = padded + paddedValues;
            const int object = static_cast<int>(band / objectBands);
            const int y = static_cast<int>(band % objectBands) * bandRows;
            convolveRowBand(g, object, y, std::min(bandRows, out.Height() - y), padded, products);
        });
    } catch(...) {
        HeapFree(buffers);
        throw;
    }
    HeapFree(buffers);
}

namespace {

// The fewest filters for which a 3 x 3 convolution goes through minimal
// filtering: its input transform costs as much as about four filters'
// multiply-adds.
constexpr int WinogradFilters = 16;
// The float values of one part's transformed patches and products: small
// enough to stay in the cache of the core that multiplies them.
constexpr long long WinogradBlockValues = 1LL << 16;
// The most float values of the transformed filters (4 MiB): every block of
// tiles reads them all, so larger ones, beyond the caches, cost more than
// the products save (512 x 512 channels on 16 x 16 pixels took 1.5 times
// as long as the shifted rows); they go through the shifted rows, whose
// buffers are bounded.
constexpr long long WinogradFilterValues = 1LL << 20;
// The fewest tiles for which the filters are worth transforming: the
// transform of a filter's channel costs about what 50 tiles' products save
// on it (512 to 64 channels on 8 x 8 pixels took twice as long as the
// shifted rows), and both grow with the filters and channels.
constexpr long long WinogradTiles = 128;

bool isWinogradConvolution(const CConvolutionDesc& desc)
{
    return desc.Filter.Height() == 3 && desc.Filter.Width() == 3 && desc.StrideHeight == 1 && desc.StrideWidth == 1
        && desc.DilationHeight == 1 && desc.DilationWidth == 1 && desc.Input.Channels() >= RowProductChannels
        && desc.Filter.ObjectCount() >= WinogradFilters
        && static_cast<long long>(WinogradPoints) * WinogradPaddedFilters(desc.Filter.ObjectCount())
                * desc.Input.Channels() <= WinogradFilterValues
        && WinogradTilesPerObject(desc.Output) * desc.Output.ObjectCount() >= WinogradTiles && HasWinogradKernels();
}

std::size_t wholeLines(long long values)
{
    return static_cast<std::size_t>((values + 15) / 16 * 16);
}

} // namespace

void CCpuMathEngine::winogradConvolution(const CConvolutionDesc& desc, const CFloatHandle& input,
    const CFloatHandle& filter, const CFloatHandle* freeTerms, const CFloatHandle& output, int threads)
{
    const CBlobDesc& in = desc.Input;
    const CBlobDesc& out = desc.Output;
    BObjAssert(out.Height() <= in.Height() + 2 * desc.PaddingHeight - 2
        && out.Width() <= in.Width() + 2 * desc.PaddingWidth - 2);
    const int channels = in.Channels();
    const int paddedFilters = WinogradPaddedFilters(desc.Filter.ObjectCount());
    const long long tiles = WinogradTilesPerObject(out) * out.ObjectCount();
    // Blocks of tiles in whole groups of the product kernel, taken by the
    // parts one at a time.
    const long long fitting = WinogradBlockValues / (static_cast<long long>(WinogradPoints) * (channels + paddedFilters));
    const long long groups = (tiles + WinogradTileGroup - 1) / WinogradTileGroup;
    const int blockTiles = static_cast<int>(
        std::clamp<long long>(fitting / WinogradTileGroup, 1, groups) * WinogradTileGroup);
    const long long blocks = (tiles + blockTiles - 1) / blockTiles;
    const long long work = static_cast<long long>(out.BlobSize()) * desc.Filter.ObjectSize();
    const int parts = static_cast<int>(std::min<long long>({threads, blocks, std::max(1LL, work / PartMultiplyAdds)}));
    // Every buffer, counted before the one allocation: the transformed
    // filters, the zeros the padding reads, each part's patches and products.
    const std::size_t filterValues = wholeLines(static_cast<long long>(WinogradPoints) * paddedFilters * channels);
    const std::size_t zeroValues = wholeLines(channels);
    const std::size_t patchValues = wholeLines(static_cast<long long>(WinogradPoints) * blockTiles * channels);
    const std::size_t productValues = wholeLines(static_cast<long long>(WinogradPoints) * blockTiles * paddedFilters);
    const CFloatHandle buffers = HeapAllocTyped<float>(
        filterValues + zeroValues + (patchValues + productValues) * static_cast<std::size_t>(parts));
    float* filters = address(buffers);
    float* zeros = filters + filterValues;
    float* partBuffers = zeros + zeroValues;
    const float* image = address(input);
    const float* terms = freeTerms != nullptr ? address(*freeTerms) : nullptr;
    float* result = address(output);
    try {
        TransformWinogradFilters(address(filter), desc.Filter.ObjectCount(), channels, filters);
        std::fill_n(zeros, zeroValues, 0.0f);
        runUnits(parts, blocks, [&](int part, long long block) {
            float* patches = partBuffers + (patchValues + productValues) * static_cast<std::size_t>(part);
            float* products = patches + patchValues;
            const long long first = block * blockTiles;
            const int count = static_cast<int>(std::min<long long>(blockTiles, tiles - first));
            TransformWinogradInput(desc, image, first, count, blockTiles, zeros, patches);
            MultiplyWinogradTiles(patches, filters, count, blockTiles, channels, paddedFilters, products);
            TransformWinogradOutput(desc, products, terms, first, count, blockTiles, result);
        });
    } catch(...) {
        HeapFree(buffers);
        throw;
    }
    HeapFree(buffers);
}

void CCpuMathEngine::BlobConvolution(const CConvolutionDesc& desc, const CFloatHandle& input,
    const CFloatHandle& filter, const CFloatHandle* freeTerms, const CFloatHandle& output)
{
    const CBlobDesc& in = desc.Input;
    const CBlobDesc& f = desc.Filter;
    const CBlobDesc& out = desc.Output;
    checkConvolutionBlobs(in, f, out);
    BObjAssert(desc.StrideHeight >= 1 && desc.StrideWidth >= 1 && desc.DilationHeight >= 1 && desc.DilationWidth >= 1);
    const long long outPixels = static_cast<long long>(out.Height()) * out.Width();
    const bool pointwise = f.Height() == 1 && f.Width() == 1 && desc.StrideHeight == 1 && desc.StrideWidth == 1
        && desc.PaddingHeight == 0 && desc.PaddingWidth == 0 && out.Height() == in.Height() && out.Width() == in.Width();
    const CConvGeometry g{desc, address(input), address(filter), freeTerms != nullptr ? address(*freeTerms) : nullptr,
        address(output), f.Height() * f.Width() * in.Channels(), outPixels, pointwise};
    const long long pixels = outPixels * in.ObjectCount();
    if(pixels == 0) {
        return;
    }

    const CSerialBlasScope blas;
    if(isWinogradConvolution(desc)) {
        winogradConvolution(desc, input, filter, freeTerms, output,
            std::min(blas.Threads(), BObj::GetLogicalProcessorsCount()));
        return;
    }
    if(!pointwise && desc.StrideHeight == 1 && desc.StrideWidth == 1 && desc.DilationWidth == 1
        && in.Channels() >= RowProductChannels && rowBandRows(desc) >= 1) {
        rowConvolution(desc, input, filter, freeTerms, output,
            std::min(blas.Threads(), BObj::GetLogicalProcessorsCount()));
        return;
    }
    // Contiguous runs of output pixels, one per part, each multiplied band by
    // band with one BLAS thread and a patch buffer of its own.
    const long long work = pixels * g.PatchWidth * f.ObjectCount();
    const int parts = static_cast<int>(std::min<long long>({std::min(blas.Threads(), BObj::GetLogicalProcessorsCount()),
        pixels, std::max(1LL, work / PartMultiplyAdds)}));
    const int bandPixels = static_cast<int>(std::clamp<long long>(PatchBandValues / g.PatchWidth, 1,
        (pixels + parts - 1) / parts));
    // Each band starts on a cache line.
    const std::size_t bandValues = pointwise ? 0
        : (static_cast<std::size_t>(bandPixels) * g.PatchWidth + 15) / 16 * 16;
    CFloatHandle patches;
    if(!pointwise) {
        patches = HeapAllocTyped<float>(bandValues * static_cast<std::size_t>(parts));
    }
    float* patchData = pointwise ? nullptr : address(patches);
    try {
        runParts(parts, [&](int part) {
            const long long end = pixels * (part + 1) / parts;
            float* patch = pointwise ? nullptr : patchData + bandValues * static_cast<std::size_t>(part);
            for(long long first = pixels * part / parts; first < end; first += bandPixels) {
                convolvePixels(g, first, static_cast<int>(std::min<long long>(bandPixels, end - first)), patch);
            }
        });
    } catch(...) {
        HeapFree(patches);
        throw;
    }
    HeapFree(patches);
}

namespace {

// Output pixels of a sparse convolution summed together in registers: twelve
// vectors for each broadcast weight (64 and 112 were slower).
constexpr int SparseConvChunk = 96;
// The channels whose plane values a sparse convolution reads through every
// filter before it goes on to the next channels.
constexpr int SparseGroupChannels = 16;
// Floats of a memory page and of a cache line.
constexpr std::size_t PageFloats = 4096 / sizeof(float);
constexpr std::size_t LineFloats = 64 / sizeof(float);
// The float values of a band's planes: about what a core's second-level
// cache holds.
constexpr long long SparseBandValues = 1LL << 17;

// A sparse convolution of unit strides over the input's channels laid out as
// zero-padded planes end to end: output (y, x) of filter f is the sum over
// the filter's stored weights w at window element (dy, dx) of channel c of
// w x plane c at padded (y + dy, x + dx). With the output counted along the
// padded rows (PaddedWidth columns a row, of which the first Output.Width()
// are outputs), the plane values a weight multiplies for consecutive outputs
// are consecutive, at the weight's offset from the output's position.
struct CSparseConvGeometry {
    const CConvolutionDesc& Desc;
    const int* Rows;
    const float* Values;
    // The offset in the planes of every stored weight.
    const int* Offsets;
    // The stored weights of filter f on channel group q (SparseGroupChannels
    // channels) are those from GroupStarts[f * (Groups + 1) + q] to the next.
    const int* GroupStarts;
    int Groups;
    const float* FreeTerms;
    int PaddedWidth;
    // The distance from one channel's plane to the next.
    std::size_t PlaneStride;
};

// sums[f][i] for filters f and the SparseConvChunk outputs from `planes` on.
// Channel group by channel group, each through every filter: what a group's
// weights read of the planes stays in the nearest cache while the filters
// use it, and each filter's sums continue from where the previous group left
// them (the same additions in the same order as in one pass).
void sumSparseChunkPlain(const CSparseConvGeometry& g, const float* planes, float* sums)
{
    const int filterCount = g.Desc.Filter.ObjectCount();
    std::fill_n(sums, static_cast<std::size_t>(filterCount) * SparseConvChunk, 0.0f);
    for(int q = 0; q < g.Groups; ++q) {
        for(int f = 0; f < filterCount; ++f) {
            const int* starts = g.GroupStarts + static_cast<std::size_t>(f) * (g.Groups + 1) + q;
            float* sum = sums + static_cast<std::size_t>(f) * SparseConvChunk;
            for(int k = starts[0]; k < starts[1]; ++k) {
                const float w = g.Values[k];
                const float* x = planes + g.Offsets[k];
                for(int i = 0; i < SparseConvChunk; ++i) {
                    sum[i] += w * x[i];
                }
            }
        }
    }
}

__attribute__((target("avx2,fma"))) void sumSparseChunkAvx2(const CSparseConvGeometry& g, const float* planes,
    float* sums)
{
    static_assert(SparseConvChunk % 8 == 0, "whole vectors of eight floats");
    constexpr int Vectors = SparseConvChunk / 8;
    const int filterCount = g.Desc.Filter.ObjectCount();
    std::fill_n(sums, static_cast<std::size_t>(filterCount) * SparseConvChunk, 0.0f);
    for(int q = 0; q < g.Groups; ++q) {
        for(int f = 0; f < filterCount; ++f) {
            const int* starts = g.GroupStarts + static_cast<std::size_t>(f) * (g.Groups + 1) + q;
            if(starts[0] == starts[1]) {
                continue;
            }
            float* target = sums + static_cast<std::size_t>(f) * SparseConvChunk;
            __m256 s[Vectors];
            for(int v = 0; v < Vectors; ++v) {
                s[v] = _mm256_loadu_ps(target + 8 * v);
            }
            for(int k = starts[0]; k < starts[1]; ++k) {
                const __m256 w = _mm256_set1_ps(g.Values[k]);
                const float* x = planes + g.Offsets[k];
                for(int v = 0; v < Vectors; ++v) {
                    s[v] = _mm256_fmadd_ps(w, _mm256_loadu_ps(x + 8 * v), s[v]);
                }
            }
            for(int v = 0; v < Vectors; ++v) {
                _mm256_storeu_ps(target + 8 * v, s[v]);
            }
        }
    }
}

bool HasAvx2Fma()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}

// The rows of an 8 x 8 block of floats made its columns.
__attribute__((target("avx2"))) inline void transpose8x8(__m256 (&r)[8])
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
    const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
    const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
    const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// Pixels [x, x + 8) of channels [c, c + 8) of a height x width x channels
// row to their planes' row.
__attribute__((target("avx2"))) void spreadPixelBlock(const float* pixels, int channels, float* target,
    std::size_t planeStride)
{
    __m256 r[8];
    for(int i = 0; i < 8; ++i) {
        r[i] = _mm256_loadu_ps(pixels + static_cast<std::size_t>(i) * channels);
    }
    transpose8x8(r);
    for(int i = 0; i < 8; ++i) {
        _mm256_storeu_ps(target + static_cast<std::size_t>(i) * planeStride, r[i]);
    }
}

// Padded rows [firstRow, endRow) of every plane from the object's
// height x width x channels image, row firstRow at the planes' start.
void fillSparsePlanes(const CSparseConvGeometry& g, const float* image, int firstRow, int endRow, float* planes)
{
    const CConvolutionDesc& desc = g.Desc;
    const int channels = desc.Input.Channels();
    const int inW = desc.Input.Width();
    const bool avx2 = HasAvx2Fma();
    for(int r = firstRow; r < endRow; ++r) {
        float* row = planes + static_cast<std::size_t>(r - firstRow) * g.PaddedWidth;
        const int sy = r - desc.PaddingHeight;
        for(int c = 0; c < channels; ++c) {
            float* planeRow = row + static_cast<std::size_t>(c) * g.PlaneStride;
            if(sy < 0 || sy >= desc.Input.Height()) {
                std::fill_n(planeRow, g.PaddedWidth, 0.0f);
            } else {
                std::fill_n(planeRow, desc.PaddingWidth, 0.0f);
                std::fill(planeRow + desc.PaddingWidth + inW, planeRow + g.PaddedWidth, 0.0f);
            }
        }
        if(sy < 0 || sy >= desc.Input.Height()) {
            continue;
        }
        const float* source = image + static_cast<std::size_t>(sy) * inW * channels;
        float* target = row + desc.PaddingWidth;
        // Blocks of 8 pixels by 8 channels turned over in registers, so that
        // the planes are written a vector at a time; the rest value by value.
        const int blockChannels = avx2 ? channels / 8 * 8 : 0;
        const int blockPixels = avx2 ? inW / 8 * 8 : 0;
        for(int c = 0; c < blockChannels; c += 8) {
            for(int x = 0; x < blockPixels; x += 8) {
                spreadPixelBlock(source + static_cast<std::size_t>(x) * channels + c, channels,
                    target + static_cast<std::size_t>(c) * g.PlaneStride + x, g.PlaneStride);
            }
        }
        for(int x = 0; x < inW; ++x) {
            const float* pixel = source + static_cast<std::size_t>(x) * channels;
            for(int c = x < blockPixels ? blockChannels : 0; c < channels; ++c) {
                target[static_cast<std::size_t>(c) * g.PlaneStride + x] = pixel[c];
            }
        }
    }
}

// Outputs [i, i + 8) of filters [f, f + 8) from the chunk's sums, plus the
// free terms, to eight consecutive output cells.
__attribute__((target("avx2"))) void writeSumBlock(const float* sums, const float* freeTerms, int filterCount,
    float* cells)
{
    __m256 r[8];
    for(int k = 0; k < 8; ++k) {
        r[k] = _mm256_loadu_ps(sums + static_cast<std::size_t>(k) * SparseConvChunk);
    }
    transpose8x8(r);
    const __m256 terms = freeTerms != nullptr ? _mm256_loadu_ps(freeTerms) : _mm256_setzero_ps();
    for(int k = 0; k < 8; ++k) {
        _mm256_storeu_ps(cells + static_cast<std::size_t>(k) * filterCount, _mm256_add_ps(r[k], terms));
    }
}

// The outputs of `rows` output rows from planes that start at their first
// row's padded input row, to `result` (the first row's output cells).
void sparseConvRows(const CSparseConvGeometry& g, const float* planes, int rows, float* sums, float* result)
{
    const CConvolutionDesc& desc = g.Desc;
    const int filterCount = desc.Filter.ObjectCount();
    const int outW = desc.Output.Width();
    const long long outputs = static_cast<long long>(rows) * g.PaddedWidth;
    const long long endChunk = (outputs + SparseConvChunk - 1) / SparseConvChunk;
    const bool avx2 = HasAvx2Fma();
    const int blockFilters = filterCount / 8 * 8;
    for(long long chunk = 0; chunk < endChunk; ++chunk) {
        const long long first = chunk * SparseConvChunk;
        if(avx2) {
            sumSparseChunkAvx2(g, planes + first, sums);
        } else {
            sumSparseChunkPlain(g, planes + first, sums);
        }
        const int count = static_cast<int>(std::min<long long>(SparseConvChunk, outputs - first));
        int y = static_cast<int>(first / g.PaddedWidth);
        int x = static_cast<int>(first % g.PaddedWidth);
        for(int i = 0; i < count;) {
            if(x >= outW) {
                // The columns past the outputs, up to the next row.
                i += g.PaddedWidth - x;
                x = 0;
                ++y;
                continue;
            }
            float* cell = result + (static_cast<std::size_t>(y) * outW + x) * filterCount;
            if(avx2 && i + 8 <= count && x + 8 <= outW) {
                // Eight outputs of one row: their sums turned over eight
                // filters at a time.
                for(int f = 0; f < blockFilters; f += 8) {
                    writeSumBlock(sums + static_cast<std::size_t>(f) * SparseConvChunk + i,
                        g.FreeTerms != nullptr ? g.FreeTerms + f : nullptr, filterCount, cell + f);
                }
                for(int k = 0; k < 8; ++k) {
                    for(int f = blockFilters; f < filterCount; ++f) {
                        cell[static_cast<std::size_t>(k) * filterCount + f]
                            = sums[static_cast<std::size_t>(f) * SparseConvChunk + i + k]
                            + (g.FreeTerms != nullptr ? g.FreeTerms[f] : 0.0f);
                    }
                }
                i += 8;
                x += 8;
                continue;
            }
            for(int f = 0; f < filterCount; ++f) {
                cell[f] = sums[static_cast<std::size_t>(f) * SparseConvChunk + i]
                    + (g.FreeTerms != nullptr ? g.FreeTerms[f] : 0.0f);
            }
            ++i;
            ++x;
        }
    }
}

} // namespace

namespace {

// Whether a 3 x 3 convolution that minimal filtering serves is faster
// through it than through the stored weights alone: minimal filtering does
// 16/36 of the direct multiply-adds on every weight, the sparse sums one
// multiply-add per stored weight at a lower rate. For 64 to 64 channels on
// 256 x 256 pixels both took as long with about 21% of the weights kept at
// one thread (the sparse sums with 10% kept 17-18 ms, 20% 28 ms, 30% 37 ms;
// minimal filtering 29-30 ms whatever the weights), and with 17-18% at all
// threads, where minimal filtering shares out better (20% kept took 1.08 to
// 1.14 times as long); from a sixth on, the dense filter's minimal
// filtering is used.
bool prefersMinimalFiltering(long long stored, long long weights)
{
    return stored * 6 > weights;
}

} // namespace

void CCpuMathEngine::minimalFilteringOfSparse(const CConvolutionDesc& desc, const CFloatHandle& input,
    const CSparseMatrixDesc& filter, const CFloatHandle* freeTerms, const CFloatHandle& output)
{
    // The dense filter of the stored weights, filterCount x window, which is
    // the filter's layout: row r's weight at column k is filter value
    // r x window + k.
    const int window = desc.Filter.ObjectSize();
    const CFloatHandle dense = HeapAllocTyped<float>(static_cast<std::size_t>(desc.Filter.BlobSize()));
    try {
        float* weights = address(dense);
        std::fill_n(weights, desc.Filter.BlobSize(), 0.0f);
        const int* rows = address(filter.Rows);
        const int* columns = address(filter.Columns);
        const float* values = address(filter.Values);
        for(int row = 0; row < desc.Filter.ObjectCount(); ++row) {
            for(int k = rows[row]; k < rows[row + 1]; ++k) {
                weights[static_cast<std::size_t>(row) * window + columns[k]] = values[k];
            }
        }
        // As the dense layer runs it.
        const CSerialBlasScope blas;
        winogradConvolution(desc, input, dense, freeTerms, output,
            std::min(blas.Threads(), BObj::GetLogicalProcessorsCount()));
    } catch(...) {
        HeapFree(dense);
        throw;
    }
    HeapFree(dense);
}

void CCpuMathEngine::BlobSparseConvolution(const CConvolutionDesc& desc, const CFloatHandle& input,
    const CSparseMatrixDesc& filter, const CFloatHandle* freeTerms, const CFloatHandle& output)
{
    const CBlobDesc& in = desc.Input;
    const CBlobDesc& f = desc.Filter;
    const CBlobDesc& out = desc.Output;
    checkConvolutionBlobs(in, f, out);
    BObjAssert(desc.StrideHeight == 1 && desc.StrideWidth == 1 && desc.DilationHeight == 1 && desc.DilationWidth == 1);
    BObjAssert(desc.PaddingHeight >= 0 && desc.PaddingWidth >= 0);
    const int paddedHeight = in.Height() + 2 * desc.PaddingHeight;
    const int paddedWidth = in.Width() + 2 * desc.PaddingWidth;
    BObjAssert(out.Height() >= 0 && out.Height() + f.Height() - 1 <= paddedHeight);
    BObjAssert(out.Width() >= 0 && out.Width() + f.Width() - 1 <= paddedWidth);
    const int columns = f.Height() * f.Width() * in.Channels();
    checkSparse(f.ObjectCount(), columns, filter);
    if(out.BlobSize() == 0) {
        return;
    }
    if(isWinogradConvolution(desc) && prefersMinimalFiltering(filter.ElementCount, f.BlobSize())) {
        minimalFilteringOfSparse(desc, input, filter, freeTerms, output);
        return;
    }
    const int* rows = address(filter.Rows);
    const int* entryColumns = filter.ElementCount > 0 ? address(filter.Columns) : nullptr;
    // Bands of output rows, each with the padded input rows it reads laid
    // out as planes in a buffer of its part's that stays in the core's
    // cache while the chunks read it (the whole image's planes did not).
    const int bandRows = std::clamp(
        static_cast<int>(SparseBandValues / (static_cast<long long>(in.Channels()) * paddedWidth)) - (f.Height() - 1),
        1, out.Height());
    const std::size_t planeSize = static_cast<std::size_t>(bandRows + f.Height() - 1) * paddedWidth;
    // Planes a whole number of pages and one cache line apart: a chunk reads
    // the same columns of every channel, which at a distance of a whole
    // number of pages would all fall into the same few sets of the cache.
    const std::size_t planeStride = (planeSize + PageFloats - 1) / PageFloats * PageFloats + LineFloats;
    BObjAssert(planeStride * in.Channels() < static_cast<std::size_t>(std::numeric_limits<int>::max()) / 2);
    // Each row's weights in the order of their offsets, so that consecutive
    // weights read neighbouring plane values.
    const float* entryValues = filter.ElementCount > 0 ? address(filter.Values) : nullptr;
    const std::size_t entries = static_cast<std::size_t>(std::max(0, rows[f.ObjectCount()]));
    std::vector<std::pair<int, float>> sorted(entries);
    for(int k = rows[0]; k < rows[f.ObjectCount()]; ++k) {
        const int element = entryColumns[k] / in.Channels();
        const int channel = entryColumns[k] % in.Channels();
        sorted[static_cast<std::size_t>(k)] = {static_cast<int>(channel * planeStride)
            + element / f.Width() * paddedWidth + element % f.Width(), entryValues[k]};
    }
    std::vector<int> offsets(entries);
    std::vector<float> values(entries);
    for(int row = 0; row < f.ObjectCount(); ++row) {
        std::sort(sorted.begin() + rows[row], sorted.begin() + rows[row + 1]);
        for(int k = rows[row]; k < rows[row + 1]; ++k) {
            offsets[static_cast<std::size_t>(k)] = sorted[static_cast<std::size_t>(k)].first;
            values[static_cast<std::size_t>(k)] = sorted[static_cast<std::size_t>(k)].second;
        }
    }
    // Where each filter's weights of each channel group start (they are in
    // the order of their channels).
    const int groups = (in.Channels() + SparseGroupChannels - 1) / SparseGroupChannels;
    std::vector<int> groupStarts(static_cast<std::size_t>(f.ObjectCount()) * (groups + 1));
    for(int row = 0; row < f.ObjectCount(); ++row) {
        int* starts = groupStarts.data() + static_cast<std::size_t>(row) * (groups + 1);
        int k = rows[row];
        for(int q = 0; q < groups; ++q) {
            starts[q] = k;
            while(k < rows[row + 1]
                && offsets[static_cast<std::size_t>(k)] / static_cast<long long>(planeStride) < (q + 1LL) * SparseGroupChannels) {
                ++k;
            }
        }
        starts[groups] = rows[row + 1];
    }
    const CSparseConvGeometry g{desc, rows, values.data(), offsets.data(), groupStarts.data(), groups,
        freeTerms != nullptr ? address(*freeTerms) : nullptr, paddedWidth, planeStride};

    // The last chunk reads up to a chunk and a window row past the planes.
    const std::size_t planeValues = planeStride * in.Channels() + SparseConvChunk + paddedWidth + 16;
    const std::size_t sumValues = static_cast<std::size_t>(SparseConvChunk) * f.ObjectCount();
    const long long objectBands = (out.Height() + bandRows - 1) / bandRows;
    const long long bands = objectBands * in.ObjectCount();
    const long long work = static_cast<long long>(filter.ElementCount + f.ObjectCount()) * out.Height() * paddedWidth
        * in.ObjectCount();
    const int parts = static_cast<int>(std::min<long long>({CSerialBlasScope::ConfiguredThreads(),
        BObj::GetLogicalProcessorsCount(), bands, std::max(1LL, work / PartMultiplyAdds)}));
    const std::size_t partValues = planeValues + sumValues;
    const CFloatHandle buffers = HeapAllocTyped<float>(partValues * static_cast<std::size_t>(parts));
    try {
        for(int part = 0; part < parts; ++part) {
            // What lies between and after the planes is read for outputs left out.
            float* planes = address(buffers) + partValues * static_cast<std::size_t>(part);
            for(int c = 0; c < in.Channels(); ++c) {
                std::fill_n(planes + planeStride * static_cast<std::size_t>(c) + planeSize, planeStride - planeSize,
                    0.0f);
            }
            std::fill(planes + planeStride * static_cast<std::size_t>(in.Channels()), planes + planeValues, 0.0f);
        }
        // Bands taken by the parts one at a time.
        runUnits(parts, bands, [&](int part, long long unit) {
            float* planes = address(buffers) + partValues * static_cast<std::size_t>(part);
            const int object = static_cast<int>(unit / objectBands);
            const int firstRow = static_cast<int>(unit % objectBands) * bandRows;
            const int rowCount = std::min(bandRows, out.Height() - firstRow);
            const float* image = address(input) + static_cast<long long>(object) * in.ObjectSize();
            float* result = address(output) + static_cast<long long>(object) * out.ObjectSize()
                + static_cast<long long>(firstRow) * out.Width() * f.ObjectCount();
            fillSparsePlanes(g, image, firstRow, firstRow + rowCount + f.Height() - 1, planes);
            sparseConvRows(g, planes, rowCount, planes + planeValues, result);
        });
    } catch(...) {
        HeapFree(buffers);
        throw;
    }
    HeapFree(buffers);
}

void CCpuMathEngine::checkPooling(const CPoolingDesc& desc) const
{
    const CBlobDesc& in = desc.Input;
    const CBlobDesc& out = desc.Output;
    BObjAssert(desc.FilterHeight >= 1 && desc.FilterWidth >= 1 && desc.StrideHeight >= 1 && desc.StrideWidth >= 1);
    BObjAssert(in.ObjectCount() == out.ObjectCount() && in.Channels() == out.Channels());
    BObjAssert(in.Depth() == 1 && out.Depth() == 1);
    BObjAssert((out.Height() - 1) * desc.StrideHeight + desc.FilterHeight <= in.Height());
    BObjAssert((out.Width() - 1) * desc.StrideWidth + desc.FilterWidth <= in.Width());
}

namespace {

template<class TCombine, class TFinish>
void poolWindows(const CPoolingDesc& desc, const float* in, float* out, float initial, TCombine combine, TFinish finish)
{
    const int channels = desc.Input.Channels();
    const int inW = desc.Input.Width();
    for(int object = 0; object < desc.Input.ObjectCount(); ++object) {
        const float* image = in + static_cast<long long>(object) * desc.Input.ObjectSize();
        float* result = out + static_cast<long long>(object) * desc.Output.ObjectSize();
        for(int y = 0; y < desc.Output.Height(); ++y) {
            for(int x = 0; x < desc.Output.Width(); ++x) {
                float* cell = result + (static_cast<long long>(y) * desc.Output.Width() + x) * channels;
                std::fill_n(cell, channels, initial);
                for(int dy = 0; dy < desc.FilterHeight; ++dy) {
                    for(int dx = 0; dx < desc.FilterWidth; ++dx) {
                        const int sy = y * desc.StrideHeight + dy;
                        const int sx = x * desc.StrideWidth + dx;
                        const float* source = image + (static_cast<long long>(sy) * inW + sx) * channels;
                        for(int c = 0; c < channels; ++c) {
                            cell[c] = combine(cell[c], source[c]);
                        }
                    }
                }
                for(int c = 0; c < channels; ++c) {
                    cell[c] = finish(cell[c]);
                }
            }
        }
    }
}

} // namespace

void CCpuMathEngine::BlobMaxPooling(const CPoolingDesc& desc, const CFloatHandle& input, const CFloatHandle& output)
{
    checkPooling(desc);
    poolWindows(desc, address(input), address(output), -std::numeric_limits<float>::infinity(),
        [](float a, float b) { return std::max(a, b); }, [](float a) { return a; });
}

void CCpuMathEngine::BlobMeanPooling(const CPoolingDesc& desc, const CFloatHandle& input, const CFloatHandle& output)
{
    checkPooling(desc);
    const float area = static_cast<float>(desc.FilterHeight * desc.FilterWidth);
    poolWindows(desc, address(input), address(output), 0.0f, [](float a, float b) { return a + b; },
        [area](float a) { return a / area; });
}

void CCpuMathEngine::BlobUpsampling2D(const CBlobDesc& input, const CFloatHandle& inputData, int heightCopy,
    int widthCopy, const CBlobDesc& output, const CFloatHandle& outputData)
{
    BObjAssert(heightCopy >= 1 && widthCopy >= 1);
    BObjAssert(output.ObjectCount() == input.ObjectCount() && output.Height() == input.Height() * heightCopy
        && output.Width() == input.Width() * widthCopy && output.Depth() == input.Depth()
        && output.Channels() == input.Channels());
    const int cell = input.Depth() * input.Channels();
    const float* in = address(inputData);
    float* out = address(outputData);
    for(int object = 0; object < input.ObjectCount(); ++object) {
        const float* image = in + static_cast<long long>(object) * input.ObjectSize();
        float* result = out + static_cast<long long>(object) * output.ObjectSize();
        for(int y = 0; y < output.Height(); ++y) {
            const float* line = image + static_cast<long long>(y / heightCopy) * input.Width() * cell;
            float* target = result + static_cast<long long>(y) * output.Width() * cell;
            for(int x = 0; x < output.Width(); ++x) {
                std::memcpy(target + static_cast<long long>(x) * cell, line + static_cast<long long>(x / widthCopy) * cell,
                    sizeof(float) * static_cast<std::size_t>(cell));
            }
        }
    }
}

namespace {

// The blob as outer x (size along dim x inner) items.
void splitShape(const CBlobDesc& desc, TBlobDim dim, long long& outer, long long& inner)
{
    outer = 1;
    inner = 1;
    for(int d = 0; d < dim; ++d) {
        outer *= desc.DimSize(d);
    }
    for(int d = dim + 1; d < BD_Count; ++d) {
        inner *= desc.DimSize(d);
    }
}

void checkParts(TBlobDim dim, const CBlobDesc* partDescs, int count, const CBlobDesc& whole)
{
    BObjAssert(dim >= 0 && dim < BD_Count && count >= 1 && partDescs != nullptr);
    long long total = 0;
    for(int i = 0; i < count; ++i) {
        for(int d = 0; d < BD_Count; ++d) {
            BObjAssert(d == dim || partDescs[i].DimSize(d) == whole.DimSize(d));
        }
        total += partDescs[i].DimSize(dim);
    }
    BObjAssert(total == whole.DimSize(dim));
}

// Calls copy(part, wholeOffset, partOffset, values) for every run of values
// that part `part` shares with the whole blob (offsets in values).
template<class TCopy>
void forEachPartRun(TBlobDim dim, const CBlobDesc* partDescs, int count, const CBlobDesc& wholeDesc, TCopy copy)
{
    checkParts(dim, partDescs, count, wholeDesc);
    long long outer = 0;
    long long inner = 0;
    splitShape(wholeDesc, dim, outer, inner);
    const long long wholeRow = wholeDesc.DimSize(dim) * inner;
    long long offset = 0;
    for(int i = 0; i < count; ++i) {
        const long long partRow = partDescs[i].DimSize(dim) * inner;
        for(long long o = 0; o < outer; ++o) {
            copy(i, o * wholeRow + offset, o * partRow, partRow);
        }
        offset += partRow;
    }
}

} // namespace

void CCpuMathEngine::BlobMergeByDim(TBlobDim dim, const CBlobDesc* partDescs, const CMemoryHandle* parts, int count,
    const CBlobDesc& wholeDesc, const CMemoryHandle& whole)
{
    char* target = static_cast<char*>(rawAddress(whole));
    forEachPartRun(dim, partDescs, count, wholeDesc, [&](int part, long long wholeOffset, long long partOffset,
        long long values) {
        const char* source = static_cast<const char*>(rawAddress(parts[part]));
        std::memmove(target + wholeOffset * 4, source + partOffset * 4, static_cast<std::size_t>(values) * 4);
    });
}

void CCpuMathEngine::BlobSplitByDim(TBlobDim dim, const CBlobDesc& wholeDesc, const CMemoryHandle& whole,
    const CBlobDesc* partDescs, const CMemoryHandle* parts, int count)
{
    const char* source = static_cast<const char*>(rawAddress(whole));
    forEachPartRun(dim, partDescs, count, wholeDesc, [&](int part, long long wholeOffset, long long partOffset,
        long long values) {
        char* target = static_cast<char*>(rawAddress(parts[part]));
        std::memmove(target + partOffset * 4, source + wholeOffset * 4, static_cast<std::size_t>(values) * 4);
    });
}

BObj::CPtr<IMathEngine> CreateCpuMathEngine()
{
    return BObj::CPtr<IMathEngine>(new CCpuMathEngine);
}

IMathEngine& GetDefaultCpuMathEngine()
{
    // Held for the life of the process: blobs of any module may outlive statics.
    // It keeps no pool: no owner ever cleans it up, and the layers and blobs
    // made on it have the sizes of whatever models the process loads and
    // runs, so a pool would keep a block of every size it was ever given.
    static IMathEngine* engine = [] {
        IMathEngine* created = new CCpuMathEngine(false);
        created->AddRef();
        return created;
    }();
    return *engine;
}

CPoolBlobSizeLimitSwitcher::CPoolBlobSizeLimitSwitcher(IMathEngine& mathEngine, std::size_t limitMiB) :
    engine(mathEngine), previous(mathEngine.GetPoolBlobSizeLimit())
{
    engine.SetPoolBlobSizeLimit(limitMiB);
}

CPoolBlobSizeLimitSwitcher::~CPoolBlobSizeLimitSwitcher()
{
    engine.SetPoolBlobSizeLimit(previous);
}

} // namespace VexML
