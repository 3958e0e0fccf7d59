/*
 * Guards what the setters accept and moves a pattern to and from an archive. Serialize handles the
 * version and hands over to store or load, which must keep the same field order: type, point
 * count, points, name, image. load reads into local variables and changes the members only after
 * all of them have passed its checks.
 */
#include "logos/LogoPattern.h"
#include "logos/LogoFeatures.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

// The fewest bytes one stored point takes: its version, the point's version
// and 48 bytes of fields, the descriptor's version, flag and one count.
constexpr int MinimumPointBytes = 1 + 1 + 48 + 1 + 1 + 4;

BObj::CPtr<IImageServices> imageServices()
{
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObjAssert(services != nullptr);
    return services;
}

BObj::CSize imageSizeOf(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    BObjAssert(info != nullptr);
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

} // namespace

void CLogoPattern::SetFeaturePoints(const BObj::CArray<CFeaturePointWithDescriptor>& newPoints)
{
    newPoints.CopyTo(points);
    BObjAssert(!points.IsEmpty());
}

void CLogoPattern::SetName(const BObj::CUnicodeString& newName)
{
    name = newName;
    BObjAssert(!name.IsEmpty());
}

void CLogoPattern::SetImage(IImage* newImage)
{
    BObjAssert(newImage != nullptr);
    image = newImage;
}

void CLogoPattern::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        store(archive);
    } else {
        load(archive);
    }
}

void CLogoPattern::store(BObj::CArchive& archive)
{
    archive.WriteSmallValue(featureType);
    BObjAssert(!points.IsEmpty() && !name.IsEmpty() && image != nullptr);
    archive << points.Size();
    for(const CFeaturePointWithDescriptor& point : points) {
        StoreFeaturePointWithDescriptor(archive, point);
    }
    archive << name;
    imageServices()->StoreImageToArchive(archive, *image, true);
}

void CLogoPattern::load(BObj::CArchive& archive)
{
    const int loadedType = archive.ReadSmallValue();
    int count = 0;
    archive >> count;
    // One point takes at least 1 + 1 + 48 + 1 + 1 + 4 = 56 bytes, so a count of 1000 needs 56000
    // bytes still in the archive. The check must stay ahead of SetSize, or a damaged count would
    // size the array before anything refuses it.
    archive.CheckStoredCount(count, MinimumPointBytes);
    BObj::CArray<CFeaturePointWithDescriptor> loadedPoints;
    loadedPoints.SetSize(count);
    for(CFeaturePointWithDescriptor& point : loadedPoints) {
        LoadFeaturePointWithDescriptor(archive, point);
    }
    BObj::CUnicodeString loadedName;
    archive >> loadedName;
    BObj::CPtr<IImage> loaded;
    imageServices()->LoadImageFromArchive(loaded, archive);
    // The order of the tests matters: imageSizeOf dereferences the image, so the null test has to
    // come first and end the condition.
    if(loadedPoints.IsEmpty() || loadedName.IsEmpty() || loaded == nullptr ||
       !AreStoredLogoPointsUsable(loadedType, loadedPoints, imageSizeOf(*loaded))) {
        archive.GenerateBadArchive();
    }
    featureType = loadedType;
    loadedPoints.MoveTo(points);
    name = loadedName;
    image = loaded;
}

BOBJ_REGISTER_CLASS(CLogoPattern, u"Image.Analysis.LogoPattern");

} // namespace Image
