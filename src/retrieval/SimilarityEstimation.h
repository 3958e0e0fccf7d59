// "Image.Analysis.SimilarityEstimation": how alike two images are, 0 to 100.
// Both are brought to one size and compared pixel by pixel on their 3 x 3
// mean colours; agreement counts by the texture (gradient energy) of the
// pixel's 8 x 8 block, strong differences count 1 each wherever they are.
#pragma once
#include "image/Image.h"
#include "brioobj/Object.h"
#include <vector>

namespace Image {

class ISimilarityEstimation : public virtual BObj::IObject {
public:
    // Both images borrowed (not null); `tolerance` from 1 to 100 (internal
    // errors otherwise). When more than `tolerance` percent of the pixels
    // differ strongly the result is 0 without finishing the comparison.
    // When no block carries texture and no pixel differs strongly (two flat
    // images), the share of close pixels among all pixels decides.
    virtual int EstimateSimilarity(IImage* first, IImage* second, int tolerance) = 0;
};

class CSimilarityEstimation : public ISimilarityEstimation {
public:
    int EstimateSimilarity(IImage* first, IImage* second, int tolerance) override;

    // Per 8 x 8 block, row by row (ceil(H / 8) x ceil(W / 8)): the block's
    // share of the image's gradient magnitude, 0 for a block sum below 16.
    static std::vector<float> CalculateBlockGradients(IImage* image);
    // Per block: min(max(gA, gB), 1 / (W H)) x W H, from 0 to 1.
    static std::vector<float> CalculateBlockWeights(IImage* first, IImage* second);
    // The comparison of two colour images of one size.
    static int EstimateEqualSizeSimilarity(IImage* first, IImage* second, int tolerance);
};

} // namespace Image
