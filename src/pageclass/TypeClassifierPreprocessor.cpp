/*
 * Turns one page image into the inputs of the image-type networks. The crop branch runs two
 * preprocessors in sequence on one shared parameter record: the first scales and may turn the
 * page, the second cuts a window from that result, so the order matters. The main branch does its
 * work in one preprocessor that stretches, turns and pads the whole page into a frame. Each
 * preprocessor needs SetParams before Preprocess, and keeps nothing from one image to the next.
 */
#include "pageclass/TypeClassifierPreprocessor.h"
#include "toolset/ImageHelpers.h"
#include "features/ImageToGray.h"
#include "features/StretchImage.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>

namespace Image::ImageType {

namespace {

constexpr BObj::CSize DefaultCropSize(224, 224);
constexpr int DefaultLongerSideSize = 1024;
constexpr BObj::CSize DefaultFrameSize(216, 384);

// Quarter turns fill nothing, but the fill is stated: opaque black.
const CImageCreationParams& blackFill()
{
    // One shared instance serves both the turns and the colour canvas. Being static, it outlives
    // the calls that receive its address.
    static const CImageCreationParams fill{0, 0, 0, 255, 0, 0};
    return fill;
}

BObj::CPtr<IImage> turnBy90(IImage* image)
{
    return RotateImage(image, BObj::rational(90), &blackFill(), nullptr);
}

BObj::CSize sizeOf(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

void checkSides(const BObj::CSize& size)
{
    // Both scale computations divide by these sides, so a zero side has to stop here.
    BObjAssert(std::max(size.cx, size.cy) >= 1 && std::min(size.cx, size.cy) >= 1);
}

template<class TParams>
BObj::CPtr<TParams> paramsOf(BObj::IObject* object)
{
    // The kind of record is settled once, when it is set, which is why the Preprocess methods only
    // test their pointer for null.
    const BObj::CPtr<TParams> params = BObj::CheckedCast<TParams>(BObj::CPtr<BObj::IObject>(object));
    BObjAssert(params != nullptr);
    return params;
}

bool isLandscape(const BObj::CSize& size)
{
    return size.cx > size.cy;
}

bool isPortrait(const BObj::CSize& size)
{
    return size.cy > size.cx;
}

// The mean of two resolutions, rounded half away from zero.
int meanResolution(int x, int y)
{
    // A sum of 301 gives 151 and a sum of -3 gives -2. A sum of 0 takes the second branch, where
    // -1 / 2 truncates to 0.
    const int sum = x + y;
    return sum >= 1 ? (sum + 1) / 2 : (sum - 1) / 2;
}

// The canvas takes the kind of the image that will be pasted on it. The gray path goes through the
// image services, the colour path through a creator object made by name; any kind other than gray
// or colour fails the assertion.
BObj::CPtr<IImage> makeCanvas(IImageServices& services, int kind, const BObj::CSize& size, int resolution)
{
    BObj::CPtr<IImage> canvas;
    if(kind == IK_Gray) {
        services.CreateGrayImageWithResolution(canvas, size.cx, size.cy, resolution, resolution, 0, ICF_Writable);
    } else {
        BObjAssert(kind == IK_Color);
        const BObj::CPtr<IImagesCreator> creator = BObj::CreateObject<IImagesCreator>(u"Image.ImagesCreator");
        BObjAssert(creator != nullptr);
        creator->CreateColorImage(canvas, size.cx, size.cy, resolution, blackFill(), IK_Color, ICF_Writable);
    }
    BObjAssert(canvas != nullptr);
    return canvas;
}

// Half the free room, rounded half away from zero, and never negative.
int padOffset(int frame, int side)
{
    // A side of 201 in a frame of 216 leaves 15, so the offset is 7.5 rounded to 8. A side longer
    // than the frame, such as 306 in 216, would give -45 and starts at 0 instead.
    return std::max(0, static_cast<int>(std::lround((frame - side) / 2.0)));
}

} // namespace

BOBJ_REGISTER_CLASS(CBeforeCropPreprocessor, BeforeCropPreprocessorClassName);
BOBJ_REGISTER_CLASS(CCropImagePreprocessor, CropPreprocessorClassName);
BOBJ_REGISTER_CLASS(CMainBranchImagePreprocessor, ResizePreprocessorClassName);

BObj::CPtr<CCropParams> CreateDefaultCropParams()
{
    // CropPosition keeps its constructed value here, and CCropImagePreprocessor asserts on that
    // value, so a caller has to choose a position before cropping.
    BObj::CPtr<CCropParams> params(new CCropParams);
    params->CropSize = DefaultCropSize;
    params->LongerSideSize = DefaultLongerSideSize;
    return params;
}

BObj::CPtr<CResizeParams> CreateDefaultResizeParams()
{
    BObj::CPtr<CResizeParams> params(new CResizeParams);
    params->FrameSize = DefaultFrameSize;
    params->KeepAspectRatio = true;
    params->PadToSize = true;
    params->RotateToSizeOrientation = true;
    return params;
}

void CBeforeCropPreprocessor::SetParams(BObj::IObject* newParams)
{
    params = paramsOf<CCropParams>(newParams);
}

BObj::CPtr<IImage> CBeforeCropPreprocessor::Preprocess(IImage* image)
{
    BObjAssert(image != nullptr && params != nullptr);
    const BObj::CSize size = sizeOf(*image);
    checkSides(size);
    // The longer crop side is set against the shorter page side, so the window fits in either
    // orientation, also after a quarter turn.
    const double cropSide = std::max(params->CropSize.cx, params->CropSize.cy);
    // The larger factor wins. For a 2480 x 3508 page the candidates are 224 / 2480 = 0.09 and 1024
    // / 3508 = 0.29, so the page becomes about 724 x 1024. For a 300 x 3000 strip they are 0.75
    // and 0.34, so it becomes about 224 x 2240 and its longer side exceeds the working size.
    const double factor = std::max(cropSide / std::min(size.cx, size.cy),
                                   static_cast<double>(params->LongerSideSize) / std::max(size.cx, size.cy));
    const BObj::CPtr<IImage> scaled = StretchImage(image, factor, 0);
    return params->RotateBy90 ? turnBy90(scaled.Ptr()) : scaled;
}

void CCropImagePreprocessor::SetParams(BObj::IObject* newParams)
{
    params = paramsOf<CCropParams>(newParams);
}

// Cuts without scaling, so it counts on an image already brought to working size. The free room
// dx, dy places the corner: with 724 x 1024 and a 224 x 224 window it is 500 and 800, and the
// centre position gives a window from (250, 400) to (474, 624).
BObj::CPtr<IImage> CCropImagePreprocessor::Preprocess(IImage* image)
{
    BObjAssert(image != nullptr && params != nullptr);
    const BObj::CSize size = sizeOf(*image);
    const int dx = size.cx - params->CropSize.cx;
    const int dy = size.cy - params->CropSize.cy;
    BObj::CPoint corner;
    switch(params->CropPosition) {
    case CP_TopLeft:
        // The default-constructed point serves as the top left corner.
        break;
    case CP_TopRight:
        corner = BObj::CPoint(dx, 0);
        break;
    case CP_BottomRight:
        corner = BObj::CPoint(dx, dy);
        break;
    case CP_BottomLeft:
        corner = BObj::CPoint(0, dy);
        break;
    case CP_Centre:
        corner = BObj::CPoint(dx / 2, dy / 2);
        break;
    default:
        BObjAssert(false);
    }
    const BObj::CRect window(corner.x, corner.y, corner.x + params->CropSize.cx, corner.y + params->CropSize.cy);
    return CutImageRect(image, window, nullptr);
}

CMainBranchImagePreprocessor::CMainBranchImagePreprocessor()
{
    CreateImageServices(services);
    BObjAssert(services != nullptr);
}

void CMainBranchImagePreprocessor::SetParams(BObj::IObject* newParams)
{
    params = paramsOf<CResizeParams>(newParams);
}

BObj::CPtr<IImage> CMainBranchImagePreprocessor::Preprocess(IImage* image)
{
    BObjAssert(image != nullptr && params != nullptr);
    const BObj::CSize size = sizeOf(*image);
    // This exit comes before the gray conversion, so the caller gets its own object back with its
    // kind unchanged, not a copy.
    if(size == params->FrameSize) {
        return BObj::CPtr<IImage>(image);
    }
    const BObj::CSize fitted = CalculateFittedSize(size, *params);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    // The resolution shrinks with the pixels, so the physical size stays about the same.
    // Multiplying first matters in integer arithmetic: 300 * 216 / 2480 gives 26, while 216 / 2480
    // alone would be 0.
    const int xResolution = info->GetHorizontalResolution() * fitted.cx / size.cx;
    const int yResolution = info->GetVerticalResolution() * fitted.cy / size.cy;
    const BObj::CPtr<IImage> source =
        image->GetKind() == IK_BlackWhite ? ConvertImageToGray(image) : BObj::CPtr<IImage>(image);
    BObj::CPtr<IImage> result;
    StretchImageToSize(result, source.Ptr(), fitted, xResolution, yResolution, 0, nullptr);
    BObj::CSize current = sizeOf(*result);
    const BObj::CSize& frame = params->FrameSize;
    // The turn follows the stretch, because the fitted size is computed for the page's own
    // orientation. A 3508 x 2480 page is stretched to 306 x 216 and then turned to 216 x 306. A
    // square image or a square frame has no orientation and causes no turn.
    if(params->RotateToSizeOrientation &&
       ((isLandscape(current) && isPortrait(frame)) || (isPortrait(current) && isLandscape(frame)))) {
        result = turnBy90(result.Ptr());
        // The turn exchanges the sides, and both the frame comparison and the paste offsets need
        // the new ones.
        current = sizeOf(*result);
    }
    if(!params->PadToSize || current == frame) {
        return result;
    }
    // The canvas has one resolution for both axes. Taking the mean also makes it irrelevant
    // whether the turn exchanged the axes.
    const BObj::CPtr<IImage> canvas =
        makeCanvas(*services, result->GetKind(), frame, meanResolution(xResolution, yResolution));
    const BObj::CPoint offset(padOffset(frame.cx, current.cx), padOffset(frame.cy, current.cy));
    services->PasteImage(*result, *canvas, offset, 0);
    return canvas;
}

BObj::CSize CalculateFittedSize(const BObj::CSize& imageSize, const CResizeParams& params)
{
    if(!params.KeepAspectRatio) {
        return params.FrameSize;
    }
    checkSides(imageSize);
    const BObj::CSize& frame = params.FrameSize;
    // Longer side is matched with longer and shorter with shorter, so a page and its turned copy
    // get the same scale. A 2480 x 3508 page in a 216 x 384 frame has the candidates 0.087 and
    // 0.109; the smaller gives 216 x 306, which leaves 39 rows above and below when padded.
    const double scale =
        std::min(static_cast<double>(std::max(frame.cx, frame.cy)) / std::max(imageSize.cx, imageSize.cy),
                 static_cast<double>(std::min(frame.cx, frame.cy)) / std::min(imageSize.cx, imageSize.cy));
    return BObj::CSize(static_cast<int>(std::lround(imageSize.cx * scale)),
                       static_cast<int>(std::lround(imageSize.cy * scale)));
}

BObj::CPtr<IImage> PreprocessCropBranch(IImage* image, bool rotate)
{
    BObjAssert(image != nullptr);
    // Both steps share this record: the scaler reads RotateBy90 and LongerSideSize, the cropper
    // reads CropPosition, and both read CropSize.
    const BObj::CPtr<CCropParams> params = CreateDefaultCropParams();
    params->CropPosition = CP_Centre;
    params->RotateBy90 = rotate;
    const BObj::CPtr<IPreprocessor> scaler(new CBeforeCropPreprocessor);
    scaler->SetParams(params.Ptr());
    const BObj::CPtr<IImage> scaled = scaler->Preprocess(image);
    const BObj::CPtr<IPreprocessor> cropper(new CCropImagePreprocessor);
    cropper->SetParams(params.Ptr());
    return cropper->Preprocess(scaled.Ptr());
}

BObj::CPtr<IImage> PreprocessMainBranch(IImage* image)
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IPreprocessor> preprocessor(new CMainBranchImagePreprocessor);
    preprocessor->SetParams(CreateDefaultResizeParams().Ptr());
    return preprocessor->Preprocess(image);
}

} // namespace Image::ImageType
