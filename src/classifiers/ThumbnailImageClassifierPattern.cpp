#include "classifiers/ThumbnailImageClassifierPattern.h"
#include "classifiers/StoredSlots.h"
#include "classifiers/ThumbnailParams.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"
#include "brioobj/Errors.h"
#include <utility>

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

namespace {

// What the classifier needs of a loaded class: an identifier it may report
// (-1 means none) and thumbnails no larger than the ones it makes of pages
// (in the box of the fit-to-box mode).
bool isUsableEntry(const CThumbnailClassEntry& entry, const CThumbnailParams& params)
{
    if(entry.ClassId == -1) {
        return false;
    }
    if(params.SizeMode != TSM_FitToBox) {
        return true;
    }
    for(const BObj::CPtr<CThumbnailImage>& thumbnail : entry.Thumbnails) {
        const BObj::CPtr<IImageInfo> info = thumbnail->GetImage()->GetInfo();
        if(info->GetWidth() > params.Width || info->GetHeight() > params.Height) {
            return false;
        }
    }
    return true;
}

} // namespace

CThumbnailImageClassifierPattern::CThumbnailImageClassifierPattern(const CThumbnailParams& params)
    : thumbnailParams(params)
{
}

void CThumbnailImageClassifierPattern::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(1);
    if(archive.IsStoring()) {
        SerializeThumbnailParams(archive, thumbnailParams);
        if(!thumbnailParams.IsValid()) {
            archive.GenerateBadArchive();
        }
        storeClasses(archive);
        return;
    }
    // Read whole before anything is replaced: a refused load leaves the
    // pattern as it was.
    CThumbnailParams params = thumbnailParams;
    SerializeThumbnailParams(archive, params);
    if(!params.IsValid()) {
        archive.GenerateBadArchive();
    }
    BObj::CPointerArray<CThumbnailClassEntry> loaded = loadClasses(archive);
    if(params.SizeMode == TSM_FitToBox ? static_cast<long long>(params.Width) * params.Height > MaxThumbnailPixels
                                        : params.Resolution > MaxThumbnailResolution) {
        archive.GenerateBadArchive();
    }
    for(int i = 0; i < loaded.Size(); ++i) {
        if(!isUsableEntry(*loaded[i], params)) {
            archive.GenerateBadArchive();
        }
    }
    thumbnailParams = params;
    classes = std::move(loaded);
}

void CThumbnailImageClassifierPattern::storeClasses(BObj::CArchive& archive) const
{
    archive << classes.Size();
    for(int i = 0; i < classes.Size(); ++i) {
        // Every slot is stored: the loader accepts no gaps.
        BObjAssert(classes[i] != nullptr);
        archive << i;
        classes[i]->Serialize(archive);
    }
    archive << classes.Size();
}

BObj::CPointerArray<CThumbnailClassEntry> CThumbnailImageClassifierPattern::loadClasses(BObj::CArchive& archive)
{
    BObj::CPointerArray<CThumbnailClassEntry> loaded;
    // A count beyond the stream ends at the first missing slot.
    ReadStoredSlots(archive, 0, [&] {
        loaded.Add(new CThumbnailClassEntry);
        loaded.Last()->Serialize(archive);
    });
    return loaded;
}

BOBJ_REGISTER_CLASS(CThumbnailImageClassifierPattern, u"Image.ThumbnailImageClassifierPattern");

} // namespace Image
