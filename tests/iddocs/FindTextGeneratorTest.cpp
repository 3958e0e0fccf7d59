// The generators run the real SegLinks detector on rendered card pages: the
// test network's segment and link scores follow the darkness of 8 x 8 cells,
// so every rendered text line (no spaces: a gap wider than a cell splits a
// line) comes back as one text line of the cells its ink covers.
#include "iddocs/FindTextGenerator.h"
#include "iddocs/HypothesesClassifier.h"
#include "iddocs/NaiveClassifier.h"
#include "CardImages.h"
#include "ReaderFixtures.h"
#include "support/ErrorChecks.h"
#include "textdetect/SegLinksTestNetwork.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

using namespace Image::IDReader;

constexpr int InputSize = 192;
constexpr int TextClasses = 3;

const std::vector<IDDocsTest::CTextLine> CardLines = {
    {20, 40, "SURNAME:SMITH"}, {20, 95, "GIVEN:JOHN-PAUL"}, {150, 150, "1985-04-12"}};
const std::vector<IDDocsTest::CTextLine> BackLines = {{30, 60, "NO:12345678"}, {30, 130, "ISSUED:2019"}};

class FindTextGeneratorTest : public testing::Test {
protected:
    void SetUp() override
    {
        font = TestSupport::FindDejaVuFont();
        if(font.empty()) {
            GTEST_SKIP() << "no DejaVu font";
        }
        SegLinksTest::CNetworkSettings settings;
        settings.InputSize = InputSize;
        settings.Classes = TextClasses;
        for(const int kind : {5, 6, 7}) {
            SegLinksTest::SaveNetwork(folder, kind, settings);
        }
        Image::ReleaseAnalysisPatternsManager();
    }

    IDDocsTest::CCardPage Page(const std::vector<IDDocsTest::CTextLine>& lines) const
    {
        return IDDocsTest::RenderCardPage(304, InputSize, lines, 16, font);
    }

    TextDetectTest::CDetectorModelFolder folder;
    std::string font;
};

// The hypothesis whose page quadrangle is centred nearest the box's centre.
const IFieldHypothesis* nearest(const CFieldHypotheses& hypotheses, const BObj::CRect& box, int pageIndex)
{
    const IFieldHypothesis* best = nullptr;
    double bestDistance = 0.0;
    for(const BObj::CPtr<IFieldHypothesis>& h : hypotheses) {
        if(h->GetPageIndex() != pageIndex) {
            continue;
        }
        const CFQuadrangle q = h->GetPageQuadrangle();
        const double cx = (q[0].x + q[1].x + q[2].x + q[3].x) / 4 - (box.left + box.right) / 2.0;
        const double cy = (q[0].y + q[1].y + q[2].y + q[3].y) / 4 - (box.top + box.bottom) / 2.0;
        const double d = std::hypot(cx, cy);
        if(best == nullptr || d < bestDistance) {
            best = h.Ptr();
            bestDistance = d;
        }
    }
    return best;
}

// The quadrangle runs along the line's ink within a cell at either end and
// lies on it across; the source-image corners are the page corners moved by
// the page's window.
void expectLineHypothesis(const IFieldHypothesis& h, const BObj::CRect& ink, const BObj::CPoint& pageOrigin)
{
    const CFQuadrangle q = h.GetPageQuadrangle();
    EXPECT_NEAR(q[0].x, ink.left, 8.0);
    EXPECT_NEAR(q[1].x, ink.right, 8.0);
    EXPECT_NEAR(q[0].y, q[1].y, 1.0); // horizontal
    EXPECT_LE(q[0].y, (ink.top + ink.bottom) / 2.0);
    EXPECT_GE(q[3].y, (ink.top + ink.bottom) / 2.0);
    EXPECT_LE(q[3].y - q[0].y, ink.Height() + 16.0);
    for(int i = 0; i < 4; ++i) {
        EXPECT_EQ(h.GetPagePoint(i), q[static_cast<std::size_t>(i)]);
        EXPECT_NEAR(h.GetImagePoint(i).x, q[static_cast<std::size_t>(i)].x + pageOrigin.x, 1e-9);
        EXPECT_NEAR(h.GetImagePoint(i).y, q[static_cast<std::size_t>(i)].y + pageOrigin.y, 1e-9);
    }
    EXPECT_TRUE(h.IsFieldCandidate());
    EXPECT_FALSE(h.IsMultiField());
}

TEST_F(FindTextGeneratorTest, EveryTextLineOfEveryPageIsAHypothesis)
{
    const IDDocsTest::CCardPage front = Page(CardLines);
    const IDDocsTest::CCardPage back = Page(BackLines);
    const BObj::CPtr<Image::IImage> source = TestSupport::MakeGrayImage(800, 300, [](int, int) { return 0; });
    const BObj::CPtr<CContext> context = IDDocsTest::MakeContext(source.Ptr(),
        {{BObj::CRect(40, 50, 344, 242), front.Image}, {BObj::CRect(400, 60, 704, 252), back.Image}});
    const BObj::CPtr<CDocumentModel> model = IDDocsTest::MakeModel({{u"Name"}}, DK_PassportSpread);
    CFindTextGenerator generator;
    generator.Initialize(context.Ptr(), model.Ptr());
    EXPECT_FALSE(generator.HasClassScores());
    EXPECT_EQ(generator.GetClassScoresCount(), 0);

    CFieldHypotheses hypotheses;
    const CFQuadrangle earlier{CFPoint(1, 1), CFPoint(2, 1), CFPoint(2, 2), CFPoint(1, 2)};
    hypotheses.Add(BObj::CPtr<IFieldHypothesis>(new CFindTextHypothesis(earlier, earlier, 5)));
    EXPECT_TRUE(generator.GenerateHypotheses(hypotheses));
    ASSERT_EQ(hypotheses.Size(), 1 + 3 + 2);
    EXPECT_EQ(hypotheses[0]->GetPageIndex(), 5); // what the array held stays first
    for(int i = 1; i < hypotheses.Size(); ++i) {
        EXPECT_EQ(hypotheses[i]->GetPageIndex(), i <= 3 ? 0 : 1); // page 0 first
        EXPECT_EQ(hypotheses[i]->GetGeneratorName(), BObj::CUnicodeString(u"Image.Analysis.IDReader.FindTextGenerator"));
        EXPECT_FALSE(hypotheses[i]->HasClassScores());
        EXPECT_NE(TestSupport::InternalErrorSource([&] { hypotheses[i]->GetClassScore(0); }), "");
    }
    for(const BObj::CRect& ink : front.LineBoxes) {
        const IFieldHypothesis* h = nearest(hypotheses, ink, 0);
        ASSERT_NE(h, nullptr);
        expectLineHypothesis(*h, ink, BObj::CPoint(40, 50));
    }
    for(const BObj::CRect& ink : back.LineBoxes) {
        const IFieldHypothesis* h = nearest(hypotheses, ink, 1);
        ASSERT_NE(h, nullptr);
        expectLineHypothesis(*h, ink, BObj::CPoint(400, 60));
    }
}

TEST_F(FindTextGeneratorTest, WorkingPageSizesFollowTheDocumentKind)
{
    const BObj::CPtr<Image::IImage> source = TestSupport::MakeGrayImage(400, 300, [](int, int) { return 0; });
    const BObj::CPtr<CContext> context = IDDocsTest::MakeContext(source.Ptr(), {{BObj::CRect(0, 0, 304, 192), nullptr}});
    struct CCase {
        int Kind;
        double Ratio;
        BObj::CSize Expected; // the width brought to the network stride 16
    };
    for(const CCase& c : {CCase{DK_Card, CardPageAspectRatio, {304, 192}},
             CCase{DK_PassportSpread, PassportPageAspectRatio, {272, 192}}}) {
        CFindTextGenerator generator;
        EXPECT_EQ(generator.GetWorkingPageSize(), BObj::CSize(0, 0));
        generator.Initialize(context.Ptr(), IDDocsTest::MakeModel({{u"Name"}}, c.Kind).Ptr());
        EXPECT_EQ(generator.GetWorkingPageSize(), c.Expected);
        EXPECT_NEAR(InputSize * c.Ratio, c.Expected.cx, 8.0);
    }
    CFindTextGenerator plain;
    CFindTextClassifiedGenerator classified;
    EXPECT_EQ(plain.GetSegLinksModelKind(0), 7);
    EXPECT_EQ(plain.GetSegLinksModelKind(1), 5);
    EXPECT_EQ(classified.GetSegLinksModelKind(1), 6);
    for(const int kind : {-1, 2}) {
        EXPECT_NE(TestSupport::InternalErrorSource([&] { plain.GetSegLinksModelKind(kind); }), "");
    }
    // The classified generator has no card network.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { classified.GetSegLinksModelKind(0); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] {
        classified.Initialize(context.Ptr(), IDDocsTest::MakeModel({{u"Name"}}).Ptr());
    }),
        "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { plain.Initialize(nullptr, IDDocsTest::MakeModel({{u"Name"}}).Ptr()); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { plain.Initialize(context.Ptr(), nullptr); }), "");
}

TEST_F(FindTextGeneratorTest, ClassifiedHypothesesCarryTheLinesClassScores)
{
    const IDDocsTest::CCardPage front = Page(CardLines);
    const BObj::CPtr<Image::IImage> source = TestSupport::MakeGrayImage(800, 300, [](int, int) { return 0; });
    const BObj::CPtr<CContext> context = IDDocsTest::MakeContext(source.Ptr(),
        {{BObj::CRect(40, 50, 344, 242), front.Image}, {BObj::CRect(400, 60, 704, 252), nullptr}});
    // One field: three classes, as many as the network's text classes.
    const BObj::CPtr<CDocumentModel> model = IDDocsTest::MakeModel({{u"Name"}}, DK_PassportSpread);
    CFindTextClassifiedGenerator generator;
    generator.Initialize(context.Ptr(), model.Ptr());
    EXPECT_TRUE(generator.HasClassScores());
    EXPECT_EQ(generator.GetClassScoresCount(), TextClasses);
    CFieldHypotheses hypotheses;
    generator.GenerateHypotheses(hypotheses);
    ASSERT_EQ(hypotheses.Size(), 3); // the blank second page has none
    for(const BObj::CPtr<IFieldHypothesis>& h : hypotheses) {
        EXPECT_EQ(h->GetGeneratorName(),
            BObj::CUnicodeString(u"Image.Analysis.IDReader.FindTextClassifiedGenerator"));
        ASSERT_TRUE(h->HasClassScores());
        ASSERT_EQ(h->GetClassScoresCount(), TextClasses);
        // The network's class 0 grows with the darkness of the line's cells.
        EXPECT_GT(h->GetClassScore(0), h->GetClassScore(1));
        EXPECT_NE(TestSupport::InternalErrorSource([&] { h->GetClassScore(TextClasses); }), "");
        EXPECT_NE(TestSupport::InternalErrorSource([&] { h->GetClassScore(-1); }), "");
    }
    // The naive classifier takes the scores as probabilities.
    CNaiveClassifier naive;
    naive.Initialize(CClassifierConfiguration(model.Ptr(), {}), context.Ptr());
    BObj::CArray<CClassification> results;
    naive.Classify(hypotheses, results);
    ASSERT_EQ(results.Size(), 3);
    for(int i = 0; i < results.Size(); ++i) {
        EXPECT_EQ(results[i].BestClass, 0);
        EXPECT_DOUBLE_EQ(results[i].Probabilities[2], hypotheses[i]->GetClassScore(2));
    }
}

} // namespace

namespace {

TEST(FindTextHypothesisTest, LinesRunningUpwardAreTurnedOver)
{
    using Image::IDReader::GetHypothesisPageQuadrangle;
    const CFPoint p2(30, 40);
    const CFPoint p3(20, 40);
    struct CCase {
        CFPoint P0;
        CFPoint P1;
        bool TurnedOver;
    };
    const CCase cases[] = {
        {{10, 50}, {10, 20}, true}, // straight up
        {{10, 20}, {10, 50}, false}, // straight down
        {{10, 50}, {40, 20}, false}, // |dx| = |dy|, upward
        {{10, 50}, {20, 20}, true}, // steeper than 45 degrees, upward
        {{10, 20}, {40, 25}, false}, // along the page
    };
    for(const CCase& c : cases) {
        const std::array<CFPoint, 4> line{c.P0, c.P1, p2, p3};
        const std::array<CFPoint, 4> expected = c.TurnedOver ? std::array<CFPoint, 4>{p2, p3, c.P0, c.P1} : line;
        EXPECT_EQ(GetHypothesisPageQuadrangle(line), expected) << c.P1.x << " " << c.P1.y;
    }
}

} // namespace
