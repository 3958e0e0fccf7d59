// The text size evaluator: the smoothed, weighted histogram of text heights
// and its three modes, and the evaluator over detected text objects (which
// are counted, how tall and how heavy each is).
#include "FixedTextObject.h"
#include "support/ErrorChecks.h"
#include "pageclass/TextSizeEvaluator.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <array>
#include <string>

namespace {

using BObj::CPoint;
using Image::CTextSizeEvaluation;
using Image::CTextSizeSample;
using CQuadrangleCorners = std::array<CPoint, 4>;

// A detected text object of a stored quadrangle, confidence, direction and
// base and top lines, through the caching bases every detected object uses.
class CMeasuredTextObject : public Image::CDetectedTextObjectBase {
public:
    CMeasuredTextObject(const CQuadrangleCorners& corners, double score, std::optional<bool> isVertical,
                        const Zentrope::Geometry::CSegment& base, const Zentrope::Geometry::CSegment& top)
        : storedCorners(corners), storedScore(score), storedVertical(isVertical), storedBase(base), storedTop(top)
    {
        // The quadrangle and the confidence are stored data of a detected object.
        quadrangle = Image::CQuadrangle({corners[0], corners[1], corners[2], corners[3]}, false);
        confidence = score;
    }

    BObj::CPtr<Image::IDetectedObject> Clone() const override
    {
        return BObj::CPtr<Image::IDetectedObject>(
            new CMeasuredTextObject(storedCorners, storedScore, storedVertical, storedBase, storedTop));
    }
    void ResetCache() override { resetTextCache(); }

protected:
    void CalculateVertical() const override { vertical = storedVertical; }
    void CalculateBaseLine() const override { baseLine = storedBase; }
    void CalculateTopLine() const override { topLine = storedTop; }
    // Nothing else is asked of it.
    void CalculateQuadrangle() const override {}
    void CalculateConfidence() const override {}
    void CalculateRegion() const override {}
    void CalculateBoundingRect() const override {}
    void CalculateFloatQuadrangle() const override {}
    void ConvertGeometry(const Image::ICoordinatesConverter*, bool) override {}
    void CalculatePolygon() const override {}
    void CalculateFloatPolygon() const override {}
    void CalculateFloatBaseLine() const override {}
    void CalculateFloatTopLine() const override {}
    void CalculateFloatMiddleLine() const override {}
    void CalculateMiddleLine() const override {}

private:
    CQuadrangleCorners storedCorners;
    double storedScore;
    std::optional<bool> storedVertical;
    Zentrope::Geometry::CSegment storedBase;
    Zentrope::Geometry::CSegment storedTop;
};

// A text box at (10, 10) of the width and height: horizontal text runs
// along the width with its base line at the bottom, vertical text (flag
// set) down the height with its base line on the left.
BObj::CPtr<Image::IDetectedObject> box(int width, int height, double score = 0.9,
                                       std::optional<bool> isVertical = std::nullopt)
{
    const CPoint tl(10, 10);
    const CPoint tr(10 + width, 10);
    const CPoint br(10 + width, 10 + height);
    const CPoint bl(10, 10 + height);
    const bool down = isVertical.value_or(false);
    return BObj::CPtr<Image::IDetectedObject>(
        new CMeasuredTextObject({tl, tr, br, bl}, score, isVertical,
                                down ? Zentrope::Geometry::CSegment(tl, bl) : Zentrope::Geometry::CSegment(bl, br),
                                down ? Zentrope::Geometry::CSegment(tr, br) : Zentrope::Geometry::CSegment(tl, tr)));
}

CTextSizeEvaluation evaluate(const Image::IDetectedObjects* objects)
{
    const BObj::CPtr<Image::ITextSizeEvaluator> evaluator =
        BObj::CreateObject<Image::ITextSizeEvaluator>(Image::TextSizeEvaluatorClassName);
    EXPECT_NE(evaluator, nullptr);
    return evaluator->Evaluate(objects);
}

std::string text(const CTextSizeEvaluation& e)
{
    return std::to_string(e.MainTextSize) + " " + std::to_string(e.SmallTextSize) + " " +
           std::to_string(e.LargeTextSize);
}

std::vector<CTextSizeSample> repeated(int count, int size, double weight)
{
    return std::vector<CTextSizeSample>(static_cast<std::size_t>(count), CTextSizeSample{size, weight});
}

std::vector<CTextSizeSample> joined(std::initializer_list<std::vector<CTextSizeSample>> parts)
{
    std::vector<CTextSizeSample> all;
    for(const std::vector<CTextSizeSample>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(TextSizeEvaluator, Smoothing)
{
    const double w0 = 0.5618905;
    const double w1 = 0.2083961;
    const std::vector<double> smoothed = Image::SmoothTextSizeHistogram({1, 4, 0, 4, 2});
    ASSERT_EQ(smoothed.size(), 5u);
    // The end bins keep their values; an empty bin stays empty between heavy neighbours.
    EXPECT_EQ(smoothed[0], 1);
    EXPECT_EQ(smoothed[2], 0);
    EXPECT_EQ(smoothed[4], 2);
    EXPECT_NEAR(smoothed[1], w1 * 1 + w0 * 4, 1e-6);
    EXPECT_NEAR(smoothed[3], w0 * 4 + w1 * 2, 1e-6);
    EXPECT_EQ(Image::SmoothTextSizeHistogram({3}), std::vector<double>{3});
    EXPECT_EQ(Image::SmoothTextSizeHistogram({3, 1}), (std::vector<double>{3, 1}));
}

TEST(TextSizeEvaluator, Modes)
{
    struct CCase {
        const char* Name;
        std::vector<CTextSizeSample> Samples;
        CTextSizeEvaluation Expected;
    };
    const CCase cases[] = {
        {"nothing to measure", {}, {-1, -1, -1}},
        {"one object", {{12, 3.5}}, {12, 12, 12}},
        // The last bin is not smoothed: a light one keeps the two peaks inner.
        {"equal peaks give the lower height", {{14, 2}, {10, 2}, {16, 0.01}}, {10, 10, 16}},
        // Raw bins 10: 3, 11: 2.5, 12: 2.5 (the last, unsmoothed); smoothed 10: 2.20, 11: 2.55.
        {"the mode is taken after smoothing", {{10, 3}, {11, 2.5}, {12, 2.5}}, {11, 10, 12}},
        // 101 samples, p = 7: the small mode looks up to the 8th smallest
        // height (9), the large one from the 8th largest (30).
        {"the lowest and highest 7 %",
         joined(
             {repeated(7, 3, 0.1), repeated(1, 9, 5), repeated(85, 20, 1), repeated(1, 30, 5), repeated(7, 40, 0.1)}),
         {20, 9, 30}},
    };
    for(const CCase& c : cases) {
        const CTextSizeEvaluation evaluation = Image::EvaluateTextSizeSamples(c.Samples);
        EXPECT_EQ(evaluation.MainTextSize, c.Expected.MainTextSize) << c.Name;
        EXPECT_EQ(evaluation.SmallTextSize, c.Expected.SmallTextSize) << c.Name;
        EXPECT_EQ(evaluation.LargeTextSize, c.Expected.LargeTextSize) << c.Name;
    }
}

} // namespace

namespace {

TEST(TextSizeEvaluator, WhichObjectsAreCounted)
{
    struct CCase {
        const char* Name;
        BObj::CPtr<Image::IDetectedObject> Object;
        int Expected;
    };
    const CCase cases[] = {
        {"a line of height 12", box(100, 12), 12},
        {"score 0.49", box(100, 12, 0.49), -1},
        {"score 0.5", box(100, 12, 0.5), 12},
        {"elongation 0.8", box(8, 10), -1},
        {"elongation 1", box(10, 10), 10},
        {"elongation 50", box(500, 10), 10},
        {"elongation 60", box(600, 10), -1},
        {"no height", box(100, 0), -1},
        {"vertical text 12 wide", box(12, 100, 0.9, true), 12},
        {"a tall box of horizontal text", box(12, 100, 0.9, false), -1},
        {"a tall box of unknown direction", box(12, 100), -1},
    };
    for(const CCase& c : cases) {
        const BObj::CPtr<Image::IDetectedObjects> objects = AssessmentTest::Collection({c.Object});
        const std::string expected = std::to_string(c.Expected);
        EXPECT_EQ(text(evaluate(objects.Ptr())), expected + " " + expected + " " + expected) << c.Name;
    }
}

TEST(TextSizeEvaluator, LongLinesOutweighShortWords)
{
    // Two lines 20 high and 400 long (weight 20 each) and ten words 14 high
    // and 28 long (weight 2 each): the lines' height is the main one. Of the
    // twelve samples p = 1: the small mode looks up to the second smallest.
    const BObj::CPtr<Image::IDetectedObjects> objects = Image::CreateDetectedObjects();
    for(int i = 0; i < 10; ++i) {
        objects->Add(box(28, 14).Ptr());
    }
    objects->Add(box(400, 20).Ptr());
    objects->Add(box(400, 20).Ptr());
    // Not text: left out of the copy.
    objects->Add(BObj::CPtr<Image::IDetectedObject>(new AssessmentTest::CPlainObject).Ptr());
    Image::IDetectedObject* first = objects->GetAt(0);
    EXPECT_EQ(text(evaluate(objects.Ptr())), "20 14 20");
    // The caller's collection is as it was.
    EXPECT_EQ(objects->GetSize(), 13);
    EXPECT_EQ(objects->GetAt(0), first);
}

TEST(TextSizeEvaluator, BrokenCallsAreInternalErrors)
{
    EXPECT_EQ(TestSupport::InternalErrorSource([] { evaluate(nullptr); }), "TextSizeEvaluator");
    const BObj::CPtr<Image::IDebugTextSizeEvaluator> debug =
        BObj::CreateObject<Image::IDebugTextSizeEvaluator>(Image::TextSizeEvaluatorClassName);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { debug->SetDebugObject(nullptr); }), "TextSizeEvaluator");
    debug->SetDebugObject(Image::CreateDetectedObjects().Ptr());
    const BObj::CPtr<Image::IDetectedObjects> objects = AssessmentTest::Collection({box(100, 12)});
    EXPECT_EQ(text(BObj::CheckedCast<Image::ITextSizeEvaluator>(debug)->Evaluate(objects.Ptr())), "12 12 12");
}

} // namespace
