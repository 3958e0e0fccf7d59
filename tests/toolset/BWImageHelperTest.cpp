// Black-and-white image helpers and connected areas.
#include "ToolsetTestSupport.h"
#include "toolset/BWImageHelper.h"
#include "brioobj/Errors.h"
#include <random>
#include <set>

namespace {

using namespace ToolsetTest;
namespace BW = Image::BWImageHelper;
using Image::IImage;
using Image::IRegion;

// A black-and-white image whose lines are given as they are, so that lines
// the image module would refuse can reach the helpers.
class CGivenLinesImage : public IImage, public Image::IRLEImageReader {
public:
    // Takes one vector of run words for each line, and the number of vectors is the height.
    // Nothing is checked here, since broken lines are what this class is for.
    CGivenLinesImage(int width, std::vector<std::vector<DWORD>> lines) : width(width), lines(std::move(lines)) {}
    // Borrows the info of a real blank image of the same size, so the helpers see a normal
    // black-and-white image until they read its lines.
    CPtr<Image::IImageInfo> GetInfo() const override
    {
        CPtr<IImage> shape;
        Services()->CreateBlackWhiteImage(shape, width, static_cast<int>(lines.size()), 0);
        return shape->GetInfo();
    }
    int GetKind() const override { return Image::IK_BlackWhite; }
    // The image is its own reader. The cast chooses the IImage base as the way to IObject, because
    // the class has two interface bases.
    CPtr<BObj::IObject> GetReader() override { return CPtr<BObj::IObject>(static_cast<IImage*>(this)); }
    // There is no writer, so the image can serve only as a source.
    CPtr<BObj::IObject> GetWriter() override { return nullptr; }
    void ReleaseLine(int) override {}
    // Points straight into the stored vector, so the pointer holds as long as the image does and
    // ReleaseLine has nothing to free. The line number must lie within the height.
    const DWORD* GetLine(int y) override { return lines[static_cast<std::size_t>(y)].data(); }
private:
    int width;
    std::vector<std::vector<DWORD>> lines;
};

TEST(BWImageHelper, UniteAndIntersectLineByLine)
{
    const CPtr<IImage> a = MakeBlackWhiteImage({"##..#", ".##..", "....."});
    const CPtr<IImage> white = MakeBlackWhiteImage({".....", ".....", "....."});
    const CPtr<IImage> touching = MakeBlackWhiteImage({"..##.", "#..##", "#####"});
    CPtr<IImage> result;
    BW::UniteImages(result, a.Ptr(), white.Ptr());
    EXPECT_EQ(RowsOf(*result), RowsOf(*a));
    EXPECT_EQ(result->GetInfo()->GetHorizontalResolution(), 300);
    BW::IntersectImages(result, a.Ptr(), touching.Ptr());
    EXPECT_EQ(RowsOf(*result), RowsOf(*white));
    BW::UniteImages(result, a.Ptr(), touching.Ptr());
    EXPECT_EQ(RowsOf(*result), (std::vector<std::string>{"#####", "#####", "#####"}));

    const CPtr<IImage> other = MakeBlackWhiteImage({"....", "....", "...."});
    // The widths differ, 5 against 4. The result still held the union from above, and the failed
    // call must clear it rather than leave the old image there.
    EXPECT_THROW(BW::UniteImages(result, a.Ptr(), other.Ptr()), BObj::CInternalError);
    EXPECT_TRUE(result.IsNull());
    CPtr<IImage> gray;
    // The gray image has the same 5 by 3 size, so its kind is the only reason for the refusal.
    Services()->CreateGrayImage(gray, 5, 3, 0, 4);
    EXPECT_THROW(BW::IntersectImages(result, a.Ptr(), gray.Ptr()), BObj::CInternalError);
}

TEST(BWImageHelper, RLEImageDataIsCheckedCopy)
{
    const CPtr<IImage> image = MakeBlackWhiteImage({"#.##", "....", ".###"});
    // Each line costs one word for each run and one for its terminator: 2 + 1, 0 + 1 and 1 + 1
    // make 6. The four white lines below cost a terminator each.
    EXPECT_EQ(BW::CalculateRLEWordCount(image.Ptr()), 6);
    EXPECT_EQ(BW::CalculateRLEWordCount(MakeBlackWhiteImage({"...", "...", "...", "..."}).Ptr()), 4);
    CPtr<Image::CRLEImageData> data;
    BW::CreateRLEImageData(data, image.Ptr());
    ASSERT_FALSE(data.IsNull());
    EXPECT_EQ(data->GetWidth(), 4);
    EXPECT_EQ(data->GetHeight(), 3);
    // The caller's pointer is the only owner of the new data.
    EXPECT_EQ(data->RefCount(), 1);
    const DWORD* lines = data->GetLines();
    EXPECT_EQ(RunsOf(lines), (CRuns{{0, 1}, {2, 4}}));
    EXPECT_EQ(RunsOf(lines + 4), (CRuns{{1, 4}}));

    // Touching runs, a run past the width and a line without terminator are refused.
    const std::vector<std::vector<std::vector<DWORD>>> broken = {
        {{Image::MakeRunWord(0, 2), Image::MakeRunWord(2, 4), Image::RLETerminator}},
        {{Image::MakeRunWord(1, 9), Image::RLETerminator}},
        {{Image::MakeRunWord(0, 1), Image::MakeRunWord(2, 3), Image::MakeRunWord(3, 4), Image::MakeRunWord(5, 6)}},
    };
    // Every entry is an image of one line, 6 pixels wide. In the first, [0, 2) and [2, 4) should
    // have been the single run [0, 4), and in the second, [1, 9) ends beyond 6.
    for(const auto& lines : broken) {
        const CPtr<CGivenLinesImage> bad(new CGivenLinesImage(6, lines));
        CPtr<Image::CRLEImageData> refused;
        // All three helpers that read lines must refuse them, whichever is called first, and the
        // output pointer stays null.
        EXPECT_THROW(BW::CreateRLEImageData(refused, bad.Ptr()), BObj::CInternalError);
        EXPECT_TRUE(refused.IsNull());
        CPtr<IRegion> region;
        EXPECT_THROW(BW::CreateRegionFromImage(region, bad.Ptr()), BObj::CInternalError);
        BObj::CArray<CPtr<IRegion>> areas;
        EXPECT_THROW(BW::FindConnectedAreas(bad.Ptr(), areas, 0), BObj::CInternalError);
    }
}

TEST(BWImageHelper, ImagesAndRegions)
{
    const CPtr<IRegion> region = BObj::CreateObject<IRegion>(u"Image.Region");
    const BObj::CRect rects[] = {{2, 3, 5, 4}, {1, 4, 3, 6}};
    region->FillFromRects(rects, 2);
    CPtr<IImage> image;
    BW::CreateImageFromRegion(image, region.Ptr(), BObj::CSize(6, 10), 200);
    const std::vector<std::string> rows = RowsOf(*image);
    EXPECT_EQ(rows, (std::vector<std::string>{"......", "......", "......", "..###.", ".##...", ".##...", "......",
        "......", "......", "......"}));
    EXPECT_EQ(image->GetInfo()->GetVerticalResolution(), 200);
    // The region reaches to column 5 and the image is only 4 wide. It is refused, not clipped.
    EXPECT_THROW(BW::CreateImageFromRegion(image, region.Ptr(), BObj::CSize(4, 10), 200), BObj::CInternalError);

    CPtr<IRegion> back;
    BW::CreateRegionFromImage(back, MakeBlackWhiteImage(rows).Ptr());
    EXPECT_TRUE(back->IsEqual(*region));
    BW::CreateRegionFromImage(back, MakeBlackWhiteImage({"...", "..."}).Ptr());
    EXPECT_TRUE(back->IsEmpty());
    // Even an empty region can be asked for a line, and gives one that holds just the terminator.
    EXPECT_EQ(back->GetLine(1)[0], Image::RLETerminator);
}

// Lists the runs of each line from the top of the bounding box to its bottom. Columns are absolute
// but the top is not recorded, so equal shapes at different heights give equal lists.
std::vector<CRuns> RegionLines(const IRegion& region)
{
    std::vector<CRuns> lines;
    const BObj::CRect bounds = region.GetBoundingRect();
    for(int y = bounds.top; y < bounds.bottom; ++y) {
        lines.push_back(RunsOf(region.GetLine(y)));
    }
    return lines;
}

TEST(ConnectedAreas, EdgeCases)
{
    BObj::CArray<CPtr<IRegion>> areas;
    BW::FindConnectedAreas(MakeBlackWhiteImage({"....", "...."}).Ptr(), areas, 0);
    EXPECT_TRUE(areas.IsEmpty());

    // The array is used again from call to call, and each successful call replaces what it held.
    BW::FindConnectedAreas(MakeBlackWhiteImage({"....", "..#.", "...."}).Ptr(), areas, 0);
    ASSERT_EQ(areas.Size(), 1);
    EXPECT_EQ(areas[0]->GetBoundingRect(), BObj::CRect(2, 1, 3, 2));

    // The two pixels meet only at a corner: flag 0 joins them into one area, flag 1 asks for a
    // shared side and gives two.
    const CPtr<IImage> corner = MakeBlackWhiteImage({"#...", ".#..", "...."});
    BW::FindConnectedAreas(corner.Ptr(), areas, 0);
    EXPECT_EQ(areas.Size(), 1);
    BW::FindConnectedAreas(corner.Ptr(), areas, 1);
    EXPECT_EQ(areas.Size(), 2);
    EXPECT_THROW(BW::FindConnectedAreas(corner.Ptr(), areas, 2), BObj::CInternalError);
    // An unknown flag is refused before the array is touched, so the two regions of the last call
    // are still there.
    EXPECT_EQ(areas.Size(), 2);

    BW::FindConnectedAreas(MakeBlackWhiteImage({"#...#", "#...#", "#####"}).Ptr(), areas, 0);
    ASSERT_EQ(areas.Size(), 1);
    EXPECT_EQ(RegionLines(*areas[0]), (std::vector<CRuns>{{{0, 1}, {4, 5}}, {{0, 1}, {4, 5}}, {{0, 5}}}));

    BW::FindConnectedAreas(MakeBlackWhiteImage({"###", "#.#", "###"}).Ptr(), areas, 0);
    ASSERT_EQ(areas.Size(), 1);
    // The ring has 9 - 1 = 8 pixels, as the hole is not part of the region.
    EXPECT_EQ(areas[0]->GetArea(), 8);
    EXPECT_FALSE(areas[0]->ContainsPoint(BObj::CPoint(1, 1)));
}

TEST(ConnectedAreas, RegionsComeInTheOrderOfTheirSurvivingAreas)
{
    // The right arm starts higher, the left arm's area survives the join,
    // so the figure is listed where the left arm's area was created: after
    // the dot of line 1, which was created before the left arm.
    const CPtr<IImage> image = MakeBlackWhiteImage({
        "......#.",
        "..#...#.",
        "......#.",
        ".#....#.",
        ".#....#.",
        ".######.",
    });
    BObj::CArray<CPtr<IRegion>> areas;
    BW::FindConnectedAreas(image.Ptr(), areas, 0);
    ASSERT_EQ(areas.Size(), 2);
    EXPECT_EQ(areas[0]->GetBoundingRect(), BObj::CRect(2, 1, 3, 2));
    EXPECT_EQ(areas[1]->GetBoundingRect(), BObj::CRect(1, 0, 7, 6));
    // Five pixels of the right arm above the bottom line, two of the left arm and six of the
    // bottom line make 13.
    EXPECT_EQ(areas[1]->GetArea(), 13);
}

TEST(ConnectedAreas, AgreeWithRegionSplitOnRandomImages)
{
    // A fixed seed repeats the same images on every run, so a failure can be reproduced.
    std::mt19937 random(5);
    for(int round = 0; round < 30; ++round) {
        std::vector<std::string> rows(12, std::string(17, '.'));
        for(std::string& row : rows) {
            for(char& c : row) {
                c = std::bernoulli_distribution(0.35)(random) ? '#' : '.';
            }
        }
        const CPtr<IImage> image = MakeBlackWhiteImage(rows);
        CPtr<IRegion> whole;
        BW::CreateRegionFromImage(whole, image.Ptr());
        for(BYTE flag : {BYTE{0}, BYTE{1}}) {
            BObj::CArray<CPtr<IRegion>> areas;
            BW::FindConnectedAreas(image.Ptr(), areas, flag);
            BObj::CArray<CPtr<IRegion>> parts;
            whole->SplitIntoConnectedParts(parts, flag);
            // The same parts; each region's lines are its own pixels.
            std::set<std::vector<CRuns>> fromAreas;
            std::set<std::vector<CRuns>> fromParts;
            // Sets ignore both order and repetition, so the summed area is compared too: it shows
            // that no pixel is lost or belongs to two areas.
            int total = 0;
            for(const auto& area : areas) {
                fromAreas.insert(RegionLines(*area));
                total += area->GetArea();
            }
            for(const auto& part : parts) {
                fromParts.insert(RegionLines(*part));
            }
            EXPECT_EQ(fromAreas, fromParts);
            EXPECT_EQ(total, whole->GetArea());
        }
    }
}

// Two areas joined by corners: the first of pixels (0, 0), (1, 0), (1, 1),
// (2, 1), whose runs [0, 2) and [1, 3) have the integer middles 1 and 2; the
// second the lone pixel (4, 0), middle (4 + 5) div 2 = 4.
TEST(BWImageHelper, SummariesCountPixelsAndAverageRunMiddles)
{
    std::vector<BW::CConnectedAreaSummary> areas;
    BW::SummarizeConnectedAreas(MakeBlackWhiteImage({"##..#", ".##..", "....."}).Ptr(), areas);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].Bounds, BObj::CRect(0, 0, 3, 2));
    EXPECT_EQ(areas[0].PixelCount, 4);
    // Each run's middle is weighted by its length, giving 6 / 4 = 1.5. The plain mean of the pixel
    // columns 0, 1, 1 and 2 would be 1, so this value depends on the integer middles.
    EXPECT_DOUBLE_EQ(areas[0].CentroidX, (1 * 2 + 2 * 2) / 4.0);
    EXPECT_DOUBLE_EQ(areas[0].CentroidY, (0 * 2 + 1 * 2) / 4.0);
    EXPECT_EQ(areas[1].Bounds, BObj::CRect(4, 0, 5, 1));
    EXPECT_EQ(areas[1].PixelCount, 1);
    EXPECT_DOUBLE_EQ(areas[1].CentroidX, 4.0);
    EXPECT_DOUBLE_EQ(areas[1].CentroidY, 0.0);
}

} // namespace
