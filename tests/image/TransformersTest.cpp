// What the transformers make of their sources.
#include "ImageTestSupport.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <random>

namespace {

using namespace ImageTest;
using BObj::CRect;
using BObj::CSize;
using Image::IImage;

// The class is named by a string at run time and the interface by the template argument, so the
// compiler cannot tell whether the two belong together; each caller has to pair them correctly.
template<class T>
CPtr<T> Params(const char16_t* name)
{
    return BObj::CreateObject<T>(name);
}

TEST(Transformers, BlackWhiteRunsFollowTheMaskAcrossLongLines)
{
    // Rows of 203 columns: black runs of every length from 1 to 130, open
    // at either end, and crossing every block of 64 columns.
    const int width = 203;
    std::vector<std::string> rows;
    // The fixed seed gives the same rows on each run with one standard library. Another library
    // may map the same random numbers to other gaps and runs, so no expectation depends on a
    // particular row.
    std::mt19937 random(11);
    for(int r = 0; r < 40; ++r) {
        std::string row(width, '.');
        for(int x = 0; x < width;) {
            // In every fourth row the gap is 0, so its runs start at column 0 and join up to the
            // last column. The other rows start with at least one white column.
            const int gap = r % 4 == 0 ? 0 : std::uniform_int_distribution<int>(1, 70)(random);
            // The first 20 rows get runs of at most 9 columns, many to a row. The rest get runs of
            // up to 130, which is two blocks of 64 plus 2; such a run covers at least one whole
            // block and can touch four, as from column 63 to 192.
            const int run = std::uniform_int_distribution<int>(1, r < 20 ? 9 : 130)(random);
            x += gap;
            // The run is clipped at the row's end. When the gap has already carried x past the
            // width, the loop body does not run and the row ends white.
            for(int k = x; k < std::min(width, x + run); ++k) {
                row[static_cast<size_t>(k)] = '#';
            }
            x += run;
        }
        rows.push_back(row);
    }
    // The two extremes: one run that touches both edges, and a row without any run.
    rows.push_back(std::string(width, '#'));
    rows.push_back(std::string(width, '.'));
    std::vector<BYTE> darkness;
    for(const std::string& row : rows) {
        for(const char c : row) {
            // Gray values count darkness, so 200 has to come out black and 20 white. No parameters
            // are passed below, so the default threshold must separate these two values.
            darkness.push_back(c == '#' ? 200 : 20);
        }
    }
    const CPtr<IImage> gray = MakePixelImage(Image::IK_Gray, width, static_cast<int>(rows.size()), darkness);
    EXPECT_EQ(RowsOf(*Transform(u"Image.ColorityConversionToRLETransformer", gray.Ptr(), nullptr)), rows);
}

TEST(Transformers, StretchSizesAndResolutions)
{
    const CPtr<IImage> source = MakePixelImage(Image::IK_Gray, 10, 4, std::vector<BYTE>(40, 100));
    const CPtr<Image::IStretchParams> byFactor = Params<Image::IStretchParams>(u"Image.StretchParams");
    byFactor->SetFactor(0.25);
    const CPtr<IImage> small = Transform(u"Image.StretchTransformer", source.Ptr(), byFactor.Ptr());
    // 10 * 0.25 is 2.5 and becomes 3 columns. The expected resolution follows the real sizes and
    // not the factor: with a source of 300, 300 * 3 / 10 is 90, while 300 * 0.25 would be 75.
    EXPECT_EQ(small->GetInfo()->GetWidth(), 3);
    EXPECT_EQ(small->GetInfo()->GetHeight(), 1);
    EXPECT_EQ(small->GetInfo()->GetHorizontalResolution(), 90);
    EXPECT_EQ(PixelsOf(*small), std::vector<BYTE>(3, 100));

    const CPtr<Image::IStretchParams> bySize = Params<Image::IStretchParams>(u"Image.StretchParams");
    // The horizontal resolution is given and taken as it is. The vertical one is 0, which leaves
    // it to be worked out from the heights: 300 * 12 / 2 is the 1800 expected below.
    bySize->SetNewSize(CSize(20, 12), 150, 0);
    bySize->SetMode(1);
    const CPtr<IImage> large = Transform(u"Image.StretchTransformer", MakeBlackWhiteImage({"#.", ".#"}).Ptr(), bySize.Ptr());
    EXPECT_EQ(large->GetKind(), Image::IK_BlackWhite);
    EXPECT_EQ(large->GetInfo()->GetHorizontalResolution(), 150);
    EXPECT_EQ(large->GetInfo()->GetVerticalResolution(), 1800);
    // Each source pixel becomes a block of 10 columns by 6 rows, so the first and the last row
    // show the two source rows with a sharp edge at column 10.
    EXPECT_EQ(RowsOf(*large)[0], "##########..........");
    EXPECT_EQ(RowsOf(*large)[11], "..........##########");
    // Stretching needs its parameters.
    EXPECT_THROW(Transform(u"Image.StretchTransformer", source.Ptr(), nullptr), BObj::CInternalError);
}

TEST(Transformers, ColorityConversions)
{
    // Pure white, pure black, pure red and a gray of brightness 100 (blue, green, red).
    const CPtr<IImage> color = MakePixelImage(Image::IK_Color, 4, 1, {255, 255, 255, 0, 0, 0, 0, 0, 255, 100, 100, 100});
    // The gray value is 255 minus the brightness. Red has a brightness of about 0.299 * 255, which
    // is 76, and so becomes 179; the gray pixel of brightness 100 becomes 155.
    const CPtr<IImage> gray = Transform(u"Image.ColorityConversionToGrayTransformer", color.Ptr(), nullptr);
    EXPECT_EQ(PixelsOf(*gray), (std::vector<BYTE>{0, 255, 255 - 76, 155}));

    const CPtr<Image::IColorityConversionParams> params =
        Params<Image::IColorityConversionParams>(u"Image.ColorityConversionParams");
    // The threshold is compared with the darkness, for a color source too. The darkness values are
    // 0, 255, 179 and 155, so 160 leaves the last pixel white, and 154 below turns it black.
    params->SetThreshold(160);
    EXPECT_EQ(RowsOf(*Transform(u"Image.ColorityConversionToRLETransformer", color.Ptr(), params.Ptr()))[0], ".##.");
    params->SetThreshold(154);
    EXPECT_EQ(RowsOf(*Transform(u"Image.ColorityConversionToRLETransformer", gray.Ptr(), params.Ptr()))[0], ".###");

    // Going back repeats 255 minus the gray value in all three channels. The hue is gone: red
    // returns as 76, 76, 76.
    const CPtr<IImage> back = Transform(u"Image.ColorityConversionToRGBTransformer", gray.Ptr(), nullptr);
    EXPECT_EQ(PixelsOf(*back), (std::vector<BYTE>{255, 255, 255, 0, 0, 0, 76, 76, 76, 100, 100, 100}));
    const CPtr<IImage> fromBw = Transform(u"Image.ColorityConversionToRGBTransformer", MakeBlackWhiteImage({"#."}).Ptr(), nullptr);
    EXPECT_EQ(PixelsOf(*fromBw), (std::vector<BYTE>{0, 0, 0, 255, 255, 255}));
}

TEST(Transformers, InversionBinarisationAndCut)
{
    const CPtr<IImage> gray = MakePixelImage(Image::IK_Gray, 4, 2, {0, 10, 200, 250, 5, 220, 240, 0});
    EXPECT_EQ(PixelsOf(*Transform(u"Image.InversionTransformer", gray.Ptr(), nullptr)),
        (std::vector<BYTE>{255, 245, 55, 5, 250, 35, 15, 255}));
    const CPtr<Image::IInversionParams> area = Params<Image::IInversionParams>(u"Image.InversionParams");
    // The right and bottom edges are exclusive, so the area is columns 2 and 3 of row 0. Only
    // there do black and white swap, and the second row stays as it was.
    const CRect right(2, 0, 4, 1);
    area->SetArea(&right);
    EXPECT_EQ(RowsOf(*Transform(u"Image.InversionTransformer", MakeBlackWhiteImage({"#..#", "#..#"}).Ptr(), area.Ptr())),
        (std::vector<std::string>{"#.#.", "#..#"}));

    // Dark (high) values become the black pixels.
    EXPECT_EQ(RowsOf(*Transform(u"Image.FastBinarizer", gray.Ptr(), nullptr)), (std::vector<std::string>{"..##", ".##."}));

    const CPtr<Image::ICutRectParams> cut = Params<Image::ICutRectParams>(u"Image.CutRectParams");
    // Columns 1 and 2 of both rows remain, as the right edge 3 is not part of the cut.
    cut->SetRect(CRect(1, 0, 3, 2));
    EXPECT_EQ(PixelsOf(*Transform(u"Image.CutRectTransformer", gray.Ptr(), cut.Ptr())), (std::vector<BYTE>{10, 200, 220, 240}));
    // The right edge 5 lies outside the width of 4. Such a rectangle is refused and not clipped to
    // the image.
    cut->SetRect(CRect(2, 0, 5, 2));
    EXPECT_THROW(Transform(u"Image.CutRectTransformer", gray.Ptr(), cut.Ptr()), BObj::CInternalError);
}

TEST(Transformers, QuarterTurnsAndMirrors)
{
    const CPtr<IImage> bw = MakeBlackWhiteImage({"##.", "..."});
    const CPtr<Image::IImageRotationParams> rotation = Params<Image::IImageRotationParams>(u"Image.RotationParams");
    // A positive angle turns counterclockwise: the top row becomes the left column, with its left
    // end at the bottom. The 3 x 2 image becomes 2 x 3.
    rotation->SetAngle(BObj::rational(90));
    EXPECT_EQ(RowsOf(*Transform(u"Image.RotationalImageTransformer", bw.Ptr(), rotation.Ptr())),
        (std::vector<std::string>{"..", "#.", "#."}));
    rotation->SetAngle(BObj::rational(-90));
    EXPECT_EQ(RowsOf(*Transform(u"Image.RotationalImageTransformer", bw.Ptr(), rotation.Ptr())),
        (std::vector<std::string>{".#", ".#", ".."}));
    const CPtr<Image::IMirrorParams> mirror = Params<Image::IMirrorParams>(u"Image.MirrorParams");
    // Direction 0 swaps left and right; the rows keep their order, so the black pixels stay in the
    // top row.
    mirror->SetDirection(0);
    EXPECT_EQ(RowsOf(*Transform(u"Image.MirrorTransformer", bw.Ptr(), mirror.Ptr())), (std::vector<std::string>{".##", "..."}));
}

TEST(Transformers, GaussSmoothingAndBlending)
{
    const CPtr<IImage> flat = MakePixelImage(Image::IK_Gray, 5, 5, std::vector<BYTE>(25, 77));
    const CPtr<Image::IGaussSmoothingParams> gauss = Params<Image::IGaussSmoothingParams>(u"Image.GaussSmoothingParams");
    gauss->SetSigma(1.5);
    // A flat image must stay flat up to its corners, which holds only if the weights still add up
    // to one where the kernel reaches over the edge.
    EXPECT_EQ(PixelsOf(*Transform(u"Image.GaussSmoothingTransformer", flat.Ptr(), gauss.Ptr())), std::vector<BYTE>(25, 77));
    std::vector<BYTE> spot(25, 0);
    // Index 12 is the centre of the 5 x 5 image (row 2, column 2); 11 and 13 are its left and
    // right neighbours. Smoothing must lower the peak, spread it, and do so evenly to both sides.
    spot[12] = 250;
    const std::vector<BYTE> smoothed = PixelsOf(*Transform(u"Image.GaussSmoothingTransformer",
        MakePixelImage(Image::IK_Gray, 5, 5, spot).Ptr(), gauss.Ptr()));
    EXPECT_LT(smoothed[12], 250);
    EXPECT_GT(smoothed[11], 0);
    EXPECT_EQ(smoothed[11], smoothed[13]);

    const CPtr<Image::IImageBlending> blending = BObj::CreateObject<Image::IImageBlending>(u"Image.Blending");
    const CPtr<Image::IImageBlendingParams> weight = Params<Image::IImageBlendingParams>(u"Image.ImageBlendingParamsClass");
    // The weight belongs to the first image and the remainder to the second: 200 * 0.25 + 0 * 0.75
    // is 50, and 0 * 0.25 + 100 * 0.75 is 75.
    weight->SetWeight(0.25);
    CPtr<IImage> blended;
    blending->Blend(blended, MakePixelImage(Image::IK_Gray, 2, 1, {200, 0}).Ptr(),
        MakePixelImage(Image::IK_Gray, 2, 1, {0, 100}).Ptr(), weight.Ptr());
    EXPECT_EQ(PixelsOf(*blended), (std::vector<BYTE>{50, 75}));
}

TEST(Transformers, AlgorithmHoldsNameAndParameters)
{
    const CPtr<Image::IAlgorithm> algorithm = BObj::CreateObject<Image::IAlgorithm>(u"Image.AlgorithmClass");
    const CPtr<Image::IStretchParams> params = Params<Image::IStretchParams>(u"Image.StretchParams");
    algorithm->SetTransformerName(u"Image.StretchTransformer");
    algorithm->SetParams(params.Ptr());
    BObj::CUnicodeString name;
    algorithm->GetTransformerName(name);
    EXPECT_EQ(name, u"Image.StretchTransformer");
    CPtr<BObj::IObject> held;
    algorithm->GetParams(held);
    // The pointers are compared as the same base type, so this holds only if the algorithm hands
    // back the very object it was given, not a copy with equal values.
    EXPECT_EQ(held.Ptr(), static_cast<BObj::IObject*>(params.Ptr()));
}

} // namespace
