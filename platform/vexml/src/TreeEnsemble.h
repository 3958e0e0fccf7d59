// The trees of a trained boosting model, held and evaluated by the layer
// itself: the boosting library trains them and hands them over in its JSON
// model form, and never reads stored bytes.
#pragma once
#include "vexml/Problem.h"
#include "brioobj/Archive.h"
#include <string>
#include <vector>

namespace VexML {

struct CTreeNode {
    // Children, both -1 for a leaf; otherwise both after the node itself.
    int Left = -1;
    int Right = -1;
    int Feature = 0;
    // The split threshold (a value below it goes left), or the leaf's value.
    float Value = 0.f;
    // Where a NaN value goes.
    bool DefaultLeft = false;
};

struct CTreeEnsemble {
    int FeatureCount = 0;
    // Outputs per vector; tree t adds to output t mod GroupCount.
    int GroupCount = 1;
    float BaseMargin = 0.f;
    std::vector<std::vector<CTreeNode>> Trees;

    int Iterations() const { return static_cast<int>(Trees.size()) / GroupCount; }
    // The outputs' margins after the first `iterations` iterations.
    std::vector<float> Margins(const CFloatVectorDesc& data, int iterations) const;
    // Feature count, group count, base margin, tree count (a multiple of the
    // group count), then per tree its node count and per node: left, right,
    // feature (int32 each), value (float), default left (bool).
    void Serialize(BObj::CArchive& archive);
};

// The trees of the library's JSON model form, with the features the model
// was trained on.
CTreeEnsemble ReadLibraryModel(const std::string& json, int featureCount);

} // namespace VexML
