// The names the CNN runtime registers (BlobFillers.cpp, SparseMatrices.cpp,
// CompressedConvLayers.cpp, SparseConvLayers.cpp, SparseFullyConnectedLayer.cpp)
// and its learning tools (FeaturesTransformers.cpp, FeaturesTransformingModel.cpp,
// CalibratedClassifierModel.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

// Lists, as compile-time data, the names registered for the cnn module, one row each of module,
// tag and name. The tag cannot be told from the name: Image.Analysis.CnnFullyConnectedSparseLayer
// carries F while the other layer names carry L. Each string has to match the registered one
// letter for letter, so spellings such as SequentalFeaturesTransfromerClassName stay as they are.
// The array takes its length from its rows, and being inline it is one object however many sources
// include the header.
inline constexpr CName cnnNames[] = {
    {"cnn", F, "CoordinatesBlobFiller"},
    {"cnn", F, "Image.Analysis.BicycleGanDataFiller"},
    {"cnn", F, "Image.Analysis.SparseFloatMatrixClassName"},
    {"cnn", F, "Image.Analysis.SparseMatrixWithByteCodeBookClassName"},
    {"cnn", F, "Image.Analysis.SparseMatrixWithShortCodeBookClassName"},
    {"cnn", F, "Image.Analysis.CnnFullyConnectedSparseLayer"},
    {"cnn", L, "Image.Analysis.ConvByteQuantizedLayer"},
    {"cnn", L, "Image.Analysis.ConvShortQuantizedLayer"},
    {"cnn", L, "Image.Analysis.ConvSparseLayer"},
    {"cnn", L, "Image.Analysis.CnnSparseConvLayer"},
    {"cnn", L, "Image.Analysis.CnnSparseLayerWithQuantizationByte"},
    {"cnn", L, "Image.Analysis.CnnSparseLayerWithQuantizationShort"},
    // Features transformers and the features transforming model.
    {"cnn", F, "Image.FT.MinMaxFeaturesTransformerClassName"},
    {"cnn", F, "Image.FT.FeaturesBinarizationTransformerClassName"},
    {"cnn", F, "Image.FT.ChiSquareFeaturesTransformerClassName"},
    {"cnn", F, "Image.FT.LinearClassifierFeaturesTransformerClassName"},
    {"cnn", F, "Image.FT.PolynomialFeaturesTransformerClassName"},
    {"cnn", F, "Image.FT.RBFSamplerFeaturesTransformerClass"},
    {"cnn", F, "Image.FT.SequentalFeaturesTransfromerClassName"},
    {"cnn", M, "Image.FT.FeaturesTransformingModelClassName"},
    // The calibrated classifier model.
    {"cnn", M, "CalibratedClassifierModel"},
};

} // namespace Image::RegisteredNames
