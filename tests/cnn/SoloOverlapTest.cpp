// The SOLO suppression's overlap counted over each pair's own masks only,
// at the boundary IoU of 0.5, and a target size without pixels.
#include "CnnTestSupport.h"
#include "cnn/SoloInstanceSegmentation.h"
#include <functional>

using namespace Image::Cnn;
using namespace CnnTest;
using namespace VexMLTest;

namespace {

VexML::IMathEngine& Engine()
{
    return VexML::GetDefaultCpuMathEngine();
}

// `count` masks of 10 x 10: mask i holds the pixels p (row-major) for which
// inside(i, p).
BObj::CPtr<VexML::CDnnBlob> Masks(int count, const std::function<bool(int, int)>& inside)
{
    std::vector<float> values;
    for(int i = 0; i < count; ++i) {
        for(int p = 0; p < 100; ++p) {
            values.push_back(inside(i, p) ? 1.0f : 0.0f);
        }
    }
    VexML::CBlobDesc desc(VexML::CT_Float);
    desc.SetDimSize(VexML::BD_BatchLength, count);
    desc.SetDimSize(VexML::BD_Height, 10);
    desc.SetDimSize(VexML::BD_Width, 10);
    return BlobOf(Engine(), desc, values);
}

// 3 x 3 cells of two classes; `scores` maps (cell, class) to its score.
BObj::CPtr<VexML::CDnnBlob> Scores(const std::function<float(int, int)>& scores)
{
    std::vector<float> values;
    for(int cell = 0; cell < 9; ++cell) {
        for(int c = 0; c < 2; ++c) {
            values.push_back(scores(cell, c));
        }
    }
    VexML::CBlobDesc desc(VexML::CT_Float);
    desc.SetDimSize(VexML::BD_BatchLength, 9);
    desc.SetDimSize(VexML::BD_BatchWidth, 2);
    return BlobOf(Engine(), desc, values);
}

} // namespace

TEST(SoloOverlap, IntersectionCountsOnlyThePixelsOfTheTwoMasks)
{
    // Grid row 0 (y masks all 1): cell 0 is column 0's mask A = [0, 60),
    // cell 1 column 1's B = {0} and [21, 60) and [60, 80), cell 2 column 2's
    // C = [0, 50). A and B (class 0): I = 1 + 39 = 40, U = 60 + 60 - 40 = 80,
    // IoU exactly 0.5: both kept. C is class 1 and starts, like B, with
    // pixel 0: the pixels just past A's and B's masks are B's and C's first.
    const auto x = Masks(3, [](int i, int p) {
        return i == 0 ? p < 60 : (i == 1 ? p == 0 || (p >= 21 && p < 80) : p < 50);
    });
    const auto y = Masks(3, [](int, int) { return true; });
    const auto classes = Scores([](int cell, int c) {
        return cell == 0 && c == 0 ? 0.9f : (cell == 1 && c == 0 ? 0.8f : (cell == 2 && c == 1 ? 0.7f : 0.0f));
    });
    const CSoloInstanceSegmentationPostprocessor decoder(Engine(), BObj::CSize(10, 10));
    const auto result = decoder.Decode(classes.Ptr(), x.Ptr(), y.Ptr());
    ASSERT_EQ(3, result->GetInstancesCount());
    // Binary masks of 1: the mask score is 1, the score the class score.
    EXPECT_FLOAT_EQ(0.9f, result->GetInstance(0)->GetScore());
    EXPECT_FLOAT_EQ(0.8f, result->GetInstance(1)->GetScore());
    EXPECT_FLOAT_EQ(0.7f, result->GetInstance(2)->GetScore());
    EXPECT_EQ(0, result->GetInstance(1)->GetClass());
    EXPECT_EQ(1, result->GetInstance(2)->GetClass());
}

TEST(SoloOverlap, ATargetWithoutPixelsIsAnInternalError)
{
    const auto x = Masks(3, [](int, int p) { return p < 50; });
    const auto y = Masks(3, [](int, int) { return true; });
    for(const BObj::CSize size : {BObj::CSize(0, 10), BObj::CSize(10, 0)}) {
        const CSoloInstanceSegmentationPostprocessor decoder(Engine(), size);
        EXPECT_NE("", InternalErrorSource([&] {
            decoder.Decode(Scores([](int cell, int c) { return cell == 0 && c == 0 ? 0.9f : 0.0f; }).Ptr(), x.Ptr(),
                y.Ptr());
        }));
    }
}
