// The names the LSH match index subsystem registers.
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName lshNames[] = {
    // InvertedLshMatchIndexWithBTrees.cpp
    {"lsh", F, "Image.Analysis.InvertedLshMatchIndexWithBTrees"},
    // InvertedLshMatchIndexWithHashTables.cpp
    {"lsh", F, "Image.Analysis.InvertedLshMatchIndexWithHashTables"},
};

} // namespace Image::RegisteredNames
