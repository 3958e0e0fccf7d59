// The kernels of a 3 x 3 convolution of unit strides and dilations by
// minimal filtering F(2 x 2, 3 x 3): each 2 x 2 block of outputs (a tile)
// is A^T [(G g G^T) . (B^T d B)] A, where d is the 4 x 4 patch of the
// padded input the tile reads, g a filter's 3 x 3 window of one channel and
// . the element-wise product summed over the channels. The 16 element-wise
// products, summed over the channels, are 16 matrix products of the tiles'
// transformed patches (tiles x channels) by the transformed filters
// (channels x filters): 16 multiply-adds where the direct sum takes 36.
// G has halves and B and A only ones, so the transforms of values with few
// significant bits are exact.
//
// Layouts: the input is height x width x channels for each object, the
// filter filterCount x 3 x 3 x channels, the output outH x outW x
// filterCount. The transformed filters are, for each of the 16 points and
// each block of WinogradFilterBlock filters, channels x WinogradFilterBlock
// values (filters past the last are zeros). The transformed patches of a
// block of tiles are, for each point, tiles x channels; the products, for
// each point, tiles x the filters rounded up to a whole block.
#pragma once
#include "vexml/MathEngine.h"
#include <cstddef>

namespace VexML {

constexpr int WinogradPoints = 16;
// The filters that the product kernel computes together.
constexpr int WinogradFilterBlock = 16;
// The tiles that the product kernel computes together.
constexpr int WinogradTileGroup = 6;

// Whether this processor runs the kernels (AVX2 and FMA).
bool HasWinogradKernels();

// The filter count rounded up to a whole block.
inline int WinogradPaddedFilters(int filters)
{
    return (filters + WinogradFilterBlock - 1) / WinogradFilterBlock * WinogradFilterBlock;
}

// The tiles of one object's output (2 x 2 outputs each, the last row and
// column of tiles partly outside when a side is odd).
inline long long WinogradTilesPerObject(const CBlobDesc& output)
{
    return static_cast<long long>((output.Height() + 1) / 2) * ((output.Width() + 1) / 2);
}

// Writes the transformed filters (WinogradPoints x padded filters x
// channels values).
void TransformWinogradFilters(const float* filter, int filterCount, int channels, float* transformed);

// The transformed patches of tiles [firstTile, firstTile + tiles), counted
// through all objects, into `patches` (WinogradPoints x blockTiles x
// channels). `zeros` holds at least `channels` zeros (what the padding reads).
void TransformWinogradInput(const CConvolutionDesc& desc, const float* input, long long firstTile, int tiles,
    int blockTiles, const float* zeros, float* patches);

// The products of `tiles` transformed patches by the transformed filters:
// `products` is WinogradPoints x blockTiles x padded filters.
void MultiplyWinogradTiles(const float* patches, const float* filters, int tiles, int blockTiles, int channels,
    int paddedFilters, float* products);

// The outputs of tiles [firstTile, firstTile + tiles) from their products,
// plus the free terms when given.
void TransformWinogradOutput(const CConvolutionDesc& desc, const float* products, const float* freeTerms,
    long long firstTile, int tiles, int blockTiles, float* output);

} // namespace VexML
