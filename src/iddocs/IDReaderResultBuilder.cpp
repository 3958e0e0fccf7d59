#include "iddocs/IDReaderResultBuilder.h"
#include "iddocs/IDReaderContext.h"
#include "iddocs/StackedPagesConverter.h"
#include "features/ImageToGray.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"

namespace Image::IDReader {

namespace {

BObj::CPtr<ICompoundCoordinatesConverter> createCompoundConverter()
{
    const BObj::CPtr<ICompoundCoordinatesConverter> converter =
        BObj::CreateObject<ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    BObjAssert(converter != nullptr);
    return converter;
}

CIntegerQuadrangle pageQuadrangle(const CPageContext& page)
{
    const CPageLocation& location = page.GetLocation();
    return {location.Corners[0], location.Corners[1], location.Corners[2], location.Corners[3]};
}

// The image to cut the pages from and a blank canvas of its kind for them.
BObj::CPtr<IImage> createCanvas(BObj::CPtr<IImage>& cutSource, IImage* source, const BObj::CSize& canvasSize)
{
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    const int resolution = GetImageResolution(*source->GetInfo());
    BObj::CPtr<IImage> canvas;
    cutSource = source;
    switch(source->GetKind()) {
        case IK_BlackWhite:
            cutSource = ConvertImageToGray(source);
            services->CreateGrayImage(canvas, canvasSize.cx, canvasSize.cy, resolution, ICF_Writable);
            break;
        case IK_Gray:
            services->CreateGrayImage(canvas, canvasSize.cx, canvasSize.cy, resolution, ICF_Writable);
            break;
        case IK_Color:
            services->CreateColorImageWithFlags(canvas, canvasSize.cx, canvasSize.cy, resolution, ICF_Writable);
            break;
        default:
            BObj::GenerateInternalErrorHere();
    }
    return canvas;
}

BObj::CPtr<CImageInformation> createOnePageInformation(IImage* source, const CPageContext& page)
{
    const BObj::CPtr<ICompoundCoordinatesConverter> converter = createCompoundConverter();
    BObj::CPtr<IImage> pageImage;
    CutQuadrangleNaturalSize(pageImage, source, converter.Ptr(), pageQuadrangle(page));
    return BObj::CPtr<CImageInformation>(new CImageInformation(source, pageImage.Ptr(), converter.Ptr()));
}

BObj::CPtr<CImageInformation> createStackedInformation(IImage* source, const CImageContext& imageContext)
{
    const int count = imageContext.GetPagesCount();
    BObj::CArray<BObj::CSize> sizes;
    for(int i = 0; i < count; ++i) {
        sizes.Add(GetQuadrangleSize(pageQuadrangle(*imageContext.GetPage(i))));
    }
    const BObj::CSize pageSize = GetCommonPageSize(sizes);
    BObj::CPtr<IImage> cutSource;
    const BObj::CPtr<IImage> canvas = createCanvas(cutSource, source, BObj::CSize(pageSize.cx, pageSize.cy * count));
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObj::CArray<BObj::CPtr<ICoordinatesConverter>> pageConverters;
    for(int i = 0; i < count; ++i) {
        const BObj::CPtr<ICompoundCoordinatesConverter> converter = createCompoundConverter();
        BObj::CPtr<IImage> pageImage;
        CutQuadrangle(pageImage, cutSource.Ptr(), converter.Ptr(), pageQuadrangle(*imageContext.GetPage(i)), pageSize);
        services->PasteImage(*pageImage, *canvas, BObj::CPoint(0, i * pageSize.cy), 0);
        pageConverters.Add(BObj::CPtr<ICoordinatesConverter>(converter.Ptr()));
    }
    const BObj::CPtr<IImageInfo> info = source->GetInfo();
    const BObj::CPtr<ICoordinatesConverter> converter(
        new CStackedPagesConverter(pageConverters, BObj::CSize(info->GetWidth(), info->GetHeight()), pageSize));
    return BObj::CPtr<CImageInformation>(new CImageInformation(source, canvas.Ptr(), converter.Ptr()));
}

int roundedMean(long long sum, int count)
{
    const long long half = count / 2;
    return static_cast<int>((sum + (sum < 0 ? -half : half)) / count);
}

} // namespace

BObj::CSize GetCommonPageSize(const BObj::CArray<BObj::CSize>& pageSizes)
{
    BObjAssert(pageSizes.Size() > 0);
    long long width = 0;
    long long height = 0;
    for(int i = 0; i < pageSizes.Size(); ++i) {
        width += pageSizes[i].cx;
        height += pageSizes[i].cy;
    }
    return BObj::CSize(roundedMean(width, pageSizes.Size()), roundedMean(height, pageSizes.Size()));
}

CResultBuilder::CResultBuilder(CContext* context)
{
    BObjAssert(context != nullptr);
    const CImageContext* imageContext = context->GetImageContext().Ptr();
    BObjAssert(imageContext != nullptr && imageContext->GetPagesCount() >= 1);
    IImage* source = imageContext->GetImage().Ptr();
    imageInformation = imageContext->GetPagesCount() == 1 ? createOnePageInformation(source, *imageContext->GetPage(0))
                                                         : createStackedInformation(source, *imageContext);
}

void CResultBuilder::AddField(const BObj::CUnicodeString& name, const CFloatQuadrangle& corners, double confidence)
{
    fields.Add(BObj::CPtr<IFieldInformation>(new CFieldInformation(name, corners, imageInformation.Ptr(), confidence)));
}

BObj::CPtr<CResult> CResultBuilder::CreateResult(const BObj::CUnicodeString& documentName, int status) const
{
    return BObj::CPtr<CResult>(new CResult(documentName, imageInformation.Ptr(), fields, status));
}

} // namespace Image::IDReader
