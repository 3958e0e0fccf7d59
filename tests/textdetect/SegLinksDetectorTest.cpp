// The SegLinks text detector: its sizes, the parameters it takes over, and
// detection end to end with a small real network in the model store on a
// synthetic page of dark text lines.
#include "SegLinksTestNetwork.h"
#include "TextBarsImage.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "textdetect/SegLinksDetector.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

using namespace Image;
using SegLinksTest::CNetworkSettings;
using TestSupport::InternalErrorSource;

namespace {

// The store must hold a model of this kind before a detection without parameters, because the
// defaults ask for kind 1.
constexpr int DefaultKind = 1;

// The stride given here is half the one the detector rounds image sizes to: 16 leads to multiples
// of 32, and 8 to multiples of 16. The remaining defaults give a two-class model with matching
// outputs and no named input layer.
CNetworkSettings Settings(int stride, int inputSize, int classes = 2, int extraCoarseChannels = 0,
                          const std::string& inputName = "")
{
    CNetworkSettings settings;
    settings.Stride = stride;
    settings.InputSize = inputSize;
    settings.Classes = classes;
    settings.ExtraCoarseChannels = extraCoarseChannels;
    settings.InputName = inputName;
    return settings;
}

// Whether the action raises an internal error of the detector's own checks.
bool RefusedByDetector(const std::function<void()>& action)
{
    // The source must match exactly, so an error raised by another component, or no error at all,
    // counts as not refused. Tests that accept an error from elsewhere compare InternalErrorSource
    // with the empty string instead.
    return InternalErrorSource(action) == "SegLinksDetector";
}

// Each call creates a new object, so a test can change further settings on the result without
// affecting other tests.
BObj::CPtr<ISegLinksDetectorParams> Params(int modelKind = DefaultKind)
{
    auto params = BObj::CreateObject<ISegLinksDetectorParams>(SegLinksDetectorParamsClassName);
    params->SetModelKind(modelKind);
    return params;
}

// A detector with the model of the settings loaded as kind 1.
struct CLoadedDetector {
    explicit CLoadedDetector(const CNetworkSettings& settings = {}, int sizeMode = 1)
    {
        // The model has to be in the folder before SetParams, which loads it. The size mode is not
        // checked at this point: a detector built with mode 3 is constructed normally and refuses
        // later, when the model input size is asked for.
        SegLinksTest::SaveNetwork(folder, DefaultKind, settings);
        const auto params = Params();
        params->SetSizeMode(sizeMode);
        detector->SetParams(params.Ptr());
    }
    // Declared before the detector so that it is created first and destroyed last; the model
    // folder therefore outlives the detector that loads from it.
    TextDetectTest::CDetectorModelFolder folder;
    BObj::CPtr<CSegLinksDetector> detector{new CSegLinksDetector};
};

// A 256 x 160 page with two dark lines, and the lines. The model's input size
// 64 makes a working image of 102 x 64, rounded to the stride 16: 96 x 64.
const std::vector<BObj::CRect> Lines = {{20, 20, 180, 50}, {60, 100, 236, 130}};

BObj::CPtr<IImage> Page()
{
    return TextDetectTest::TextBarsImage(256, 160, Lines);
}

struct CBounds {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

// Axis-parallel bounds of the four corners, whatever their order. Starting from the first corner
// rather than from zeros keeps a quadrangle that lies away from the origin from being stretched to
// it.
CBounds BoundsOf(const std::array<CFPoint, 4>& quadrangle)
{
    CBounds bounds{quadrangle[0].x, quadrangle[0].y, quadrangle[0].x, quadrangle[0].y};
    for(const CFPoint& p : quadrangle) {
        bounds.Left = std::min(bounds.Left, p.x);
        bounds.Top = std::min(bounds.Top, p.y);
        bounds.Right = std::max(bounds.Right, p.x);
        bounds.Bottom = std::max(bounds.Bottom, p.y);
    }
    return bounds;
}

// A quadrangle that encloses the drawn line (the line's pixels from left to
// right, exclusive) and reaches at most `margin` pixels beyond it on every side.
bool Encloses(const std::array<CFPoint, 4>& quadrangle, const BObj::CRect& line, double margin)
{
    // Slack for floating-point scaling, applied at both ends of each range, so an edge that lands
    // exactly on the drawn line still passes.
    constexpr double Rounding = 1e-4;
    const CBounds b = BoundsOf(quadrangle);
    const auto within = [](double value, double low, double high) {
        return value >= low - Rounding && value <= high + Rounding;
    };
    // Each side has a one-sided range, so a quadrangle that cuts into the line fails just as one
    // that is too large does. For the line {20, 20, 180, 50} and a margin of 22.5, the left edge
    // may lie from -2.5 to 20 and the right edge from 180 to 202.5.
    return within(b.Left, line.left - margin, line.left) && within(b.Top, line.top - margin, line.top)
        && within(b.Right, line.right, line.right + margin) && within(b.Bottom, line.bottom, line.bottom + margin);
}

// One working cell (8 pixels) scaled back by about 2.7, and a pixel.
constexpr double CellMargin = 22.5;

// Compares by index, so the lines must also come out in the order of Lines, from top to bottom.
void ExpectLinesFound(const BObj::CArray<CSegLinksDetectedLine>& found)
{
    // A failed ASSERT leaves this helper but not the calling test, which carries on with its own
    // checks. It also keeps the loop from indexing past the end of Lines.
    ASSERT_EQ(static_cast<int>(Lines.size()), found.Size());
    for(int i = 0; i < found.Size(); ++i) {
        SCOPED_TRACE(i);
        const CSegLinksDetectedLine& line = found[i];
        EXPECT_TRUE(Encloses(line.Quadrangle, Lines[static_cast<std::size_t>(i)], CellMargin));
        EXPECT_NEAR(0, line.Angle, 1e-6);
        const CBounds bounds = BoundsOf(line.Quadrangle);
        // Length and thickness equal the sides of the bounds only because the angle was found to
        // be zero; for a turned line they would differ.
        EXPECT_NEAR(bounds.Right - bounds.Left, line.Length, 1e-4);
        EXPECT_NEAR(bounds.Bottom - bounds.Top, line.Thickness, 1e-4);
    }
}

int GrayPixel(IImage& image, int x, int y)
{
    const BObj::CPtr<IGrayImageReader> reader = BObj::CheckedCast<IGrayImageReader>(image.GetReader());
    // The value is copied out before the line goes back to the reader, since the pointer from
    // GetLine must not be used after ReleaseLine.
    const int value = reader->GetLine(y)[x];
    reader->ReleaseLine(y);
    return value;
}

// Applies a row-major 3 x 3 projective matrix to a point. The division by w makes it valid for
// perspective as well as affine matrices. An all-zero matrix, as left when line images are
// skipped, would give 0 / 0.
std::array<double, 2> Apply(const std::array<double, 9>& m, double x, double y)
{
    const double w = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

} // namespace

TEST(SegLinksDetectorTest, NetworkInputSizeForADocumentShape)
{
    // Model input 512, network stride 32.
    const CLoadedDetector loaded(Settings(16, 512));
    struct CCase {
        double factor;
        BObj::CSize expected;
    };
    // The factor is the ratio of the sides, and a ratio below one gives the same size as its
    // inverse, so the longer side is always the width here. For 1.408: 512 * 1.408 = 720.9,
    // rounded to 721, and 721 / 32 = 22.5 goes up to 23 * 32 = 736.
    const CCase cases[] = {
        {1.585772508336421, {800, 512}}, // 811.9 rounds to 812, then to 800
        {1.408, {736, 512}},             // 720.9 rounds to 721, then to 736
        {1 / 1.408, {736, 512}},
        {1.0, {512, 512}},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(c.expected, loaded.detector->GetNetworkInputSize(c.factor));
    }
    for(const double factor : {0.0, -1.0}) {
        EXPECT_TRUE(RefusedByDetector([&] { loaded.detector->GetNetworkInputSize(factor); }));
    }
    // An input size that is not a multiple of the stride.
    const CLoadedDetector odd(Settings(16, 500));
    // 500 / 32 is not whole. The factor is one that was accepted above, so the refusal is due to
    // the input size alone; loading such a model raises nothing.
    EXPECT_TRUE(RefusedByDetector([&] { odd.detector->GetNetworkInputSize(1.408); }));
}

TEST(SegLinksDetectorTest, WorkingSizeShrinksToTheModelInputAndRoundsToTheStride)
{
    struct CCase {
        int sizeMode;
        BObj::CSize image;
        BObj::CSize working;
        BObj::CSize rounded;
    };
    // In mode 1 the shorter side comes down to the model input: 1001 x 777 becomes 1001 * 512 /
    // 777 = 659.6, so 660 x 512. Rounding then goes to the nearest multiple of 32: 660 / 32 = 20.6
    // gives 672, while 300 / 32 = 9.4 gives 288. For the same image shape, mode 0 halves the sides
    // of mode 1 and mode 2 doubles them.
    const CCase cases[] = {
        {1, {2000, 1000}, {1024, 512}, {1024, 512}},
        {1, {3000, 2000}, {768, 512}, {768, 512}},
        {1, {1001, 777}, {660, 512}, {672, 512}},
        {1, {300, 200}, {300, 200}, {288, 192}}, // never enlarged
        {1, {20, 10}, {20, 10}, {32, 32}},       // at least the stride
        {0, {2000, 1000}, {512, 256}, {512, 256}},
        {2, {3000, 2000}, {1536, 1024}, {1536, 1024}},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.cx << " x " << c.image.cy << " mode " << c.sizeMode);
        const CLoadedDetector loaded(Settings(16, 512), c.sizeMode);
        const BObj::CPtr<IImage> image = TestSupport::MakeGrayImage(c.image.cx, c.image.cy, [](int, int) { return 0; });
        const BObj::CSize working = loaded.detector->GetWorkingSize(image.Ptr());
        EXPECT_EQ(c.working, working);
        // Rounding takes the working size, not the image size; the two steps are separate calls
        // and must run in this order.
        EXPECT_EQ(c.rounded, loaded.detector->GetStrideRoundedSize(working));
    }
    const CLoadedDetector badMode(Settings(16, 512), 3);
    // The out-of-range mode passed SetParams and shows up here, at the first call that needs it.
    EXPECT_TRUE(RefusedByDetector([&] { badMode.detector->GetModelInputSize(); }));
}

TEST(SegLinksDetectorTest, DetectByRegisteredNameFindsTheLinesOfAPage)
{
    TextDetectTest::CDetectorModelFolder folder;
    SegLinksTest::SaveNetwork(folder, DefaultKind);
    // Created through the factory by its registered name and used through the interface, whereas
    // the other tests construct the class directly; this is what covers the registration.
    const auto detector = BObj::CreateObject<ISegLinks>(SegLinksClassName);
    ASSERT_NE(nullptr, detector);
    const BObj::CPtr<IImage> page = Page();
    BObj::CArray<CSegLinksDetectedLine> found;
    // No parameters: the defaults, model kind 1 with line images.
    detector->Detect(page.Ptr(), nullptr, found);
    ExpectLinesFound(found);
    for(const CSegLinksDetectedLine& line : found) {
        ASSERT_NE(nullptr, line.LineImage);
        const BObj::CPtr<IImageInfo> info = line.LineImage->GetInfo();
        EXPECT_EQ(static_cast<int>(std::lround(line.Length)), info->GetWidth());
        EXPECT_EQ(static_cast<int>(std::lround(line.Thickness)), info->GetHeight());
        // The straightened line is dark in its middle.
        EXPECT_EQ(255, GrayPixel(*line.LineImage, info->GetWidth() / 2, info->GetHeight() / 2));
        // The matrix takes the quadrangle's corners to the line image's, and the inverse back.
        const double targets[4][2] = {{0, 0}, {line.Length, 0}, {line.Length, line.Thickness}, {0, line.Thickness}};
        for(int c = 0; c < 4; ++c) {
            const CFPoint& corner = line.Quadrangle[static_cast<std::size_t>(c)];
            const std::array<double, 2> mapped = Apply(line.Matrix, corner.x, corner.y);
            EXPECT_NEAR(targets[c][0], mapped[0], 1e-6);
            EXPECT_NEAR(targets[c][1], mapped[1], 1e-6);
            const std::array<double, 2> back = Apply(line.InverseMatrix, mapped[0], mapped[1]);
            EXPECT_NEAR(corner.x, back[0], 1e-6);
            EXPECT_NEAR(corner.y, back[1], 1e-6);
        }
    }
    // A blank page has no lines.
    BObj::CArray<CSegLinksDetectedLine> none;
    // The same detector runs a second time, so this also shows that lines from the previous page
    // do not carry over. The temporary image lives until the call has returned.
    detector->Detect(TextDetectTest::TextBarsImage(256, 160, {}).Ptr(), nullptr, none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(SegLinksDetectorTest, SkippedLineImagesLeaveEmptyMatrices)
{
    TextDetectTest::CDetectorModelFolder folder;
    SegLinksTest::SaveNetwork(folder, DefaultKind);
    const auto params = Params();
    params->SetSkipLineImages(true);
    BObj::CPtr<CSegLinksDetector> detector(new CSegLinksDetector);
    BObj::CArray<CSegLinksDetectedLine> found;
    detector->Detect(Page().Ptr(), params.Ptr(), found);
    ExpectLinesFound(found);
    for(const CSegLinksDetectedLine& line : found) {
        EXPECT_EQ(nullptr, line.LineImage);
        // The expected array is all zeros, not an identity matrix. The extra parentheses keep the
        // macro from splitting its argument at the comma of the template list.
        EXPECT_EQ((std::array<double, 9>{}), line.Matrix);
        EXPECT_EQ((std::array<double, 9>{}), line.InverseMatrix);
    }
}

TEST(SegLinksDetectorTest, TextLinesCarryBoxesInWorkingPixelsAndClassProbabilities)
{
    const CLoadedDetector loaded;
    EXPECT_EQ(2, loaded.detector->GetClassesCount());
    BObj::CArray<CSegLinksTextLine> lines;
    loaded.detector->DetectTextLines(Page().Ptr(), lines);
    ASSERT_EQ(2, lines.Size());
    for(const CSegLinksTextLine& line : lines) {
        // The quadrangle is compared in page pixels, unlike the boxes below. The index comes from
        // the element's address, which relies on the array storing its lines contiguously.
        EXPECT_TRUE(Encloses(line.Quadrangle, Lines[static_cast<std::size_t>(&line - &lines[0])], CellMargin));
        ASSERT_EQ(2, line.ClassProbabilities.Size());
        EXPECT_NEAR(1.0, line.ClassProbabilities[0] + line.ClassProbabilities[1], 1e-5);
        EXPECT_GT(line.ClassProbabilities[0], 0.9f);
        ASSERT_FALSE(line.Boxes.IsEmpty());
        for(const CSegLinksTextBox& box : line.Boxes) {
            // Cells of 8 pixels in the 96 x 64 working image.
            EXPECT_NEAR(8, box.Height, 1e-3);
            // Tells the two scales apart: on the page the drawn lines extend to x = 180 and 236,
            // so centres in page pixels would exceed 96.
            EXPECT_LT(box.Center.x, 96);
            EXPECT_LT(box.Center.y, 64);
        }
    }
}

TEST(SegLinksDetectorTest, AModelWithoutClassesGivesNoClassProbabilities)
{
    const CLoadedDetector loaded(Settings(8, 64, 0));
    EXPECT_EQ(0, loaded.detector->GetClassesCount());
    BObj::CArray<CSegLinksTextLine> lines;
    loaded.detector->DetectTextLines(Page().Ptr(), lines);
    ASSERT_EQ(2, lines.Size());
    // Lines are still found without classes; the probabilities are then an empty array rather than
    // zeros, so code that indexes them must check the size first.
    EXPECT_TRUE(lines[0].ClassProbabilities.IsEmpty());
    EXPECT_TRUE(lines[1].ClassProbabilities.IsEmpty());
    // Outputs whose class counts differ.
    const CLoadedDetector broken(Settings(8, 64, 2, 1));
    // The model with one extra channel in its coarse output loads without an error; the mismatch
    // is reported when the class count is asked for.
    EXPECT_TRUE(RefusedByDetector([&] { broken.detector->GetClassesCount(); }));
}

TEST(SegLinksDetectorTest, NamedInputLayerReceivesTheWorkingImage)
{
    // Apart from the input name, the stride, input size and class count are the ones used in the
    // other tests, so a failure here points to how the named layer is fed.
    const CLoadedDetector loaded(Settings(8, 64, 2, 0, "picture"));
    BObj::CArray<CSegLinksDetectedLine> found;
    loaded.detector->DetectWithCurrentParams(Page().Ptr(), found);
    ExpectLinesFound(found);
}

TEST(SegLinksDetectorTest, ParametersAreTakenOverUntilDetectEnds)
{
    TextDetectTest::CDetectorModelFolder folder;
    SegLinksTest::SaveNetwork(folder, DefaultKind);
    SegLinksTest::SaveNetwork(folder, 7);
    BObj::CPtr<CSegLinksDetector> detector(new CSegLinksDetector);
    const BObj::CPtr<IImage> page = Page();
    BObj::CArray<CSegLinksDetectedLine> found;
    // Nothing loaded yet.
    EXPECT_TRUE(RefusedByDetector([&] { detector->DetectWithCurrentParams(page.Ptr(), found); }));
    EXPECT_TRUE(RefusedByDetector([&] { detector->GetClassesCount(); }));
    // After SetParams any number of detections.
    detector->SetParams(Params(7).Ptr());
    for(int round = 0; round < 2; ++round) {
        BObj::CArray<CSegLinksDetectedLine> lines;
        detector->DetectWithCurrentParams(page.Ptr(), lines);
        EXPECT_EQ(2, lines.Size());
    }
    // Detect forgets its parameters when it returns.
    detector->Detect(page.Ptr(), nullptr, found);
    // A fresh array, because `found` now holds lines; the refusal must come from the missing
    // parameters and not from a filled result array.
    BObj::CArray<CSegLinksDetectedLine> after;
    EXPECT_TRUE(RefusedByDetector([&] { detector->DetectWithCurrentParams(page.Ptr(), after); }));
    // A thresholds above every probability finds nothing.
    const auto strict = Params();
    // Probabilities end at 1, so no segment can pass. The value itself is accepted, and the
    // outcome is an empty result instead of an error.
    strict->SetSegmentThreshold(1.01);
    BObj::CArray<CSegLinksDetectedLine> none;
    detector->Detect(page.Ptr(), strict.Ptr(), none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(SegLinksDetectorTest, RefusesBadRequests)
{
    TextDetectTest::CDetectorModelFolder folder;
    SegLinksTest::SaveNetwork(folder, DefaultKind);
    BObj::CPtr<CSegLinksDetector> detector(new CSegLinksDetector);
    const BObj::CPtr<IImage> page = Page();
    for(const int kind : {-1, 11}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(RefusedByDetector([&] { detector->SetParams(Params(kind).Ptr()); }));
    }
    BObj::CArray<CSegLinksDetectedLine> lines;
    // The result array is still empty here, so the null image is the only thing wrong with the
    // request.
    EXPECT_TRUE(RefusedByDetector([&] { detector->Detect(nullptr, nullptr, lines); }));
    detector->Detect(page.Ptr(), nullptr, lines);
    // The next check needs a filled array; without this assertion it could run on an empty one and
    // test nothing.
    ASSERT_FALSE(lines.IsEmpty());
    // The lines array must be empty.
    EXPECT_TRUE(RefusedByDetector([&] { detector->Detect(page.Ptr(), nullptr, lines); }));
    // Unequal resolutions.
    const BObj::CPtr<IImage> stretched = TestSupport::MakeGrayImage(256, 160, [](int, int) { return 0; }, 300, 200);
    BObj::CArray<CSegLinksDetectedLine> none;
    // Any error source is accepted here, so the test does not fix which component rejects the
    // image.
    EXPECT_NE("", InternalErrorSource([&] { detector->Detect(stretched.Ptr(), nullptr, none); }));
    // A lines post-processing mode outside 0 to 3, when there are lines to post-process.
    const auto badMode = Params();
    badMode->SetLinesPostprocessing(4);
    BObj::CArray<CSegLinksDetectedLine> refused;
    EXPECT_TRUE(RefusedByDetector([&] { detector->Detect(page.Ptr(), badMode.Ptr(), refused); }));
    BObj::CArray<CSegLinksDetectedLine> blank;
    // With no lines found, the post-processing mode is never looked at and Detect returns
    // normally, although the same parameters were refused for the page with lines.
    detector->Detect(TextDetectTest::TextBarsImage(256, 160, {}).Ptr(), badMode.Ptr(), blank);
    EXPECT_TRUE(blank.IsEmpty());
    // A model under a SegLinks name without SegLinks metaparameters.
    Image::Cnn::CStorageBuilder fast;
    TextDetectTest::BuildFASTTextNetwork(fast, CFASTTextMataparms{});
    // Stored under the file name of SegLinks kind 4, so the model is found and the refusal
    // concerns its contents, not a missing file.
    fast.SaveToFile(folder.PathOf(SegLinksTest::ModelFile(4)));
    EXPECT_TRUE(RefusedByDetector([&] { detector->SetParams(Params(4).Ptr()); }));
    // A failed SetParams keeps the model loaded before.
    detector->SetParams(Params().Ptr());
    EXPECT_NE("", InternalErrorSource([&] { detector->SetParams(Params(11).Ptr()); }));
    // Kind 1 was loaded just before the failed request for kind 11, and its two classes are still
    // reported. SetParams must therefore not drop the old model until the new one has been
    // accepted.
    EXPECT_EQ(2, detector->GetClassesCount());
}

TEST(SegLinksDetectorTest, ScalingLinesToAnotherSize)
{
    CSegLinksTextLine line;
    line.Quadrangle = {CFPoint{10, 20}, CFPoint{30, 20}, CFPoint{30, 24}, CFPoint{10, 24}};
    line.MeanBoxHeight = 4;
    line.Length = 20;
    line.Thickness = 4;
    // 45 degrees, deliberately unlike the level quadrangle, so the scaled angle, length and
    // thickness can be seen to follow from this field and not from the corners.
    line.Angle = std::atan2(1.0, 1.0);
    BObj::CArray<CSegLinksTextLine> lines;
    lines.Add(line);
    // The same size changes nothing.
    ScaleSegLinksLines(lines, {100, 50}, {100, 50});
    EXPECT_EQ(20, lines[0].Length);
    // Twice as wide, three times as high.
    ScaleSegLinksLines(lines, {100, 50}, {200, 150});
    const CSegLinksTextLine& scaled = lines[0];
    EXPECT_DOUBLE_EQ(20, scaled.Quadrangle[0].x);
    EXPECT_DOUBLE_EQ(60, scaled.Quadrangle[0].y);
    EXPECT_DOUBLE_EQ(60, scaled.Quadrangle[2].x);
    EXPECT_DOUBLE_EQ(72, scaled.Quadrangle[2].y);
    // The direction (1, 1) becomes (2, 3) under the two factors, an angle of about 0.983 radians.
    const double angle = std::atan2(3.0, 2.0);
    EXPECT_DOUBLE_EQ(angle, scaled.Angle);
    // The factors use the angle after scaling, where sin = 0.832 and cos = 0.555. That gives about
    // 2.353 across and 2.732 along, so the thickness goes from 4 to 9.41 and the length from 20 to
    // 54.6. With the old 45 degrees both factors would be 2.55.
    const double across = std::hypot(2 * std::sin(angle), 3 * std::cos(angle));
    const double along = std::hypot(2 * std::cos(angle), 3 * std::sin(angle));
    EXPECT_DOUBLE_EQ(4 * across, scaled.Thickness);
    EXPECT_DOUBLE_EQ(4 * across, scaled.MeanBoxHeight);
    EXPECT_DOUBLE_EQ(20 * along, scaled.Length);
    // A source width of zero leaves no horizontal factor to compute, so it is refused before any
    // division.
    EXPECT_TRUE(RefusedByDetector([&] { ScaleSegLinksLines(lines, {0, 50}, {100, 50}); }));
}

TEST(SegLinksDetectorTest, ALineThinnerThanHalfAPixelStillGetsALineImage)
{
    CSegLinksDetectedLine line;
    line.Quadrangle = {CFPoint{10, 20}, CFPoint{40, 20}, CFPoint{40, 20.3}, CFPoint{10, 20.3}};
    line.Length = 30;
    // Rounds to a height of 0, which would be no image at all; the extraction has to raise it to
    // one pixel. The width still follows the length, 30.
    line.Thickness = 0.3;
    ExtractSegLinksLineImage(line, Page().Ptr());
    ASSERT_NE(nullptr, line.LineImage);
    EXPECT_EQ(30, line.LineImage->GetInfo()->GetWidth());
    EXPECT_EQ(1, line.LineImage->GetInfo()->GetHeight());
}

TEST(SegLinksDetectorTest, LinesPostprocessingJoinsThePiecesOfALine)
{
    TextDetectTest::CDetectorModelFolder folder;
    SegLinksTest::SaveNetwork(folder, DefaultKind);
    // The upper line has a gap wider than a working cell: the network sees two pieces.
    const std::vector<BObj::CRect> drawn = {{20, 20, 100, 50}, {140, 20, 236, 50}, {60, 100, 236, 130}};
    const BObj::CPtr<IImage> page = TextDetectTest::TextBarsImage(256, 160, drawn);
    const std::vector<BObj::CRect> joined = {{20, 20, 236, 50}, {60, 100, 236, 130}};
    struct CCase {
        int mode;
        // Held by reference, so `drawn` and `joined` must outlive the cases, as they do by being
        // declared outside the loop.
        const std::vector<BObj::CRect>& expected;
    };
    for(const CCase& c : {CCase{0, drawn}, CCase{1, joined}, CCase{2, joined}, CCase{3, joined}}) {
        SCOPED_TRACE(c.mode);
        const auto params = Params();
        params->SetLinesPostprocessing(c.mode);
        BObj::CPtr<CSegLinksDetector> detector(new CSegLinksDetector);
        BObj::CArray<CSegLinksDetectedLine> found;
        detector->Detect(page.Ptr(), params.Ptr(), found);
        ASSERT_EQ(static_cast<int>(c.expected.size()), found.Size());
        for(const BObj::CRect& line : c.expected) {
            // Searches all found lines, so their order does not matter here. A joined line cannot
            // pass for its left piece: its right edge at 236 is far beyond 100 + 22.5. Together
            // with the equal counts, exactly one match for each expected line rules out
            // duplicates.
            const auto enclosing = std::count_if(found.begin(), found.end(), [&](const CSegLinksDetectedLine& f) {
                return Encloses(f.Quadrangle, line, CellMargin);
            });
            EXPECT_EQ(1, enclosing) << line.left << ", " << line.top;
        }
        for(const CSegLinksDetectedLine& line : found) {
            ASSERT_NE(nullptr, line.LineImage);
            // Checks that the image was cut for the line as it stands after joining, since its
            // width must agree with the final length.
            EXPECT_EQ(static_cast<int>(std::lround(line.Length)), line.LineImage->GetInfo()->GetWidth());
        }
    }
}
