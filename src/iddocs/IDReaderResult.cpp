#include "iddocs/IDReaderResult.h"
#include "geometry/Numeric.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <cmath>

namespace Image::IDReader {

namespace {

constexpr int MaxStatus = 2;

void checkCornerIndex(int index)
{
    BObjAssert(index >= 0 && index < 4);
}

BObj::CPoint roundPoint(const CFPoint& p)
{
    return BObj::CPoint(Zentrope::Round(p.x), Zentrope::Round(p.y));
}

BObj::CPtr<IRegion> createPolygonRegion(const CIntegerQuadrangle& corners)
{
    const BObj::CPtr<IRegion> region = BObj::CreateObject<IRegion>(u"Image.Region");
    BObjAssert(region != nullptr);
    region->SetPolygon(corners.data(), 4);
    return region;
}

// Stored corners may lie outside the source image (lines are enlarged), but
// not farther than one image size: the field's region is made of them.
bool isPlausibleCorner(const CFPoint& corner, const BObj::CSize& sourceSize)
{
    const auto within = [](double v, int side) { return std::isfinite(v) && v >= -side && v <= 2.0 * side; };
    return within(corner.x, sourceSize.cx) && within(corner.y, sourceSize.cy);
}

void serializeCorner(BObj::CArchive& archive, CFPoint& corner)
{
    archive.Serialize(corner.x);
    archive.Serialize(corner.y);
}

} // namespace

CImageInformation::CImageInformation(IImage* source, IImage* result, ICoordinatesConverter* resultConverter) :
    sourceImage(source), resultImage(result), converter(resultConverter)
{
    BObjAssert(source != nullptr && result != nullptr && resultConverter != nullptr);
}

CFieldInformation::CFieldInformation(const BObj::CUnicodeString& fieldName, const CFloatQuadrangle& fieldCorners,
    CImageInformation* information, double fieldConfidence) :
    name(fieldName), corners(fieldCorners), imageInformation(information), confidence(fieldConfidence)
{
    BObjAssert(information != nullptr);
    region = createPolygonRegion(RoundQuadrangle(corners));
}

CFPoint CFieldInformation::GetCorner(int index) const
{
    checkCornerIndex(index);
    return corners[index];
}

BObj::CPoint CFieldInformation::GetRoundedCorner(int index) const
{
    return roundPoint(GetCorner(index));
}

CFPoint CFieldInformation::GetResultCorner(int index) const
{
    CFPoint corner = GetCorner(index);
    imageInformation->GetConverter()->ConvertFloatPoint(corner.x, corner.y);
    return corner;
}

BObj::CPoint CFieldInformation::GetRoundedResultCorner(int index) const
{
    return roundPoint(GetResultCorner(index));
}

void CFieldInformation::CutImage(BObj::CPtr<IImage>& result, int height, ICompoundCoordinatesConverter* converter) const
{
    IImage* source = imageInformation->GetSourceImage();
    if(height == -1) {
        CutQuadrangleNaturalSize(result, source, converter, corners);
        return;
    }
    BObjAssert(height >= 1);
    const auto [width, quadrangleHeight] = GetQuadrangleSize(corners);
    CutQuadrangle(result, source, converter, RoundQuadrangle(corners),
        GetCutSizeForHeight(width, quadrangleHeight, height));
}

CResult::CResult(const BObj::CUnicodeString& name, CImageInformation* information,
    const BObj::CArray<BObj::CPtr<IFieldInformation>>& resultFields, int resultStatus) :
    documentName(name), imageInformation(information), status(resultStatus)
{
    BObjAssert(information != nullptr);
    BObjAssert(resultStatus >= 0 && resultStatus <= MaxStatus);
    for(int i = 0; i < resultFields.Size(); ++i) {
        BObjAssert(resultFields[i] != nullptr);
        fields.Add(resultFields[i]);
    }
}

BObj::CPtr<IFieldInformation> CResult::GetField(int index) const
{
    BObjAssert(index >= 0 && index < fields.Size());
    return fields[index];
}

void CResult::CutImage(BObj::CPtr<IImage>& result, const BObj::CPoint corners[4], int height,
    ICompoundCoordinatesConverter* converter) const
{
    BObjAssert(corners != nullptr);
    const CIntegerQuadrangle quadrangle{corners[0], corners[1], corners[2], corners[3]};
    IImage* source = imageInformation->GetSourceImage();
    if(height == -1) {
        CutQuadrangleNaturalSize(result, source, converter, quadrangle);
        return;
    }
    BObjAssert(height >= 1);
    const BObj::CSize size = GetQuadrangleSize(quadrangle);
    CutQuadrangle(result, source, converter, quadrangle, GetCutSizeForHeight(size.cx, size.cy, height));
}

void CResult::CutResultImageArea(BObj::CPtr<IImage>& result, const BObj::CPoint corners[4], int height,
    ICompoundCoordinatesConverter* converter) const
{
    BObjAssert(corners != nullptr);
    BObj::CPoint sourceCorners[4];
    for(int i = 0; i < 4; ++i) {
        sourceCorners[i] = corners[i];
        imageInformation->GetConverter()->ConvertPointBack(&sourceCorners[i], false);
    }
    CutImage(result, sourceCorners, height, converter);
}

void CResult::Store(BObj::CArchive& archive) const
{
    BObjAssert(archive.IsStoring());
    archive.SerializeVersion(0);
    archive.WriteObject(imageInformation->GetConverter());
    archive << documentName;
    archive.WriteSmallValue(status);
    archive.WriteSmallValue(fields.Size());
    for(int i = 0; i < fields.Size(); ++i) {
        const IFieldInformation& field = *fields[i];
        archive.SerializeVersion(0);
        archive << field.GetName();
        archive << field.GetConfidence();
        for(int corner = 0; corner < 4; ++corner) {
            CFPoint point = field.GetCorner(corner);
            serializeCorner(archive, point);
        }
    }
}

BObj::CPtr<CResult> LoadResult(BObj::CArchive& archive, IImage* sourceImage, IImage* resultImage)
{
    BObjAssert(archive.IsLoading());
    BObjAssert(sourceImage != nullptr && resultImage != nullptr);
    archive.SerializeVersion(0);
    // Stored bytes name the class: another class or the null marker is bad data.
    const BObj::CPtr<BObj::IObject> stored = archive.ReadObject();
    const BObj::CPtr<ICoordinatesConverter> converter(dynamic_cast<ICoordinatesConverter*>(stored.Ptr()));
    if(converter == nullptr) {
        archive.GenerateBadArchive();
    }
    const BObj::CPtr<IImageInfo> sourceInfo = sourceImage->GetInfo();
    const BObj::CPtr<IImageInfo> resultInfo = resultImage->GetInfo();
    if(converter->GetSourceSize() != BObj::CSize(sourceInfo->GetWidth(), sourceInfo->GetHeight())
        || converter->GetResultSize() != BObj::CSize(resultInfo->GetWidth(), resultInfo->GetHeight())) {
        archive.GenerateBadArchive();
    }
    const BObj::CPtr<CImageInformation> information(new CImageInformation(sourceImage, resultImage, converter.Ptr()));
    BObj::CUnicodeString documentName;
    archive >> documentName;
    const int status = archive.ReadSmallValue();
    if(status < 0 || status > MaxStatus) {
        archive.GenerateBadArchive();
    }
    const int fieldCount = archive.ReadSmallValue();
    // A field takes at least its version, an empty name, the confidence and the corners.
    archive.CheckStoredCount(fieldCount, 1 + 1 + 8 + 64);
    BObj::CArray<BObj::CPtr<IFieldInformation>> fields;
    for(int i = 0; i < fieldCount; ++i) {
        archive.SerializeVersion(0);
        BObj::CUnicodeString name;
        double confidence = 0.0;
        archive >> name >> confidence;
        CFloatQuadrangle corners;
        for(CFPoint& corner : corners) {
            serializeCorner(archive, corner);
            if(!isPlausibleCorner(corner, converter->GetSourceSize())) {
                archive.GenerateBadArchive();
            }
        }
        fields.Add(BObj::CPtr<IFieldInformation>(new CFieldInformation(name, corners, information.Ptr(), confidence)));
    }
    return BObj::CPtr<CResult>(new CResult(documentName, information.Ptr(), fields, status));
}

} // namespace Image::IDReader
