// The thumbnail classifier's pattern, "Image.ThumbnailImageClassifierPattern":
// the thumbnail geometry and, per class, the representative thumbnails the
// trainer chose (largest cluster first). Filled once by the trainer or by
// loading, then only read.
#pragma once
#include "classifiers/ThumbnailImageProcessor.h"
#include "classifiers/ThumbnailInterfaces.h"
#include "brioobj/PointerArray.h"

namespace Image {

struct CThumbnailClassEntry {
    int ClassId = -1;
    BObj::CArray<BObj::CPtr<CThumbnailImage>> Thumbnails;

    // Version 1: the class (int), the count (int) and the thumbnails in
    // their own form. Storing an empty thumbnail slot is an internal error.
    void Serialize(BObj::CArchive& archive);
};

// The finest thumbnail resolution a loaded pattern may ask for, in dots per
// inch: thumbnails reduce pages, and a finer one would enlarge every page
// the classifier is given (a page of 300 dpi by the factor resolution / 300).
inline constexpr int MaxThumbnailResolution = 600;

class CThumbnailImageClassifierPattern : public IThumbnailImageClassifierPattern {
public:
    CThumbnailImageClassifierPattern() = default;
    explicit CThumbnailImageClassifierPattern(const CThumbnailParams& params);

    CThumbnailParams GetThumbnailParams() const { return thumbnailParams; }
    BObj::CPointerArray<CThumbnailClassEntry>& GetClasses() { return classes; }
    const BObj::CPointerArray<CThumbnailClassEntry>& GetClasses() const { return classes; }

    // Version 1: the thumbnail record as the training parameters store it
    // (refused with ERR_BAD_ARCHIVE when invalid, storing or loading), then
    // the class list: the slot count, every slot's index and entry (an
    // empty slot is an internal error when storing), and the count again.
    // Loading accepts only the consecutive slots 0..count-1, each filled,
    // never sizes anything by a stored number, and leaves the pattern as it
    // was when refused. It also refuses what the classifier cannot use: the
    // class -1, in the fit-to-box mode a box of more than MaxThumbnailPixels
    // or a thumbnail wider or taller than the box, and in the resolution mode
    // a resolution above MaxThumbnailResolution.
    void Serialize(BObj::CArchive& archive) override;

private:
    CThumbnailParams thumbnailParams;
    BObj::CPointerArray<CThumbnailClassEntry> classes;

    void storeClasses(BObj::CArchive& archive) const;
    static BObj::CPointerArray<CThumbnailClassEntry> loadClasses(BObj::CArchive& archive);
};

} // namespace Image
