/*
 * Classifies black-and-white pages by comparing their thumbnails with those of each trained class.
 * The trainer groups page thumbnails by class id, and its Train wraps the engine's output in a
 * pattern object; the classifier takes that pattern once and then scores pages against it. The
 * pattern is the only state passed between the two, and it can be stored, loaded or read from the
 * older training data. A page too small for a thumbnail is not an error on either side.
 */
#include "classifiers/LegacyThumbnailImageClassifier.h"
#include "classifiers/LegacyThumbnails.h"
#include "classifiers/StoredSlots.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include "image/Region.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <map>

namespace Image {

namespace {

// A stored slot takes at least its index and an item count.
constexpr int MinimumSlotBytes = 8;

BObj::CPtr<IImageServices> imageServices()
{
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    return services;
}

// Counts each item as at least one byte, so an impossible count is refused before the caller
// starts its loop.
int readItemCount(BObj::CArchive& archive)
{
    int count = 0;
    archive >> count;
    archive.CheckStoredCount(count, 1);
    return count;
}

void requireBlackWhite(IImage* image)
{
    BObjAssert(image != nullptr && image->GetKind() == IK_BlackWhite);
}

// SetPattern must be called exactly once before Classify; a second pattern needs a new classifier
// object.
class CLegacyThumbnailImageClassifier : public IThumbnailImageClassifier {
public:
    void SetPattern(IThumbnailImageClassifierPattern* newPattern) override
    {
        BObjAssert(pattern == nullptr);
        auto* own = dynamic_cast<CThumbnailImageTrainingResult*>(newPattern);
        BObjAssert(own != nullptr);
        pattern = own;
    }

    void Classify(IImage* image, IThumbnailImageClassificationParams*,
        BObj::CArray<CThumbnailClassificationResult>& results, IProgressCallback*) override
    {
        requireBlackWhite(image);
        BObjAssert(pattern != nullptr);
        // Results are appended and then sorted as a whole, so entries left from an earlier call
        // would be mixed in.
        BObjAssert(results.IsEmpty());
        const BObj::CPtr<IImage> thumbnail = LegacyThumbnails::CreateThumbnail(image);
        // The page is too small to be reduced; the caller gets an empty result list.
        if(thumbnail == nullptr) {
            return;
        }
        const BObj::CArray<CClassImages>& classes = pattern->GetClasses();
        BObj::CArray<int> scores;
        CStretchedImageClassifier::Classify(classes, thumbnail.Ptr(), scores);
        BObjAssert(scores.Size() == classes.Size());
        for(int i = 0; i < classes.Size(); ++i) {
            // A score of 0 means the class is not reported, so the list may be shorter than the
            // class list or empty. Scores match classes by position, which is why the id is taken
            // here, before sorting.
            if(scores[i] != 0) {
                results.Add(CThumbnailClassificationResult(scores[i], classes[i].ClassId));
            }
        }
        SortByConfidence(results);
    }

private:
    BObj::CPtr<CThumbnailImageTrainingResult> pattern;
};

// Keeps classes in order of first appearance, with a map from class id to position in that list.
class CLegacyThumbnailImageClassifierTrainer : public IThumbnailImageClassifierTrainer {
public:
    void SetParams(IThumbnailImageClassifierTrainingParams*) override {}

    void AddImage(IImage* image, int classId) override
    {
        requireBlackWhite(image);
        BObjAssert(classId != -1);
        // For a known id the new position is ignored and the existing one returned: ids 12, 5, 12
        // go to positions 0, 1, 0.
        auto [place, added] = classIndex.try_emplace(classId, classes.Size());
        if(added) {
            classes.Add(CTrainingClass{classId, {}});
        }
        const BObj::CPtr<IImage> thumbnail = LegacyThumbnails::CreateThumbnail(image);
        // The class was registered above even when its page gives no thumbnail, so it still takes
        // part in Train with an empty list.
        if(thumbnail != nullptr) {
            classes[place->second].Thumbnails.Add(thumbnail);
        }
    }

    BObj::CPtr<IThumbnailImageClassifierPattern> Train(IProgressCallback*) override
    {
        BObj::CArray<CClassImages> trained = CStretchedImageClassifier::TrainClasses(classes);
        BObjAssert(trained.Size() == classes.Size());
        return BObj::CPtr<IThumbnailImageClassifierPattern>(new CThumbnailImageTrainingResult(std::move(trained)));
    }

private:
    BObj::CArray<CTrainingClass> classes;
    std::map<int, int> classIndex;
};

} // namespace

void CThumbnailImageTrainingResult::Serialize(BObj::CArchive& archive)
{
    BObjAssert(archive.SerializeVersion(0) == 0);
    if(archive.IsStoring()) {
        archive << classes.Size();
        const BObj::CPtr<IImageServices> services = imageServices();
        for(int i = 0; i < classes.Size(); ++i) {
            // The index is written although it follows from the order, because loading checks it
            // against the slot it expects next.
            archive << i << classes[i].ClassId << classes[i].Images.Size();
            for(const BObj::CPtr<IImage>& image : classes[i].Images) {
                services->StoreImageToArchive(archive, *image, true);
            }
        }
        // Slot indexes end at N - 1, so N cannot be taken for another slot. Two classes give 2,
        // slot 0, slot 1, 2.
        archive << classes.Size();
        return;
    }
    const BObj::CPtr<IImageServices> services = imageServices();
    BObj::CArray<CClassImages> loaded;
    // The callback reads only what follows the slot index. The minimum of 8 bytes is a lower bound
    // here, as this form also holds a class id.
    ReadStoredSlots(archive, MinimumSlotBytes, [&] {
        CClassImages entry;
        archive >> entry.ClassId;
        const int images = readItemCount(archive);
        for(int j = 0; j < images; ++j) {
            BObj::CPtr<IImage> image;
            services->LoadImageFromArchive(image, archive);
            entry.Images.Add(image);
        }
        loaded.Add(entry);
    });
    // Reached only after all slots and the end mark were accepted, so a failed load does not touch
    // the current classes.
    loaded.MoveTo(classes);
}

void CThumbnailImageTrainingResult::ReadLegacyArchive(BObj::CArchive& archive)
{
    BObjAssert(archive.IsLoading());
    const BObj::CPtr<IImageServices> services = imageServices();
    BObj::CArray<CClassImages> loaded;
    ReadStoredSlots(archive, MinimumSlotBytes, [&] {
        CClassImages entry;
        // The older form holds no class ids. The entry is not yet added, so the list's size is
        // this slot's number: 0 for the first, 1 for the second.
        entry.ClassId = loaded.Size();
        const int samples = readItemCount(archive);
        for(int j = 0; j < samples; ++j) {
            BObj::CPtr<IImage> image;
            services->LoadImageFromArchive(image, archive);
            BObj::CPtr<IRegion> region;
            // The region is not kept, but it has to be read to bring the archive to the next
            // sample.
            services->LoadRegionFromArchive(region, archive);
            entry.Images.Add(image);
        }
        loaded.Add(entry);
    });
    loaded.MoveTo(classes);
}

BOBJ_REGISTER_CLASS(CLegacyThumbnailImageClassifier, LegacyThumbnailImageClassifierClassName);
BOBJ_REGISTER_CLASS(CLegacyThumbnailImageClassifierTrainer, LegacyThumbnailImageClassifierTrainerClassName);
BOBJ_REGISTER_CLASS(CThumbnailImageTrainingResult, ThumbnailImageTrainingResultClassName);

} // namespace Image
