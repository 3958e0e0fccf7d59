/*
 * Finds the two pages of a passport spread by segmenting the image and fitting a quadrangle to
 * each page. Crop has the orientation classified, runs a photo or scan network on the turned and
 * resized image, and reads class maps whose centroids locate the pages. Each page then becomes a
 * grey mask, cut to a window around its centre and enlarged where small for the generic crop.
 * These steps are recorded in the page's converter, through which the corners return to map pixels
 * before they are turned back, scaled to the source and relabelled.
 */
#include "iddocs/PassportCropSegmentator.h"
#include "frame/RequiredObject.h"
#include "iddocs/PassportCropHypothesis.h"
#include "iddocs/PassportOrientationClassifier.h"
#include "toolset/ImageHelpers.h"
#include "geometry/FloatLine.h"
#include "geometry/Numeric.h"
#include "modelstore/PatternsManager.h"
#include "textdetect/CRAFTDetector.h"
#include "toolset/ModuleServices.h"
#include "image/Crops.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cmath>
#include <optional>

namespace Image {

namespace {

using Zentrope::Geometry::CLine;

constexpr double PageAspect = 1.42;
constexpr double WindowHalfSizeFactor = 2.5;
constexpr double ReferenceDistanceDivisor = 0.94;
constexpr double CentresDistanceFactor = 0.5;
constexpr int MinPageImageSide = 300;
constexpr int QuarterTurn = 90;
constexpr int QuarterTurnsCount = 4;

constexpr int PhotoNetworkKind = 2;
constexpr int ScanNetworkKind = 3;

// A fixed mode decides at once; otherwise the colours are classified only for an image of colour
// kind, and one that turns out grey or black and white still goes to the scan network.
int networkKind(IImage& image, int mode, IImageTransformationServices& services)
{
    if(mode == PCM_PhotoSegmentation) {
        return PhotoNetworkKind;
    }
    if(mode == PCM_ScanSegmentation || image.GetKind() != IK_Color) {
        return ScanNetworkKind;
    }
    const int colors = services.ClassifyColors(image, 0);
    BObjAssert(colors == CC_BlackWhite || colors == CC_Gray || colors == CC_Color);
    return colors == CC_Color ? PhotoNetworkKind : ScanNetworkKind;
}

BObj::CPtr<Cnn::IStorage> loadSegmentationNetwork(int kind)
{
    BObjAssert(kind == PhotoNetworkKind || kind == ScanNetworkKind);
    const BObj::CPtr<Cnn::IStorage> storage = GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(
        kind == PhotoNetworkKind ? PassportPhotoSegmentationModelName : PassportScanSegmentationModelName);
    BObjAssert(storage != nullptr);
    return storage;
}

// The maps of a segmentation result: the weight and the three classes.
struct CPageMaps {
    int Width = 0;
    int Height = 0;
    // Borrowed from the segmentation result and not copied, so the result must outlive this
    // struct. Pixel (x, y) is element y * Width + x.
    const float* Weight = nullptr;
    const float* Classes[3] = {};

    explicit CPageMaps(const Cnn::ISegmentationResult& result) :
        Width(result.GetSize().cx), Height(result.GetSize().cy), Weight(result.GetMainMap().GetPtr())
    {
        BObjAssert(result.GetClassMapsCount() >= 3);
        for(int i = 0; i < 3; ++i) {
            Classes[i] = result.GetClassMap(i).GetPtr();
        }
    }

    // The page's share of pixel p: class 0 for page 0, classes 1 and 2 for
    // page 1; any other page is an internal error.
    float PageValue(TSegmentedPage page, int p) const
    {
        BObjAssert(page == SP_First || page == SP_Second);
        return page == SP_First ? Classes[0][p] : Classes[1][p] + Classes[2][p];
    }
};

// The weighted mean pixel of the weights over the pixels the filter keeps;
// none when their weight sum is zero.
template<class TWeight, class TFilter>
std::optional<BObj::CPoint> centroid(const CPageMaps& maps, const TWeight& weight, const TFilter& keep)
{
    // Weights of 1 at x = 2 and 3 at x = 6 give (2 + 18) / 4 = 5.
    double sumX = 0;
    double sumY = 0;
    double sum = 0;
    for(int y = 0; y < maps.Height; ++y) {
        for(int x = 0; x < maps.Width; ++x) {
            if(!keep(BObj::CPoint(x, y))) {
                continue;
            }
            const float g = weight(y * maps.Width + x);
            sumX += static_cast<float>(x) * g;
            sumY += static_cast<float>(y) * g;
            sum += g;
        }
    }
    // Written so that a NaN sum also yields no centroid, ahead of the division.
    if(!(sum > 0)) {
        return std::nullopt;
    }
    return BObj::CPoint(Zentrope::Round(sumX / sum), Zentrope::Round(sumY / sum));
}

// Each pixel counts by its page value times the map weight. With a line, only pixels whose GetSide
// equals side take part; without one, side is ignored and the whole map counts.
std::optional<BObj::CPoint> pageCentroid(const CPageMaps& maps, TSegmentedPage page, const CLine* line, int side)
{
    return centroid(
        maps, [&](int p) { return maps.PageValue(page, p) * maps.Weight[p]; },
        [&](const BObj::CPoint& point) { return line == nullptr || line->GetSide(point) == side; });
}

// A and B form the normal of the line, so using them as a direction gives a line at right angles
// to it.
CLine perpendicularThrough(const CLine& line, const BObj::CPoint& point)
{
    return CLine::FromDirectionAndPoint(BObj::CPoint(line.A(), line.B()), point);
}

double distance(const BObj::CPoint& a, const BObj::CPoint& b)
{
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

BObj::CPtr<IImage> createPageMask(const CPageMaps& maps, TSegmentedPage page, const CLine& line, int side,
    int resolution, IImageServices& services)
{
    BObj::CPtr<IImage> mask;
    services.CreateGrayImage(mask, maps.Width, maps.Height, resolution, ICF_Writable);
    const BObj::CPtr<IGrayImageWriter> writer = BObj::CheckedCast<IGrayImageWriter>(mask->GetWriter());
    BObjAssert(writer != nullptr);
    for(int y = 0; y < maps.Height; ++y) {
        BYTE* row = writer->GetLine(y);
        for(int x = 0; x < maps.Width; ++x) {
            const int p = y * maps.Width + x;
            row[x] = static_cast<BYTE>(PageMaskDarkness(maps.PageValue(page, p), maps.Weight[p],
                line.GetSide(BObj::CPoint(x, y)) == side));
        }
        writer->ReleaseLine(y);
    }
    return mask;
}

// The window of the mask at `window` (which may reach beyond it, the part
// outside being white); the page converter receives the steps.
BObj::CPtr<IImage> cutPageWindow(IImage& mask, const BObj::CRect& window, ICompoundCoordinatesConverter& converter,
    IImageServices& services)
{
    const BObj::CPtr<IImageInfo> info = mask.GetInfo();
    BObj::CPtr<IImage> windowImage;
    services.CreateFilledGrayImage(windowImage, window.Width(), window.Height(), GetImageResolution(*info), 0);
    BObj::CRect inside;
    inside.IntersectRect(window, BObj::CRect(0, 0, info->GetWidth(), info->GetHeight()));
    BObjAssert(!inside.IsRectEmpty());
    const BObj::CPtr<IImage> cut = CutImageRect(&mask, inside, &converter);
    // Where the cut lies inside the window: a window from (-30, 10) to (170, 150) on a 128 by 128
    // mask keeps (0, 10) to (128, 128), so the offset is (30, 0).
    const BObj::CPoint offset(inside.left - window.left, inside.top - window.top);
    BObjAssert(offset.x >= 0 && offset.y >= 0);
    services.PasteImage(*cut, *windowImage, offset, 0);
    const auto creator = CreateRequiredObject<ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    // Records the added margin as a window in the cut's own coordinates, (-30, 0) to (170, 140) in
    // the same example. It follows the cut's step, since corners can be traced back only if the
    // steps keep the order of the image operations.
    converter.AppendStep(creator
            ->CreateWindowConverter(inside.Size(),
                BObj::CRect(-offset.x, -offset.y, window.Width() - offset.x, window.Height() - offset.y))
            .Ptr());
    return windowImage;
}

BObj::CPtr<IImage> upscalePageImage(IImage& image, ICompoundCoordinatesConverter& converter)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    const BObj::CSize size = UpscaledPageSize(BObj::CSize(info->GetWidth(), info->GetHeight()));
    BObj::CPtr<IImage> result;
    StretchImageToSize(result, &image, size, info->GetHorizontalResolution(), info->GetVerticalResolution(), 0,
        &converter);
    return result;
}

// Adds the window steps and then the stretch to the converter, so each page needs a fresh
// converter of its own.
BObj::CPtr<IImage> createPageImage(IImage* mask, const BObj::CPoint& centre, double scale, bool vertical,
    ICompoundCoordinatesConverter* converter, IImageServices& services)
{
    BObjAssert(scale > 0 && mask != nullptr && converter != nullptr);
    const BObj::CPtr<IImage> window =
        cutPageWindow(*mask, PageWindow(centre, scale, vertical), *converter, services);
    BObjAssert(window->GetKind() == IK_Gray);
    return upscalePageImage(*window, *converter);
}

// The two page quadrangles the generic crop finds on the page images; null
// when it refuses either (its broken preconditions stay internal errors).
BObj::CPtr<CPassportCropHypothesis> buildPassportHypothesis(IImage* page0, IImage* page1)
{
    BObjAssert(page0 != nullptr && page1 != nullptr);
    const auto crop = CreateRequiredObject<ICrop>(u"Image.Crop");
    const auto params = CreateRequiredObject<ICropParams>(u"Image.CropParams");
    params->SetEdgeLevels(0);
    params->SetAspectRatio(PageAspect);
    params->SetRefineCorners(false);
    const auto hypothesis = CreateRequiredObject<CPassportCropHypothesis>(u"Image.Analysis.PassportCropHypothesis");
    // Only a failed check counts as no pages found; other exceptions pass through. If the second
    // page fails, the first page's result is dropped with the hypothesis.
    try {
        hypothesis->SetPageCrop(0, crop->FindHypothesis(page0, params.Ptr()).Ptr());
        hypothesis->SetPageCrop(1, crop->FindHypothesis(page1, params.Ptr()).Ptr());
    } catch(const BObj::CCheckError&) {
        return nullptr;
    }
    return hypothesis;
}

} // namespace

// A value of 0.8 with weight 0.5 gives 102. The second page's value is a sum of two classes, so
// 1.2 with weight 1 would give 306; the clamp holds it at 255, which fits a BYTE.
float PageMaskDarkness(float pageValue, float weight, bool onPageSide)
{
    if(!onPageSide) {
        return 0;
    }
    return static_cast<float>(std::clamp(Zentrope::Round(pageValue * weight * 255.0f), 0, 255));
}

// The larger of the two distances decides, with y growing downwards: (100, 50) and (110, 200)
// differ by 10 and 150, so the first is above. Equal distances, coinciding points included, are
// diagonal.
int PagesArrangementCode(const BObj::CPoint& first, const BObj::CPoint& second)
{
    const int dx = std::abs(first.x - second.x);
    const int dy = std::abs(first.y - second.y);
    if(dx < dy) {
        return first.y < second.y ? PAC_FirstAbove : PAC_FirstBelow;
    }
    if(dx > dy) {
        return second.x > first.x ? PAC_FirstLeft : PAC_FirstRight;
    }
    return PAC_Diagonal;
}

// Takes the median of three estimates, so a single outlying one is ignored. Distances of 96 and 94
// to the reference and 170 between the centres give 96, 100 and 85, hence 96.
double EstimatePageScale(const BObj::CPoint& first, const BObj::CPoint& second, const BObj::CPoint& reference)
{
    double values[3] = {distance(first, reference), distance(second, reference) / ReferenceDistanceDivisor,
        distance(first, second) * CentresDistanceFactor};
    std::sort(values, values + 3);
    return values[1];
}

// Pages one above the other are taken as wider than high: scale 40 gives half sizes of 142 and
// 100, so the window is 284 by 200 when vertical and 200 by 284 otherwise. It may reach beyond the
// mask, which cutPageWindow handles.
BObj::CRect PageWindow(const BObj::CPoint& centre, double scale, bool vertical)
{
    const int a = Zentrope::Round(scale * PageAspect * WindowHalfSizeFactor);
    const int b = Zentrope::Round(scale * WindowHalfSizeFactor);
    const int halfWidth = vertical ? a : b;
    const int halfHeight = vertical ? b : a;
    return BObj::CRect(centre.x - halfWidth, centre.y - halfHeight, centre.x + halfWidth, centre.y + halfHeight);
}

// Brings a shorter side below 300 up to 300 in proportion and leaves larger images alone: 284 by
// 200 becomes 426 by 300. The product is taken in double, so it neither truncates early nor
// overflows.
BObj::CSize UpscaledPageSize(const BObj::CSize& size)
{
    if(size.cx > size.cy && size.cy < MinPageImageSide) {
        return BObj::CSize(Zentrope::Round(static_cast<double>(size.cx) * MinPageImageSide / size.cy), MinPageImageSide);
    }
    if(size.cx <= size.cy && size.cx < MinPageImageSide) {
        return BObj::CSize(MinPageImageSide, Zentrope::Round(static_cast<double>(size.cy) * MinPageImageSide / size.cx));
    }
    return size;
}

// The members are built once and reused by every Crop, which sets the segmentator's preprocessor
// and storage anew on each call.
CPassportCropSegmentatorImpl::CPassportCropSegmentatorImpl() :
    segmentator(new Cnn::CImageSegmentator),
    transformationServices(CreateRequiredObject<IImageTransformationServices>(u"Image.ImageTransformationServices"))
{
    CreateImageServices(imageServices);
    BObjAssert(imageServices != nullptr);
}

BObj::CPtr<IPassportCropHypothesis> CPassportCropSegmentatorImpl::Crop(IImage* image, int mode)
{
    BObjAssert(image != nullptr);
    BObjAssert(mode == PCM_Segmentation || mode == PCM_PhotoSegmentation || mode == PCM_ScanSegmentation);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const BObj::CSize sourceSize(info->GetWidth(), info->GetHeight());
    const int resolution = GetImageResolution(*info);

    // The network sees the spread upright: turned clockwise by the classifier's quarter turns.
    int turns = 0;
    {
        const auto classifier =
            CreateRequiredObject<CPassportOrientationClassifier>(u"Image.Analysis.PassportOrientationClassifier");
        turns = classifier->Classify(image);
    }
    BObjAssert(turns >= 0 && turns < QuarterTurnsCount);
    const BObj::CPtr<Cnn::CRotationPreprocessorParams> rotation(new Cnn::CRotationPreprocessorParams);
    // Negative angles turn clockwise here, so one quarter turn becomes -90.
    rotation->Angle = BObj::rational(-QuarterTurn * turns);
    const BObj::CPtr<Cnn::CImageRotationPreprocessor> rotate(new Cnn::CImageRotationPreprocessor);
    rotate->SetParams(rotation.Ptr());

    const BObj::CPtr<Cnn::IStorage> storage =
        loadSegmentationNetwork(networkKind(*image, mode, *transformationServices));
    const BObj::CPtr<Cnn::CSemanticSegmentationPreprocessor> resize(new Cnn::CSemanticSegmentationPreprocessor);
    resize->SetParams(storage->GetMetaparameters());
    const BObj::CPtr<Cnn::CImageCompoundPreprocessor> chain(new Cnn::CImageCompoundPreprocessor);
    chain->Add(resize.Ptr());
    chain->Add(rotate.Ptr());
    segmentator->Preprocessor = chain.Ptr();
    segmentator->Storage = storage;
    const BObj::CPtr<Cnn::ISegmentationResult> result = segmentator->Segment(image, false);
    const CPageMaps maps(*result);

    // Centres: the reference point, then each page's centre on its own side
    // of the perpendicular through the other page's centre.
    const std::optional<BObj::CPoint> reference = centroid(
        maps, [&](int p) { return maps.Classes[2][p] * maps.Weight[p]; }, [](const BObj::CPoint&) { return true; });
    // First pass over the whole map, where stray pixels can pull a centre; both centres are needed
    // to draw the lines that limit the second pass.
    const std::optional<BObj::CPoint> first = pageCentroid(maps, SP_First, nullptr, 0);
    const std::optional<BObj::CPoint> second = pageCentroid(maps, SP_Second, nullptr, 0);
    // Equal centres would leave the axis without a direction.
    if(!reference || !first || !second || *first == *second) {
        return nullptr;
    }
    const CLine axis(*first, *second);
    const CLine throughSecond = perpendicularThrough(axis, *second);
    const CLine throughFirst = perpendicularThrough(axis, *first);
    // Leaves out first-page pixels lying beyond the second page's centre, which would draw the
    // mean towards the wrong page.
    const std::optional<BObj::CPoint> firstCentre =
        pageCentroid(maps, SP_First, &throughSecond, throughSecond.GetSide(*first));
    const std::optional<BObj::CPoint> secondCentre =
        pageCentroid(maps, SP_Second, &throughFirst, throughFirst.GetSide(*second));
    if(!firstCentre || !secondCentre) {
        return nullptr;
    }
    const int code = PagesArrangementCode(*firstCentre, *secondCentre);
    const bool vertical = code == PAC_FirstAbove || code == PAC_FirstBelow;

    const BObj::CPtr<IImage> firstMask = createPageMask(maps, SP_First, throughSecond,
        throughSecond.GetSide(*firstCentre), resolution, *imageServices);
    const BObj::CPtr<IImage> secondMask = createPageMask(maps, SP_Second, throughFirst,
        throughFirst.GetSide(*secondCentre), resolution, *imageServices);
    const auto firstConverter = CreateCompoundCoordinatesConverter();
    const auto secondConverter = CreateCompoundCoordinatesConverter();
    // One scale for both pages, so that their windows have equal size.
    const double scale = EstimatePageScale(*firstCentre, *secondCentre, *reference);
    const BObj::CPtr<IImage> firstPage =
        createPageImage(firstMask.Ptr(), *firstCentre, scale, vertical, firstConverter.Ptr(), *imageServices);
    const BObj::CPtr<IImage> secondPage =
        createPageImage(secondMask.Ptr(), *secondCentre, scale, vertical, secondConverter.Ptr(), *imageServices);

    const BObj::CPtr<CPassportCropHypothesis> hypothesis = buildPassportHypothesis(firstPage.Ptr(), secondPage.Ptr());
    if(hypothesis == nullptr) {
        return nullptr;
    }
    // Takes the corners from the enlarged page images to pixels of the segmentation map, each page
    // through its own converter.
    hypothesis->ConvertPageCrop(firstConverter.Ptr(), 0);
    hypothesis->ConvertPageCrop(secondConverter.Ptr(), 1);

    // Back to the source: the turns undone, then the map scaled to the image.
    const BObj::CSize mapSize(maps.Width, maps.Height);
    // With no turns this is 4, a full circle that brings each corner back to itself.
    const int backTurns = QuarterTurnsCount - turns;
    // An odd number of turns swaps the sides: a 256 by 192 map turned back three times is 192 by
    // 256, so a 1920 by 2560 source gets factors of 10.
    const BObj::CSize turnedSize = backTurns % 2 == 0 ? mapSize : BObj::CSize(mapSize.cy, mapSize.cx);
    const double sx = static_cast<double>(sourceSize.cx) / turnedSize.cx;
    const double sy = static_cast<double>(sourceSize.cy) / turnedSize.cy;
    // Turning comes first because it works with the unscaled map size, while the factors belong to
    // the turned one.
    hypothesis->RotateQuarterTurns(mapSize, backTurns);
    hypothesis->ScaleCorners(sx, sy);
    // The arrangement code itself is the number of label shifts, so renumbering the enumeration
    // would move the corners.
    if(code != PAC_FirstAbove) {
        hypothesis->ShiftCornerLabels(code);
    }
    return BObj::CPtr<IPassportCropHypothesis>(hypothesis.Ptr());
}

} // namespace Image
