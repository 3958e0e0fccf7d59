// The crops on a photographed page (a white page turned and tilted before a
// camera, on a dark textured desk) and the perspective removal of what they find.
#include "GeometryTestSupport.h"
#include "image/Crops.h"
#include "image/SettingErrors.h"
#include "image/PerspectiveRemoval.h"
#include <opencv2/imgproc.hpp>
#include <array>
#include <cmath>

namespace {

using namespace ImageTest;
using BObj::CPoint;
using BObj::CSize;
using Image::IImage;

// Page units double as pixels of the flat page drawn in photographPage. The height over width, 360
// / 280 = 1.286, is the ratio the tests below expect back.
const double pageWidth = 280;
const double pageHeight = 360;

// Corners run clockwise from the page's own top left: top left, top right, bottom right, bottom
// left. The tests compare them index by index with what a crop returns, so the order matters as
// much as the places.
struct CPhoto {
    CPtr<IImage> Image;
    // Corners in the module's coordinates (pixel centres at halves).
    std::array<cv::Point2d, 4> Corners;
};

// The page's point (x, y) as the camera sees it: turned by 15 degrees in
// its plane, tilted by 25 degrees away from the camera, 800 units before a
// camera of focal length 700 looking at the photo's centre.
cv::Point2d project(double x, double y, const cv::Size& photo)
{
    const double turn = 15 * CV_PI / 180;
    const double tilt = 25 * CV_PI / 180;
    // Measuring from the page's centre makes both turns pivot there: the centre (140, 180) gives
    // cx = cy = 0 and lands on the photo's centre, (320, 240) in a 640 x 480 photo.
    const double cx = x - pageWidth / 2;
    const double cy = y - pageHeight / 2;
    const double tx = std::cos(turn) * cx - std::sin(turn) * cy;
    const double ty = std::sin(turn) * cx + std::cos(turn) * cy;
    // The tilt makes the depth grow with ty, so the lower part of the page is farther away and
    // looks smaller. The corner (0, 0) has ty of about -210 and z of about 711 and lands near
    // (232.8, 52.6); the opposite corner has z of about 889 and lands near (389.8, 390.0).
    const double z = 800 + ty * std::sin(tilt);
    return cv::Point2d(photo.width / 2.0 + 700 * tx / z, photo.height / 2.0 + 700 * ty * std::cos(tilt) / z);
}

// Builds the test photo in layers: a dark desk, a flat page with rows of grey words, then the page
// warped by the view of project and blended over the desk. The true corners come from the same
// projection, so they are exact and not measured from the pixels.
CPhoto photographPage()
{
    const cv::Size size(640, 480);
    // The fixed seed repeats the same desk from run to run. Adding, removing or moving a draw
    // below shifts the random sequence and so changes the scene that the tolerances are checked
    // against.
    cv::RNG random(7);
    cv::Mat desk(size, CV_8UC3);
    // The desk must stay well below the 170 that firstBright and the paper counts take as paper:
    // the fill stays under 80 and the streaks reach at most 109, while the page is 245.
    random.fill(desk, cv::RNG::UNIFORM, cv::Scalar(20, 25, 30), cv::Scalar(80, 75, 70));
    cv::GaussianBlur(desk, desk, cv::Size(3, 3), 0);
    // The desk's grain: darker and lighter streaks.
    for(int i = 0; i < 60; ++i) {
        const cv::Point a(random.uniform(0, size.width), random.uniform(0, size.height));
        const cv::Point b = a + cv::Point(random.uniform(-80, 80), random.uniform(-20, 20));
        cv::line(desk, a, b, cv::Scalar::all(random.uniform(10, 110)), 1, cv::LINE_AA);
    }
    cv::Mat page(static_cast<int>(pageHeight), static_cast<int>(pageWidth), CV_8UC3, cv::Scalar(245, 245, 245));
    for(int row = 0; row < 14; ++row) {
        for(int word = 0; word < 5; ++word) {
            // Words start 48 apart and are 24 to 38 wide: row 0, word 0 gives 38, and row 2, word
            // 0 gives 38 - 14 = 24. The last one ends by x = 255 and the last row at y = 325, so a
            // white border of at least 25 stays on all sides and the page's outline is unbroken.
            cv::rectangle(page, cv::Rect(25 + word * 48, 30 + row * 22, 38 - (row * 7 + word * 3) % 15, 9),
                cv::Scalar(60, 60, 60), cv::FILLED);
        }
    }
    CPhoto photo;
    cv::Point2f from[4];
    cv::Point2f to[4];
    const cv::Point2d pageCorners[4] = {{0, 0}, {pageWidth, 0}, {pageWidth, pageHeight}, {0, pageHeight}};
    for(int i = 0; i < 4; ++i) {
        // The stored corner keeps the half-pixel convention; the shift by 0.5 goes into the warp's
        // points alone. Shifting the stored corners too would put the expected places half a pixel
        // off in x and y.
        photo.Corners[i] = project(pageCorners[i].x, pageCorners[i].y, size);
        // OpenCV puts pixel centres at whole values.
        from[i] = cv::Point2f(pageCorners[i] - cv::Point2d(0.5, 0.5));
        to[i] = cv::Point2f(photo.Corners[i] - cv::Point2d(0.5, 0.5));
    }
    // A plane's view is a projective map: the four corners fix it.
    const cv::Mat homography = cv::getPerspectiveTransform(from, to);
    cv::Mat seen;
    cv::Mat mask;
    cv::warpPerspective(page, seen, homography, size, cv::INTER_LINEAR);
    // A solid white page goes through the same warp to give the page's coverage: 255 inside, 0
    // outside, where the warp fills with its default black, and values between along the edges.
    cv::warpPerspective(cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)), mask, homography, size, cv::INTER_LINEAR);
    cv::Mat scene = desk.clone();
    for(int y = 0; y < size.height; ++y) {
        for(int x = 0; x < size.width; ++x) {
            // Coverage as a blending weight: 255 takes the page, 0 keeps the desk, and 51 gives
            // 0.2 of the page and 0.8 of the desk. This keeps the outline soft and stops the black
            // around the warped page from covering the desk.
            const double a = mask.at<BYTE>(y, x) / 255.0;
            for(int c = 0; c < 3; ++c) {
                scene.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<BYTE>(a * seen.at<cv::Vec3b>(y, x)[c]
                    + (1 - a) * desk.at<cv::Vec3b>(y, x)[c]);
            }
        }
    }
    photo.Image = ColorFromMat(scene);
    return photo;
}

// The photo is made at the first call and then shared by the tests that ask for it. It is handed
// out as const because a change made by one test would reach the others.
const CPhoto& photo()
{
    static const CPhoto made = photographPage();
    return made;
}

// The found corner against the page's: within 2 % of the page's size.
void expectCornersNear(const CPoint found[4], double tolerance)
{
    // The scale is the longer of the page's right and top sides as seen in the photo, about 286
    // and 268 pixels. A tolerance of 0.02 thus allows about 5.7 pixels, and 0.03 about 8.6.
    const double scale = std::max(cv::norm(photo().Corners[2] - photo().Corners[1]), cv::norm(photo().Corners[1] - photo().Corners[0]));
    for(int i = 0; i < 4; ++i) {
        EXPECT_LT(cv::norm(cv::Point2d(found[i].x, found[i].y) - photo().Corners[i]), tolerance * scale)
            << "corner " << i << ": " << found[i].x << ", " << found[i].y;
    }
}

// Where the page begins from the image's border along the row or the column.
int firstBright(const cv::Mat& brightness, bool alongRow, int index, bool fromStart)
{
    // The result is a position counted from the image's start even when the scan runs from the
    // end: with 640 columns, the first step from the end reads column 639. A line with nothing
    // above 170 gives -1, which also fails the callers' checks around 12.
    const int count = alongRow ? brightness.cols : brightness.rows;
    for(int step = 0; step < count; ++step) {
        const int i = fromStart ? step : count - 1 - step;
        const BYTE value = alongRow ? brightness.at<BYTE>(index, i) : brightness.at<BYTE>(i, index);
        if(value > 170) {
            return i;
        }
    }
    return -1;
}

TEST(Crop, FindsATiltedPageAndCutsItUpright)
{
    const CPtr<Image::ICropParams> params = BObj::CreateObject<Image::ICropParams>(u"Image.CropParams");
    params->SetAspectRatio(pageHeight / pageWidth);
    params->SetFitCutToAspectRatio(true);
    params->SetCutMargin(12);
    const CPtr<Image::ICrop> crop = BObj::CreateObject<Image::ICrop>(u"Image.Crop");
    const CPtr<Image::ICropHypothesis> hypothesis = crop->FindHypothesis(photo().Image.Ptr(), params.Ptr());
    CPoint corners[4];
    hypothesis->GetCorners(corners);
    expectCornersNear(corners, 0.02);
    EXPECT_GT(hypothesis->GetConfidence(), 0.8);
    EXPECT_FALSE(hypothesis->IsUnreliable());

    const CPtr<Image::ICompoundCoordinatesConverter> converter =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    const CPtr<IImage> page = crop->CutPage(photo().Image.Ptr(), hypothesis.Ptr(), converter.Ptr());
    ASSERT_EQ(page->GetKind(), Image::IK_Color);
    const cv::Mat brightness = BrightnessOf(*page);
    // Takes off the margin of 12 on both sides, leaving the page itself, whose proportions are
    // then compared with 1.286.
    const int w = brightness.cols - 24;
    const int h = brightness.rows - 24;
    EXPECT_NEAR(static_cast<double>(h) / w, pageHeight / pageWidth, 0.01);
    // Upright and rectangular: every edge of the page runs along the margin.
    for(int i = 0; i < 9; ++i) {
        // Nine lines spread from 10 % to about 81 % of the page, away from its corners: for h =
        // 360 the rows run from 48 to 304. Multiplying before dividing keeps the whole-number
        // steps even.
        const int row = 12 + h / 10 + i * h * 8 / 90;
        const int column = 12 + w / 10 + i * w * 8 / 90;
        EXPECT_NEAR(firstBright(brightness, true, row, true), 12, 3) << "row " << row;
        // The page covers the columns from 12 up to but not including 12 + w, so its last one is
        // 12 + w - 1. The scans come from outside and meet the white border before any word, so
        // the text does not disturb them.
        EXPECT_NEAR(firstBright(brightness, true, row, false), 12 + w - 1, 3) << "row " << row;
        EXPECT_NEAR(firstBright(brightness, false, column, true), 12, 3) << "column " << column;
        EXPECT_NEAR(firstBright(brightness, false, column, false), 12 + h - 1, 3) << "column " << column;
    }
    // The converter takes the page's corner back to the photo's.
    ASSERT_EQ(converter->GetStepsCount(), 1);
    // The margin ends at (12, 12) in the cut, so this is the page's top left there. It must return
    // to the corner that the hypothesis holds, not to the true one, hence the tight tolerance.
    double x = 12;
    double y = 12;
    converter->ConvertFloatPointBack(x, y);
    EXPECT_NEAR(x, corners[0].x, 1e-6);
    EXPECT_NEAR(y, corners[0].y, 1e-6);
}

// A page mask (dark page on white, as a segmentation marks it): the
// brightness split alone finds it.
TEST(Crop, BrightnessSplitAloneFindsAMaskedPage)
{
    cv::Mat mask(300, 400, CV_8UC1, cv::Scalar(255));
    // Listed clockwise from the top left, to match the order of GetCorner. The long sides are
    // about 241 pixels and the short ones about 169, a ratio near the 1.42 set below although the
    // page is wider than high.
    const std::vector<cv::Point> page = {{90, 60}, {330, 85}, {310, 250}, {70, 230}};
    cv::fillConvexPoly(mask, page, cv::Scalar(0), cv::LINE_AA);
    const CPtr<Image::ICropParams> params = BObj::CreateObject<Image::ICropParams>(u"Image.CropParams");
    params->SetEdgeLevels(0);
    params->SetAspectRatio(1.42);
    params->SetRefineCorners(false);
    const CPtr<Image::ICropHypothesis> hypothesis =
        BObj::CreateObject<Image::ICrop>(u"Image.Crop")->FindHypothesis(GrayFromBrightness(mask).Ptr(), params.Ptr());
    for(int i = 0; i < 4; ++i) {
        // OpenCV fills pixel centres at whole values; corners lie within 2 % of the page.
        const CPoint corner = hypothesis->GetCorner(i);
        // Adding 0.5 turns OpenCV's pixel positions into the module's coordinates. The limit is
        // 0.02 * 240 = 4.8 pixels, 240 being about the page's longer side.
        EXPECT_LT(cv::norm(cv::Point2d(corner.x, corner.y) - cv::Point2d(page[i]) - cv::Point2d(0.5, 0.5)), 0.02 * 240)
            << "corner " << i;
    }
    EXPECT_GT(hypothesis->GetConfidence(), 0.8);
}

TEST(Crop, WithoutAPageTheHypothesisIsTheWholeImageAndUnreliable)
{
    // A single brightness everywhere leaves no edge and no split to find a page by. The null
    // params passed below are accepted as well.
    const CPtr<IImage> blank = MakePixelImage(Image::IK_Gray, 120, 80, std::vector<BYTE>(120 * 80, 30));
    const CPtr<Image::ICrop> crop = BObj::CreateObject<Image::ICrop>(u"Image.Crop");
    const CPtr<Image::ICropHypothesis> hypothesis = crop->FindHypothesis(blank.Ptr(), nullptr);
    EXPECT_EQ(hypothesis->GetCorner(0), CPoint(0, 0));
    EXPECT_EQ(hypothesis->GetCorner(2), CPoint(120, 80));
    EXPECT_EQ(hypothesis->GetConfidence(), 0.0);
    EXPECT_TRUE(hypothesis->IsUnreliable());
    // Cutting the whole image keeps it as it is.
    EXPECT_EQ(PixelsOf(*crop->CutPage(blank.Ptr(), hypothesis.Ptr(), nullptr)), PixelsOf(*blank));
    EXPECT_THROW(crop->FindHypothesis(MakeBlackWhiteImage({"#."}).Ptr(), nullptr), BObj::CInternalError);
    // Moves corner 1 from the top right to the bottom left, where corner 3 of the whole image
    // already is. The quadrangle then has no area, and the cut is refused with CCheckError, unlike
    // the unsupported black-and-white image above, which gives CInternalError.
    hypothesis->SetCorner(1, CPoint(0, 80));
    EXPECT_THROW(crop->CutPage(blank.Ptr(), hypothesis.Ptr(), nullptr), BObj::CCheckError);
}

TEST(Crop, FastCropAndTheProjectiveFactory)
{
    const CPtr<Image::IFastCrop> crop = BObj::CreateObject<Image::IFastCrop>(u"Image.FastCrop");
    const CPtr<Image::IFastCropParams> params = BObj::CreateObject<Image::IFastCropParams>(u"Image.FastCropParams");
    const CPtr<Image::IFastCropHypothesis> hypothesis = crop->FindHypothesis(photo().Image.Ptr(), params.Ptr());
    CPoint corners[4];
    for(int i = 0; i < 4; ++i) {
        corners[i] = hypothesis->GetCorner(i);
    }
    // The fast crop is held to 3 % where the test of the full crop asks for 2 %.
    expectCornersNear(corners, 0.03);
    EXPECT_NEAR(hypothesis->GetAspectRatio(), pageHeight / pageWidth, 0.06);

    const CPtr<Image::IProjectiveTransformationParamsFactory> factory =
        BObj::CreateObject<Image::IProjectiveTransformationParamsFactory>(u"Image.ProjectiveTransformationParamsFactory");
    // The ratio has to be set before the algorithm is made, since the natural size checked below
    // follows it.
    factory->SetAspectRatio(hypothesis->GetAspectRatio());
    const CSize size(640, 480);
    // With true the output takes its natural size from the corners and the ratio. The algorithm
    // supplies both the transformer's name and its params, and the test runs that pair through the
    // general Transform.
    const CPtr<Image::IAlgorithm> algorithm = factory->CreateAlgorithm(size, corners, true);
    BObj::CUnicodeString name;
    algorithm->GetTransformerName(name);
    EXPECT_TRUE(name == u"Image.ProjectiveTransformation");
    CPtr<BObj::IObject> transformParams;
    algorithm->GetParams(transformParams);
    const CPtr<IImage> page = Transform(name.Ptr(), photo().Image.Ptr(), transformParams.Ptr());
    const CSize natural(page->GetInfo()->GetWidth(), page->GetInfo()->GetHeight());
    EXPECT_NEAR(static_cast<double>(natural.cy) / natural.cx, hypothesis->GetAspectRatio(), 0.01);
    EXPECT_EQ(natural, factory->GetOutputSize(corners, true));
    // The straightened page is paper but for its words (a fifth of it).
    const cv::Mat brightness = BrightnessOf(*page);
    // The words cover about 19 % of the page, which leaves about 81 % bright. The limit of 75 %
    // gives some room for blurred word edges and slivers of the desk, but fails if much desk gets
    // into the cut.
    EXPECT_GT(cv::countNonZero(brightness > 170), 0.75 * brightness.total());

    // A target size is used when the natural size is not asked for, and must be set first.
    EXPECT_THROW(factory->GetOutputSize(corners, false), BObj::CCheckError);
    factory->SetTargetSize(CSize(100, 50));
    const CPtr<Image::IProjectiveTransformationParams> fixed = factory->CreateParams(size, corners, false);
    EXPECT_EQ(fixed->GetOutputSize(), CSize(100, 50));
    double matrix[9];
    ASSERT_TRUE(factory->CalculateMatrix(size, corners, false, matrix));
    // The mapping is projective, so both results must be divided by this w. The page's bottom
    // right has to land on (100, 50), the outer corner of the output and not the centre of its
    // last pixel.
    const double w = matrix[6] * corners[2].x + matrix[7] * corners[2].y + matrix[8];
    EXPECT_NEAR((matrix[0] * corners[2].x + matrix[1] * corners[2].y + matrix[2]) / w, 100, 1e-6);
    EXPECT_NEAR((matrix[3] * corners[2].x + matrix[4] * corners[2].y + matrix[5]) / w, 50, 1e-6);
    // Swapping the middle two corners turns both diagonals into sides that cross each other.
    // CalculateMatrix reports this by returning false, while CreateAlgorithm throws.
    const CPoint crossed[4] = {corners[0], corners[2], corners[1], corners[3]};
    EXPECT_FALSE(factory->CalculateMatrix(size, crossed, false, matrix));
    EXPECT_THROW(factory->CreateAlgorithm(size, crossed, false), BObj::CCheckError);
}

TEST(PerspectiveRemoval, RemoverEstimatesTheAspectRatioAndStraightens)
{
    const CPtr<Image::ICrop> crop = BObj::CreateObject<Image::ICrop>(u"Image.Crop");
    const CPtr<Image::ICropHypothesis> hypothesis = crop->FindHypothesis(photo().Image.Ptr(), nullptr);
    const CPtr<Image::IRemovePerspectiveDistortion> remover =
        BObj::CreateObject<Image::IRemovePerspectiveDistortion>(u"Image.RemovePerspectiveDistortion");
    // The hypothesis numbers corners clockwise from the top left, so 3 is the bottom left and 2
    // the bottom right. No ratio is given to the remover at this point, so the geometry's ratio
    // must come from the corners and the photo's size.
    remover->SetBottomLeft(hypothesis->GetCorner(3));
    remover->SetBottomRight(hypothesis->GetCorner(2));
    remover->SetTopLeft(hypothesis->GetCorner(0));
    remover->SetTopRight(hypothesis->GetCorner(1));
    const CPtr<Image::IPageGeometry> geometry = remover->GetPageGeometry(CSize(640, 480));
    ASSERT_FALSE(geometry.IsNull());
    EXPECT_NEAR(geometry->GetAspectRatio(), pageHeight / pageWidth, 0.04);

    const CPtr<Image::ICompoundCoordinatesConverter> converter =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    CPtr<IImage> page;
    remover->RemovePerspective(page, photo().Image.Ptr(), converter.Ptr());
    EXPECT_EQ(CSize(page->GetInfo()->GetWidth(), page->GetInfo()->GetHeight()), geometry->GetOutputSize());
    EXPECT_EQ(converter->GetStepsCount(), 1);
    const cv::Mat brightness = BrightnessOf(*page);
    EXPECT_GT(cv::countNonZero(brightness > 170), 0.75 * brightness.total());

    // A forced size; corners that cross give no geometry.
    remover->SetOutputSize(CSize(200, 260));
    // The settings stay in the remover between calls, so the checks from here on build on one
    // another: the forced size is still set when the ratio is changed and when the corners are
    // spoilt. A ratio that was set comes back exactly, hence the plain comparison.
    EXPECT_EQ(remover->GetPageGeometry(CSize(640, 480))->GetOutputSize(), CSize(200, 260));
    remover->SetAspectRatio(1.42);
    EXPECT_EQ(remover->GetPageGeometry(CSize(640, 480))->GetAspectRatio(), 1.42);
    // The top left now coincides with the bottom right, so the quadrangle folds onto itself and
    // has no area. GetPageGeometry answers with null, whereas RemovePerspective throws.
    remover->SetTopLeft(hypothesis->GetCorner(2));
    EXPECT_TRUE(remover->GetPageGeometry(CSize(640, 480)).IsNull());
    EXPECT_THROW(remover->RemovePerspective(page, photo().Image.Ptr(), nullptr), BObj::CCheckError);
}

TEST(PerspectiveRemoval, ParamsOrderCornersAndTheTransformerApplies)
{
    const CPtr<Image::IPerspectiveRemovalParams> params =
        BObj::CreateObject<Image::IPerspectiveRemovalParams>(u"Image.PerspectiveRemovalParams");
    EXPECT_FALSE(params->IsValid());
    // A text line's quadrangle given from its bottom-right corner on.
    const Image::CFloatPoint shuffled[4] = {{300, 130}, {100, 120}, {100, 100}, {300, 105}};
    // The points go in as bottom right, bottom left, top left, top right and must come out
    // starting at the top left and running clockwise: (100, 100), (300, 105), (300, 130), (100,
    // 120).
    params->SetQuadrangle(shuffled, true);
    Image::CFloatPoint ordered[4];
    ASSERT_TRUE(params->GetQuadrangle(ordered));
    EXPECT_EQ(ordered[0].x, 100);
    EXPECT_EQ(ordered[0].y, 100);
    EXPECT_EQ(ordered[1].x, 300);
    EXPECT_EQ(ordered[2].y, 130);
    EXPECT_TRUE(params->IsValid());
    params->SetInterpolate(true);
    params->SetEstimateAspectRatio(true);

    // A plain white picture is enough, because the checks below look at sizes and converter steps
    // and not at pixels.
    cv::Mat picture(200, 400, CV_8UC1, cv::Scalar(255));
    const CPtr<IImage> source = GrayFromBrightness(picture);
    const CPtr<Image::ICompoundCoordinatesConverter> converter =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    // The quadrangle is about 200 wide and 20 to 25 high, a ratio of roughly 8 to 10, so the check
    // for more than 5 leaves room for the estimate of the ratio.
    const CPtr<IImage> fragment =
        Transform(u"Image.PerspectiveRemovalTransformer", source.Ptr(), params.Ptr(), converter.Ptr());
    // Wider than high, like the line.
    EXPECT_GT(fragment->GetInfo()->GetWidth(), 5 * fragment->GetInfo()->GetHeight());
    EXPECT_EQ(converter->GetStepsCount(), 1);
    params->SetOutputSize(CSize(64, 16));
    EXPECT_EQ(Transform(u"Image.PerspectiveRemovalTransformer", source.Ptr(), params.Ptr())->GetInfo()->GetWidth(), 64);

    // A null quadrangle clears the one set before. The output size of 64 x 16 is still there, but
    // it does not make the params valid, and the transformer refuses them.
    params->SetQuadrangle(nullptr, true);
    EXPECT_FALSE(params->IsValid());
    EXPECT_THROW(Transform(u"Image.PerspectiveRemovalTransformer", source.Ptr(), params.Ptr()), BObj::CInternalError);
}

// A spread of two pages one above the other, seen through a projective map.
struct CSpread {
    // The first index is the page, from the top one down; the second is the corner, clockwise from
    // the top left.
    CPoint Pages[2][4];
};

CSpread photographSpread(const cv::Matx33d& view)
{
    auto seen = [&](double x, double y) {
        const cv::Vec3d p = view * cv::Vec3d(x, y, 1);
        // Dividing by p[2] gives the perspective. Rounding to whole pixels moves a corner by up to
        // half a pixel in x and y, which the 1.5 pixel tolerances of the test below have to
        // absorb. With that test's view, (300, 0) gives (330, 25, 1.06) and so (311, 24).
        return CPoint(static_cast<int>(std::lround(p[0] / p[2])), static_cast<int>(std::lround(p[1] / p[2])));
    };
    CSpread spread;
    for(int page = 0; page < 2; ++page) {
        // A flat page is 300 wide and 212 high, close to the square root of 2. The second page
        // starts where the first one ends, so the lower corners of page 0 equal the upper corners
        // of page 1.
        const double top = page * 212.0;
        spread.Pages[page][0] = seen(0, top);
        spread.Pages[page][1] = seen(300, top);
        spread.Pages[page][2] = seen(300, top + 212);
        spread.Pages[page][3] = seen(0, top + 212);
    }
    return spread;
}

TEST(TwoPagesCrop, StraightensASpreadOfTwoPages)
{
    const cv::Matx33d view(0.9, 0.12, 60, -0.05, 0.85, 40, 0.0002, 0.0001, 1);
    const CSpread spread = photographSpread(view);
    const CPtr<Image::ITwoPagesCropParams> params =
        BObj::CreateObject<Image::ITwoPagesCropParams>(u"Image.TwoPagesCropParams");
    params->SetMargin(0.05);
    params->SetFill(Image::CTwoPagesFill{0xFFFFFF, Image::TPF_FillOutside, 0xFFFFFF});
    params->SetArrangement(Image::TPA_OneAboveTheOther);
    params->SetFirstPage(spread.Pages[0]);
    params->SetSecondPage(spread.Pages[1]);
    params->SetPageAspectRatio(std::sqrt(2.0));

    const CPtr<Image::ITwoPagesCropTransformer> transform =
        BObj::CreateObject<Image::ITwoPagesCropTransformer>(u"Image.TwoPagesCropTransform");
    const CSize sourceSize(500, 600);
    ASSERT_TRUE(transform->CanTransform(sourceSize, params.Ptr()));
    const CSize output = transform->GetOutputSize(sourceSize, params.Ptr());
    // Two pages at the square root of 2, the margin (5 % of the spread's
    // half perimeter) on every side.
    int margin = 0;
    // The margin is a share of the spread without margins, whose half perimeter is cx + cy - 4 *
    // margin, so it is found by trying values from 0 up. For an output of 372 x 496, 35 gives
    // 36.4, rounded to 36, and is passed over; 36 gives 36.2, rounded to 36, and fits.
    while(std::lround(0.05 * (output.cx + output.cy - 4 * margin)) != margin) {
        ++margin;
    }
    const double pageW = output.cx - 2 * margin;
    // The pages meet without a gap, so each takes half of the height between the margins.
    const double pageH = (output.cy - 2 * margin) / 2.0;
    EXPECT_NEAR(pageW / pageH, std::sqrt(2.0), 0.02);
    double matrix[9];
    ASSERT_TRUE(transform->CalculateMatrix(sourceSize, params.Ptr(), matrix));
    auto mapped = [&](const CPoint& p) {
        const double w = matrix[6] * p.x + matrix[7] * p.y + matrix[8];
        return cv::Point2d((matrix[0] * p.x + matrix[1] * p.y + matrix[2]) / w, (matrix[3] * p.x + matrix[4] * p.y + matrix[5]) / w);
    };
    EXPECT_LT(cv::norm(mapped(spread.Pages[0][0]) - cv::Point2d(margin, margin)), 1.5);
    // The second page's top left lies on the line shared by the two pages, one page height below
    // the margin.
    EXPECT_LT(cv::norm(mapped(spread.Pages[1][0]) - cv::Point2d(margin, margin + pageH)), 1.5);
    EXPECT_LT(cv::norm(mapped(spread.Pages[1][2]) - cv::Point2d(margin + pageW, margin + 2 * pageH)), 1.5);

    // The size has to equal sourceSize, since the result is compared with the output size computed
    // for it. The even grey is enough, as the pixels are not checked.
    const CPtr<IImage> source = MakePixelImage(Image::IK_Gray, 500, 600, std::vector<BYTE>(500 * 600, 200));
    const CPtr<Image::ICompoundCoordinatesConverter> converter =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    const CPtr<IImage> straightened = transform->Transform(source.Ptr(), params.Ptr(), converter.Ptr());
    EXPECT_EQ(CSize(straightened->GetInfo()->GetWidth(), straightened->GetInfo()->GetHeight()), output);
    EXPECT_EQ(converter->GetStepsCount(), 1);

    // Page 1 with crossed corners cannot be straightened.
    const CPoint crossed[4] = {spread.Pages[1][0], spread.Pages[1][2], spread.Pages[1][1], spread.Pages[1][3]};
    // The first page is still good: one bad page is enough to refuse the whole spread.
    // CanTransform tells this without throwing, so a caller can ask before Transform.
    params->SetSecondPage(crossed);
    EXPECT_FALSE(transform->CanTransform(sourceSize, params.Ptr()));
    EXPECT_THROW(transform->Transform(source.Ptr(), params.Ptr(), nullptr), BObj::CInternalError);
}

} // namespace
