/*
 * Runs the whole orientation detector on painted pages with small networks in place of trained
 * ones. Each text area is filled with a gray that makes the fragment network vote for a chosen
 * orientation, or for none, so a test decides the votes by choosing grays. One path takes detected
 * text objects and gets the layout from the thumbnail network together with those objects; the
 * other takes bare rectangles and gets it from their sides. The networks have to be saved in the
 * model folder before a helper creates the detector and runs it.
 */
#include "FixedTextObject.h"
#include "OrientationTestNetworks.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

using namespace Image;
using OrientationTest::OrientationGray;
using OrientationTest::UnsureGray;

namespace {

constexpr int PageWidth = 1400;
constexpr int PageHeight = 1000;
constexpr int Background = 40;

// One text object: its quadrangle, its gray and whether it runs down the page.
struct CTextBox {
    // Four corners, clockwise from the top left; detectOnPage passes exactly four to the polygon.
    std::vector<BObj::CPoint> Corners;
    // One of the OrientationGray values, or UnsureGray for a fragment that should give no vote.
    int Gray;
    bool Vertical;
};

// Grows from the first corner, so the box needs at least one. For a tilted box the result is the
// upright rectangle around all corners.
BObj::CRect boundsOf(const CTextBox& box)
{
    BObj::CRect rect(box.Corners[0].x, box.Corners[0].y, box.Corners[0].x, box.Corners[0].y);
    for(const BObj::CPoint& p : box.Corners) {
        rect = BObj::CRect(std::min(rect.left, p.x), std::min(rect.top, p.y), std::max(rect.right, p.x),
                           std::max(rect.bottom, p.y));
    }
    return rect;
}

// A page of the background gray with each rectangle, grown by the padding, in its gray.
BObj::CPtr<IImage> paintedPage(const std::vector<std::pair<BObj::CRect, int>>& areas, int padding)
{
    std::vector<BObj::BYTE> bytes(static_cast<std::size_t>(PageWidth) * PageHeight, Background);
    // Areas are painted in list order, so where two of them overlap the later gray stays.
    for(const auto& [rect, gray] : areas) {
        // Clipping to the page leaves these loops empty for a rectangle wholly outside it, which
        // lets the tests pass such rectangles.
        for(int y = std::max(0, rect.top - padding); y < std::min(PageHeight, rect.bottom + padding); ++y) {
            for(int x = std::max(0, rect.left - padding); x < std::min(PageWidth, rect.right + padding); ++x) {
                bytes[static_cast<std::size_t>(y) * PageWidth + static_cast<std::size_t>(x)] =
                    static_cast<BObj::BYTE>(gray);
            }
        }
    }
    return TestSupport::MakeGrayImage(PageWidth, PageHeight, bytes);
}

// Boxes 100 x 30 in rows across the top of the page, or 30 x 100 in rows
// across its lower part, in the order of the grays.
std::vector<CTextBox> gridBoxes(const std::vector<int>& grays, bool vertical)
{
    std::vector<CTextBox> boxes;
    for(std::size_t i = 0; i < grays.size(); ++i) {
        // Ten boxes fill a row, so a list of twelve takes a second row.
        const int column = static_cast<int>(i % 10);
        const int row = static_cast<int>(i / 10);
        // The steps leave room for the padding of 10 added on each side: 135 - 100 = 35 pixels lie
        // between horizontal boxes and 70 - 30 = 40 between vertical ones, so neighbouring grays
        // do not mix.
        const int left = vertical ? 20 + 70 * column : 20 + 135 * column;
        // Vertical boxes start at row 420, well below the one or two horizontal rows used here,
        // which end at row 120. A joined list can therefore hold both kinds without overlap.
        const int top = vertical ? 420 + 140 * row : 20 + 70 * row;
        const int right = left + (vertical ? 30 : 100);
        const int bottom = top + (vertical ? 100 : 30);
        boxes.push_back({{{left, top}, {right, top}, {right, bottom}, {left, bottom}}, grays[i], vertical});
    }
    return boxes;
}

CTextBox lineAt(int left, int top, int gray)
{
    return {{{left, top}, {left + 100, top}, {left + 100, top + 30}, {left, top + 30}}, gray, false};
}

std::vector<int> repeated(int count, int gray)
{
    return std::vector<int>(static_cast<std::size_t>(count), gray);
}

// The first list is taken by value and extended, so the caller's list is unchanged. The order
// matters to tests about where voting stops.
std::vector<CTextBox> joined(std::vector<CTextBox> first, const std::vector<CTextBox>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

BObj::CPtr<IOrientationDetector> detector()
{
    return BObj::CreateObject<IOrientationDetector>(OrientationDetectorClassName);
}

// The reference points into the object that the pointer holds, so callers keep that pointer in a
// named variable for as long as they read the value.
const COrientation& valueOf(const BObj::CPtr<IOrientation>& orientation)
{
    const auto* value = dynamic_cast<const COrientation*>(orientation.Ptr());
    EXPECT_NE(nullptr, value);
    return *value;
}

BObj::CPtr<IOrientation> detectOnPage(const std::vector<CTextBox>& boxes)
{
    std::vector<std::pair<BObj::CRect, int>> areas;
    const BObj::CPtr<IDetectedObjects> objects = CreateDetectedObjects();
    for(const CTextBox& box : boxes) {
        // The page gets the upright bounds in the box's gray, while the detector gets the true
        // quadrangle. A straightened crop of a tilted box therefore still shows one gray.
        areas.emplace_back(boundsOf(box), box.Gray);
        objects->Add(
            AssessmentTest::TextObject(Zentrope::Geometry::CPolygon(box.Corners.data(), 4), box.Vertical).Ptr());
    }
    return detector()->Detect(paintedPage(areas, 10).Ptr(), objects.Ptr());
}

BObj::CPtr<IOrientation> detectByRects(const std::vector<std::pair<BObj::CRect, int>>& areas)
{
    BObj::CArray<BObj::CRect> rects;
    for(const auto& area : areas) {
        rects.Add(area.first);
    }
    // The rectangles are widened a little across the lines before they are read: 2 pixels for a
    // thickness of 20. A padding of 4 keeps the background out of such a crop.
    return detector()->DetectByTextRects(paintedPage(areas, 4).Ptr(), rects);
}

} // namespace

TEST(OrientationDetectorTest, OrientationValueCreatedByNameIsUndecided)
{
    const BObj::CPtr<IOrientation> value = BObj::CreateObject<IOrientation>(OrientationClassName);
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(-1, value->GetOrientation());
    EXPECT_EQ(-1, value->GetTextDirection());
    EXPECT_EQ(-1, valueOf(value).LineLayout);
    EXPECT_EQ(0.0f, valueOf(value).LayoutScores[0]);
    EXPECT_EQ(0.0f, valueOf(value).LayoutScores[1]);
}

TEST(OrientationDetectorTest, VerdictFromTextObjects)
{
    const int upright = OrientationGray[FO_HorizontalNormal];
    const int inverted = OrientationGray[FO_HorizontalInverted];
    const int verticalNormal = OrientationGray[FO_VerticalNormal];
    // Slopes of about 6, -6 and 4 degrees. Three boxes are just enough votes for a verdict, so
    // each of them has to be read correctly.
    const std::vector<CTextBox> tilted = {
        {{{100, 100}, {300, 120}, {300, 150}, {100, 130}}, upright, false},
        {{{400, 100}, {600, 80}, {600, 110}, {400, 130}}, upright, false},
        {{{100, 200}, {300, 215}, {300, 245}, {100, 230}}, upright, false},
    };
    // Eleven upright boxes about the centre come before eight upside-down
    // ones at the page's edges: the list stops after the eleven.
    std::vector<CTextBox> centreFirst;
    // Columns 450 to 840 and rows 380 to 500 surround the page centre at (700, 500).
    for(int i = 0; i < 11; ++i) {
        centreFirst.push_back(lineAt(450 + 130 * (i % 4), 380 + 60 * (i / 4), upright));
    }
    // Were these eight counted too, upright would hold 11 of 19 votes, or 0.58, below the 0.70 it
    // needs, and no verdict would follow. O_Normal thus proves that voting stopped early.
    for(const BObj::CPoint& corner :
        {BObj::CPoint(20, 20), BObj::CPoint(1280, 20), BObj::CPoint(20, 950), BObj::CPoint(1280, 950),
         BObj::CPoint(640, 20), BObj::CPoint(640, 950), BObj::CPoint(20, 480), BObj::CPoint(1280, 480)}) {
        centreFirst.push_back(lineAt(corner.x, corner.y, inverted));
    }
    // Thumbnail holds the network's fixed (horizontal, vertical) scores; the last three fields are
    // the expected answers.
    struct CCase {
        const char* What;
        std::vector<float> Thumbnail;
        std::vector<CTextBox> Boxes;
        int Layout;
        int Orientation;
        int TextDirection;
    };
    // An undecided layout ends the matter even when twelve upright boxes could vote. With a known
    // layout the boxes running that way are read first. In the case with two boxes of each kind,
    // the first two votes are too few, and the other list brings them to four. Six upside-down
    // votes of eight (0.75) pass the needed 0.72, and five of seven (0.714) do not.
    const CCase cases[] = {
        {"no text objects: the layout from the thumbnail alone", {0.9f, 0.1f}, {}, 0, -1, -1},
        {"a thumbnail too unsure with the text objects",
         {0.0f, 0.8f},
         gridBoxes(repeated(12, upright), false),
         -1,
         -1,
         -1},
        {"eleven clear votes stop before the vertical list",
         {0.9f, 0.1f},
         joined(gridBoxes(repeated(11, upright), false), gridBoxes(repeated(12, inverted), true)),
         0,
         O_Normal,
         0},
        {"eleven clear votes stop within the list", {0.9f, 0.1f}, centreFirst, 0, O_Normal, 0},
        {"a few votes go on to the other list",
         {0.9f, 0.1f},
         joined(gridBoxes(repeated(2, upright), false), gridBoxes(repeated(2, upright), true)),
         0,
         O_Normal,
         0},
        {"vertical layout with vertical normal votes",
         {0.1f, 0.9f},
         gridBoxes(repeated(6, verticalNormal), true),
         1,
         O_Normal,
         1},
        {"six upside-down votes against two",
         {0.9f, 0.1f},
         gridBoxes({inverted, inverted, upright, inverted, inverted, upright, inverted, inverted}, false),
         0,
         O_Inverted,
         0},
        {"five upside-down votes against two",
         {0.9f, 0.1f},
         gridBoxes({inverted, inverted, upright, inverted, inverted, upright, inverted}, false),
         0,
         -1,
         -1},
        {"unsure fragments give no votes", {0.9f, 0.1f}, gridBoxes(repeated(12, UnsureGray), false), 0, -1, -1},
        {"tilted boxes are straightened", {0.9f, 0.1f}, tilted, 0, O_Normal, 0},
    };
    for(const CCase& c : cases) {
        // Every case gets its own model folder because the thumbnail scores differ between cases.
        const OrientationTest::COrientationModels models;
        models.SaveDarknessFragmentNetwork();
        models.SaveThumbnailNetwork(c.Thumbnail);
        const BObj::CPtr<IOrientation> result = detectOnPage(c.Boxes);
        ASSERT_NE(nullptr, result) << c.What;
        EXPECT_EQ(c.Orientation, result->GetOrientation()) << c.What;
        EXPECT_EQ(c.TextDirection, result->GetTextDirection()) << c.What;
        const COrientation& value = valueOf(result);
        EXPECT_EQ(c.Layout, value.LineLayout) << c.What;
        // The scores are normalised even when the layout itself is left undecided.
        EXPECT_FLOAT_EQ(1.0f, value.LayoutScores[0] + value.LayoutScores[1]) << c.What;
    }
}

TEST(OrientationDetectorTest, LayoutScoresOfThePreliminaryResult)
{
    const OrientationTest::COrientationModels models;
    models.SaveDarknessFragmentNetwork();
    models.SaveThumbnailNetwork({0.9f, 0.1f});
    const BObj::CPtr<IOrientation> aloneResult = detectOnPage({});
    const COrientation& alone = valueOf(aloneResult);
    // Without text objects only the thumbnail term remains, and normalising cancels its weight:
    // 0.575 * 0.9 / 0.575 = 0.9.
    EXPECT_NEAR(0.9f, alone.LayoutScores[0], 1e-6);
    EXPECT_NEAR(0.1f, alone.LayoutScores[1], 1e-6);
    // Horizontal boxes only: shares (1, 0).
    const BObj::CPtr<IOrientation> withTextResult = detectOnPage(gridBoxes(repeated(3, OrientationGray[0]), false));
    const COrientation& withText = valueOf(withTextResult);
    // With every box horizontal the text share adds its full weight to this side: 0.517 + 0.425 =
    // 0.943, against 0.057 for vertical.
    const float horizontal = 0.5747634f * 0.9f + 0.42523661f;
    const float vertical = 0.5747634f * 0.1f;
    EXPECT_NEAR(horizontal / (horizontal + vertical), withText.LayoutScores[0], 1e-6);
}

TEST(OrientationDetectorTest, BadInputAndThumbnailShapeAreInternalErrors)
{
    const OrientationTest::COrientationModels models;
    models.SaveDarknessFragmentNetwork();
    // Three values instead of two make the thumbnail output unusable as a pair of layout scores.
    models.SaveThumbnailNetwork({0.9f, 0.1f, 0.0f});
    EXPECT_EQ("OrientationDetector",
              TestSupport::InternalErrorSource([] { detector()->Detect(nullptr, CreateDetectedObjects().Ptr()); }));
    EXPECT_EQ("OrientationDetector",
              TestSupport::InternalErrorSource([] { detector()->Detect(paintedPage({}, 0).Ptr(), nullptr); }));
    // The null image is an error although the rectangle list is empty; with a real image an empty
    // list just gives an undecided result.
    EXPECT_EQ("OrientationDetector", TestSupport::InternalErrorSource(
                                         [] { detector()->DetectByTextRects(nullptr, BObj::CArray<BObj::CRect>{}); }));
    // Image and objects are both given here, so the error comes from the shape of the thumbnail
    // output.
    EXPECT_EQ("OrientationDetector", TestSupport::InternalErrorSource([] { detectOnPage({}); }));
}

TEST(OrientationDetectorTest, VerdictFromTextRectangles)
{
    const int g0 = OrientationGray[0];
    const int g1 = OrientationGray[1];
    const int g2 = OrientationGray[2];
    // Rectangles 150 x 20 one under the other, in the order of the grays.
    const auto lines = [](const std::vector<int>& grays) {
        std::vector<std::pair<BObj::CRect, int>> areas;
        for(std::size_t i = 0; i < grays.size(); ++i) {
            // A step of 40 leaves 20 pixels between lines, 12 of them still background after the
            // padding.
            const int top = 20 + 40 * static_cast<int>(i);
            areas.emplace_back(BObj::CRect(100, top, 250, top + 20), grays[i]);
        }
        return areas;
    };
    std::vector<std::pair<BObj::CRect, int>> columns;
    // Each column is 20 wide and 150 high, so heights make up 450 of 510 and the layout is
    // vertical.
    for(int i = 0; i < 3; ++i) {
        columns.emplace_back(BObj::CRect(100 + 40 * i, 100, 120 + 40 * i, 250), g2);
    }
    struct CCase {
        const char* What;
        std::vector<std::pair<BObj::CRect, int>> Areas;
        int Layout;
        int Orientation;
        int TextDirection;
    };
    // The layout is reported only together with a verdict: the 30 x 18 rectangles have widths of
    // 90 in 144, enough for horizontal, yet -1 is expected. In the seven against three case, nine
    // votes stand at 3, 3, 3 with a minor share of 0.333, and the tenth brings it to 0.3. Five
    // more inverted votes would turn 7 against 3 into 7 against 8. The long line is a single
    // rectangle, so only its pieces can supply the three votes needed.
    const CCase cases[] = {
        {"no rectangles", {}, -1, -1, -1},
        {"a square: neither sum reaches 60%", {{BObj::CRect(10, 10, 110, 110), g0}}, -1, -1, -1},
        {"three upright votes stop at once", lines({g0, g0, g0, g1, g1, g1, g1}), 0, O_Normal, 0},
        {"vertical lines with vertical normal votes", columns, 1, O_Normal, 1},
        // 2, 2, 1, 1, 2, 1, 0, 0, 0, 0 keep both splits unclear until 4, 3, 3:
        // 7 against 3 on both splits is clear, and the later votes are not taken.
        {"seven against three is clear", lines({g2, g2, g1, g1, g2, g1, g0, g0, g0, g0, g1, g1, g1, g1, g1}), 0,
         O_Normal, 0},
        {"too square rectangles give no votes",
         {{BObj::CRect(10, 10, 40, 28), g0}, {BObj::CRect(60, 10, 90, 28), g0}, {BObj::CRect(110, 10, 140, 28), g0}},
         -1,
         -1,
         -1},
        {"unsure fragments give no votes", lines(repeated(6, UnsureGray)), -1, -1, -1},
        {"rectangles outside the image",
         {{BObj::CRect(-500, 10, -300, 30), g0},
          {BObj::CRect(2000, 10, 2200, 30), g0},
          {BObj::CRect(100, 2000, 300, 2020), g0}},
         -1,
         -1,
         -1},
        {"a long line is cut into pieces that vote", {{BObj::CRect(100, 100, 1100, 120), g1}}, 0, O_Inverted, 0},
    };
    for(const CCase& c : cases) {
        const OrientationTest::COrientationModels models;
        // Only the fragment network is saved, as this path takes the layout from the sides of the
        // rectangles and needs no thumbnail.
        models.SaveDarknessFragmentNetwork();
        const BObj::CPtr<IOrientation> result = detectByRects(c.Areas);
        ASSERT_NE(nullptr, result) << c.What;
        EXPECT_EQ(c.Orientation, result->GetOrientation()) << c.What;
        EXPECT_EQ(c.TextDirection, result->GetTextDirection()) << c.What;
        const COrientation& value = valueOf(result);
        EXPECT_EQ(c.Layout, value.LineLayout) << c.What;
        // With no thumbnail involved the layout scores keep their initial zeros, even when the
        // layout is decided.
        EXPECT_EQ(0.0f, value.LayoutScores[0]) << c.What;
        EXPECT_EQ(0.0f, value.LayoutScores[1]) << c.What;
    }
}
