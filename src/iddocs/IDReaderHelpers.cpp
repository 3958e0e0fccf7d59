#include "iddocs/IDReaderHelpers.h"
#include "frame/RequiredObject.h"
#include "iddocs/HypothesesClassifier.h"
#include "iddocs/IDDocumentModel.h"
#include "geometry/Numeric.h"
#include "toolset/ModuleServices.h"
#include "image/PerspectiveRemoval.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <cmath>

namespace Image::IDReader {

namespace {

double squaredDistance(const CFPoint& a, const CFPoint& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

double squaredDistance(const BObj::CPoint& a, const BObj::CPoint& b)
{
    const long long dx = static_cast<long long>(a.x) - b.x;
    const long long dy = static_cast<long long>(a.y) - b.y;
    return static_cast<double>(dx * dx + dy * dy);
}

} // namespace

BObj::CSize GetImageSize(const IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

void AppendIdentityStep(ICompoundCoordinatesConverter& converter, const BObj::CSize& size)
{
    const BObj::CPtr<ICoordinatesConvertersCreator> creator =
        CreateRequiredObject<ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    converter.AppendStep(creator->CreateIdentityConverter(size).Ptr());
}

int GetMeanSideLength(double squaredLength1, double squaredLength2)
{
    return Zentrope::Round((std::sqrt(squaredLength1) + std::sqrt(squaredLength2)) * 0.5);
}

BObj::CSize GetQuadrangleSize(const CIntegerQuadrangle& corners)
{
    return BObj::CSize(GetMeanSideLength(squaredDistance(corners[0], corners[1]), squaredDistance(corners[3], corners[2])),
        GetMeanSideLength(squaredDistance(corners[0], corners[3]), squaredDistance(corners[1], corners[2])));
}

std::pair<double, double> GetQuadrangleSize(const CFloatQuadrangle& corners)
{
    const double width =
        (std::sqrt(squaredDistance(corners[0], corners[1])) + std::sqrt(squaredDistance(corners[3], corners[2]))) * 0.5;
    const double height =
        (std::sqrt(squaredDistance(corners[0], corners[3])) + std::sqrt(squaredDistance(corners[1], corners[2]))) * 0.5;
    return {width, height};
}

CIntegerQuadrangle RoundQuadrangle(const CFloatQuadrangle& corners)
{
    CIntegerQuadrangle rounded;
    for(int i = 0; i < 4; ++i) {
        rounded[i] = BObj::CPoint(Zentrope::Round(corners[i].x), Zentrope::Round(corners[i].y));
    }
    return rounded;
}

void CutQuadrangle(BObj::CPtr<IImage>& result, IImage* image, ICompoundCoordinatesConverter* converter,
    const CIntegerQuadrangle& corners, const BObj::CSize& targetSize)
{
    BObjAssert(image != nullptr);
    BObjAssert(targetSize.cx >= 1 && targetSize.cy >= 1);
    const BObj::CPtr<IProjectiveTransformationParamsFactory> factory =
        BObj::CreateObject<IProjectiveTransformationParamsFactory>(u"Image.ProjectiveTransformationParamsFactory");
    BObjAssert(factory != nullptr);
    factory->SetTargetSize(targetSize);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const BObj::CPtr<IAlgorithm> algorithm =
        factory->CreateAlgorithm(BObj::CSize(info->GetWidth(), info->GetHeight()), corners.data(), false);
    ApplyAlgorithm(result, image, algorithm.Ptr(), converter);
}

void CutQuadrangleNaturalSize(BObj::CPtr<IImage>& result, IImage* image, ICompoundCoordinatesConverter* converter,
    const CIntegerQuadrangle& corners)
{
    BObjAssert(image != nullptr);
    CutQuadrangle(result, image, converter, corners, GetQuadrangleSize(corners));
}

void CutQuadrangleNaturalSize(BObj::CPtr<IImage>& result, IImage* image, ICompoundCoordinatesConverter* converter,
    const CFloatQuadrangle& corners)
{
    BObjAssert(image != nullptr);
    const auto [width, height] = GetQuadrangleSize(corners);
    CutQuadrangle(result, image, converter, RoundQuadrangle(corners),
        BObj::CSize(Zentrope::Round(width), Zentrope::Round(height)));
}

BObj::CSize GetCutSizeForHeight(double quadrangleWidth, double quadrangleHeight, int height)
{
    BObjAssert(height >= 1);
    const double h = quadrangleHeight < 1 ? 1.0 : quadrangleHeight;
    const int width = Zentrope::Round(height * quadrangleWidth / h);
    return BObj::CSize(width < 1 ? 1 : width, height);
}

BObj::CUnicodeString GetClassName(int classIndex, const CDocumentModel* model)
{
    BObjAssert(model != nullptr);
    BObjAssert(classIndex >= 0 && classIndex < model->GetClassCount());
    switch(classIndex) {
        case DC_NotField:
            return u"NotField";
        case DC_Combined:
            return u"Combined";
        default:
            return model->GetField(classIndex)->GetName();
    }
}

} // namespace Image::IDReader
