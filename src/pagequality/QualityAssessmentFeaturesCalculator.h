// Feature vectors of the classic quality assessment: one for the page (from
// the collector's page sums) and one per text block, 63 floats indexed by
// TQualityFeature; the vocabulary's name tables beside the enumerations.
#pragma once
#include "pagequality/QualityAssessmentContextCollector.h"
#include <array>

namespace Image {

enum TQualityFeature {
    BQF_OrientationRatioHorizontal,
    BQF_OrientationRatioVertical,
    BQF_OrientationRatioDiagonal1,
    BQF_OrientationRatioDiagonal2,
    BQF_MeanRatio,
    BQF_LowDynamicRangeBlocksRatio,
    BQF_DarkBlocksRatio,
    BQF_TextBlocksRatio,
    BQF_Perimeter,
    BQF_DynamicRange,
    BQF_LowDRMeanLuminance,
    BQF_Impulse,
    BQF_Minimum,
    BQF_Maximum,
    BQF_HorLettersStrokesWidth,
    BQF_VertLettersStrokesWidth,
    BQF_LettersWidth,
    BQF_LettersHeight,
    BQF_WhiteStrokes,
    BQF_WhiteSpace,
    BQF_SuspiciousBlocksRatio,
    BQF_SigmaRatio,
    BQF_SigmaRatioTextToNonText,
    BQF_SigmaRatioGlobalToNonText,
    BQF_SigmaRatioGlobalToText,
    BQF_AverageSigmaLuminanceTextBlock,
    BQF_AverageSigmaLuminanceGlobal,
    BQF_AverageSigmaLuminanceNonTextBlock,
    BQF_Height,
    BQF_Width,
    BQF_HorLettersStrokesWidthNormalized,
    BQF_VertLettersStrokesWidthNormalized,
    BQF_LettersWidthNormalized,
    BQF_LettersHeightNormalized,
    BQF_WhiteStrokesNormalized,
    BQF_WhiteSpaceNormalized,
    BQF_SharpnessVariance,
    BQF_SharpnessKurnosis,
    BQF_SharpnessSkewness,
    BQF_SharpnessVarianceH,
    BQF_SharpnessKurnosisH,
    BQF_SharpnessSkewnessH,
    BQF_SharpnessVarianceV,
    BQF_SharpnessKurnosisV,
    BQF_SharpnessSkewnessV,
    BQF_SharpnessVarianceD1,
    BQF_SharpnessKurnosisD1,
    BQF_SharpnessSkewnessD1,
    BQF_SharpnessVarianceD2,
    BQF_SharpnessKurnosisD2,
    BQF_SharpnessSkewnessD2,
    BQF_HorWhiteStrokesHistVariance,
    BQF_HorWhiteStrokesHistKurnosis,
    BQF_HorWhiteStrokesHistSkewness,
    BQF_VerWhiteStrokesHistVariance,
    BQF_VerWhiteStrokesHistKurnosis,
    BQF_VerWhiteStrokesHistSkewness,
    BQF_HorBlackStrokesHistVariance,
    BQF_HorBlackStrokesHistKurnosis,
    BQF_HorBlackStrokesHistSkewness,
    BQF_VerBlackStrokesHistVariance,
    BQF_VerBlacStrokesHistKurnosis,
    BQF_VerBlacStrokesHistSkewness,
    BQF_Count
};

// The page verdict.
enum TScanVerdict { SCV_Good, SCV_GoodWithPossibleErrors, SCV_ManyErrors, SCV_TotalyBad, SCV_Count };

// Document kinds: a name table only.
enum TQualityDocumentKind { QDK_Qmx, QDK_A4, QDK_Id, QDK_Receipt, QDK_All, QDK_Count };

extern const char* const QualityFeatureNames[BQF_Count];
extern const char* const ScanVerdictNames[SCV_Count];
extern const char* const QualityDocumentKindNames[QDK_Count];

using CQualityFeatures = std::array<float, BQF_Count>;

// Variance, kurtosis and skewness of an integer histogram, its sums held in
// 32 bits that wrap (the trained models saw those values).
struct CHistogramMoments {
    float Variance = 0;
    float Kurtosis = 0;
    float Skewness = 0;
};
CHistogramMoments CalculateHistogramMoments(const DWORD* histogram, int binsCount);
CHistogramMoments CalculateHistogramMoments(const int* histogram, int binsCount);

class CQualityAssessmentFeaturesCalculator : public BObj::CFastObject {
public:
    // Keeps the collector, which must outlive the calculator.
    explicit CQualityAssessmentFeaturesCalculator(const CQualityAssessmentContextCollector& collector);
    // Over page sums kept elsewhere (they must outlive the calculator).
    CQualityAssessmentFeaturesCalculator(const CQualityAssessmentPageSums& sums, int blockSize);
    ~CQualityAssessmentFeaturesCalculator() override;

    // The page vector; an internal error before a collection that found blocks.
    void CalculatePageFeatures(CQualityFeatures& features) const;
    // The vector of one text block of the collector's block size; another
    // block is an internal error.
    void CalculateBlockFeatures(const CQualityAssessmentBlock& block, CQualityFeatures& features) const;

private:
    const CQualityAssessmentPageSums& sums;
    const int blockSize;
};

} // namespace Image
