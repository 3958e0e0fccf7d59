// The measuring stage of the classic quality assessment: a grid of square
// blocks over a gray page image, each block measured (luminance and
// neighbour-difference histograms, a binarisation threshold, ink and paper
// runs) and sorted into one of four kinds, and the page sums of the
// measurements. The features calculator, the block analyser and the glare
// features converter read the results.
#pragma once
#include "image/Image.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include <array>
#include <vector>

namespace Image {

class IBinarizationFast;

// Block kinds (CQualityAssessmentBlock::Flags).
enum TQualityBlockFlags {
    QBF_Text = 1,     // with QBF_Measured: a text block has flags 65
    QBF_LowScore = 2, // set by the block analyser: a text block scored below 10
    QBF_LowDynamicRange = 4,
    QBF_Glare = 8, // set by the block analyser: the block lies in a glare cell
    QBF_NoText = 16,
    QBF_TooMuchInk = 32,
    QBF_Measured = 64,
};

// Difference directions, in the order of every per-direction array.
enum TQualityDirection {
    QD_Horizontal, // pixel minus its left neighbour
    QD_Vertical,   // pixel minus the pixel above
    QD_Diagonal1,  // pixel minus its upper-left neighbour
    QD_Diagonal2,  // pixel minus its upper-right neighbour
    QD_Count
};

// Run-length histograms of a block (index = run length, BlockSize + 1 bins).
enum TQualityRunKind { QRK_HorizontalPaper, QRK_VerticalPaper, QRK_HorizontalInk, QRK_VerticalInk, QRK_Count };

// Stroke statistics of a text block (CQualityAssessmentBlock::StrokeStats).
enum TQualityBlockStroke {
    QBS_VerticalStrokeWidth,
    QBS_HorizontalStrokeWidth,
    QBS_LetterWidth,
    QBS_LetterHeight,
    QBS_WhiteStrokeWidth,
    QBS_WhiteSpaceWidth,
    QBS_Count
};

// The page's stroke sums (CQualityAssessmentPageSums::StrokeSums), in their own order.
enum TQualityPageStroke {
    QPS_HorizontalStrokeWidth,
    QPS_VerticalStrokeWidth,
    QPS_WhiteStrokeWidth,
    QPS_WhiteSpaceWidth,
    QPS_LetterWidth,
    QPS_LetterHeight,
    QPS_Count
};

constexpr int QualityLuminanceBins = 256;
constexpr int QualityDifferenceBins = 511; // index = difference + 255
constexpr int QualityRatioBins = 101;      // direction ratios 0..100

using CQualityDifferenceHistogram = std::array<DWORD, QualityDifferenceBins>;
using CQualityRatioHistogram = std::array<int, QualityRatioBins>;

// The measurements of one grid cell.
struct CQualityAssessmentBlock {
    int PositionX = 0; // top-left corner in the collected image
    int PositionY = 0;
    int Column = 0;
    int Row = 0;
    int Size = 0;
    int Flags = QBF_Measured;
    int InkCount = 0;     // pixels above the threshold
    int InkPerimeter = 0; // ink pixels with a 4-neighbour at or below the threshold
    int Threshold = 0;    // 0 for low-dynamic-range blocks
    int MinLuminance = 0;
    int MaxLuminance = 0;
    int MeanLuminance = 0;
    float SigmaLuminance = 0;
    int DynamicRange = 0;
    std::array<DWORD, QualityLuminanceBins> LuminanceHistogram{};
    // Four directions, then their bin-wise sum (text blocks only).
    std::array<CQualityDifferenceHistogram, QD_Count + 1> DifferenceHistograms{};
    // TQualityRunKind order, BlockSize + 1 bins each.
    std::array<std::vector<DWORD>, QRK_Count> RunHistograms;
    // Per direction, text blocks only.
    std::array<int, QD_Count> StrongCounts{};
    std::array<int, QD_Count> EdgeCounts{};
    std::array<int, QD_Count> DirectionRatios{};
    std::array<int, QBS_Count> StrokeStats{}; // TQualityBlockStroke order

    bool IsText() const { return (Flags & QBF_Text) != 0; }
};

// The page sums of one collection.
struct CQualityAssessmentPageSums {
    int Width = 0;
    int Height = 0;
    int BlocksCount = 0;
    int RowsCount = 0;
    int ColumnsCount = 0;
    int TextBlocksCount = 0;
    int LowRangeBlocksCount = 0; // at least 1 after a collection
    int NoTextBlocksCount = 0;
    int DarkBlocksCount = 0; // too much ink
    int SuspiciousBlocksCount = 0;
    int PerimeterSum = 0; // over text blocks
    int InkSum = 0;
    int RangeSum = 0;
    int LowRangeMeanSum = 0; // over low-dynamic-range blocks
    std::array<int, QD_Count> StrongCountSums{};
    std::array<int, QD_Count> EdgeCountSums{};
    std::array<int, QPS_Count> StrokeSums{}; // TQualityPageStroke order
    float SigmaSumAll = 0;
    float SigmaSumText = 0;
    float SigmaSumNonText = 0;
    CQualityRatioHistogram RatioHistogram{}; // all directions of all text blocks
    std::array<CQualityRatioHistogram, QD_Count> DirectionRatioHistograms{};
};

struct CQualityCollectorSettings {
    int BlockSize = 0;        // at least 1
    int EdgeLevelPercent = 0; // 2..100
    int MaxInkPercent = 0;    // at most 100
    int MarginPercent = 0;    // margins of at least 1 pixel
};

class CQualityAssessmentContextCollector : public BObj::CFastObject {
public:
    // Constants of the measurement.
    static constexpr int MinDynamicRange = 30;
    static constexpr float MinSigmaLuminance = 7.0f;
    static constexpr int SuspiciousRange = 90;
    static constexpr int PerimeterPercent = 150;

    // Settings out of bounds are an internal error.
    explicit CQualityAssessmentContextCollector(const CQualityCollectorSettings& settings);
    ~CQualityAssessmentContextCollector() override;

    // Measures a gray image: false (page sums reset, no blocks) when the grid
    // after the margins holds no block. A missing or non-gray image is an
    // internal error.
    bool Collect(IImage* image);

    const CQualityCollectorSettings& GetSettings() const { return settings; }
    const CQualityAssessmentPageSums& GetPageSums() const { return sums; }
    int GetBlocksCount() const { return static_cast<int>(blocks.size()); }
    const CQualityAssessmentBlock& GetBlock(int index) const;
    const std::vector<CQualityAssessmentBlock>& GetBlocks() const { return blocks; }

private:
    const CQualityCollectorSettings settings;
    BObj::CPtr<IBinarizationFast> binarizer;
    CQualityAssessmentPageSums sums;
    std::vector<CQualityAssessmentBlock> blocks;

    void reset();
    void measureBlock(CQualityAssessmentBlock& block, const std::vector<const BYTE*>& rows);
    void addDirectionStatistics(CQualityAssessmentBlock& block);
    void addStrokeStatistics(CQualityAssessmentBlock& block);
};

} // namespace Image
