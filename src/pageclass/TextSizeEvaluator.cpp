#include "pageclass/TextSizeEvaluator.h"
#include "pageclass/TextObjectsManager.h"
#include "geometry/FPoint.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace Image {

namespace {

constexpr double KernelSigma = 0.71;
constexpr double MinConfidence = 0.5;
constexpr double MinElongation = 1.0;
constexpr double MaxElongation = 50.0;
constexpr double DoubleEpsilon = 2.220446049250313e-16;

double distance(const BObj::CPoint& p, const BObj::CPoint& q)
{
    return std::hypot(static_cast<double>(p.x) - q.x, static_cast<double>(p.y) - q.y);
}

// The lengths of sides 2 and 3 of the quadrangle, the text's length and height for horizontal text.
struct CSides {
    double Second = 0;
    double Third = 0;
};

// Side i runs from point i to point (i + 1) mod n; fewer than four points
// (no side 3) are an internal error.
CSides sidesOf(const Zentrope::Geometry::CPolygon& polygon)
{
    const int n = polygon.GetCount();
    BObjAssert(n >= 4);
    return CSides{distance(polygon.GetPoint(2), polygon.GetPoint(3 % n)),
                  distance(polygon.GetPoint(3), polygon.GetPoint(4 % n))};
}

bool isVertical(const IDetectedTextObject& object)
{
    const std::optional<bool> vertical = object.IsVertical();
    return vertical.has_value() && *vertical;
}

const IDetectedTextObject& textObjectAt(const IDetectedObjects& objects, int index)
{
    const IDetectedTextObject* text = dynamic_cast<const IDetectedTextObject*>(objects.GetAt(index));
    BObjAssert(text != nullptr);
    return *text;
}

bool isCounted(const IDetectedTextObject& object)
{
    const CSides sides = sidesOf(object.GetQuadrangle());
    const double elongation = isVertical(object) ? sides.Third / (sides.Second + DoubleEpsilon)
                                                 : sides.Second / (sides.Third + DoubleEpsilon);
    return object.GetConfidence() >= MinConfidence && elongation >= MinElongation && elongation <= MaxElongation;
}

CFPoint middleOf(const Zentrope::Geometry::CSegment& segment)
{
    return CFPoint((segment.first.x + static_cast<double>(segment.second.x)) / 2,
                   (segment.first.y + static_cast<double>(segment.second.y)) / 2);
}

CTextSizeSample sampleOf(const IDetectedTextObject& object)
{
    const CFPoint base = middleOf(object.GetBaseLine());
    const CFPoint top = middleOf(object.GetTopLine());
    const CSides sides = sidesOf(object.GetQuadrangle());
    CTextSizeSample sample;
    sample.Size = static_cast<int>(std::hypot(base.x - top.x, base.y - top.y));
    sample.Weight = isVertical(object) ? sides.Third / sides.Second : sides.Second / sides.Third;
    return sample;
}

class CTextSizeEvaluator : public ITextSizeEvaluator, public IDebugTextSizeEvaluator {
public:
    CTextSizeEvaluation Evaluate(const IDetectedObjects* objects) const override;
    void SetDebugObject(BObj::IObject* object) override
    {
        BObjAssert(object != nullptr);
        debugObject = object;
    }

private:
    BObj::CPtr<BObj::IObject> debugObject;
};

BOBJ_REGISTER_CLASS(CTextSizeEvaluator, TextSizeEvaluatorClassName);

CTextSizeEvaluation CTextSizeEvaluator::Evaluate(const IDetectedObjects* objects) const
{
    BObjAssert(objects != nullptr);
    const BObj::CPtr<IDetectedObjects> copy = CopyTextObjects(objects);
    for(int i = copy->GetSize() - 1; i >= 0; --i) {
        if(!isCounted(textObjectAt(*copy, i))) {
            copy->DeleteAt(i);
        }
    }
    std::vector<CTextSizeSample> samples;
    samples.reserve(static_cast<std::size_t>(copy->GetSize()));
    for(int i = copy->GetSize() - 1; i >= 0; --i) {
        samples.push_back(sampleOf(textObjectAt(*copy, i)));
    }
    return EvaluateTextSizeSamples(std::move(samples));
}

// The index of the largest bin in [from, to], the first on ties.
int modeBetween(const std::vector<double>& bins, int from, int to)
{
    BObjAssert(from >= 0 && from <= to && to < static_cast<int>(bins.size()));
    const auto first = bins.begin() + from;
    return from + static_cast<int>(std::max_element(first, bins.begin() + to + 1) - first);
}

} // namespace

std::vector<double> SmoothTextSizeHistogram(const std::vector<double>& histogram)
{
    const double norm = std::sqrt(2 * std::numbers::pi) * KernelSigma;
    const double w0 = 1 / norm;
    const double w1 = std::exp(-1 / (2 * KernelSigma * KernelSigma)) / norm;
    std::vector<double> smoothed = histogram;
    for(std::size_t i = 1; i + 1 < histogram.size(); ++i) {
        if(histogram[i] != 0) {
            smoothed[i] = w1 * histogram[i - 1] + w0 * histogram[i] + w1 * histogram[i + 1];
        }
    }
    return smoothed;
}

CTextSizeEvaluation EvaluateTextSizeSamples(std::vector<CTextSizeSample> samples)
{
    if(samples.empty()) {
        return CTextSizeEvaluation();
    }
    std::sort(samples.begin(), samples.end(),
              [](const CTextSizeSample& a, const CTextSizeSample& b) { return a.Size < b.Size; });
    BObjAssert(samples.front().Size >= 0);
    const int largest = samples.back().Size;
    std::vector<double> histogram(static_cast<std::size_t>(largest) + 1, 0.0);
    for(const CTextSizeSample& sample : samples) {
        histogram[static_cast<std::size_t>(sample.Size)] += sample.Weight;
    }
    const std::vector<double> smoothed = SmoothTextSizeHistogram(histogram);
    const int n = static_cast<int>(samples.size());
    const int p = static_cast<int>(std::lround((n - 1) * TextSizePercentile));
    CTextSizeEvaluation evaluation;
    evaluation.MainTextSize = modeBetween(smoothed, 0, largest);
    evaluation.SmallTextSize = modeBetween(smoothed, 0, samples[static_cast<std::size_t>(p)].Size);
    evaluation.LargeTextSize = modeBetween(smoothed, samples[static_cast<std::size_t>(n - 1 - p)].Size, largest);
    return evaluation;
}

} // namespace Image
