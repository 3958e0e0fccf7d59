// The text size evaluator's measure: the typical text height of a page and
// the typical heights of its smallest and of its largest text, from one
// sample per text object (its height and its elongation as the weight, so
// long lines count more than short words). The weighted histogram of heights
// is smoothed with a three-tap Gaussian kernel (sigma 0.71) and its modes
// are taken over all heights, over the lowest 7 % and over the highest 7 %
// of the samples.
//
// The evaluator ("Image.Analysis.TextSizeEvaluator") takes the samples of a
// detected-objects collection: of a copy of its text objects, those whose
// confidence reaches 0.5 and whose elongation (side 2 over side 3 of the
// quadrangle, the reverse for vertical text) lies in [1, 50]; the height is
// the distance between the middles of the base and the top line. The
// caller's collection is not changed.
#pragma once
#include "detectedobjects/DetectedObjects.h"
#include "brioobj/Ptr.h"
#include <vector>

namespace Image {

inline constexpr const char16_t* TextSizeEvaluatorClassName = u"Image.Analysis.TextSizeEvaluator";

// Pixels; all -1 when there is nothing to measure.
struct CTextSizeEvaluation {
    int MainTextSize = -1;
    int SmallTextSize = -1;
    int LargeTextSize = -1;
};

struct CTextSizeSample {
    // The text height in pixels, truncated; not negative.
    int Size = 0;
    // The elongation.
    double Weight = 0;
};

// The share of the samples at either end that the small and large modes look at.
inline constexpr double TextSizePercentile = 0.07;

// The histogram smoothed: every inner bin that is not empty becomes
// w1 h[i - 1] + w0 h[i] + w1 h[i + 1] of the unsmoothed bins (w0 about
// 0.56189, w1 about 0.20840); empty bins and the two end bins keep their values.
std::vector<double> SmoothTextSizeHistogram(const std::vector<double>& histogram);

// The three modes of the samples (the first bin on ties): over all heights;
// over the heights up to that of sample p of the sorted samples, p = (n - 1)
// x 0.07 rounded half away from zero; over those from sample n - 1 - p. No
// samples give (-1, -1, -1).
CTextSizeEvaluation EvaluateTextSizeSamples(std::vector<CTextSizeSample> samples);

class ITextSizeEvaluator : public virtual BObj::IObject {
public:
    // A null collection is an internal error; nothing to measure gives (-1, -1, -1).
    virtual CTextSizeEvaluation Evaluate(const IDetectedObjects* objects) const = 0;
};

class IDebugTextSizeEvaluator : public virtual BObj::IObject {
public:
    // Keeps the object (null is an internal error); the evaluation does not use it.
    virtual void SetDebugObject(BObj::IObject* object) = 0;
};

} // namespace Image
