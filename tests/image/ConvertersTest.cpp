// Coordinate converters and the steps the transformers append.
#include "ImageTestSupport.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace ImageTest;
using BObj::CPoint;
using BObj::CRect;
using BObj::CSize;
using Image::ICompoundCoordinatesConverter;
using Image::ICoordinatesConverter;

CPtr<Image::ICoordinatesConvertersCreator> Creator()
{
    return BObj::CreateObject<Image::ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
}

CPtr<ICompoundCoordinatesConverter> NewCompound()
{
    return BObj::CreateObject<ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
}

// Also converts points outside the image, such as x = -3, which the converters must accept as long
// as the point doesn't go to infinity. The tolerance covers rounding in the division and the
// inverse.
void ExpectRoundTrip(const ICoordinatesConverter& converter)
{
    for(const auto& [x0, y0] : {std::pair{0.0, 0.0}, {12.25, 7.5}, {99.9, 0.3}, {-3.0, 41.0}}) {
        double x = x0;
        double y = y0;
        converter.ConvertFloatPoint(x, y);
        converter.ConvertFloatPointBack(x, y);
        EXPECT_NEAR(x, x0, 1e-9);
        EXPECT_NEAR(y, y0, 1e-9);
    }
}

TEST(Converters, PointsMapForwardAndBack)
{
    const double projective[9] = {1.1, 0.05, 3, -0.02, 0.9, 7, 0.0004, 0.0002, 1};
    const CPtr<ICoordinatesConverter> scale = Creator()->CreateScaleConverter(CSize(100, 50), CSize(40, 30));
    // The rectangle (10, 5, 60, 45) makes a result of 50 x 40, which is the source size of the
    // compound's second step below.
    const CPtr<ICoordinatesConverter> window = Creator()->CreateWindowConverter(CSize(100, 50), CRect(10, 5, 60, 45));
    const CPtr<ICoordinatesConverter> warp = Creator()->CreateProjectiveConverter(CSize(100, 50), CSize(120, 70), projective);
    const CPtr<ICompoundCoordinatesConverter> compound = NewCompound();
    EXPECT_EQ(compound->GetStepsCount(), 0);
    compound->AppendStep(window.Ptr());
    // Each step's source is the result of the one before: 50 x 40 becomes 60 x 60, then 30 x 20.
    // The compound reports the first step's source size and the last step's result size.
    compound->AppendStep(Creator()->CreateProjectiveConverter(CSize(50, 40), CSize(60, 60), projective).Ptr());
    compound->AppendStep(Creator()->CreateScaleConverter(CSize(60, 60), CSize(30, 20)).Ptr());
    EXPECT_EQ(compound->GetStepsCount(), 3);
    EXPECT_EQ(compound->GetSourceSize(), CSize(100, 50));
    EXPECT_EQ(compound->GetResultSize(), CSize(30, 20));
    for(const ICoordinatesConverter* c : std::initializer_list<const ICoordinatesConverter*>{scale.Ptr(), window.Ptr(), warp.Ptr(),
        static_cast<const ICoordinatesConverter*>(compound.Ptr())}) {
        ExpectRoundTrip(*c);
    }
    // The scale works on each axis by itself: 50 * 40 / 100 = 20 and 25 * 30 / 50 = 15.
    double x = 50;
    double y = 25;
    scale->ConvertFloatPoint(x, y);
    EXPECT_DOUBLE_EQ(x, 20);
    EXPECT_DOUBLE_EQ(y, 15);

    // The backward converter reads the compound from its result to its source.
    const CPtr<ICoordinatesConverter> backward = Creator()->CreateBackwardConverter(compound.Ptr());
    EXPECT_EQ(backward->GetSourceSize(), CSize(30, 20));
    double bx = 4;
    double by = 9;
    double cx = 4;
    double cy = 9;
    backward->ConvertFloatPoint(bx, by);
    compound->ConvertFloatPointBack(cx, cy);
    EXPECT_DOUBLE_EQ(bx, cx);
    EXPECT_DOUBLE_EQ(by, cy);
}

TEST(Converters, IntegerPointsRoundOrNamePixels)
{
    // Halving turns odd coordinates into halves, where rounding a point and naming a pixel give
    // different answers.
    const CPtr<ICoordinatesConverter> half = Creator()->CreateScaleConverter(CSize(100, 100), CSize(50, 50));
    struct CCase {
        CPoint Point;
        bool IsPixel;
        CPoint Expected;
    };
    // As a point, 99 becomes 49.5 and rounds to 50, 3 becomes 1.5 and rounds to 2, and -7 becomes
    // -3.5 and rounds to -4. As a pixel, 99 lands in pixel 49, the last one of the result, and -7
    // is brought to 0, since a pixel has to lie in the image.
    for(const CCase& c : {CCase{{99, 3}, false, {50, 2}}, CCase{{99, 3}, true, {49, 1}}, CCase{{-7, 0}, false, {-4, 0}},
        CCase{{-7, 0}, true, {0, 0}}}) {
        CPoint p = c.Point;
        half->ConvertPoint(&p, c.IsPixel);
        EXPECT_EQ(p, c.Expected) << c.Point.x << " pixel " << c.IsPixel;
    }
    CPoint p(49, 49);
    // The pixel's centre is converted, not its corner: 49.5 * 2 = 99, while the corner would give
    // 98.
    half->ConvertPointBack(&p, true);
    EXPECT_EQ(p, CPoint(99, 99));
}

TEST(Converters, StoredCompoundLoadsEqual)
{
    const double projective[9] = {2, 0.1, 3, 0.2, 1.5, -4, 0.001, 0, 1};
    const CPtr<ICompoundCoordinatesConverter> compound = NewCompound();
    compound->AppendStep(Creator()->CreateWindowConverter(CSize(80, 60), CRect(4, 4, 44, 34)).Ptr());
    compound->AppendStep(Creator()->CreateProjectiveConverter(CSize(40, 30), CSize(90, 70), projective).Ptr());
    BObj::CMemoryFile file;
    {
        // The writing archive lives in its own block, so it is gone before the same file is read.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(compound.Ptr());
        archive.Flush();
    }
    // Writing leaves the position at the end of the file, so it has to go back before loading.
    file.SeekToBegin();
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    const CPtr<ICompoundCoordinatesConverter> loaded = BObj::CheckedCast<ICompoundCoordinatesConverter>(archive.ReadObject());
    ASSERT_EQ(loaded->GetStepsCount(), 2);
    double x1 = 17.5, y1 = 9.25, x2 = 17.5, y2 = 9.25;
    // Both converters get the same input and are compared as exact doubles, so a coefficient
    // stored with less precision would show.
    compound->ConvertFloatPoint(x1, y1);
    loaded->ConvertFloatPoint(x2, y2);
    EXPECT_DOUBLE_EQ(x1, x2);
    EXPECT_DOUBLE_EQ(y1, y2);
}

// A stored matrix converter holds its version, the two sizes and the nine
// doubles; loading refuses matrices that send points of the source image, or
// whose inverse sends points of the result image, to infinity.
TEST(Converters, StoredMatrixMappingPointsToInfinityIsRefused)
{
    // w = 0.05 x + 1 lies in [1, 1.5] over the 10 x 10 source; the inverse's
    // divisor 1 - 0.05 x' vanishes at x' = 20.
    const double projective[9] = {1, 0, 0, 0, 1, 0, 0.05, 0, 1};
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        // The stored matrix has to be a valid one, since each case is made by changing bytes of
        // this form rather than by creating a bad converter.
        archive.WriteObject(Creator()->CreateProjectiveConverter(CSize(10, 10), CSize(12, 12), projective).Ptr());
    }
    const std::vector<BYTE> stored(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    auto bytesOf = [](const auto& value) {
        // Copies the value's bytes as they lie in memory, which is how the stored form is searched
        // and changed below.
        std::vector<BYTE> bytes(sizeof(value));
        std::memcpy(bytes.data(), &value, sizeof(value));
        return bytes;
    };
    auto offsetOf = [&](const std::vector<BYTE>& pattern) {
        const auto at = std::search(stored.begin(), stored.end(), pattern.begin(), pattern.end());
        EXPECT_NE(at, stored.end());
        return static_cast<std::size_t>(at - stored.begin());
    };
    // The nine doubles are looked up as one block of 72 bytes, which is long enough not to match
    // anything else in so short a form.
    const std::size_t matrixAt = offsetOf(bytesOf(projective));
    // The result size's two ints stand right before the matrix.
    const std::size_t resultSizeAt = matrixAt - 8;
    auto load = [](const std::vector<BYTE>& bytes) {
        BObj::CMemoryFile in(bytes.data(), static_cast<int>(bytes.size()));
        BObj::CArchive archive(in, BObj::CArchive::Loading);
        return archive.ReadObject();
    };
    // One change to the stored form: which matrix entry gets which value, and the result's new
    // width. Entries count along the rows, so 6, 7 and 8 make the divisor.
    struct CCase {
        const char* What;
        int Entry;
        double Value;
        int ResultSide;
        bool Accepted;
    };
    // The entries not named keep their stored values, so 0.05 x stays in the divisor when entry 7
    // or 8 changes. With entry 7 the divisor 0.05 x - 0.1 y + 1 is 0 at (0, 10). With entry 8 it
    // is 0.05 x - 1, from -1 to -0.5 over the source: negative but never 0, which is allowed. A
    // width of 25 takes in x' = 20, where the inverse fails. In the last case, 1e308 * 10
    // overflows a double.
    const CCase cases[] = {
        {"as stored", 6, 0.05, 12, true},
        {"divisor vanishing at x = 5 of the source", 6, -0.2, 12, false},
        {"divisor vanishing at the source's corner", 7, -0.1, 12, false},
        {"negative divisor over the whole source", 8, -1, 12, true},
        {"inverse's divisor vanishing inside the result", 6, 0.05, 25, false},
        {"points beyond the double range", 0, 1e308, 12, false},
    };
    for(const CCase& c : cases) {
        // Each case starts from the untouched bytes, so the changes don't add up.
        std::vector<BYTE> bytes = stored;
        const std::vector<BYTE> value = bytesOf(c.Value);
        // An entry takes 8 bytes, so entry 6 begins 48 bytes into the matrix.
        std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(matrixAt + 8 * c.Entry));
        const std::vector<BYTE> side = bytesOf(c.ResultSide);
        std::copy(side.begin(), side.end(), bytes.begin() + static_cast<std::ptrdiff_t>(resultSizeAt));
        if(c.Accepted) {
            const CPtr<ICoordinatesConverter> loaded = BObj::CheckedCast<ICoordinatesConverter>(load(bytes));
            // Accepted matrices also have to convert correctly, the one with the negative divisor
            // included.
            ExpectRoundTrip(*loaded);
            continue;
        }
        try {
            load(bytes);
            ADD_FAILURE() << c.What << ": loaded";
        } catch(const BObj::CCheckError& e) {
            EXPECT_STREQ("ERR_BAD_ARCHIVE", e.Error().Identifier()) << c.What;
        }
    }
}

// A stored chain whose step reads another size than the step before it makes
// is bad data; a point that a projective step sends to infinity (outside the
// rectangle its loading checks) is a clear error, not a broken precondition.
TEST(Converters, StoredChainMustLinkAndHorizonPointsAreRefused)
{
    // w = 1 - 0.05 x vanishes at x = 20, outside the 10 x 10 source.
    const double projective[9] = {1, 0, 0, 0, 1, 0, -0.05, 0, 1};
    // Creating it succeeds, because over the source the divisor stays between 0.5 and 1.
    const CPtr<ICoordinatesConverter> step = Creator()->CreateProjectiveConverter(CSize(10, 10), CSize(20, 20), projective);
    auto storeAndLoad = [](ICoordinatesConverter* converter) {
        BObj::CMemoryFile file;
        {
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            archive.WriteObject(converter);
        }
        file.SeekToBegin();
        BObj::CArchive archive(file, BObj::CArchive::Loading);
        return archive.ReadObject();
    };
    const CPtr<ICompoundCoordinatesConverter> unlinked = NewCompound();
    // The window makes 40 x 40 while the next step reads 10 x 10. Appending lets this pass; the
    // mismatch is caught when the chain is loaded.
    unlinked->AppendStep(Creator()->CreateWindowConverter(CSize(80, 60), CRect(0, 0, 40, 40)).Ptr());
    unlinked->AppendStep(step.Ptr());
    try {
        storeAndLoad(unlinked.Ptr());
        ADD_FAILURE() << "an unlinked chain loaded";
    } catch(const BObj::CCheckError& e) {
        EXPECT_STREQ("ERR_BAD_ARCHIVE", e.Error().Identifier());
    }
    const CPtr<ICompoundCoordinatesConverter> linked = NewCompound();
    // Here the window's result is 10 x 10, just what the step reads, so the same step loads
    // without complaint and the refusal above is due to the sizes alone.
    linked->AppendStep(Creator()->CreateWindowConverter(CSize(80, 60), CRect(0, 0, 10, 10)).Ptr());
    linked->AppendStep(step.Ptr());
    const CPtr<ICompoundCoordinatesConverter> loaded = BObj::CheckedCast<ICompoundCoordinatesConverter>(storeAndLoad(linked.Ptr()));
    EXPECT_EQ(loaded->GetStepsCount(), 2);
    // At x = 20 the divisor is 1 - 0.05 * 20 = 0.
    double x = 20, y = 3;
    try {
        step->ConvertFloatPoint(x, y);
        ADD_FAILURE() << "a point on the horizon mapped";
    } catch(const BObj::CCheckError& e) {
        EXPECT_STREQ("ERR_IMAGE_POINT_AT_INFINITY", e.Error().Identifier());
    }
}

// Every transformer appends its step: the marked pixel of the result maps
// back onto the marked pixel of the source.
TEST(Converters, TransformersAppendTheirStep)
{
    const int w = 40;
    const int h = 30;
    const CPoint mark(27, 8);
    std::vector<BYTE> pixels(static_cast<std::size_t>(w * h), 0);
    for(int dy = 0; dy < 2; ++dy) {
        for(int dx = 0; dx < 2; ++dx) {
            pixels[static_cast<std::size_t>((mark.y + dy) * w + mark.x + dx)] = 255;
        }
    }
    const CPtr<Image::IImage> source = MakePixelImage(Image::IK_Gray, w, h, pixels);
    const CPtr<Image::IStretchParams> stretch = BObj::CreateObject<Image::IStretchParams>(u"Image.StretchParams");
    stretch->SetNewSize(CSize(80, 60), 0, 0);
    const CPtr<Image::ICutRectParams> cut = BObj::CreateObject<Image::ICutRectParams>(u"Image.CutRectParams");
    // Has to contain the mark, or nothing would be left to find. The centre moves to (28 - 20, 9 -
    // 2) = (8, 7) in the result.
    cut->SetRect(CRect(20, 2, 36, 20));
    const CPtr<Image::IImageRotationParams> quarter = BObj::CreateObject<Image::IImageRotationParams>(u"Image.RotationParams");
    quarter->SetAngle(BObj::rational(90));
    const CPtr<Image::IImageRotationParams> slant = BObj::CreateObject<Image::IImageRotationParams>(u"Image.RotationParams");
    slant->SetAngle(BObj::rational(-30));
    const CPtr<Image::IMirrorParams> mirror = BObj::CreateObject<Image::IMirrorParams>(u"Image.MirrorParams");
    mirror->SetDirection(2);
    const CPtr<Image::IProjectiveTransformationParams> projective =
        BObj::CreateObject<Image::IProjectiveTransformationParams>(u"Image.ProjectiveTransformationParams");
    // Sends the mark's centre to about (35.4, 12.1), well within the 60 x 50 output.
    const double matrix[9] = {1.2, 0.1, 2, 0.05, 0.9, 3, 0.001, 0.0005, 1};
    projective->SetMatrix(matrix);
    projective->SetOutputSize(CSize(60, 50));
    const CPtr<Image::IGaussSmoothingParams> gauss = BObj::CreateObject<Image::IGaussSmoothingParams>(u"Image.GaussSmoothingParams");
    gauss->SetSigma(0.5);

    struct CCase {
        const char16_t* Transformer;
        BObj::IObject* Params;
    };
    const CCase cases[] = {{u"Image.StretchTransformer", stretch.Ptr()}, {u"Image.CutRectTransformer", cut.Ptr()},
        {u"Image.RotationalImageTransformer", quarter.Ptr()}, {u"Image.RotationalImageTransformer", slant.Ptr()},
        {u"Image.MirrorTransformer", mirror.Ptr()}, {u"Image.ProjectiveTransformation", projective.Ptr()},
        {u"Image.GaussSmoothingTransformer", gauss.Ptr()}, {u"Image.InversionTransformer", nullptr},
        {u"Image.ColorityConversionToRGBTransformer", nullptr}, {u"Image.ScaleDownTwiceTransformer", nullptr}};
    for(const CCase& c : cases) {
        const CPtr<ICompoundCoordinatesConverter> compound = NewCompound();
        const CPtr<Image::IImage> result = Transform(c.Transformer, source.Ptr(), c.Params, compound.Ptr());
        // One step is expected even from transformers that leave the geometry alone, such as
        // inversion and smoothing, so that chains can be built without special cases.
        ASSERT_EQ(compound->GetStepsCount(), 1);
        const CPtr<Image::IImageInfo> info = result->GetInfo();
        EXPECT_EQ(compound->GetResultSize(), CSize(info->GetWidth(), info->GetHeight()));
        // The centre of the mark's block, found in the result and mapped back.
        const CPtr<Image::IImage> gray = Transform(u"Image.ColorityConversionToGrayTransformer", result.Ptr(), nullptr);
        const std::vector<BYTE> values = PixelsOf(*gray);
        const bool inverted = std::u16string_view(c.Transformer) == u"Image.InversionTransformer";
        double sx = 0, sy = 0, sum = 0;
        for(int y = 0; y < info->GetHeight(); ++y) {
            for(int x = 0; x < info->GetWidth(); ++x) {
                const int v = values[static_cast<std::size_t>(y * info->GetWidth() + x)];
                // The centre is a mean weighted by pixel value. Inversion makes the mark 0 on a
                // ground of 255, so its weights are turned round; otherwise the background would
                // decide the centre.
                const double weight = inverted ? 255 - v : v;
                // A pixel's centre lies half a pixel past its index, in keeping with the
                // converters' continuous coordinates.
                sx += weight * (x + 0.5);
                sy += weight * (y + 0.5);
                sum += weight;
            }
        }
        // Stops before a division by zero if the mark got lost.
        ASSERT_GT(sum, 0) << std::string(c.Transformer, c.Transformer + 20);
        double x = sx / sum;
        double y = sy / sum;
        compound->ConvertFloatPointBack(x, y);
        // The tolerance of about a third of a pixel allows for resampling, which spreads the mark
        // over neighbouring pixels, yet a step that is off by half a pixel still fails.
        EXPECT_NEAR(x, mark.x + 1.0, 0.35) << BObj::Utf16ToUtf8(c.Transformer);
        EXPECT_NEAR(y, mark.y + 1.0, 0.35) << BObj::Utf16ToUtf8(c.Transformer);
    }
}

} // namespace
