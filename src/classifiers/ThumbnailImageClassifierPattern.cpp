#include "classifiers/ThumbnailImageClassifierPattern.h"
#include "classifiers/StoredSlots.h"
#include "classifiers/ThumbnailParams.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"

namespace Image {

void CThumbnailClassEntry::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(1);
    archive.Serialize(ClassId);
    if(archive.IsStoring()) {
        archive << Thumbnails.Size();
        for(const BObj::CPtr<CThumbnailImage>& thumbnail : Thumbnails) {
            BObjAssert(thumbnail != nullptr);
            thumbnail->Serialize(archive);
        }
        return;
    }
    int count = 0;
    archive >> count;
    if(count < 0) {
        archive.GenerateBadArchive();
    }
    Thumbnails.DeleteAll();
    // Added one by one: a count larger than the stream holds ends in a bad
    // archive at the first missing thumbnail.
    for(int i = 0; i < count; ++i) {
        const BObj::CPtr<CThumbnailImage> thumbnail(new CThumbnailImage);
        thumbnail->Serialize(archive);
        Thumbnails.Add(thumbnail);
    }
}

CThumbnailImageClassifierPattern::CThumbnailImageClassifierPattern(const CThumbnailParams& params)
    : thumbnailParams(params)
{
}

void CThumbnailImageClassifierPattern::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(1);
    SerializeThumbnailParams(archive, thumbnailParams);
    if(!thumbnailParams.IsValid()) {
        archive.GenerateBadArchive();
    }
    if(archive.IsStoring()) {
        storeClasses(archive);
    } else {
        loadClasses(archive);
    }
}

void CThumbnailImageClassifierPattern::storeClasses(BObj::CArchive& archive)
{
    archive << classes.Size();
    for(int i = 0; i < classes.Size(); ++i) {
        if(classes[i] != nullptr) {
            archive << i;
            classes[i]->Serialize(archive);
        }
    }
    archive << classes.Size();
}

void CThumbnailImageClassifierPattern::loadClasses(BObj::CArchive& archive)
{
    classes.DeleteAll();
    // A count beyond the stream ends at the first missing slot.
    ReadStoredSlots(archive, 0, [&] {
        classes.Add(new CThumbnailClassEntry);
        classes.Last()->Serialize(archive);
    });
}

BOBJ_REGISTER_CLASS(CThumbnailImageClassifierPattern, u"Image.ThumbnailImageClassifierPattern");

} // namespace Image
