/*
 * Finds words on a gray or color photo and describes each as an area in the caller's pixel
 * coordinates. Find checks the memory budget, makes a gray working image reduced by the zoom-out
 * factor, stops early if that image is flat, and otherwise runs the text finder on it with
 * adjusted parameters. Each word box is measured in working coordinates, scaled back up and,
 * unless geometry alone is wanted, straightened from the caller's full-size image. A separate
 * entry point asks the finder for the central text rectangle directly.
 */
#include "text/FindTextOnPhoto.h"
#include "text/DetectorOfNoSignalImage.h"
#include "text/TextOnNaturalScenesFinder.h"
#include "text/TextWordBoundingBox.h"
#include "features/ImageToGray.h"
#include "geometry/PointArrayPolygons.h"
#include "math/LinearAlgebra.h"
#include "toolset/ModuleServices.h"
#include "toolset/ZoomOut.h"
#include "image/Algorithm.h"
#include "image/ImageServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Rational.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <string>

namespace Image {

namespace {

// The no-signal check: blocks of 64 pixels, a contrast above 50 somewhere.
constexpr int NoSignalBlockSize = 64;
constexpr int NoSignalContrastThreshold = 50;

// Adds no fields of its own: the helpers are static and each call builds its own finder, so
// nothing carries over from one search to the next.
class CFindTextOnPhoto : public IFindTextOnPhoto {
public:
    // No stored form: the base refuses storing and loading.

    void Find(IImage* image, ITextOnNaturalScenesFinderParams* params, BObj::CArray<CTextAreaOnPhoto>& results,
        int* textSizeClass) override;
    BObj::CRect FindCentralTextRect(IImage* image, double scale) override;

private:
    // Raises BObj::ERR_MEMORY_BUDGET when the search on the image at the zoom-out
    // factor needs more than the memory budget.
    static void checkMemory(IImage& image, int zoom);
    static BObj::CPtr<IImage> prepareWorkingImage(IImage* image, const ITextOnNaturalScenesFinderParams& params);
    static BObj::CPtr<ITextOnNaturalScenesFinderParams> createWorkingParams(
        const BObj::CPtr<ITextOnNaturalScenesFinderParams>& params);
    static void fillTextArea(const CTextWordBoundingBox& box, IImage* image, int zoom, bool geometryOnly,
        CTextAreaOnPhoto& area);
};

// Both entry points call this first; a null image or a kind other than gray or color is an
// internal error.
void CheckPhotoKind(const IImage* image)
{
    BObjAssert(image != nullptr && (image->GetKind() == IK_Gray || image->GetKind() == IK_Color));
}

// The chord of the line through the quadrilateral; a line that misses it is an internal error.
void SetChord(const Zentrope::CLine2D& line, const Zentrope::CFloatPoints& corners, CFPoint chord[2])
{
    Zentrope::CSegment2D segment;
    BObjAssert(Zentrope::IntersectLineWithPolygon(line, corners, segment));
    chord[0] = segment.first;
    chord[1] = segment.second;
}

void Scale(CFPoint& point, double factor)
{
    point.x *= factor;
    point.y *= factor;
}

// Geometry of the reduced working image carried to the caller's image n
// times larger: points and sizes grow, the transform is conjugated by
// diag(n, n, 1) (both the source and the straightened image grow).
void ScaleTextArea(CTextAreaOnPhoto& area, int zoom)
{
    const double s = zoom;
    for(CFPoint& p : area.Corners) {
        Scale(p, s);
    }
    for(CFPoint* segment : {area.BaseLine, area.MeanLine}) {
        Scale(segment[0], s);
        Scale(segment[1], s);
    }
    area.LetterHeight *= s;
    // With a row-major matrix the conjugation multiplies the translation entries by n and divides
    // the perspective entries by n; in the other entries the factors cancel. At zoom 2 a
    // perspective entry of 0.002 becomes 0.001, and x = 100 becomes 200, so their product stays
    // 0.2.
    area.Transform[2] *= s;
    area.Transform[5] *= s;
    area.Transform[6] /= s;
    area.Transform[7] /= s;
    area.StraightenedSize.cx *= zoom;
    area.StraightenedSize.cy *= zoom;
}

// Applies the area's transform to the given image. Matrix and output size must be in that image's
// scale, so for the caller's image the area has to go through ScaleTextArea first when the
// zoom-out is above 1.
BObj::CPtr<IImage> StraightenedImage(IImage* image, const CTextAreaOnPhoto& area)
{
    const BObj::CPtr<IProjectiveTransformationParams> params =
        BObj::CreateObject<IProjectiveTransformationParams>(u"Image.ProjectiveTransformationParams");
    BObjAssert(params != nullptr);
    params->SetMatrix(area.Transform);
    params->SetOutputSize(area.StraightenedSize);
    BObj::CPtr<IAlgorithm> algorithm;
    CreateAlgorithm(algorithm, u"Image.ProjectiveTransformation", params.Ptr());
    BObj::CPtr<IImage> result;
    ApplyAlgorithm(result, image, algorithm.Ptr(), nullptr);
    return result;
}

void CFindTextOnPhoto::Find(IImage* image, ITextOnNaturalScenesFinderParams* params,
    BObj::CArray<CTextAreaOnPhoto>& results, int* textSizeClass)
{
    CheckPhotoKind(image);
    BObjAssert(params != nullptr && textSizeClass != nullptr);
    results.DeleteAll();
    // Comes before the gray conversion, so a search over the budget fails before that work is
    // done; the results are already empty by then.
    checkMemory(*image, params->GetZoomOutFactor());
    const BObj::CPtr<IImage> working = prepareWorkingImage(image, *params);
    // Measured on the reduced image, so at zoom-out 2 a block of 64 pixels covers about 128 x 128
    // pixels of the caller's image.
    if(CDetectorOfNoSignalImage(NoSignalBlockSize, NoSignalContrastThreshold).IsNoSignal(working.Ptr())) {
        return;
    }
    const BObj::CPtr<ITextOnNaturalScenesFinderParams> workingParams =
        createWorkingParams(BObj::CPtr<ITextOnNaturalScenesFinderParams>(params));
    CTextOnNaturalScenesFinder finder;
    finder.Run(working.Ptr(), workingParams, nullptr, nullptr);
    *textSizeClass = GetTextSizeClass(finder.GetTextSizeEstimate());
    CWordBoxes boxes;
    finder.GetWordBoxes(boxes);
    for(const BObj::CPtr<CTextWordBoundingBox>& box : boxes) {
        CTextAreaOnPhoto area;
        // Takes the caller's image, not the working one: the box is in working coordinates, and
        // the factor passed along brings it up to the caller's scale.
        fillTextArea(*box, image, params->GetZoomOutFactor(), params->GetGeometryOnly(), area);
        results.Add(area);
    }
}

// Unlike Find, works on the caller's image as it is, with no reduction or flatness check here; the
// scale goes to the finder unchanged.
BObj::CRect CFindTextOnPhoto::FindCentralTextRect(IImage* image, double scale)
{
    CheckPhotoKind(image);
    CTextOnNaturalScenesFinder finder;
    return finder.FindCentralTextRect(image, scale);
}

void CFindTextOnPhoto::checkMemory(IImage& image, int zoom)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    zoom = std::max(zoom, 1);
    const std::string job = "Finding text on " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels (zoom-out " + std::to_string(zoom) + ")";
    // The estimate starts from the caller's full size; the reduction enters through the factor
    // given to the cost object.
    BObj::CheckMemoryBudget(BObj::Utf8ToUtf16(job), TextOnPhotoMemoryCost(zoom).Estimate(width, height));
}

BObj::CPtr<IImage> CFindTextOnPhoto::prepareWorkingImage(IImage* image, const ITextOnNaturalScenesFinderParams& params)
{
    const int zoom = params.GetZoomOutFactor();
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    // The factor may not exceed the shorter side: an image of 3000 x 20 pixels allows at most 20,
    // which still leaves one whole reduced row.
    BObjAssert(zoom <= std::min(info->GetWidth(), info->GetHeight()));
    // Converted even at zoom-out 1, because the no-signal check accepts gray images only.
    const BObj::CPtr<IImage> gray = ConvertImageToGray(image);
    if(zoom == 1) {
        return gray;
    }
    const BObj::CPtr<CZoomOutImpl> fetcher(new CZoomOutImpl(gray.Ptr(), zoom));
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObj::CPtr<IImage> reduced;
    services->CreateFetchedGrayImage(reduced, *fetcher->ReducedImage()->GetInfo(), fetcher.Ptr());
    return reduced;
}

BObj::CPtr<ITextOnNaturalScenesFinderParams> CFindTextOnPhoto::createWorkingParams(
    const BObj::CPtr<ITextOnNaturalScenesFinderParams>& params)
{
    const BObj::CPtr<ITextOnNaturalScenesFinderParams> copy = BObj::DuplicateObject(params);
    BObjAssert(copy != nullptr);
    // The working image is already reduced, so the finder must not reduce it a second time. The
    // change goes into the duplicate, and the caller's parameters keep their factor.
    copy->SetZoomOutFactor(1);
    const BObj::CPtr<IRegion> region = params->GetSearchRegion();
    const int zoom = params->GetZoomOutFactor();
    if(region != nullptr && zoom >= 2) {
        // Scaling changes the region in place, so it is done on a clone and the caller's region
        // stays as it was. At zoom-out 4, x = 400 in the photo becomes 100 in the working image.
        const BObj::CPtr<IRegion> scaled = region->Clone();
        scaled->Scale(BObj::rational(1, zoom), BObj::rational(1, zoom));
        copy->SetSearchRegion(scaled);
    }
    return copy;
}

void CFindTextOnPhoto::fillTextArea(const CTextWordBoundingBox& box, IImage* image, int zoom, bool geometryOnly,
    CTextAreaOnPhoto& area)
{
    BObjAssert(box.Corners.Size() == 4);
    SetChord(box.BaseLine, box.Corners, area.BaseLine);
    SetChord(box.MeanLine, box.Corners, area.MeanLine);
    std::copy(box.Corners.begin(), box.Corners.end(), area.Corners);
    area.IsInverted = box.IsInverted;
    area.LetterHeight = box.MeanLetterHeight;
    Zentrope::CLine2D middle = Zentrope::GetBisector(box.BaseLine, box.MeanLine, true);
    middle.Normalize(true);
    // The line's normal (a, b) turned by a quarter, which gives a vector along the text: a normal
    // of (0, 1) gives (1, 0). Scaling both axes alike does not turn it, so ScaleTextArea leaves it
    // alone.
    area.Direction = CFPoint(middle.b, -middle.a);
    const BObj::CPtr<IProjectiveTransformationParams> rectification =
        ComputeWordRectification(box, area.IsVertical);
    rectification->GetMatrix(area.Transform);
    area.StraightenedSize = rectification->GetOutputSize();
    // Must follow the filling of corners, chords, height, matrix and output size, and precede the
    // inversion and the straightening, which both need the matrix in the caller's scale.
    if(zoom > 1) {
        ScaleTextArea(area, zoom);
    }
    const std::array<double, 9> inverse = LinearAlgebra::Invert3x3(area.Transform);
    std::copy(inverse.begin(), inverse.end(), area.InverseTransform);
    if(!geometryOnly) {
        area.StraightenedImage = StraightenedImage(image, area);
    }
}

} // namespace

// The class sits in an unnamed namespace, so code elsewhere cannot name it and reaches it through
// this registration and the interface.
BOBJ_REGISTER_CLASS(CFindTextOnPhoto, FindTextOnPhotoClassName);

} // namespace Image
