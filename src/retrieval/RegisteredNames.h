// The names the image retrieval subsystem registers.
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

// Lists class names as plain data, each row under a comment naming the source file it belongs to.
// A name must match, character for character, the string that file gives to BOBJ_REGISTER_CLASS,
// as SimilarityEstimation.cpp does with "Image.Analysis.SimilarityEstimation", so renaming a class
// means changing both places. Being inline, the table is one object shared by the files that
// include this header.
inline constexpr CName retrievalNames[] = {
    // DescriptorsClustersPattern.cpp
    {"retrieval", F, "Image.DescriptorsClustersPattern"},
    // ImageRetrievalIndexBasedOnTarfs.cpp
    {"retrieval", F, "Image.Analysis.ImageRetrievalIndexBasedOnTarfs"},
    // ImageRetrievalIndexBasedOnGistis.cpp
    {"retrieval", F, "Image.Analysis.ImageRetrievalIndexBasedOnGistis"},
    // VisualWordsGenerator.cpp
    {"retrieval", F, "Image.VisualWordsGenerator"},
    // GistDescriptorCalculator.cpp
    {"retrieval", F, "Image.Analysis.GistDescriptorCalculator"},
    // SimilarityEstimation.cpp
    {"retrieval", F, "Image.Analysis.SimilarityEstimation"},
    // LowResDescriptorProcessor.cpp
    {"retrieval", F, "Image.Analysis.LowResDescriptorProcessor"},
    // GeometricHashDescriptorCalculator.cpp
    {"retrieval", F, "Image.Analysis.GeometricHashDescriptorCalculator"},
    // ImageRetrievalIndexBasedOnGeometricHash.cpp
    {"retrieval", F, "Image.Analysis.ImageRetrievalIndexBasedOnGeometricHash"},
    // SpatialPyramidBoVWDescriptorCalculator.cpp
    {"retrieval", F, "Image.Analysis.SpatialPyramidBoVWDescriptorCalculator"},
};

} // namespace Image::RegisteredNames
