// SOLO decoding of synthetic network outputs, and the segmentator over a
// model whose layers produce known outputs.
#include "CnnTestSupport.h"
#include "cnn/SoloInstanceSegmentation.h"
#include "vexml/BaseLayer.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"
#include <functional>

using namespace Image::Cnn;
using namespace CnnTest;
using namespace VexMLTest;

namespace {

VexML::IMathEngine& Engine()
{
    return VexML::GetDefaultCpuMathEngine();
}

// Class scores: BatchLength cells, BatchWidth classes.
BObj::CPtr<VexML::CDnnBlob> ClassScores(int cells, int classes, const std::function<float(int, int)>& score)
{
    std::vector<float> values;
    for(int cell = 0; cell < cells; ++cell) {
        for(int c = 0; c < classes; ++c) {
            values.push_back(score(cell, c));
        }
    }
    VexML::CBlobDesc desc(VexML::CT_Float);
    desc.SetDimSize(VexML::BD_BatchLength, cells);
    desc.SetDimSize(VexML::BD_BatchWidth, classes);
    return BlobOf(Engine(), desc, values);
}

// S masks of H x W: value(i, x, y).
BObj::CPtr<VexML::CDnnBlob> Masks(int count, int height, int width, const std::function<float(int, int, int)>& value)
{
    std::vector<float> values;
    for(int i = 0; i < count; ++i) {
        for(int y = 0; y < height; ++y) {
            for(int x = 0; x < width; ++x) {
                values.push_back(value(i, x, y));
            }
        }
    }
    VexML::CBlobDesc desc(VexML::CT_Float);
    desc.SetDimSize(VexML::BD_BatchLength, count);
    desc.SetDimSize(VexML::BD_Height, height);
    desc.SetDimSize(VexML::BD_Width, width);
    return BlobOf(Engine(), desc, values);
}

BObj::CPtr<CInstanceSegmentationResult> Decode(const CSoloInstanceSegmentationPostprocessor& decoder,
    const BObj::CPtr<VexML::CDnnBlob>& classes, const BObj::CPtr<VexML::CDnnBlob>& x, const BObj::CPtr<VexML::CDnnBlob>& y)
{
    return decoder.Decode(classes.Ptr(), x.Ptr(), y.Ptr());
}

// A mask index p (row-major) lies in [first, last).
std::function<float(int, int, int)> Range(int width, const std::vector<std::pair<int, int>>& ranges)
{
    return [width, ranges](int i, int x, int y) {
        const int p = y * width + x;
        return p >= ranges[static_cast<std::size_t>(i)].first && p < ranges[static_cast<std::size_t>(i)].second ? 1.0f : 0.0f;
    };
}

} // namespace

TEST(SoloPostprocessorTest, ThresholdsAreStrict)
{
    // S = 2, 8 x 8 masks, y masks all 1: the soft mask of a cell is its column's x mask.
    // x mask 0: 33 pixels of 0.9, the rest exactly 0.5; x mask 1: 32 pixels of 0.9.
    const auto x = Masks(2, 8, 8, [](int i, int px, int py) { return py * 8 + px < 33 - i ? 0.9f : 0.5f; });
    const auto y = Masks(2, 8, 8, [](int, int, int) { return 1.0f; });
    // Cell 0: class 0 exactly 0.1 (no candidate), class 1 0.9; cell 1: class 0 0.8 (area 32).
    const auto classes = ClassScores(4, 2, [](int cell, int c) {
        return cell == 0 ? (c == 0 ? 0.1f : 0.9f) : (cell == 1 && c == 0 ? 0.8f : 0.0f);
    });
    const CSoloInstanceSegmentationPostprocessor decoder(Engine(), BObj::CSize(16, 12));
    const BObj::CPtr<CInstanceSegmentationResult> result = Decode(decoder, classes, x, y);
    EXPECT_EQ(BObj::CSize(16, 12), result->GetSize());
    EXPECT_EQ(2, result->GetClassesCount());
    ASSERT_EQ(1, result->GetInstancesCount());
    const BObj::CPtr<CInstance> instance = result->GetInstance(0);
    EXPECT_EQ(1, instance->GetClass());
    // Class score x mean soft value inside the binary mask.
    EXPECT_FLOAT_EQ(0.9f * 0.9f, instance->GetScore());
    // The mask is resized to the target: 12 rows of 16.
    ASSERT_EQ(16 * 12, instance->GetMask().Size());
    EXPECT_FLOAT_EQ(0.9f, instance->GetMask()[0]);
    EXPECT_FLOAT_EQ(0.5f, instance->GetMask()[16 * 12 - 1]);
    EXPECT_NE("", InternalErrorSource([&] { result->GetInstance(1); }));
    EXPECT_NE("", InternalErrorSource([&] { result->GetInstance(-1); }));
}

TEST(SoloPostprocessorTest, SuppressionBySameClassOverlap)
{
    struct CCase {
        const char* Name;
        int Classes;
        std::vector<std::pair<int, int>> Ranges;  // x masks 0 and 1 over 100 pixels
        std::function<float(int, int)> Score;
        int Expected;
    };
    const auto twoCells = [](int cell, int c) { return c == 0 && cell < 2 ? 0.9f - 0.1f * cell : 0.0f; };
    const CCase cases[] = {
        // I = 40, U = 80: IoU exactly 0.5 keeps both.
        {"IoU 0.5", 1, {{0, 60}, {20, 80}}, twoCells, 2},
        // I = 45, U = 75: IoU 0.6 drops the lower score.
        {"IoU 0.6", 1, {{0, 60}, {15, 75}}, twoCells, 1},
        // One cell, two classes, the same mask: both kept.
        {"different classes", 2, {{0, 60}, {0, 60}}, [](int cell, int c) { return cell == 0 ? 0.9f - 0.1f * c : 0.0f; }, 2},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto x = Masks(2, 10, 10, Range(10, c.Ranges));
        const auto y = Masks(2, 10, 10, [](int, int, int) { return 1.0f; });
        const CSoloInstanceSegmentationPostprocessor decoder(Engine(), BObj::CSize(10, 10));
        const auto result = Decode(decoder, ClassScores(4, c.Classes, c.Score), x, y);
        ASSERT_EQ(c.Expected, result->GetInstancesCount());
        EXPECT_FLOAT_EQ(0.9f, result->GetInstance(0)->GetScore());
        if(c.Expected == 2) {
            EXPECT_FLOAT_EQ(0.8f, result->GetInstance(1)->GetScore());
        }
    }
}

TEST(SoloPostprocessorTest, CandidateAndInstanceCaps)
{
    // S = 5 and 35 x 35 masks: column band times row band gives each cell its
    // own 7 x 7 block, so no two cells overlap; every class of every cell is
    // a candidate with a distinct score.
    auto band = [](int i, int px, int py) {
        (void)py;
        return px / 7 == i ? 1.0f : 0.0f;
    };
    const auto x = [&] { return Masks(5, 35, 35, band); };
    const auto y = [&] { return Masks(5, 35, 35, [](int i, int, int py) { return py / 7 == i ? 1.0f : 0.0f; }); };
    struct CCase {
        int Classes;
        int MaxInstances;
        int Expected;
    };
    // 600 candidates: 500 go on to the suppression. 150 candidates: 100 are returned.
    const CCase cases[] = {{24, 1000, 500}, {6, 100, 100}, {2, 100, 50}};
    for(const CCase& c : cases) {
        const int total = 25 * c.Classes;
        const auto classes = ClassScores(25, c.Classes, [&](int cell, int k) {
            return 0.2f + 0.7f * static_cast<float>(cell * c.Classes + k) / static_cast<float>(total);
        });
        CSoloInstanceSegmentationPostprocessor decoder(Engine(), BObj::CSize(35, 35));
        decoder.MaxInstances = c.MaxInstances;
        const auto result = Decode(decoder, classes, x(), y());
        ASSERT_EQ(c.Expected, result->GetInstancesCount()) << c.Classes;
        // The best first, in decreasing order, and the best ones kept.
        EXPECT_FLOAT_EQ(0.2f + 0.7f * static_cast<float>(total - 1) / static_cast<float>(total),
            result->GetInstance(0)->GetScore());
        for(int i = 1; i < result->GetInstancesCount(); ++i) {
            ASSERT_GT(result->GetInstance(i - 1)->GetScore(), result->GetInstance(i)->GetScore());
        }
        EXPECT_FLOAT_EQ(0.2f + 0.7f * static_cast<float>(total - c.Expected) / static_cast<float>(total),
            result->GetInstance(c.Expected - 1)->GetScore());
    }
}

TEST(SoloPostprocessorTest, RefusesInconsistentBlobs)
{
    const CSoloInstanceSegmentationPostprocessor decoder(Engine(), BObj::CSize(8, 8));
    const auto full = [](int, int, int) { return 1.0f; };
    // A candidate in cell 4 of a 2 x 2 grid.
    EXPECT_NE("", InternalErrorSource([&] {
        Decode(decoder, ClassScores(5, 1, [](int cell, int) { return cell == 4 ? 0.9f : 0.0f; }), Masks(2, 8, 8, full),
            Masks(2, 8, 8, full));
    }));
    // x and y masks of different shapes, and a missing blob.
    EXPECT_NE("", InternalErrorSource([&] {
        Decode(decoder, ClassScores(4, 1, [](int, int) { return 0.9f; }), Masks(2, 8, 8, full), Masks(2, 8, 9, full));
    }));
    EXPECT_NE("", InternalErrorSource([&] { decoder.Decode(nullptr, nullptr, nullptr); }));
    // No candidate at all is no error.
    const auto result = Decode(decoder, ClassScores(4, 3, [](int, int) { return 0.05f; }), Masks(2, 8, 8, full),
        Masks(2, 8, 8, full));
    EXPECT_EQ(0, result->GetInstancesCount());
    EXPECT_EQ(3, result->GetClassesCount());
    EXPECT_EQ(BObj::CSize(8, 8), result->GetSize());
}

namespace {

using CReshapeLayer = CnnTest::CReshapeTestLayer;

BOBJ_REGISTER_CLASS(CReshapeLayer, u"CnnTest.ReshapeLayer");

// input (16 x 16 colour) -> fully connected layers with zero weights whose
// free terms are the outputs -> reshaped to the SOLO output layouts.
BObj::CPtr<IStorage> SoloModel(float scoreOfCell0, float scoreOfCell3)
{
    CStorageBuilder builder;
    builder.AddSource("input");
    const int inputs = 16 * 16 * 3;
    auto addOutput = [&](const char* name, const std::vector<float>& values, VexML::CBlobDesc shape) {
        const std::string fc = std::string(name) + "_fc";
        const int count = static_cast<int>(values.size());
        builder.AddFullyConnected(fc.c_str(), "input", count, std::vector<float>(static_cast<std::size_t>(count) * inputs, 0.0f),
            values);
        BObj::CPtr<CReshapeLayer> reshape(new CReshapeLayer);
        reshape->SetName((std::string(name) + "_shape").c_str());
        reshape->Shape = shape;
        builder.AddLayer(*reshape, fc.c_str());
        builder.AddSink(name, reshape->GetName());
    };
    // 2 x 2 cells, 2 classes: cell 0 class 1 and cell 3 class 0 score.
    std::vector<float> scores(8, 0.0f);
    scores[1] = scoreOfCell0;
    scores[6] = scoreOfCell3;
    VexML::CBlobDesc classesShape;
    classesShape.SetDimSize(VexML::BD_BatchLength, 4);
    classesShape.SetDimSize(VexML::BD_BatchWidth, 2);
    addOutput("pred_classes", scores, classesShape);
    // 8 x 8 masks: column 0 the left half, column 1 the right; row 0 the top, row 1 the bottom.
    std::vector<float> x;
    std::vector<float> y;
    for(int i = 0; i < 2; ++i) {
        for(int py = 0; py < 8; ++py) {
            for(int px = 0; px < 8; ++px) {
                x.push_back(px / 4 == i ? 1.0f : 0.0f);
                y.push_back(py / 4 == i ? 1.0f : 0.0f);
            }
        }
    }
    // Blocks of 4 x 4 = 16 pixels would be dropped by the area filter: widen
    // the masks so each cell covers 6 x 6 = 36.
    for(int i = 0; i < 2; ++i) {
        for(int p = 0; p < 8; ++p) {
            const int lo = i == 0 ? 4 : 2;
            const int hi = i == 0 ? 6 : 4;
            for(int q = lo; q < hi; ++q) {
                x[static_cast<std::size_t>(i * 64 + p * 8 + q)] = 1.0f;
                y[static_cast<std::size_t>(i * 64 + q * 8 + p)] = 1.0f;
            }
        }
    }
    VexML::CBlobDesc masksShape;
    masksShape.SetDimSize(VexML::BD_BatchLength, 2);
    masksShape.SetDimSize(VexML::BD_Height, 8);
    masksShape.SetDimSize(VexML::BD_Width, 8);
    addOutput("pred_mask_x", x, masksShape);
    addOutput("pred_mask_y", y, masksShape);
    builder.SetFiller("input", ColorFiller(16, 16).Ptr());
    return builder.Build();
}

} // namespace

TEST(SoloInstanceSegmentatorTest, InstancesWithMasksAtTheFillerSize)
{
    const CSoloInstanceSegmentator segmentator(SoloModel(0.9f, 0.6f).Ptr());
    // Any image: the filler brings it to 16 x 16.
    const auto result = segmentator.Segment(ColorImage(40, 30, Gradient).Ptr());
    EXPECT_EQ(BObj::CSize(16, 16), result->GetSize());
    EXPECT_EQ(2, result->GetClassesCount());
    ASSERT_EQ(2, result->GetInstancesCount());
    EXPECT_EQ(1, result->GetInstance(0)->GetClass());
    EXPECT_FLOAT_EQ(0.9f, result->GetInstance(0)->GetScore());
    EXPECT_EQ(0, result->GetInstance(1)->GetClass());
    EXPECT_FLOAT_EQ(0.6f, result->GetInstance(1)->GetScore());
    const BObj::CArray<float>& top = result->GetInstance(0)->GetMask();
    ASSERT_EQ(256, top.Size());
    // Cell 0 is the top-left block: inside near (1, 1), outside at (15, 15).
    EXPECT_FLOAT_EQ(1.0f, top[1 * 16 + 1]);
    EXPECT_FLOAT_EQ(0.0f, top[15 * 16 + 15]);
    EXPECT_FLOAT_EQ(1.0f, result->GetInstance(1)->GetMask()[15 * 16 + 15]);
    EXPECT_NE("", InternalErrorSource([&] { result->GetInstance(2); }));
}

TEST(SoloInstanceSegmentatorTest, NoScoreAboveThresholdGivesNoInstances)
{
    const CSoloInstanceSegmentator segmentator(SoloModel(0.1f, 0.05f).Ptr());
    const auto result = segmentator.Segment(ColorImage(16, 16, Gradient).Ptr());
    EXPECT_EQ(0, result->GetInstancesCount());
    EXPECT_EQ(2, result->GetClassesCount());
    EXPECT_EQ(BObj::CSize(16, 16), result->GetSize());
    EXPECT_NE("", InternalErrorSource([&] { CSoloInstanceSegmentator empty(nullptr); }));
    EXPECT_NE("", InternalErrorSource([&] { segmentator.Segment(nullptr); }));
}
