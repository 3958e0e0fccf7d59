#include "iddocs/IDReaderLineBuilder.h"
#include "ReaderFixtures.h"
#include "iddocs/FindTextGenerator.h"
#include "iddocs/IDReaderClassification.h"
#include "iddocs/IDReaderResultBuilder.h"
#include "geometry/FloatVector.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <cmath>
#include <optional>
#include <numbers>
#include <vector>

namespace {

using namespace Image::IDReader;

constexpr int ClassCount = 4;

// A box of the width and height about its centre, turned by the angle (radians).
CFloatQuadrangle turnedBox(double cx, double cy, double width, double height, double angle = 0.0)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const auto at = [&](double dx, double dy) { return CFPoint(cx + dx * c - dy * s, cy + dx * s + dy * c); };
    return {at(-width / 2, -height / 2), at(width / 2, -height / 2), at(width / 2, height / 2),
        at(-width / 2, height / 2)};
}

CFieldLineCandidate candidate(const CFloatQuadrangle& quadrangle, int bestClass = 2)
{
    return CFieldLineCandidate{nullptr, CClassification(bestClass, ClassCount), quadrangle, 0.0};
}

BObj::CArray<CFieldLineCandidate> candidates(const std::vector<CFloatQuadrangle>& boxes)
{
    BObj::CArray<CFieldLineCandidate> result;
    for(const CFloatQuadrangle& box : boxes) {
        result.Add(candidate(box));
    }
    return result;
}

void expectNear(const CFPoint& actual, const CFPoint& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6);
    EXPECT_NEAR(actual.y, expected.y, 1e-6);
}

TEST(FieldLineGroupingTest, RowsSpanOneMeanHeightFromTheirFirstCandidate)
{
    constexpr double H = 20.0;
    struct CCase {
        std::vector<double> CentreYs;
        std::vector<int> RowSizes;
    };
    const CCase cases[] = {
        {{100.0, 100.0 + 0.9 * H, 100.0 + 1.8 * H}, {2, 1}}, // the third lies within h of the second only
        {{100.0, 103.0, 98.0}, {3}},
        {{100.0, 100.0 + 1.5 * H, 100.0 + 3.0 * H}, {1, 1, 1}},
        {{100.0 + 2.0 * H, 100.0}, {1, 1}}, // sorted by key, top first
        {{100.0, 100.0 + H}, {2}},          // exactly h joins the row
        {{100.0, 100.0 + H + 0.01}, {1, 1}},
    };
    for(const CCase& c : cases) {
        std::vector<CFloatQuadrangle> boxes;
        for(std::size_t i = 0; i < c.CentreYs.size(); ++i) {
            boxes.push_back(turnedBox(60.0 * static_cast<double>(i) + 30.0, c.CentreYs[i], 50.0, H));
        }
        BObj::CArray<CFieldLineCandidate> rowCandidates = candidates(boxes);
        BObj::CArray<CFieldLine> lines;
        GroupCandidatesIntoLines(rowCandidates, lines);
        ASSERT_EQ(lines.Size(), static_cast<int>(c.RowSizes.size()));
        for(int i = 1; i < lines.Size(); ++i) {
            EXPECT_LT(lines[i - 1].Quadrangle[0].y, lines[i].Quadrangle[0].y);
        }
    }
}

TEST(FieldLineGroupingTest, OneRowSpansFromTheLeftmostToTheRightmostCorner)
{
    BObj::CArray<CFieldLineCandidate> row = candidates(
        {turnedBox(150.0, 50.0, 40.0, 20.0), turnedBox(40.0, 50.0, 40.0, 20.0), turnedBox(95.0, 50.0, 40.0, 20.0)});
    row[1].Classification = CClassification(3, ClassCount);
    BObj::CArray<CFieldLine> lines;
    GroupCandidatesIntoLines(row, lines);
    ASSERT_EQ(lines.Size(), 1);
    const CFloatQuadrangle& q = lines[0].Quadrangle;
    expectNear(q[0], CFPoint(20.0, 40.0));
    expectNear(q[1], CFPoint(170.0, 40.0));
    expectNear(q[2], CFPoint(170.0, 60.0));
    expectNear(q[3], CFPoint(20.0, 60.0));
    // The mean of (0, 0, 1, 0) twice and (0, 0, 0, 1).
    EXPECT_NEAR(lines[0].Classification.Probabilities[2], 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(lines[0].Classification.Probabilities[3], 1.0 / 3.0, 1e-12);
    EXPECT_EQ(lines[0].Classification.BestClass, 2);
}

TEST(FieldLineGroupingTest, ATiltedRowKeepsTheEdgesOfItsBoxes)
{
    // Two 40 x 20 boxes turned by 5 degrees, 60 apart along their common
    // direction u (normal n): the fitted top and bottom lines are their edges,
    // so the line runs from the first box's left edge to the second's right.
    const double angle = 5.0 * std::numbers::pi / 180.0;
    const CFPoint u(std::cos(angle), std::sin(angle));
    const CFPoint n(-std::sin(angle), std::cos(angle));
    const auto at = [&](double along, double across) {
        return CFPoint(100.0 + along * u.x + across * n.x, 50.0 + along * u.y + across * n.y);
    };
    const CFPoint second = at(60.0, 0.0);
    BObj::CArray<CFieldLineCandidate> row =
        candidates({turnedBox(second.x, second.y, 40.0, 20.0, angle), turnedBox(100.0, 50.0, 40.0, 20.0, angle)});
    BObj::CArray<CFieldLine> lines;
    GroupCandidatesIntoLines(row, lines);
    ASSERT_EQ(lines.Size(), 1);
    expectNear(lines[0].Quadrangle[0], at(-20.0, -10.0));
    expectNear(lines[0].Quadrangle[1], at(80.0, -10.0));
    expectNear(lines[0].Quadrangle[2], at(80.0, 10.0));
    expectNear(lines[0].Quadrangle[3], at(-20.0, 10.0));
    // The keys are the mean y of the corners, the centres' y, in sorted order.
    EXPECT_NEAR(row[0].Key, 50.0, 1e-9);
    EXPECT_NEAR(row[1].Key, second.y, 1e-9);
}

TEST(FieldLineOrientationTest, MeanAngleAndSpreadDecide)
{
    const double degree = std::numbers::pi / 180.0;
    struct CCase {
        std::vector<double> Angles;
        TLineOrientation Expected;
    };
    const CCase cases[] = {
        {{0.0, 2 * degree, -2 * degree}, LO_Horizontal},
        {{10 * degree, 10.5 * degree, 9.5 * degree}, LO_None}, // 10 degrees is beyond 9
        {{8.5 * degree, 8.5 * degree}, LO_Horizontal},
        {{90 * degree, 91 * degree}, LO_Vertical},
        {{80 * degree, 80 * degree}, LO_None},
        {{0.0, 60 * degree}, LO_None}, // the spread is too large
    };
    for(const CCase& c : cases) {
        std::vector<CFloatQuadrangle> boxes;
        for(std::size_t i = 0; i < c.Angles.size(); ++i) {
            boxes.push_back(turnedBox(100.0 + 60.0 * static_cast<double>(i), 100.0, 50.0, 20.0, c.Angles[i]));
        }
        EXPECT_EQ(DecideLineOrientation(candidates(boxes)), c.Expected) << c.Angles[0] / degree;
    }
}

TEST(FieldLineOrientationTest, AMeanOfExactlyTheLimitIsNotHorizontal)
{
    // Edge angles come from acos, so search a top edge from (0, 0) and a
    // bottom edge from (0, 1) whose two angles average to exactly pi/20.
    const double limit = std::numbers::pi / 20.0;
    const auto angleTo = [](const CFPoint& from, const CFPoint& to) {
        return Zentrope::Geometry::GetSignedAngle(
            Zentrope::Geometry::CFloatVector(1.0, 0.0), Zentrope::Geometry::CFloatVector(from, to));
    };
    std::optional<CFloatQuadrangle> box;
    for(int k = 1; k < 200 && !box; ++k) {
        const double top = std::tan(0.001 * k);
        const double topAngle = angleTo(CFPoint(0.0, 0.0), CFPoint(1.0, top));
        double bottom = 1.0 + std::tan(2.0 * limit - topAngle);
        for(int i = 0; i < 40; ++i) {
            bottom = std::nextafter(bottom, 0.0);
        }
        for(int i = 0; i < 80 && !box; ++i, bottom = std::nextafter(bottom, 2.0)) {
            if((angleTo(CFPoint(0.0, 1.0), CFPoint(1.0, bottom)) + topAngle) * 0.5 == limit) {
                box = CFloatQuadrangle{CFPoint(0.0, 0.0), CFPoint(1.0, top), CFPoint(1.0, bottom), CFPoint(0.0, 1.0)};
            }
        }
    }
    ASSERT_TRUE(box.has_value());
    // Mean pi/20 and no spread: neither within pi/20 of horizontal nor of vertical.
    EXPECT_EQ(DecideLineOrientation(candidates({*box, *box})), LO_None);
}

TEST(FieldLineOrientationTest, AZeroLengthEdgeHasNoAngle)
{
    CFloatQuadrangle flat = turnedBox(50.0, 50.0, 40.0, 20.0);
    flat[1] = flat[0];
    EXPECT_NE(TestSupport::InternalErrorSource([&] { DecideLineOrientation(candidates({flat, flat})); }), "");
}

TEST(FieldLineEnlargementTest, EveryCornerMovesOutByFifteenPercentOfTheHeight)
{
    const CFloatQuadrangle enlarged = EnlargeLineQuadrangle(turnedBox(100.0, 50.0, 80.0, 20.0));
    // e = 0.15 * 20 = 3 along both edges of every corner.
    expectNear(enlarged[0], CFPoint(57.0, 37.0));
    expectNear(enlarged[1], CFPoint(143.0, 37.0));
    expectNear(enlarged[2], CFPoint(143.0, 63.0));
    expectNear(enlarged[3], CFPoint(57.0, 63.0));
}

} // namespace

namespace {

using namespace Image::IDReader;

// Classes 2 "Name" (one hypothesis), 3 "Address" (several lines), 4 "Date"
// (one), 5 "Remarks" (several hypotheses) on a page at (100, 50) of the source.
struct CLineBuilderFixture {
    BObj::CPtr<CDocumentModel> Model = IDDocsTest::MakeModel(
        {{u"Name"}, {u"Address", true, true}, {u"Date"}, {u"Remarks", false, true}});
    BObj::CPtr<Image::IImage> Source = TestSupport::MakeGrayImage(600, 500, [](int, int) { return 0; });
    BObj::CPtr<CContext> Context = IDDocsTest::MakeContext(Source.Ptr(), {{BObj::CRect(100, 50, 500, 450), nullptr}});
    CFieldHypotheses Hypotheses;
    BObj::CArray<CClassification> Classifications;
    BObj::CFastArray<int, 20> Matches;

    void Add(const CFloatQuadrangle& pageQuadrangle, int field, double probability = 1.0)
    {
        Hypotheses.Add(BObj::CPtr<IFieldHypothesis>(new CFindTextHypothesis(pageQuadrangle, pageQuadrangle, 0)));
        CClassProbabilities p;
        p.Add(0.0, Model->GetClassCount());
        p[field] = probability;
        p[0] = 1.0 - probability;
        Classifications.Add(CClassification(p));
        Matches.Add(field);
    }

    BObj::CPtr<CResult> Build(int& status) const
    {
        CResultBuilder resultBuilder(Context.Ptr());
        CLineBuilder lineBuilder(Model.Ptr(), Context.Ptr());
        status = lineBuilder.BuildFieldLines(Hypotheses, Classifications, Matches, resultBuilder);
        return resultBuilder.CreateResult(u"card", 0);
    }
};

void expectCorners(const Image::IFieldInformation& field, const CFloatQuadrangle& expected)
{
    for(int i = 0; i < 4; ++i) {
        EXPECT_NEAR(field.GetCorner(i).x, expected[i].x, 1e-6) << i;
        EXPECT_NEAR(field.GetCorner(i).y, expected[i].y, 1e-6) << i;
    }
}

TEST(LineBuilderTest, FieldsGetTheirEnlargedLinesInTheSourceImage)
{
    CLineBuilderFixture f;
    f.Add(turnedBox(60.0, 20.0, 100.0, 20.0), 2, 0.75);
    // Two address rows of two and one hypotheses, given bottom row first.
    f.Add(turnedBox(60.0, 120.0, 100.0, 20.0), 3);
    f.Add(turnedBox(60.0, 90.0, 100.0, 20.0), 3);
    f.Add(turnedBox(180.0, 90.0, 100.0, 20.0), 3);
    // Remarks written downward in one column: one line of the turned frame.
    f.Add(turnedBox(300.0, 100.0, 80.0, 20.0, std::numbers::pi / 2), 5);
    f.Add(turnedBox(300.0, 200.0, 80.0, 20.0, std::numbers::pi / 2), 5);
    int status = -1;
    const BObj::CPtr<CResult> result = f.Build(status);
    EXPECT_EQ(status, LBS_Done);
    ASSERT_EQ(result->GetFieldCount(), 4); // no line for the date
    const BObj::CPtr<Image::IFieldInformation> name = result->GetField(0);
    EXPECT_EQ(name->GetName(), BObj::CUnicodeString(u"Name"));
    EXPECT_DOUBLE_EQ(name->GetConfidence(), 0.75);
    // 3 pixels (15 % of 20) around the box, moved by the page's origin.
    expectCorners(*name, {CFPoint(107, 57), CFPoint(213, 57), CFPoint(213, 83), CFPoint(107, 83)});
    EXPECT_EQ(result->GetField(1)->GetName(), BObj::CUnicodeString(u"Address"));
    expectCorners(*result->GetField(1), {CFPoint(107, 127), CFPoint(333, 127), CFPoint(333, 153), CFPoint(107, 153)});
    expectCorners(*result->GetField(2), {CFPoint(107, 157), CFPoint(213, 157), CFPoint(213, 183), CFPoint(107, 183)});
    const BObj::CPtr<Image::IFieldInformation> remarks = result->GetField(3);
    EXPECT_EQ(remarks->GetName(), BObj::CUnicodeString(u"Remarks"));
    // Its top-left corner is the upper right one on the page: x 310 + 3, y 60 - 3.
    expectCorners(*remarks, {CFPoint(413, 107), CFPoint(413, 293), CFPoint(387, 293), CFPoint(387, 107)});
}

TEST(LineBuilderTest, FieldsWithoutACommonOrientationAreLeftOut)
{
    const double degree = std::numbers::pi / 180.0;
    CLineBuilderFixture f;
    f.Add(turnedBox(60.0, 20.0, 100.0, 20.0), 2);
    f.Add(turnedBox(60.0, 90.0, 100.0, 20.0, 10 * degree), 3);
    f.Add(turnedBox(180.0, 110.0, 100.0, 20.0, 10.5 * degree), 3);
    f.Add(turnedBox(60.0, 200.0, 100.0, 20.0), 4);
    int status = -1;
    const BObj::CPtr<CResult> result = f.Build(status);
    EXPECT_EQ(status, LBS_InconsistentOrientation);
    ASSERT_EQ(result->GetFieldCount(), 2);
    EXPECT_EQ(result->GetField(0)->GetName(), BObj::CUnicodeString(u"Name"));
    EXPECT_EQ(result->GetField(1)->GetName(), BObj::CUnicodeString(u"Date"));
}

TEST(LineBuilderTest, SeveralHypothesesForAOneHypothesisFieldStopTheBuild)
{
    CLineBuilderFixture f;
    f.Add(turnedBox(60.0, 20.0, 100.0, 20.0), 2);
    f.Add(turnedBox(60.0, 90.0, 100.0, 20.0), 3);
    f.Add(turnedBox(60.0, 200.0, 100.0, 20.0), 4);
    f.Add(turnedBox(180.0, 200.0, 100.0, 20.0), 4);
    f.Add(turnedBox(60.0, 300.0, 100.0, 20.0), 5);
    int status = -1;
    const BObj::CPtr<CResult> result = f.Build(status);
    EXPECT_EQ(status, LBS_SeveralHypothesesForSingleField);
    EXPECT_EQ(result->GetFieldCount(), 2); // the fields of the lower classes went out
    f.Matches.Add(2);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { f.Build(status); }), "");
}

} // namespace
