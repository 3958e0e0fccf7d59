/*
 * Checks how text lines on a page become votes for a writing type, using tiny real networks whose
 * answer depends only on the mean darkness of a picture. A test picks slopes and free terms, saves
 * them as a model in a temporary model folder, paints a page whose dark and light areas lead to
 * known classes, and feeds rectangles or text objects to the classifier. The model has to be saved
 * before the first line that needs the network, and the image set before lines are added or types
 * asked for. The threshold for an unknown answer is shared by all classifiers, so the fixture
 * resets it around each test.
 */
#include "FixedTextObject.h"
#include "LanguageGroupTestNetworks.h"
#include "TextPageRenderer.h"
#include "support/ErrorChecks.h"
#include "support/TaskOptionsHost.h"
#include "support/TestImages.h"
#include "pageclass/WritingTypeClassifier.h"
#include "vexml/ActivationLayers.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <utility>
#include <vector>

using namespace Image;
using BObj::CRect;

namespace {

// The test network: the mean darkness d of the image resized to 8 x 8, then
// eleven logits slope[i] * d + free[i] and a softmax.
struct CLogits {
    // A class left at slope 0 and free term 0 still has logit 0 and so adds e^0 = 1 to the softmax
    // sum; it is not excluded.
    std::vector<float> Slopes = std::vector<float>(WritingTypeClassesCount, 0.0f);
    std::vector<float> FreeTerms = std::vector<float>(WritingTypeClassesCount, 0.0f);
};

// Text (darkness above about 0.1) is Georgian; paper is most likely Numeric,
// at about 0.2, which is no class.
CLogits inkLogits()
{
    // Georgian passes one half once e^(30d) exceeds e + 9, which is at d of about 0.082. At d = 0
    // Numeric leads with e / (e + 10), about 0.21.
    CLogits logits;
    logits.Slopes[WTC_Georgian] = 30;
    logits.FreeTerms[WTC_Numeric] = 1;
    return logits;
}

// Dark areas are Thai, light ones Korean.
CLogits darkThaiLightKorean()
{
    // The two logits cross at d = 0.25. At d = 1 they are 30 and -30, at d = 0 they are -10 and
    // 10. If Thai is masked out on a dark area, the nine other classes at logit 0 share the
    // probability, about 1/9 each, and none reaches one half.
    CLogits logits;
    logits.Slopes[WTC_Thai] = 40;
    logits.FreeTerms[WTC_Thai] = -10;
    logits.Slopes[WTC_Korean] = -40;
    logits.FreeTerms[WTC_Korean] = 10;
    return logits;
}

// One class, whatever the image, at 0.67 (e^3 / (e^3 + 10)).
CLogits favourite(int writingClass)
{
    CLogits logits;
    logits.FreeTerms[static_cast<std::size_t>(writingClass)] = 3;
    return logits;
}

class CWritingTypeModels : public TestSupport::CModelFolder {
public:
    CWritingTypeModels() : TestSupport::CModelFolder("writing-type-models") {}

    // Chains image, mean darkness, fully connected layer, softmax and sink, and saves the result
    // under the name the classifier asks for. Calling it again with other logits gives the tests
    // another network without any change to the classifier.
    void SaveNetwork(const CLogits& logits) const
    {
        Cnn::CStorageBuilder builder;
        builder.AddSource("image");
        builder.SetFiller("image", LanguageGroupTest::DarknessFiller(BObj::CSize(8, 8)).Ptr());
        LanguageGroupTest::AddMeanDarkness(builder, "mean", "image", 8);
        builder.AddFullyConnected("logits", "mean", WritingTypeClassesCount,
                                  scaledWeights(logits.Slopes), logits.FreeTerms);
        BObj::CPtr<VexML::CSoftmaxLayer> softmax(new VexML::CSoftmaxLayer(builder.MathEngine()));
        softmax->SetName("probabilities");
        builder.AddLayer(*softmax, "logits");
        builder.AddSink("output", "probabilities");
        Save(builder, WritingTypeModelName);
    }

private:
    static std::vector<float> scaledWeights(const std::vector<float>& slopes)
    {
        // The fully connected layer has three inputs per class, stored class after class. Only the
        // first of each three gets the slope, so class 2 has its weight at index 6 and zeros at 7
        // and 8.
        std::vector<float> weights(slopes.size() * 3, 0.0f);
        for(std::size_t i = 0; i < slopes.size(); ++i) {
            weights[i * 3] = slopes[i];
        }
        return weights;
    }
};

// Every test starts and ends with the threshold not yet read.
class WritingTypeClassifierTest : public ::testing::Test {
protected:
    // The value is kept outside the classifier objects, so without the reset a threshold read in
    // one test would still hold in the next.
    void SetUp() override { ResetWritingTypeUnknownThreshold(); }
    void TearDown() override { ResetWritingTypeUnknownThreshold(); }
};

constexpr CWritingTypeSet only(int type)
{
    // The type is used as a bit number, so sets can be joined and reduced with bit operations on
    // Bits().
    return CWritingTypeSet(1u << type);
}

// A white page with rectangles of the given darkness.
BObj::CPtr<IImage> paintedPage(int width, int height, const std::vector<std::pair<CRect, int>>& areas)
{
    return TestSupport::MakeGrayImage(width, height, [&](int x, int y) {
        // The first rectangle that holds the point decides, so an earlier area covers a later one
        // where they overlap. 255 is full darkness and 0 is paper.
        for(const auto& [rect, gray] : areas) {
            if(rect.PtInRect(BObj::CPoint(x, y))) {
                return gray;
            }
        }
        return 0;
    });
}

BObj::CPtr<IImage> whitePage(int width = 1200, int height = 800)
{
    return paintedPage(width, height, {});
}

std::vector<CRect> recordRects(const CWritingTypeClassifier& classifier)
{
    std::vector<CRect> rects;
    for(const CWritingTypeLine& line : classifier.Lines()) {
        rects.push_back(line.Rect);
    }
    return rects;
}

// A rendered DejaVu page (darkness) and the bounding boxes of its text lines.
struct CRenderedPage {
    BObj::CPtr<IImage> Image;
    std::vector<CRect> Lines;
};

// Renders a text page, turns its brightness into darkness and rebuilds the text lines from the
// glyph boxes. Glyphs are taken from top to bottom by their centres and joined into a line as long
// as the centre lies above the bottom of the line gathered so far.
CRenderedPage renderedPage()
{
    const int width = 900;
    const int height = 500;
    const RegionTests::CTextPage page = RegionTests::RenderTextPage(width, height, 18, RegionTests::FindPageFont());
    CRenderedPage result;
    result.Image = TestSupport::MakeGrayImage(width, height, [&](int x, int y) {
        // The pixels are stored row by row, so the index is y * width + x; the product is taken in
        // size_t.
        return 255 - page.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
    });
    std::vector<RegionTests::CRenderedGlyph> glyphs = page.Glyphs;
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const auto& a, const auto& b) { return a.Box.CenterPoint().y < b.Box.CenterPoint().y; });
    for(const RegionTests::CRenderedGlyph& glyph : glyphs) {
        // Glyphs without ink have no extent and would otherwise start or stretch a line.
        if(glyph.Box.IsRectEmpty()) {
            continue;
        }
        const int middle = glyph.Box.CenterPoint().y;
        // With a line bottom at 40, a glyph centred at 39 joins the line and one centred at 40
        // starts the next. The sort above is what makes looking at the last line alone sufficient.
        if(result.Lines.empty() || middle >= result.Lines.back().bottom) {
            result.Lines.push_back(glyph.Box);
        } else {
            // The current rectangle is passed as a copy, because the union is written into the
            // same object it is computed from.
            result.Lines.back().UnionRect(CRect(result.Lines.back()), glyph.Box);
        }
    }
    return result;
}

} // namespace

TEST_F(WritingTypeClassifierTest, LongLinesAreCutIntoOverlappingPieces)
{
    const std::vector<CRect> horizontal{{0, 0, 180, 20}, {160, 0, 360, 20}, {340, 0, 540, 20}, {520, 0, 720, 20},
                                        {700, 0, 900, 20}};
    const BObj::CArray<CRect> pieces = CutWritingLine(CRect(0, 0, 1000, 20), false);
    EXPECT_EQ(std::vector<CRect>(pieces.begin(), pieces.end()), horizontal);
    // The same across: a vertical line from y = 50.
    const BObj::CArray<CRect> down = CutWritingLine(CRect(10, 50, 30, 1050), true);
    ASSERT_EQ(down.Size(), 5);
    EXPECT_EQ(down[0], CRect(10, 50, 30, 230));
    EXPECT_EQ(down[4], CRect(10, 750, 30, 950));
}

TEST_F(WritingTypeClassifierTest, LinesAreWidenedAcrossAndClippedToThePage)
{
    const CRect page(0, 0, 1000, 1000);
    struct CCase {
        CRect Line;
        bool Vertical;
        CRect Expected;
    };
    // A thickness of 20 grows by 2 on each long side, 14 and 5 both by 1, and the ends of the line
    // stay where they are. At the top edge of the page the upper side cannot move, so only the
    // bottom goes from 20 to 22.
    for(const CCase& c : std::vector<CCase>{{{100, 100, 400, 120}, false, {100, 98, 400, 122}},
                                            {{100, 100, 200, 105}, false, {100, 99, 200, 106}},
                                            {{100, 100, 120, 400}, true, {98, 100, 122, 400}},
                                            {{0, 0, 300, 20}, false, {0, 0, 300, 22}},
                                            {{100, 100, 400, 114}, false, {100, 99, 400, 115}}}) {
        EXPECT_EQ(WidenWritingLine(c.Line, c.Vertical, page), c.Expected);
    }
    EXPECT_TRUE(AreNearDuplicateLines(CRect(0, 0, 100, 20), CRect(0, 0, 100, 20)));
    // The shared 91 x 20 is 0.91 of the larger rectangle, just above the limit of nine tenths.
    EXPECT_TRUE(AreNearDuplicateLines(CRect(0, 0, 100, 20), CRect(0, 0, 91, 20)));
    // Exactly 9 / 10 is not above it.
    EXPECT_FALSE(AreNearDuplicateLines(CRect(0, 0, 100, 20), CRect(0, 0, 90, 20)));
    EXPECT_FALSE(AreNearDuplicateLines(CRect(0, 0, 100, 20), CRect(200, 0, 300, 20)));
}

// One allowed type: lines vote for it without a network (none is stored).
TEST_F(WritingTypeClassifierTest, LinesOfOneAllowedTypeVoteWithoutTheNetwork)
{
    // The folder is left empty, so any attempt to use the network would end in a file-not-found
    // error and fail the test.
    const CWritingTypeModels models;
    struct CCase {
        CRect Line;
        std::vector<CRect> Records;
    };
    // The first line is only 4 thick and the second is just 2.5 times as long as it is thick;
    // neither leaves a record. The third is kept whole, and the fourth is cut into five pieces,
    // which are widened as well.
    const std::vector<CCase> cases{
        {{100, 100, 200, 104}, {}},
        {{100, 100, 200, 140}, {}},
        {{100, 100, 400, 120}, {{100, 98, 400, 122}}},
        {{0, 200, 1000, 220},
         {{0, 198, 180, 222}, {160, 198, 360, 222}, {340, 198, 540, 222}, {520, 198, 720, 222}, {700, 198, 900, 222}}},
    };
    for(const CCase& c : cases) {
        CWritingTypeClassifier classifier;
        classifier.SetImage(whitePage().Ptr(), only(WT_Hebrew));
        classifier.AddTextLine(c.Line, false);
        EXPECT_EQ(recordRects(classifier), c.Records);
        EXPECT_EQ(classifier.Votes()[WTC_Hebrew], static_cast<int>(c.Records.size()));
        for(const CWritingTypeLine& line : classifier.Lines()) {
            EXPECT_TRUE(line.IsClassified);
            EXPECT_EQ(line.Class, WTC_Hebrew);
            // 20 plus 2 on either side: the thickness is that of the widened rectangle.
            EXPECT_EQ(line.Thickness, 24);
        }
    }
}

TEST_F(WritingTypeClassifierTest, RepeatedLinesAreDroppedAndResetForgetsThePage)
{
    CWritingTypeClassifier classifier;
    classifier.SetImage(whitePage().Ptr(), only(WT_Hebrew));
    classifier.AddTextLine(CRect(100, 100, 400, 120), false);
    classifier.AddTextLine(CRect(100, 100, 400, 120), false);
    // Shifted by one column it still shares 299 of 300 columns with the stored line, so it counts
    // as a repeat.
    classifier.AddTextLine(CRect(101, 100, 400, 120), false);
    // A long line whose first piece repeats a stored line ends there.
    classifier.AddTextLine(CRect(0, 300, 1000, 320), false);
    classifier.AddTextLine(CRect(0, 300, 1000, 320), false);
    // One record for the three nearly equal lines and five for the pieces of the long one. The
    // pieces overlap each other too, but by far too little to be taken for repeats.
    EXPECT_EQ(classifier.Lines().Size(), 6);
    EXPECT_EQ(classifier.Votes()[WTC_Hebrew], 6);
    EXPECT_EQ(classifier.GetWritingType(), WT_Hebrew);
    classifier.Reset();
    EXPECT_TRUE(classifier.Lines().IsEmpty());
    EXPECT_EQ(classifier.GetWritingType(), WT_Unknown);
    // No new SetImage is needed: Reset drops the lines and votes but keeps the image and the
    // allowed types. The line dropped above as a repeat is now accepted.
    classifier.AddTextLine(CRect(100, 100, 400, 120), false);
    EXPECT_EQ(classifier.Lines().Size(), 1);
}

TEST_F(WritingTypeClassifierTest, DecisionNeedsMoreThanTheThreshold)
{
    struct CCase {
        CWritingClassScores Scores;
        int Expected;
    };
    // Scores not listed are zero. Exactly one half is not enough, 0.51 is; two equal scores of 0.7
    // go to the class with the lower index. The scores need not add up to one.
    const std::vector<CCase> cases{
        {{0.5f, 0.5f}, WTC_Unknown},
        {{0, 0, 0.51f, 0.49f}, WTC_Bangla},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.9f}, WTC_Numeric},
        {{0.7f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.7f}, WTC_Arabic},
        {{}, WTC_Unknown},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(DecideWritingTypeClass(c.Scores), c.Expected);
    }
}

// Numeric votes are no writing type; nothing voted is Unknown, not the first type.
TEST_F(WritingTypeClassifierTest, NumericVotesAndNoVotesAreUnknown)
{
    CWritingTypeClassifier classifier;
    // Asking before an image is set is an error, whereas asking after it with no lines added
    // answers Unknown and an empty set.
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { classifier.GetWritingType(); }), "WritingTypeClassifier");
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { classifier.GetWritingTypes(); }), "WritingTypeClassifier");
    classifier.SetImage(whitePage().Ptr(), CWritingTypeSet::AllWritingSystems());
    EXPECT_EQ(classifier.GetWritingType(), WT_Unknown);
    EXPECT_TRUE(classifier.GetWritingTypes().IsEmpty());
    // With this as the only allowed type the lines vote Numeric without a network; the tops run
    // from 100 to 450 in steps of 50, which makes eight votes.
    classifier.SetImage(whitePage().Ptr(), only(WT_Unknown));
    for(int top = 100; top < 500; top += 50) {
        classifier.AddTextLine(CRect(100, top, 400, top + 20), false);
    }
    EXPECT_EQ(classifier.Votes()[WTC_Numeric], 8);
    EXPECT_EQ(classifier.GetWritingType(), WT_Unknown);
    EXPECT_TRUE(classifier.GetWritingTypes().IsEmpty());
    EXPECT_TRUE(classifier.GetWritingTypesInRect(CRect(0, 0, 1200, 800)).IsEmpty());
    // An empty set is accepted here and refused only when a line is added.
    classifier.SetImage(whitePage().Ptr(), CWritingTypeSet());
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { classifier.AddTextLine(CRect(100, 600, 400, 620), false); }),
              "WritingTypeClassifier");
}

// Thin Thai lines and one thick Korean line in the same area: the area is
// Thai; an area of fewer than four votes answers the page's types.
TEST_F(WritingTypeClassifierTest, TypesInRectKeepLinesOfThePrevailingThickness)
{
    const CWritingTypeModels models;
    models.SaveNetwork(darkThaiLightKorean());
    std::vector<std::pair<CRect, int>> areas;
    for(int top = 100; top < 300; top += 40) {
        areas.push_back({CRect(100, top, 400, top + 20), 255});
    }
    const BObj::CPtr<IImage> page = paintedPage(1200, 800, areas);
    CWritingTypeClassifier classifier;
    classifier.SetImage(page.Ptr(), CWritingTypeSet::AllWritingSystems());
    for(const auto& area : areas) {
        classifier.AddTextLine(area.first, false);
    }
    // White paper 60 thick, three times the thickness of the dark lines: it votes Korean, but its
    // thickness is not the prevailing one.
    classifier.AddTextLine(CRect(450, 100, 1150, 160), false);
    // Cut into two pieces.
    classifier.AddTextLine(CRect(100, 600, 700, 630), false);
    // Off the page: nothing to cut out, no record.
    classifier.AddTextLine(CRect(1300, 100, 1600, 120), false);
    // Five dark lines, one thick line and two pieces of the long one.
    EXPECT_EQ(classifier.Lines().Size(), 8);
    EXPECT_EQ(classifier.Votes()[WTC_Thai], 5);
    EXPECT_EQ(classifier.Votes()[WTC_Korean], 3);
    const CWritingTypeSet both(only(WT_Thai).Bits() | only(WT_Korean).Bits());
    EXPECT_EQ(classifier.GetWritingTypes(), both);
    // The area holds five thin Thai lines and the thick Korean one; the pieces at 600 lie below
    // it. The thick line is left out, so its vote does not add Korean.
    EXPECT_EQ(classifier.GetWritingTypesInRect(CRect(0, 0, 1200, 400)), only(WT_Thai));
    EXPECT_EQ(classifier.GetWritingTypesInRect(CRect(0, 0, 1200, 150)), both);
    // An empty rectangle holds no votes, so it falls back to the page's types as well.
    EXPECT_EQ(classifier.GetWritingTypesInRect(CRect(5, 5, 5, 5)), both);
    EXPECT_EQ(classifier.GetWritingType(), WT_Thai);
    // The Thai mask left out: the renormalised answer is Korean or nothing.
    classifier.Reset();
    classifier.SetImage(page.Ptr(), CWritingTypeSet(CWritingTypeSet::AllWritingSystems().Bits() & ~only(WT_Thai).Bits()));
    classifier.AddTextLine(areas[0].first, false);
    // The masked class is zero in the renormalised probabilities, while the raw ones keep what the
    // network answered. Both have to stay available side by side.
    EXPECT_NE(classifier.Lines()[0].Class, WTC_Thai);
    EXPECT_FLOAT_EQ(classifier.Lines()[0].Probabilities[WTC_Thai], 0.0f);
    EXPECT_GT(classifier.Lines()[0].RawProbabilities[WTC_Thai], 0.9f);
}

TEST_F(WritingTypeClassifierTest, RenderedPageIsTheClassTheNetworkPrefers)
{
    const CRenderedPage page = renderedPage();
    // The test uses the first and the last line below, so it stops here if the rendering found too
    // few.
    ASSERT_GE(page.Lines.size(), 5u);
    const CWritingTypeModels models;
    CWritingTypeClassifier classifier;
    classifier.SetImage(page.Image.Ptr(), CWritingTypeSet::AllWritingSystems());
    try {
        // The model is looked up when a line first needs it: SetImage above passes without one.
        classifier.AddTextLine(page.Lines[0], false);
        ADD_FAILURE() << "no error";
    } catch(const BObj::CFileException& e) {
        EXPECT_EQ(e.Type(), BObj::FE_NotFound);
        EXPECT_EQ(e.FileName(), BObj::CUnicodeString(WritingTypeModelName));
    }
    models.SaveNetwork(inkLogits());
    const BObj::CPtr<IWritingTypeClassifier> byName =
        BObj::CreateObject<IWritingTypeClassifier>(WritingTypeClassifierClassName);
    ASSERT_NE(byName, nullptr);
    byName->SetImage(page.Image.Ptr(), CWritingTypeSet::AllWritingSystems());
    for(const CRect& line : page.Lines) {
        byName->AddTextLine(line, false);
    }
    EXPECT_EQ(byName->GetWritingType(), WT_Georgian);
    EXPECT_EQ(byName->GetWritingTypes(), only(WT_Georgian));
    // A blank stretch of paper casts no vote.
    byName->Reset();
    // Starts 2 below the last text line, so that no ink falls into it and the mean darkness is
    // that of paper.
    byName->AddTextLine(CRect(0, page.Lines.back().bottom + 2, 400, page.Lines.back().bottom + 22), false);
    EXPECT_EQ(byName->GetWritingType(), WT_Unknown);
}

TEST_F(WritingTypeClassifierTest, FragmentsTooSmallOrSquareAreUnknown)
{
    const CWritingTypeModels models;
    models.SaveNetwork(darkThaiLightKorean());
    // No image is set: a fragment is classified on its own, without the page state that lines
    // need.
    CWritingTypeClassifier classifier;
    const auto dark = [](int width, int height) {
        return TestSupport::MakeGrayImage(width, height, [](int, int) { return 255; });
    };
    // All three fragments are fully dark, so the network would call each of them Thai; the size
    // alone makes the first two Unknown. 60 x 20 is exactly three times as long as thick and
    // fails, 61 x 20 passes, and 4 is too thin whatever the length.
    EXPECT_EQ(classifier.ClassifyFragment(dark(60, 20).Ptr()), WT_Unknown);
    EXPECT_EQ(classifier.ClassifyFragment(dark(100, 4).Ptr()), WT_Unknown);
    EXPECT_EQ(classifier.ClassifyFragment(dark(61, 20).Ptr()), WT_Thai);
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { classifier.ClassifyFragment(nullptr); }),
              "WritingTypeClassifier");
}

TEST_F(WritingTypeClassifierTest, TextObjectsVoteUntilOneClassClearlyLeads)
{
    const CWritingTypeModels models;
    models.SaveNetwork(darkThaiLightKorean());
    struct CBox {
        CRect Rect;
        int Gray;
    };
    // Five dark lines round the middle of the page, then a light one just
    // below them and six small light ones at the edges (the least important).
    std::vector<CBox> boxes;
    for(int top = 175; top <= 375; top += 50) {
        boxes.push_back({{250, top, 550, top + 40}, 255});
    }
    boxes.push_back({{250, 475, 550, 515}, 0});
    for(const BObj::CPoint corner : {BObj::CPoint(20, 20), BObj::CPoint(680, 20), BObj::CPoint(20, 540),
                                     BObj::CPoint(680, 540), BObj::CPoint(20, 280), BObj::CPoint(680, 280)}) {
        boxes.push_back({{corner.x, corner.y, corner.x + 100, corner.y + 30}, 0});
    }
    // Classifies the first count boxes on a fresh page with a fresh classifier, so no votes carry
    // over between calls. The page is square, so the boxes still fit when x and y are swapped for
    // vertical text.
    const auto classify = [&](std::size_t count, CWritingTypeSet allowed, bool vertical = false) {
        std::vector<std::pair<CRect, int>> areas;
        const BObj::CPtr<IDetectedObjects> objects = CreateDetectedObjects();
        for(std::size_t i = 0; i < count; ++i) {
            const CRect r = vertical ? CRect(boxes[i].Rect.top, boxes[i].Rect.left, boxes[i].Rect.bottom,
                                             boxes[i].Rect.right)
                                     : boxes[i].Rect;
            areas.push_back({r, boxes[i].Gray});
            const BObj::CPoint corners[4] = {r.TopLeft(), r.TopRight(), r.BottomRight(), r.BottomLeft()};
            objects->Add(AssessmentTest::TextObject(Zentrope::Geometry::CPolygon(corners, 4), vertical).Ptr());
        }
        CWritingTypeClassifier classifier;
        return classifier.ClassifyTextObjects(paintedPage(800, 800, areas).Ptr(), objects.Ptr(), allowed);
    };
    const CWritingTypeSet all = CWritingTypeSet::AllWritingSystems();
    // Four lines are too few to decide although all of them are dark; the fifth makes the answer
    // Thai.
    EXPECT_EQ(classify(4, all), WT_Unknown);
    EXPECT_EQ(classify(5, all), WT_Thai);
    // Six votes, five Thai: the seven light lines after them are never asked.
    EXPECT_EQ(classify(boxes.size(), all), WT_Thai);
    // Without Thai the dark lines give no class and the light ones win.
    EXPECT_EQ(classify(boxes.size(), CWritingTypeSet(all.Bits() & ~only(WT_Thai).Bits())), WT_Korean);
    // With a single allowed type the four lines that were too few above are enough.
    EXPECT_EQ(classify(4, only(WT_Burmese)), WT_Burmese);
    // Text running down the page, the same boxes transposed: the allowed
    // types hold for it too.
    EXPECT_EQ(classify(5, all, true), WT_Thai);
    EXPECT_EQ(classify(5, CWritingTypeSet(all.Bits() & ~only(WT_Thai).Bits()), true), WT_Unknown);
    CWritingTypeClassifier classifier;
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { classifier.ClassifyTextObjects(whitePage().Ptr(), nullptr, all); }),
              "WritingTypeClassifier");
    // The empty set of allowed types is refused even when there are no objects to classify.
    EXPECT_EQ(TestSupport::InternalErrorSource([&] {
                  classifier.ClassifyTextObjects(whitePage().Ptr(), CreateDetectedObjects().Ptr(), CWritingTypeSet());
              }),
              "WritingTypeClassifier");
}

TEST_F(WritingTypeClassifierTest, UnknownThresholdIsTheTaskOptionReadOnce)
{
    const CWritingTypeModels models;
    models.SaveNetwork(favourite(WTC_Armenian));
    // The content does not matter, since this network has no slopes; 100 x 20 is long and thick
    // enough to reach it.
    const BObj::CPtr<IImage> fragment = TestSupport::MakeGrayImage(100, 20, [](int, int) { return 0; });
    CWritingTypeClassifier classifier;
    const TestSupport::CRegisteredTaskOptions host;
    host.Set("WritingType.UnknownThreshold", "abc");
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { classifier.ClassifyFragment(fragment.Ptr()); });
    EXPECT_STREQ(error.Error().Identifier(), "ERR_PF_FRAMEWORK_TASKOPTION_PARSE_ERROR");
    EXPECT_EQ(error.Param(1), BObj::CUnicodeString(WritingTypeUnknownThresholdOption));
    EXPECT_EQ(error.Param(2), BObj::CUnicodeString(u"abc"));
    // The failed parse above left nothing stored, so this value is read without a reset. The
    // network's 0.67 is below 0.8, hence Unknown.
    host.Set("WritingType.UnknownThreshold", "0.8");
    EXPECT_EQ(classifier.ClassifyFragment(fragment.Ptr()), WT_Unknown);
    EXPECT_FLOAT_EQ(GetWritingTypeUnknownThreshold(), 0.8f);
    // Read once: a later value is not seen until the reset.
    host.Set("WritingType.UnknownThreshold", "0.6");
    EXPECT_EQ(classifier.ClassifyFragment(fragment.Ptr()), WT_Unknown);
    ResetWritingTypeUnknownThreshold();
    // Now 0.6 is in force and 0.67 lies above it.
    EXPECT_EQ(classifier.ClassifyFragment(fragment.Ptr()), WT_Armenian);
    // An empty option value gives the default of one half and no parse error.
    host.Set("WritingType.UnknownThreshold", "");
    ResetWritingTypeUnknownThreshold();
    EXPECT_FLOAT_EQ(GetWritingTypeUnknownThreshold(), 0.5f);
}
