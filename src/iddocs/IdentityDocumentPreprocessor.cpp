/*
 * Finds an identity card in an image and cuts it out. FindDocument crops the source, detects text
 * lines on a working image (the crop or the source itself), turns that image upright and rebuilds
 * the card's edges from the vanishing points of the lines. The crop state and the perspective mode
 * then decide whose corners go into the location, which ExtractDocument cuts out. workingImage,
 * workingConverter and textLines must stay in step: the lines are in working-image coordinates,
 * and the converter leads from the source to that image.
 */
#include "iddocs/IdentityDocumentPreprocessor.h"
#include "iddocs/IDReaderHelpers.h"
#include "frame/RequiredObject.h"
#include "toolset/ImageHelpers.h"
#include "geometry/FloatLine.h"
#include "geometry/Numeric.h"
#include "textdetect/CRAFTDetector.h"
#include "textdetect/SegLinks.h"
#include "toolset/ModuleServices.h"
#include "image/Crops.h"
#include "image/ImageServices.h"
#include "image/PerspectiveRemoval.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Rational.h"
#include "brioobj/Registration.h"
#include "brioobj/Trace.h"

namespace Image::IDReader {

namespace {

// The crop looks for its outline on this many edge maps.
constexpr int CropEdgeLevels = 3;
// The SegLinks network of identity documents, at its own input size.
constexpr int IdentityDocumentsSegLinksKind = 7;
constexpr int SameInputSizeMode = 1;
// Fewer text lines on the crop make it unusable.
constexpr int LeastTextLines = 5;

void setRectangleCorners(const BObj::CSize& size, BObj::CPoint corners[4])
{
    corners[0] = BObj::CPoint(0, 0);
    corners[1] = BObj::CPoint(size.cx, 0);
    corners[2] = BObj::CPoint(size.cx, size.cy);
    corners[3] = BObj::CPoint(0, size.cy);
}

bool turnsTowardsPoint(int kind)
{
    return kind == VPK_Found || kind == VPK_WeaklySupported;
}

} // namespace

bool CropCornersFillImage(const BObj::CPoint corners[4], const BObj::CSize& imageSize)
{
    const int w = imageSize.cx;
    const int h = imageSize.cy;
    // The margin grows with the side: an image of 1500 x 900 allows 1500 / 15 + 1 = 101 pixels
    // across and 61 down. Just the inward distance is limited, so a corner beyond the image's edge
    // passes too.
    const int mx = w / 15 + 1;
    const int my = h / 15 + 1;
    return corners[0].x <= mx && corners[0].y <= my && corners[1].x >= w - mx && corners[1].y <= my &&
           corners[3].x <= mx && corners[3].y >= h - my && corners[2].x >= w - mx && corners[2].y >= h - my;
}

bool IsVerticalTextLine(const std::array<CFPoint, 4>& quadrangle)
{
    // A tie counts as vertical, and so does an edge of no length.
    return std::fabs(quadrangle[1].x - quadrangle[0].x) <= std::fabs(quadrangle[1].y - quadrangle[0].y);
}

bool IsTurnedByAQuarter(const BObj::CArray<CSegLinksDetectedLine>& lines)
{
    int vertical = 0;
    for(const CSegLinksDetectedLine& line : lines) {
        vertical += IsVerticalTextLine(line.Quadrangle) ? 1 : 0;
    }
    // A strict majority is needed: 3 vertical lines of 5 give 2 < 3, while 2 of 4 give 2 < 2 and
    // leave the image as it is. Without lines the answer is false.
    return lines.Size() - vertical < vertical;
}

int PerspectiveModeOfKind(int horizontalKind)
{
    switch(horizontalKind) {
    case VPK_Disagreeing:
        return 0;
    case VPK_NoLines:
        return 3;
    case VPK_WeaklySupported:
        return 2;
    // VPK_Found has no case of its own and gets mode 1, the one mode in which
    // ChooseDocumentCorners heeds usePerspective.
    default:
        return 1;
    }
}

bool PerspectiveCorners(const BObj::CSize& size, const CVanishPoints& points, BObj::CPoint corners[4])
{
    using Zentrope::Geometry::CFloatLine;
    const double w = size.cx;
    const double h = size.cy;
    const CFPoint topLeft(0, 0);
    const CFPoint topRight(w, 0);
    const CFPoint bottomRight(w, h);
    const CFPoint bottomLeft(0, h);
    CFloatLine top(topLeft, topRight);
    CFloatLine bottom(bottomLeft, bottomRight);
    CFloatLine left(topLeft, bottomLeft);
    CFloatLine right(topRight, bottomRight);
    // A turned edge still passes through the middle of the side it replaces. For 1000 x 600 and a
    // horizontal point at (2500, 300) the top has the slope 300 / 2000 = 0.15 and meets upright
    // sides at y = -75 and 75, the bottom at 675 and 525. Corners may therefore lie outside the
    // image.
    if(turnsTowardsPoint(points.HorizontalKind)) {
        top = CFloatLine(CFPoint(w / 2, 0), points.HorizontalPoint);
        bottom = CFloatLine(CFPoint(w / 2, h), points.HorizontalPoint);
    }
    if(turnsTowardsPoint(points.VerticalKind)) {
        left = CFloatLine(CFPoint(0, h / 2), points.VerticalPoint);
        right = CFloatLine(CFPoint(w, h / 2), points.VerticalPoint);
    }
    const std::pair<const CFloatLine*, const CFloatLine*> pairs[4] = {
        {&left, &top}, {&right, &top}, {&right, &bottom}, {&left, &bottom}};
    for(int i = 0; i < 4; ++i) {
        CFPoint point;
        if(!Zentrope::Geometry::IntersectLines(*pairs[i].first, *pairs[i].second, point)) {
            // Corners already computed are overwritten, so the caller gets a whole rectangle and
            // not a mix.
            setRectangleCorners(size, corners);
            return false;
        }
        corners[i] = BObj::CPoint(Zentrope::Round(point.x), Zentrope::Round(point.y));
    }
    return true;
}

// In mode 1 the rebuilt edges win when the caller asks for them or the crop is unusable. In the
// other modes usePerspective has no effect, and weak support (mode 2) is enough just when the
// document fills the image, where the crop has little to add.
TDocumentCornersChoice ChooseDocumentCorners(int cropState, int perspectiveMode, bool usePerspective)
{
    BObjAssert(cropState >= DCS_Found && cropState <= DCS_Unusable);
    if(perspectiveMode == 1) {
        return usePerspective || cropState == DCS_Unusable ? DCC_Perspective : DCC_Crop;
    }
    if(cropState == DCS_Unusable) {
        return DCC_WholeImage;
    }
    return perspectiveMode == 2 && cropState == DCS_NotNeeded ? DCC_Perspective : DCC_Crop;
}

void SetCardResolution(CIdentityDocumentLocation& location)
{
    const double width = location.Size.cx;
    const double height = location.Size.cy;
    // A square counts as portrait. A landscape size of 1011 x 638 gives 1011 / 3.37, about 300
    // dots per inch across, and 638 / 2.125, about 300 down; the two differ when the size lacks
    // the card's proportions.
    const bool landscape = location.Size.cx > location.Size.cy;
    location.HorizontalResolution = width / (landscape ? CardLongSideInches : CardShortSideInches);
    location.VerticalResolution = height / (landscape ? CardShortSideInches : CardLongSideInches);
}

void CIdentityDocumentPreprocessor::FindDocument(CIdentityDocumentLocation& location, IImage* image,
                                                 bool usePerspective)
{
    BObjAssert(image != nullptr);
    sourceImage = image;
    perspectiveMode = 4;
    crop();
    const BObj::CSize sourceSize = GetImageSize(*sourceImage);
    if(cropState == DCS_Found && CropCornersFillImage(cropCorners, sourceSize)) {
        BObj::Trace("ID preprocessing: crop not need\n");
        cropState = DCS_NotNeeded;
    }
    if(cropState == DCS_NotNeeded) {
        useSourceAsWorkingImage();
    } else {
        workingImage = croppedImage;
        // A duplicate, because fixQuarterTurn and perspectiveCornersInSource append steps that
        // belong to the working image and not to the crop.
        workingConverter = BObj::DuplicateObject(cropConverter);
    }
    detectTextLines();
    // The second search runs on the whole source. When the crop was not needed, the source has
    // just been searched, and a repeat would bring nothing new.
    if(textLines.Size() < LeastTextLines && cropState != DCS_NotNeeded) {
        BObj::Trace("ID preprocessing: find text failed\n");
        useSourceAsWorkingImage();
        cropState = DCS_Unusable;
        detectTextLines();
    }
    // Must come before the vanishing points are sought, since on a turned image the text lines
    // would point to the vertical one.
    fixQuarterTurn();

    const BObj::CPtr<IVanishPointFinder> finder = CreateRequiredObject<IVanishPointFinder>(VanishPointFinderClassName);
    const CVanishPoints points = finder->FindVanishPoints(workingImage.Ptr(), textLines, 0);
    perspectiveMode = PerspectiveModeOfKind(points.HorizontalKind);
    const BObj::CSize workingSize = GetImageSize(*workingImage);
    BObj::CPoint perspective[4];
    if(!PerspectiveCorners(workingSize, points, perspective)) {
        BObj::Trace("ID preprocessing: invalid perspective\n");
        // Mode 3 keeps ChooseDocumentCorners from picking the perspective corners, which are now
        // just the plain rectangle.
        perspectiveMode = 3;
    }

    // Read after the quarter turn, so a turned card gets its upright width and height.
    location.Size = workingSize;
    switch(ChooseDocumentCorners(cropState, perspectiveMode, usePerspective)) {
    case DCC_Crop:
        std::copy(cropCorners, cropCorners + 4, location.Corners);
        break;
    case DCC_Perspective:
        perspectiveCornersInSource(perspective, location.Corners);
        break;
    case DCC_WholeImage:
        setRectangleCorners(sourceSize, location.Corners);
        // The corners span the source here, so the size must be the source's and not that of the
        // working image.
        location.Size = sourceSize;
        break;
    }
    SetCardResolution(location);
}

void CIdentityDocumentPreprocessor::crop()
{
    const BObj::CPtr<ICropParams> params = CreateRequiredObject<ICropParams>(u"Image.CropParams");
    params->SetEdgeLevels(CropEdgeLevels);
    const BObj::CPtr<ICrop> cropper = CreateRequiredObject<ICrop>(u"Image.Crop");
    cropHypothesis = cropper->FindHypothesis(sourceImage.Ptr(), params.Ptr());
    BObjAssert(cropHypothesis != nullptr);
    cropConverter = CreateCompoundCoordinatesConverter();
    croppedImage = cropper->CutPage(sourceImage.Ptr(), cropHypothesis.Ptr(), cropConverter.Ptr());
    cropState = cropHypothesis->IsUnreliable() ? DCS_Unusable : DCS_Found;
    for(int i = 0; i < 4; ++i) {
        cropCorners[i] = cropHypothesis->GetCorner(i);
    }
}

void CIdentityDocumentPreprocessor::useSourceAsWorkingImage()
{
    workingImage = sourceImage;
    // Starts without steps, because the working image is the source itself.
    workingConverter = CreateCompoundCoordinatesConverter();
}

void CIdentityDocumentPreprocessor::detectTextLines()
{
    const BObj::CPtr<ISegLinksDetectorParams> params =
        CreateRequiredObject<ISegLinksDetectorParams>(u"Image.Analysis.SegLinksDetectorParams");
    params->SetModelKind(IdentityDocumentsSegLinksKind);
    params->SetSizeMode(SameInputSizeMode);
    const BObj::CPtr<ISegLinks> detector = CreateRequiredObject<ISegLinks>(SegLinksClassName);
    // FindDocument may come here twice, and lines found on the crop must not mix with those of the
    // source.
    textLines.DeleteAll();
    detector->Detect(workingImage.Ptr(), params.Ptr(), textLines);
}

void CIdentityDocumentPreprocessor::fixQuarterTurn()
{
    if(!IsTurnedByAQuarter(textLines)) {
        return;
    }
    CImageCreationParams fill;
    fill.Blue = 0;
    fill.Green = 0;
    fill.Red = 0;
    fill.Gray = 0xFF;
    fill.BlackWhite = 0;
    fill.FurtherColor = 0;
    // Holds the rotation alone. The lines are already in working-image coordinates, so taking them
    // through the whole workingConverter would apply the crop a second time.
    const BObj::CPtr<ICompoundCoordinatesConverter> turn = CreateCompoundCoordinatesConverter();
    workingImage = RotateImage(workingImage.Ptr(), BObj::rational(90), &fill, turn.Ptr());
    for(CSegLinksDetectedLine& line : textLines) {
        for(CFPoint& corner : line.Quadrangle) {
            turn->ConvertFloatPoint(corner.x, corner.y);
        }
    }
    workingConverter->AppendStep(turn.Ptr());
    // The turn brings the card's old top-right corner to the top left, so corners 0, 1, 2, 3
    // become 1, 2, 3, 0. Their coordinates stay as they are, being those of the source.
    const BObj::CPoint first = cropCorners[0];
    for(int i = 0; i < 3; ++i) {
        cropCorners[i] = cropCorners[i + 1];
    }
    cropCorners[3] = first;
}

void CIdentityDocumentPreprocessor::perspectiveCornersInSource(const BObj::CPoint corners[4], BObj::CPoint result[4])
{
    AppendIdentityStep(*workingConverter, GetImageSize(*workingImage));
    for(int i = 0; i < 4; ++i) {
        result[i] = corners[i];
        workingConverter->ConvertPointBack(&result[i], false);
    }
}

// Works from its arguments and no members, so the location may come from an earlier FindDocument,
// as long as its corners are in the coordinates of this image.
void CIdentityDocumentPreprocessor::ExtractDocument(BObj::CPtr<IImage>& result, IImage* image,
                                                    const CIdentityDocumentLocation& location,
                                                    ICompoundCoordinatesConverter* converter)
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IProjectiveTransformationParamsFactory> factory =
        CreateRequiredObject<IProjectiveTransformationParamsFactory>(u"Image.ProjectiveTransformationParamsFactory");
    factory->SetTargetSize(location.Size);
    const BObj::CPtr<IAlgorithm> algorithm = factory->CreateAlgorithm(GetImageSize(*image), location.Corners, false);
    ApplyAlgorithm(result, image, algorithm.Ptr(), converter);
}

void CIdentityDocumentPreprocessor::Preprocess(BObj::CPtr<IImage>& result, IImage* image, bool usePerspective,
                                               ICompoundCoordinatesConverter* converter)
{
    CIdentityDocumentLocation location;
    FindDocument(location, image, usePerspective);
    ExtractDocument(result, image, location, converter);
}

BOBJ_REGISTER_CLASS(CIdentityDocumentPreprocessor, u"Image.Analysis.IdentityDocumentPreprocessor");

} // namespace Image::IDReader
