/*
 * Holds a learned template's points and moves them to and from an archive. Serialize picks the
 * direction; store and load walk the same fields in the same order, so a change to one needs the
 * same change in the other. Loading gathers and checks the data in local variables and replaces
 * the members at the end.
 */
#include "logos/OfficialDocumentPattern.h"
#include "logos/OfficialDocumentTools.h"
#include "logos/StoredFeatureChecks.h"
#include "image/ImageServices.h"
#include "features/PointDescriptor.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <cmath>

namespace Image {

namespace {

constexpr int SIFTDescriptorFloats = 128;
// The point values of a stored feature, before its descriptor.
constexpr int StoredPointBytes = 48;

// Five doubles and two ints make up the 48 of StoredPointBytes; a field added here must also go
// into loadPoint and that constant.
void storePoint(BObj::CArchive& archive, const CFeaturePoint& point)
{
    archive << point.Position.x << point.Position.y << point.Size << point.Angle << point.Octave << point.Response
            << point.ClassId;
}

CFeaturePoint loadPoint(BObj::CArchive& archive)
{
    CFeaturePoint point;
    archive >> point.Position.x >> point.Position.y >> point.Size >> point.Angle >> point.Octave >> point.Response
        >> point.ClassId;
    return point;
}

// The prepared template was an image the image module could read: its
// pixels stay within the image-file pixel limit.
bool isTemplateSize(int width, int height)
{
    // The product is widened before multiplying: 50000 x 50000 is 2500000000, more than a 32-bit
    // int holds.
    return width >= 1 && height >= 1 &&
           static_cast<long long>(width) * height <= GetImageFilePixelLimit();
}

} // namespace

COfficialDocumentPatternImpl::COfficialDocumentPatternImpl(int type, int imageWidth, int imageHeight) :
    featureType(type), width(imageWidth), height(imageHeight)
{
}

void COfficialDocumentPatternImpl::SetFeatures(const BObj::CArray<CFeaturePointWithDescriptor>& newFeatures)
{
    newFeatures.CopyTo(features);
}

void COfficialDocumentPatternImpl::Serialize(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        store(archive);
    } else {
        load(archive);
    }
}

void COfficialDocumentPatternImpl::store(BObj::CArchive& archive) const
{
    archive << width << height;
    archive.WriteSmallValue(featureType);
    // A pattern without features can be stored, but load refuses its count of 0.
    archive << features.Size();
    for(const CFeaturePointWithDescriptor& feature : features) {
        BObjAssert(feature.Descriptor != nullptr);
        storePoint(archive, feature.Point);
        BObj::CPtr<IPointDescriptor> descriptor = feature.Descriptor;
        descriptor->Serialize(archive);
    }
}

void COfficialDocumentPatternImpl::load(BObj::CArchive& archive)
{
    int loadedWidth = 0;
    int loadedHeight = 0;
    archive >> loadedWidth >> loadedHeight;
    const int loadedType = archive.ReadSmallValue();
    int count = 0;
    archive >> count;
    // The size has to be checked before the loop tests points against it. The code after each
    // refusal relies on GenerateBadArchive not returning.
    if(!isTemplateSize(loadedWidth, loadedHeight) || loadedType != OfficialDocumentSIFTFeatures || count < 1) {
        archive.GenerateBadArchive();
    }
    // A feature takes more than these 48 bytes, as its descriptor follows, so this is a lower
    // bound: a count of 1000 needs at least 48000 bytes. Checked first, so that a damaged count
    // cannot drive the loop.
    archive.CheckStoredCount(count, StoredPointBytes);
    BObj::CArray<CFeaturePointWithDescriptor> loaded;
    for(int i = 0; i < count; ++i) {
        const CFeaturePoint point = loadPoint(archive);
        const BObj::CPtr<CPointDescriptor> descriptor(new CPointDescriptor);
        descriptor->Serialize(archive);
        if(!IsStoredPointInside(point, BObj::CSize(loadedWidth, loadedHeight)) ||
           !IsStoredUnitFloatDescriptor(*descriptor, SIFTDescriptorFloats)) {
            archive.GenerateBadArchive();
        }
        loaded.Add(CFeaturePointWithDescriptor{point, descriptor.Ptr()});
    }
    // Reached only when each feature has passed its checks; assigning any member earlier could
    // leave a mix of old and new data.
    width = loadedWidth;
    height = loadedHeight;
    featureType = loadedType;
    loaded.MoveTo(features);
}

BOBJ_REGISTER_CLASS(COfficialDocumentPatternImpl, OfficialDocumentPatternClassName);

} // namespace Image
