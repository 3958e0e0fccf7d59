// The vector image text size: the objects kept by their bounding rectangles
// and the larger of the height and width modes.
#include "support/ErrorChecks.h"
#include "pageclass/VectorImageTextSizeDetector.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace Image;

namespace {

// A drawn object of the caller with a fixed bounding rectangle.
class CBoxObject : public IVectorImageObject {
public:
    explicit CBoxObject(const BObj::CRect& rect) : rect(rect) {}
    BObj::CRect GetRect() const override { return rect; }

private:
    BObj::CRect rect;
};

using TSizes = std::vector<std::pair<int, int>>; // width, height

// Lays the boxes out in one row, tops at 5 and left edges 100 apart, so that only the sizes differ
// between cases. A negative width such as -10 puts the right edge to the left of the left one.
std::pair<int, int> Detect(const TSizes& sizes)
{
    BObj::CArray<BObj::CPtr<IVectorImageObject>> objects;
    int left = 0;
    for(const auto& [width, height] : sizes) {
        objects.Add(BObj::CPtr<IVectorImageObject>(new CBoxObject(BObj::CRect(left, 5, left + width, 5 + height))));
        left += 100;
    }
    const auto detector =
        BObj::CreateObject<IVectorImageTextSizeDetector>(u"Image.Analysis.VectorImageTextSizeDetector");
    const BObj::CPtr<IVectorImageTextSize> result = detector->Detect(objects);
    return {result->GetFirstTextSize(), result->GetSecondTextSize()};
}

} // namespace

TEST(VectorImageTextSizeDetectorTest, AnswersTheMoreFrequentModeOfTheKeptObjects)
{
    struct CCase {
        const char* What;
        TSizes Sizes;
        int Expected;
    };
    // In the fifth case height 20 occurs five times and width 12 three times, so 20 wins. In the
    // tie, width 9 and height 20 both occur twice and the answer is 9. In the seventh no width
    // repeats, heights 14 and 18 occur twice each, and the smaller is taken.
    const CCase cases[] = {
        {"nothing", {}, -1},
        {"only dropped objects", {{3, 3}, {41, 4}, {0, 20}, {4, 41}}, -1},
        {"a 4 x 1 object passes (one each: the width)", {{4, 1}}, 4},
        {"40 x 4 passes, 41 x 4 does not", {{40, 4}, {41, 4}, {41, 4}}, 40},
        {"height mode 20 (5) beats width mode 12 (3)", {{12, 20}, {12, 20}, {12, 20}, {8, 20}, {8, 20}}, 20},
        {"a tie of counts goes to the width mode", {{9, 20}, {9, 20}, {7, 30}}, 9},
        {"equal largest counts: the smaller size", {{30, 14}, {31, 18}, {32, 14}, {33, 18}, {34, 20}}, 14},
        {"width mode with more votes", {{10, 12}, {10, 13}, {10, 14}}, 10},
        {"a negative rectangle is dropped", {{-10, 20}, {-10, 20}, {6, 8}}, 6},
    };
    for(const CCase& c : cases) {
        // The detector has to put the same number into both sizes, so one expected value is
        // compared with the pair.
        EXPECT_EQ(std::make_pair(c.Expected, c.Expected), Detect(c.Sizes)) << c.What;
    }
}

TEST(VectorImageTextSizeDetectorTest, NewResultIsUnknownAndKeepsWhatIsSet)
{
    const auto result = BObj::CreateObject<IVectorImageTextSize>(u"Image.Analysis.VectorImageTextSize");
    EXPECT_EQ(-1, result->GetFirstTextSize());
    EXPECT_EQ(-1, result->GetSecondTextSize());
    // Two different numbers, so that setters sharing one field would show.
    result->SetFirstTextSize(7);
    result->SetSecondTextSize(9);
    EXPECT_EQ(7, result->GetFirstTextSize());
    EXPECT_EQ(9, result->GetSecondTextSize());
}
