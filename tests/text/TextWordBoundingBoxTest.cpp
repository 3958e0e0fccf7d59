// Word boxes: the rectification that straightens a word and the test whether
// one box continues another along a text line direction.
#include "text/TextWordBoundingBox.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace Image;

namespace {

// A box of the four corners whose mean line runs through the first two and
// whose base line through the last two.
BObj::CPtr<CTextWordBoundingBox> MakeBox(const CFPoint (&corners)[4], double meanLetterHeight = 16)
{
    BObj::CPtr<CTextWordBoundingBox> box(new CTextWordBoundingBox());
    for(int i = 0; i < 4; ++i) {
        box->Corners[i] = corners[i];
    }
    box->MeanLine = box->AscenderLine = Zentrope::CLine2D(corners[0], corners[1]);
    box->BaseLine = box->DescenderLine = Zentrope::CLine2D(corners[3], corners[2]);
    box->MeanLetterHeight = meanLetterHeight;
    return box;
}

CFPoint Apply(const double (&m)[9], const CFPoint& p)
{
    const double w = m[6] * p.x + m[7] * p.y + m[8];
    return CFPoint((m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w);
}

void ExpectMapsTo(const double (&m)[9], const CFPoint& from, const CFPoint& to)
{
    const CFPoint mapped = Apply(m, from);
    EXPECT_NEAR(to.x, mapped.x, 1e-6);
    EXPECT_NEAR(to.y, mapped.y, 1e-6);
}

// A box spanning [x0, x1] x [y0, y1] for a horizontal direction.
BObj::CPtr<CTextWordBoundingBox> Span(double x0, double x1, double y0, double y1)
{
    return MakeBox({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

const Zentrope::CHomogeneousPoint2D Horizontal(1, 0, 0, false);

} // namespace

TEST(TextWordBoundingBoxTest, NewBoxHasFourCornersAtTheOrigin)
{
    const CTextWordBoundingBox box;
    ASSERT_EQ(4, box.Corners.Size());
    EXPECT_EQ(0.0, box.Corners[3].x);
    EXPECT_FALSE(box.IsInverted);
    EXPECT_EQ(nullptr, box.Region);
}

TEST(TextWordBoundingBoxTest, UprightBoxIsKeptAsItIs)
{
    const auto box = MakeBox({{10, 30}, {110, 30}, {110, 50}, {10, 50}});
    bool vertical = true;
    const auto params = ComputeWordRectification(*box, vertical);
    EXPECT_FALSE(vertical);
    EXPECT_EQ(BObj::CSize(100, 20), params->GetOutputSize());
    double m[9];
    params->GetMatrix(m);
    ExpectMapsTo(m, {10, 30}, {0, 0});
    ExpectMapsTo(m, {110, 30}, {100, 0});
    ExpectMapsTo(m, {110, 50}, {100, 20});
    ExpectMapsTo(m, {10, 50}, {0, 20});
}

TEST(TextWordBoundingBoxTest, TrapezoidIsStretched)
{
    // Short sides of 20 and 10; the long sides are about 100.
    const auto box = MakeBox({{0, 0}, {100, 5}, {100, 15}, {0, 20}});
    bool vertical = true;
    const auto params = ComputeWordRectification(*box, vertical);
    EXPECT_FALSE(vertical);
    EXPECT_EQ(BObj::CSize(112, 20), params->GetOutputSize());
    const double length = std::hypot(100.0, 5.0) * std::sqrt(1.25);
    double m[9];
    params->GetMatrix(m);
    ExpectMapsTo(m, {100, 5}, {length, 0});
    ExpectMapsTo(m, {0, 20}, {0, 20});
}

TEST(TextWordBoundingBoxTest, VerticalWordGivesATallImageReadTopToBottom)
{
    // A word running down: mean line on the right (x = 20), base line on the left.
    const auto box = MakeBox({{20, 0}, {20, 100}, {0, 100}, {0, 0}});
    bool vertical = false;
    const auto params = ComputeWordRectification(*box, vertical);
    EXPECT_TRUE(vertical);
    EXPECT_EQ(BObj::CSize(20, 100), params->GetOutputSize());
    double m[9];
    params->GetMatrix(m);
    ExpectMapsTo(m, {0, 0}, {0, 0});
    ExpectMapsTo(m, {20, 100}, {20, 100});
}

TEST(TextWordBoundingBoxTest, MiddleLineAtFortyFiveDegreesIsHorizontal)
{
    // A square turned by 45 degrees.
    const auto box = MakeBox({{0, 10}, {10, 0}, {20, 10}, {10, 20}});
    bool vertical = true;
    ComputeWordRectification(*box, vertical);
    EXPECT_FALSE(vertical);
}

TEST(TextWordBoundingBoxTest, DegenerateBoxIsRefused)
{
    const auto box = MakeBox({{0, 0}, {100, 0}, {100, 20}, {0, 20}});
    box->Corners[2] = CFPoint(100, 0);
    box->Corners[3] = CFPoint(0, 0);
    bool vertical = false;
    EXPECT_THROW(ComputeWordRectification(*box, vertical), BObj::CInternalError);
}

TEST(TextWordBoundingBoxTest, CanJoinWordBoxAlongTheLine)
{
    const auto first = Span(-50, 50, -10, 10);
    struct CCase {
        const char* Name;
        BObj::CPtr<CTextWordBoundingBox> Second;
        bool Joins;
        bool StandAlone;
    };
    const CCase cases[] = {
        // I is 10 by 20: overlap across 1, height ratio 1.25, area share 1/6.
        {"overlapping continuation", Span(40, 100, -10, 10), true, false},
        {"apart along the line", Span(60, 120, -10, 10), false, false},
        // Within A (3 units of tolerance): never joined; stand-alone when low.
        {"inside and low", Span(-20, 20, -4, 4), false, true},
        {"inside and high enough", Span(-20, 20, -8, 8.5), false, false},
        {"inside within the tolerance", Span(-52, 52, -12, 12), false, false},
        // Covering A: more than 70 % of B lies in I.
        {"covering", Span(-55, 55, -11, 11), true, true},
        {"mostly outside across", Span(40, 100, 6, 30), false, false},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        bool standAlone = !c.StandAlone;
        EXPECT_EQ(c.Joins, CanJoinWordBox(*first, *c.Second, Horizontal, standAlone));
        EXPECT_EQ(c.StandAlone, standAlone);
    }
}
