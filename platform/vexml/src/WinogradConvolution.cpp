/*
 * Computes 3x3 convolutions by the Winograd method, which makes each 2x2 output tile from a 4x4
 * input patch. TransformWinogradFilters prepares the filters once. Then, for a run of tiles,
 * TransformWinogradInput writes the transformed patches, MultiplyWinogradTiles multiplies them by
 * the filters with a separate matrix product for each of the 16 points, and
 * TransformWinogradOutput turns the products into pixels. These three steps must get the same
 * blockTiles, which fixes the distance between the points' matrices. They use AVX2 and FMA
 * instructions, so HasWinogradKernels has to be asked first.
 */
#include "WinogradConvolution.h"
#include <algorithm>
#include <immintrin.h>

namespace VexML {

namespace {

// Lanes [0, count) of a vector of eight floats.
__attribute__((target("avx2,fma"))) inline __m256i laneMask(int count)
{
    // A count of 3 sets lanes 0 to 2 and clears the rest; 0 clears them all.
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Lanes outside the mask read as zero and their memory is not touched, so a tail never reads past
// the end of a row.
template<bool Masked>
__attribute__((target("avx2,fma"))) inline __m256 loadLanes(const float* from, __m256i mask)
{
    if constexpr(Masked) {
        return _mm256_maskload_ps(from, mask);
    } else {
        (void)mask;
        return _mm256_loadu_ps(from);
    }
}

// Lanes outside the mask leave memory as it was. This matters for tails: the next floats belong to
// the next tile or pixel, which may already be written.
template<bool Masked>
__attribute__((target("avx2,fma"))) inline void storeLanes(float* to, __m256i mask, __m256 values)
{
    if constexpr(Masked) {
        _mm256_maskstore_ps(to, mask, values);
    } else {
        (void)mask;
        _mm256_storeu_ps(to, values);
    }
}

// B^T d B for eight channels from `offset` on of the 16 patch pixels (row
// by row), each transformed value to its point's matrix.
template<bool Masked>
__attribute__((target("avx2,fma"))) inline void transformPatch(const float* const* pixels, int offset, __m256i mask,
    float* target, std::size_t pointStride)
{
    // The patch is read completely before anything is stored. The first pass combines its rows,
    // the second its columns. A patch of ones gives rows of 0, 2, 0, 0 after the first pass, and
    // in the end 4 at point 5 and 0 elsewhere.
    __m256 d[16];
    for(int k = 0; k < 16; ++k) {
        d[k] = loadLanes<Masked>(pixels[k] + offset, mask);
    }
    __m256 t[16];
    for(int s = 0; s < 4; ++s) {
        t[s] = _mm256_sub_ps(d[s], d[8 + s]);
        t[4 + s] = _mm256_add_ps(d[4 + s], d[8 + s]);
        t[8 + s] = _mm256_sub_ps(d[8 + s], d[4 + s]);
        t[12 + s] = _mm256_sub_ps(d[4 + s], d[12 + s]);
    }
    for(int r = 0; r < 4; ++r) {
        const __m256* row = t + 4 * r;
        float* to = target + static_cast<std::size_t>(4 * r) * pointStride + offset;
        storeLanes<Masked>(to, mask, _mm256_sub_ps(row[0], row[2]));
        storeLanes<Masked>(to + pointStride, mask, _mm256_add_ps(row[1], row[2]));
        storeLanes<Masked>(to + 2 * pointStride, mask, _mm256_sub_ps(row[2], row[1]));
        storeLanes<Masked>(to + 3 * pointStride, mask, _mm256_sub_ps(row[1], row[3]));
    }
}

// A^T m A plus the free terms for eight filters from `offset` on: the
// outputs of the tile that lie inside the image.
template<bool Masked>
__attribute__((target("avx2,fma"))) inline void transformProducts(const float* products, std::size_t pointStride,
    const float* freeTerms, int offset, __m256i mask, float* const* outputs)
{
    // Full loads are fine even for a tail, as the rows of products are padded to whole filter
    // blocks. Only the free terms and the outputs need the mask.
    __m256 m[16];
    for(int k = 0; k < 16; ++k) {
        m[k] = _mm256_loadu_ps(products + static_cast<std::size_t>(k) * pointStride + offset);
    }
    // Undoes both transforms, rows first. If only point 5 is set, to 9, then s[1] and s[5] are 9
    // and the four outputs are 9 each. That is what a filter of ones gives on an input of ones: 4
    // from the patch times 2.25 from the filter.
    __m256 s[8];
    for(int col = 0; col < 4; ++col) {
        s[col] = _mm256_add_ps(_mm256_add_ps(m[col], m[4 + col]), m[8 + col]);
        s[4 + col] = _mm256_sub_ps(_mm256_sub_ps(m[4 + col], m[8 + col]), m[12 + col]);
    }
    const __m256 bias = freeTerms != nullptr ? loadLanes<Masked>(freeTerms + offset, mask) : _mm256_setzero_ps();
    for(int a = 0; a < 2; ++a) {
        const __m256* row = s + 4 * a;
        // A null output is a pixel beyond the image's edge, which occurs when the height or width
        // is odd.
        if(outputs[2 * a] != nullptr) {
            storeLanes<Masked>(outputs[2 * a] + offset, mask,
                _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(row[0], row[1]), row[2]), bias));
        }
        if(outputs[2 * a + 1] != nullptr) {
            storeLanes<Masked>(outputs[2 * a + 1] + offset, mask,
                _mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(row[1], row[2]), row[3]), bias));
        }
    }
}

// c[r][0..16) = sum over p of a[r][p] x b[p][0..16) for `Rows` rows of a
// (row stride lda) and c (row stride ldc); b is depth x 16, aligned.
template<int Rows>
__attribute__((target("avx2,fma"))) inline void multiplyGroup(const float* a, int lda, const float* b, int depth,
    float* c, int ldc)
{
    // Two registers of sums per row are kept across the whole loop over depth. Six rows take 12
    // registers, which with b0, b1 and x stays within the 16 that AVX2 has.
    __m256 low[Rows];
    __m256 high[Rows];
#pragma GCC unroll 8
    for(int r = 0; r < Rows; ++r) {
        low[r] = _mm256_setzero_ps();
        high[r] = _mm256_setzero_ps();
    }
    for(int p = 0; p < depth; ++p) {
        // Aligned loads fault on an address that is not a multiple of 32 bytes. Each step through
        // the filters is a multiple of 16 floats, so it is enough that the filter buffer itself is
        // aligned.
        const __m256 b0 = _mm256_load_ps(b + 16 * p);
        const __m256 b1 = _mm256_load_ps(b + 16 * p + 8);
#pragma GCC unroll 8
        for(int r = 0; r < Rows; ++r) {
            const __m256 x = _mm256_broadcast_ss(a + static_cast<std::size_t>(r) * lda + p);
            low[r] = _mm256_fmadd_ps(x, b0, low[r]);
            high[r] = _mm256_fmadd_ps(x, b1, high[r]);
        }
    }
#pragma GCC unroll 8
    for(int r = 0; r < Rows; ++r) {
        // Overwrites c instead of adding to it, so products needs no clearing beforehand.
        _mm256_storeu_ps(c + static_cast<std::size_t>(r) * ldc, low[r]);
        _mm256_storeu_ps(c + static_cast<std::size_t>(r) * ldc + 8, high[r]);
    }
}

// Where tile `tile` (counted through all objects) lies.
struct CTilePlace {
    long long Object;
    int Row;
    int Column;
};

// With 9 tiles per object and 3 per row, tile 13 is in object 1 with a rest of 4, which is row 1,
// column 1.
CTilePlace placeOf(const CConvolutionDesc& desc, long long tile)
{
    const long long perObject = WinogradTilesPerObject(desc.Output);
    // Rounded up, so that an odd width gets a last tile that is half outside the image: width 5
    // has 3 tiles.
    const int tilesW = (desc.Output.Width() + 1) / 2;
    const long long rest = tile % perObject;
    return CTilePlace{tile / perObject, static_cast<int>(rest / tilesW), static_cast<int>(rest % tilesW)};
}

} // namespace

bool HasWinogradKernels()
{
    // The processor is asked once and the answer is kept.
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}

// Writes one matrix per point. In it, filters lie in blocks, and within a block the values of all
// its filters for one channel are adjacent, the order in which multiplyGroup loads them. With
// blocks of 16 and 3 channels, filter 17 and channel 2 land at 48 + 32 + 1 = 81.
void TransformWinogradFilters(const float* filter, int filterCount, int channels, float* transformed)
{
    const int padded = WinogradPaddedFilters(filterCount);
    const std::size_t pointValues = static_cast<std::size_t>(padded) * channels;
    // Clears the places of the padding filters, which the loops below never write, so their
    // products come out as zero for finite input.
    std::fill_n(transformed, WinogradPoints * pointValues, 0.0f);
    for(int f = 0; f < filterCount; ++f) {
        float* block = transformed + static_cast<std::size_t>(f / WinogradFilterBlock) * channels * WinogradFilterBlock
            + f % WinogradFilterBlock;
        for(int c = 0; c < channels; ++c) {
            float g[3][3];
            for(int dy = 0; dy < 3; ++dy) {
                for(int dx = 0; dx < 3; ++dx) {
                    // The source holds filter by filter, then row, column and channel, with the
                    // channel changing fastest.
                    g[dy][dx] = filter[(static_cast<std::size_t>(f) * 9 + dy * 3 + dx) * channels + c];
                }
            }
            // G g, then (G g) G^T.
            float t[4][3];
            // For a filter of ones the column pass gives rows of 1, 1.5, 0.5, 1, and the row pass
            // then gives 1.5 * 1.5 = 2.25 at point 5.
            for(int dx = 0; dx < 3; ++dx) {
                t[0][dx] = g[0][dx];
                t[1][dx] = 0.5f * (g[0][dx] + g[1][dx] + g[2][dx]);
                t[2][dx] = 0.5f * (g[0][dx] - g[1][dx] + g[2][dx]);
                t[3][dx] = g[2][dx];
            }
            for(int r = 0; r < 4; ++r) {
                const float u[4] = {t[r][0], 0.5f * (t[r][0] + t[r][1] + t[r][2]),
                    0.5f * (t[r][0] - t[r][1] + t[r][2]), t[r][2]};
                for(int col = 0; col < 4; ++col) {
                    block[static_cast<std::size_t>(4 * r + col) * pointValues
                        + static_cast<std::size_t>(c) * WinogradFilterBlock] = u[col];
                }
            }
        }
    }
}

__attribute__((target("avx2,fma"))) void TransformWinogradInput(const CConvolutionDesc& desc, const float* input,
    long long firstTile, int tiles, int blockTiles, const float* zeros, float* patches)
{
    const int channels = desc.Input.Channels();
    const int inH = desc.Input.Height();
    const int inW = desc.Input.Width();
    // Based on blockTiles, not tiles, so a shorter last run keeps the same layout.
    const std::size_t pointStride = static_cast<std::size_t>(blockTiles) * channels;
    // With 19 channels, 16 go in two full vectors and the last 3 through the masked version.
    const int whole = channels / 8 * 8;
    const __m256i tail = laneMask(channels - whole);
    for(int i = 0; i < tiles; ++i) {
        const CTilePlace place = placeOf(desc, firstTile + i);
        const float* image = input + place.Object * desc.Input.ObjectSize();
        const float* pixels[16];
        for(int r = 0; r < 4; ++r) {
            // Patches start every 2 pixels but are 4 wide, so neighbours overlap by 2. With a
            // padding of 1, the first patch covers rows -1 to 2.
            const int sy = 2 * place.Row + r - desc.PaddingHeight;
            for(int s = 0; s < 4; ++s) {
                const int sx = 2 * place.Column + s - desc.PaddingWidth;
                // Pixels in the padding all read the same zeros, which must hold at least one
                // value per channel.
                pixels[4 * r + s] = sy < 0 || sy >= inH || sx < 0 || sx >= inW ? zeros
                    : image + (static_cast<std::size_t>(sy) * inW + sx) * channels;
            }
        }
        float* target = patches + static_cast<std::size_t>(i) * channels;
        for(int c = 0; c < whole; c += 8) {
            transformPatch<false>(pixels, c, tail, target, pointStride);
        }
        if(whole < channels) {
            transformPatch<true>(pixels, whole, tail, target, pointStride);
        }
    }
}

__attribute__((target("avx2,fma"))) void MultiplyWinogradTiles(const float* patches, const float* filters, int tiles,
    int blockTiles, int channels, int paddedFilters, float* products)
{
    // The points do not depend on each other: each has its own patches, filters and products.
    for(int point = 0; point < WinogradPoints; ++point) {
        const float* a = patches + static_cast<std::size_t>(point) * blockTiles * channels;
        float* c = products + static_cast<std::size_t>(point) * blockTiles * paddedFilters;
        const float* pointFilters = filters + static_cast<std::size_t>(point) * paddedFilters * channels;
        // One filter block at a time is run against the tiles, so its values are reused from the
        // cache for each group.
        for(int block = 0; block < paddedFilters; block += WinogradFilterBlock) {
            const float* b = pointFilters + static_cast<std::size_t>(block) * channels;
            int t = 0;
            for(; t + WinogradTileGroup <= tiles; t += WinogradTileGroup) {
                multiplyGroup<WinogradTileGroup>(a + static_cast<std::size_t>(t) * channels, channels, b, channels,
                    c + static_cast<std::size_t>(t) * paddedFilters + block, paddedFilters);
            }
            const float* rest = a + static_cast<std::size_t>(t) * channels;
            float* restTarget = c + static_cast<std::size_t>(t) * paddedFilters + block;
            // Must cover each possible remainder below WinogradTileGroup; a larger group would
            // need more cases, or the products of its last tiles would stay unwritten.
            switch(tiles - t) {
                case 5:
                    multiplyGroup<5>(rest, channels, b, channels, restTarget, paddedFilters);
                    break;
                case 4:
                    multiplyGroup<4>(rest, channels, b, channels, restTarget, paddedFilters);
                    break;
                case 3:
                    multiplyGroup<3>(rest, channels, b, channels, restTarget, paddedFilters);
                    break;
                case 2:
                    multiplyGroup<2>(rest, channels, b, channels, restTarget, paddedFilters);
                    break;
                case 1:
                    multiplyGroup<1>(rest, channels, b, channels, restTarget, paddedFilters);
                    break;
                default:
                    break;
            }
        }
    }
}

__attribute__((target("avx2,fma"))) void TransformWinogradOutput(const CConvolutionDesc& desc, const float* products,
    const float* freeTerms, long long firstTile, int tiles, int blockTiles, float* output)
{
    const int filterCount = desc.Filter.ObjectCount();
    const int paddedFilters = WinogradPaddedFilters(filterCount);
    const int outH = desc.Output.Height();
    const int outW = desc.Output.Width();
    // Here a row is as wide as the padded filter count, as MultiplyWinogradTiles wrote it, while
    // the image below uses the true count.
    const std::size_t pointStride = static_cast<std::size_t>(blockTiles) * paddedFilters;
    const int whole = filterCount / 8 * 8;
    const __m256i tail = laneMask(filterCount - whole);
    for(int i = 0; i < tiles; ++i) {
        const CTilePlace place = placeOf(desc, firstTile + i);
        float* image = output + place.Object * desc.Output.ObjectSize();
        float* outputs[4];
        for(int a = 0; a < 2; ++a) {
            const int y = 2 * place.Row + a;
            for(int b = 0; b < 2; ++b) {
                const int x = 2 * place.Column + b;
                // For an output width of 5, the tile in column 2 covers x = 4 and x = 5, and the
                // second gets null. The positions outside are computed with the tile but not
                // stored.
                outputs[2 * a + b] = y < outH && x < outW
                    ? image + (static_cast<std::size_t>(y) * outW + x) * filterCount : nullptr;
            }
        }
        const float* tileProducts = products + static_cast<std::size_t>(i) * paddedFilters;
        for(int f = 0; f < whole; f += 8) {
            transformProducts<false>(tileProducts, pointStride, freeTerms, f, tail, outputs);
        }
        if(whole < filterCount) {
            transformProducts<true>(tileProducts, pointStride, freeTerms, whole, tail, outputs);
        }
    }
}

} // namespace VexML
