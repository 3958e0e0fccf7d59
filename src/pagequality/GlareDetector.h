// The glare detectors: a probability map of glare over a page, either from
// the image network "CANGlareDetector.cnnmodel" run on the whole image, or
// from the network "glareDetector.cnnmodel" run on the block measurements of
// the quality context collector, one map cell per block. Both read their
// threshold and settings from the model's glare metaparameters
// (GlareDetectorMetaparams.h). Plain classes without state; the networks
// come from the patterns manager, one copy per thread.
#pragma once
#include "image/Image.h"
#include "brioobj/Array.h"
#include <vector>

namespace Image {

struct CQualityAssessmentBlock;
struct CQualityAssessmentPageSums;

inline constexpr const char16_t* CanGlareDetectorModelName = u"CANGlareDetector.cnnmodel";
inline constexpr const char16_t* GlareDetectorOnFeaturesModelName = u"glareDetector.cnnmodel";

// map[x][y]: the glare probability of the cell at column x, row y.
using CGlareMap = BObj::CArray<BObj::CArray<float>>;
// mask[x][y]: 1 where the probability is above the threshold.
using CGlareMask = BObj::CArray<BObj::CArray<BYTE>>;

class CGlareDetector {
public:
    virtual ~CGlareDetector() = default;

    // The map must be empty on entry.
    virtual void Detect(IImage* image, CGlareMap& map) const = 0;
    // The Threshold of the model's metaparameters.
    virtual float GetThreshold() const = 0;

    // The mask (empty on entry) of the map: above the threshold is glare.
    void MakeMask(const CGlareMap& map, CGlareMask& mask) const;
};

class CCanGlareDetector : public CGlareDetector {
public:
    // The network's main output over the image.
    void Detect(IImage* image, CGlareMap& map) const override;
    float GetThreshold() const override;
};

class CGlareDetectorOnFeatures : public CGlareDetector {
public:
    // Collects the blocks of a gray or colour image (a colour one made gray
    // first) with the model's collector settings, then DetectOnBlocks.
    // Internal errors: a missing or black-and-white image, unset settings,
    // no switch set, an image too small for one block.
    void Detect(IImage* image, CGlareMap& map) const override;
    float GetThreshold() const override;

    // The map of a collection (blocks in rows from the top, rowsCount x
    // columnsCount of the page sums): five inputs of per-block measurements
    // and run histograms, each standardised per channel over the blocks.
    void DetectOnBlocks(const std::vector<CQualityAssessmentBlock>& blocks, const CQualityAssessmentPageSums& sums,
                        CGlareMap& map) const;
};

} // namespace Image
