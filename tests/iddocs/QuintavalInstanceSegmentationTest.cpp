// Documents found one by one by a small SOLO network made here: 2 x 2 cells
// of one class whose scores and 16 x 16 column and row masks are the free
// terms of zero-weight fully connected layers, on a 160 x 160 image (ten
// source pixels per mask pixel).
#include "cnn/CnnTestSupport.h"
#include "iddocs/QuintavalDocumentInstanceSegmentator.h"
#include "support/ErrorChecks.h"
#include "support/ModelFolder.h"
#include "vexml/BaseLayer.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <gtest/gtest.h>
#include <functional>
#include <tuple>
#include <vector>

using namespace Image;
using TestSupport::InternalErrorSource;

namespace {

using CSoloShapeLayer = CnnTest::CReshapeTestLayer;

BOBJ_REGISTER_CLASS(CSoloShapeLayer, u"IDDocsTest.SoloShapeLayer");

constexpr int Grid = 16;

// A mask of the grid: value(column, row).
using TMask = std::vector<float>;

TMask Mask(const std::function<float(int, int)>& value)
{
    TMask mask;
    for(int y = 0; y < Grid; ++y) {
        for(int x = 0; x < Grid; ++x) {
            mask.push_back(value(x, y));
        }
    }
    return mask;
}

// Columns [first, last) at the value, other columns 0, all rows.
std::function<float(int, int)> Columns(std::vector<std::tuple<int, int, float>> bands)
{
    return [bands](int x, int) {
        for(const auto& [first, last, value] : bands) {
            if(x >= first && x < last) {
                return value;
            }
        }
        return 0.0f;
    };
}

std::function<float(int, int)> Rows(int first, int last)
{
    return [first, last](int, int y) { return y >= first && y < last ? 1.0f : 0.0f; };
}

struct CSoloNetwork {
    // Cell 0 (column 0, row 0) and cell 3 (column 1, row 1).
    float ScoreOfCell0 = 0.0f;
    float ScoreOfCell3 = 0.0f;
    TMask X[2];
    TMask Y[2];

    void Save(const TestSupport::CModelFolder& folder) const
    {
        Cnn::CStorageBuilder builder;
        builder.AddSource("input");
        const int inputs = Grid * Grid * 3;
        auto addOutput = [&](const char* name, const std::vector<float>& values, VexML::CBlobDesc shape) {
            const std::string fc = std::string(name) + "_fc";
            const int count = static_cast<int>(values.size());
            builder.AddFullyConnected(fc.c_str(), "input", count,
                std::vector<float>(static_cast<std::size_t>(count) * inputs, 0.0f), values);
            BObj::CPtr<CSoloShapeLayer> shapeLayer(new CSoloShapeLayer);
            shapeLayer->SetName((std::string(name) + "_shape").c_str());
            shapeLayer->Shape = shape;
            builder.AddLayer(*shapeLayer, fc.c_str());
            builder.AddSink(name, shapeLayer->GetName());
        };
        VexML::CBlobDesc classes;
        classes.SetDimSize(VexML::BD_BatchLength, 4);
        classes.SetDimSize(VexML::BD_BatchWidth, 1);
        addOutput("pred_classes", {ScoreOfCell0, 0.0f, 0.0f, ScoreOfCell3}, classes);
        VexML::CBlobDesc masks;
        masks.SetDimSize(VexML::BD_BatchLength, 2);
        masks.SetDimSize(VexML::BD_Height, Grid);
        masks.SetDimSize(VexML::BD_Width, Grid);
        auto both = [](const TMask& a, const TMask& b) {
            std::vector<float> values(a);
            values.insert(values.end(), b.begin(), b.end());
            return values;
        };
        addOutput("pred_mask_x", both(X[0], X[1]), masks);
        addOutput("pred_mask_y", both(Y[0], Y[1]), masks);
        builder.SetFiller("input", CnnTest::ColorFiller(Grid, Grid).Ptr());
        folder.Save(builder, QuintavalDocumentSegmentationModelName);
    }
};

// Document A: mask columns [1, 9) x rows [2, 8), source (10, 20, 90, 80);
// document B: columns [10, 16) x rows [9, 16), source (100, 90, 160, 160).
CSoloNetwork TwoDocuments(float scoreA, float scoreB)
{
    CSoloNetwork network;
    network.ScoreOfCell0 = scoreA;
    network.ScoreOfCell3 = scoreB;
    network.X[0] = Mask(Columns({{1, 9, 1.0f}}));
    network.Y[0] = Mask(Rows(2, 8));
    network.X[1] = Mask(Columns({{10, 16, 1.0f}}));
    network.Y[1] = Mask(Rows(9, 16));
    return network;
}

BObj::CArray<BObj::CPtr<IQuintavalDocumentInstance>> Segment(const CSoloNetwork& network)
{
    TestSupport::CModelFolder folder("quintaval-instances");
    network.Save(folder);
    const auto segmentator = BObj::CreateObject<IQuintavalDocumentInstanceSegmentator>(
        u"Image.Analysis.QuintavalDocumentInstanceSegmentator");
    return segmentator->Segment(CnnTest::ColorImage(160, 160, CnnTest::Gradient).Ptr());
}

std::vector<BObj::CRect> RectsOf(const BObj::CArray<BObj::CPtr<IQuintavalDocumentInstance>>& documents)
{
    std::vector<BObj::CRect> rects;
    for(const auto& document : documents) {
        rects.push_back(document->GetRect());
    }
    return rects;
}

// Shifted right by a tenth of the smaller side (60 and 60 pixels: 6).
const BObj::CRect ShiftedA(16, 20, 96, 80);
const BObj::CRect ShiftedB(106, 90, 166, 160);

} // namespace

TEST(QuintavalInstanceSegmentationTest, DocumentsOfConfidentInstancesInTheNetworksOrder)
{
    struct CCase {
        const char* Name;
        float ScoreA;
        float ScoreB;
        std::vector<BObj::CRect> Expected;
    };
    const CCase cases[] = {
        {"both", 0.9f, 0.6f, {ShiftedA, ShiftedB}},
        // Instances come by decreasing score, not by position.
        {"best last on the page", 0.6f, 0.9f, {ShiftedB, ShiftedA}},
        {"score at the threshold", 0.9f, 0.34f, {ShiftedA, ShiftedB}},
        {"score below the threshold", 0.9f, 0.33f, {ShiftedA}},
        {"none confident", 0.2f, 0.3f, {}},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Expected, RectsOf(Segment(TwoDocuments(c.ScoreA, c.ScoreB))));
    }
}

TEST(QuintavalInstanceSegmentationTest, RegionAndQuadrangleOfTheLargestBlob)
{
    // Document A's mask also holds a half-valued band (columns 9 and 10:
    // outside) and a second, smaller blob (columns 12 and 13).
    CSoloNetwork network = TwoDocuments(0.9f, 0.1f);
    network.X[0] = Mask(Columns({{1, 9, 1.0f}, {9, 11, 0.5f}, {12, 14, 1.0f}}));
    const auto documents = Segment(network);
    ASSERT_EQ(1, documents.Size());
    EXPECT_EQ(ShiftedA, documents[0]->GetRect());
    const BObj::CPtr<IRegion> region = documents[0]->GetRegion();
    EXPECT_EQ(ShiftedA, region->GetBoundingRect());
    EXPECT_EQ(80 * 60, region->GetArea());
    // The enclosing rectangle of a rectangle is the rectangle itself, which it fills.
    const CDocumentQuadrangle quadrangle = documents[0]->GetQuadrangle();
    for(const BObj::CPoint& corner : quadrangle.Corners) {
        EXPECT_TRUE(corner.x == ShiftedA.left || corner.x == ShiftedA.right) << corner.x;
        EXPECT_TRUE(corner.y == ShiftedA.top || corner.y == ShiftedA.bottom) << corner.y;
    }
    EXPECT_DOUBLE_EQ(1.0, quadrangle.Value);
}

TEST(QuintavalInstanceSegmentationTest, RefusesMissingModelAndNullImage)
{
    {
        // Created without the network; the first call needs it.
        TestSupport::CModelFolder empty("quintaval-no-model");
        const auto segmentator = BObj::CreateObject<IQuintavalDocumentInstanceSegmentator>(
            u"Image.Analysis.QuintavalDocumentInstanceSegmentator");
        EXPECT_THROW(segmentator->Segment(CnnTest::ColorImage(16, 16, CnnTest::Gradient).Ptr()), BObj::CFileException);
    }
    TestSupport::CModelFolder folder("quintaval-instances");
    TwoDocuments(0.9f, 0.6f).Save(folder);
    const auto segmentator = BObj::CreateObject<IQuintavalDocumentInstanceSegmentator>(
        u"Image.Analysis.QuintavalDocumentInstanceSegmentator");
    EXPECT_NE("", InternalErrorSource([&] { segmentator->Segment(nullptr); }));
}
