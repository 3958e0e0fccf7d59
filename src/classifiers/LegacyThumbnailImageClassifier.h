// The legacy thumbnail classifier and its trainer: black-and-white pages
// reduced to square gray thumbnails (LegacyThumbnails.h), scored and trained
// by the stretched-image engine (StretchedImageClassifier.h). They implement
// the thumbnail classifier family's interfaces, take only black-and-white
// images and their own pattern, and ignore classification and training
// parameters.
#pragma once
#include "classifiers/StretchedImageClassifier.h"
#include "classifiers/ThumbnailInterfaces.h"
#include "brioobj/Archive.h"
#include "brioobj/Array.h"

namespace Image {

inline constexpr const char16_t* LegacyThumbnailImageClassifierClassName = u"Image.LegacyThumbnailImageClassifier";
inline constexpr const char16_t* LegacyThumbnailImageClassifierTrainerClassName =
    u"Image.LegacyThumbnailImageClassifierTrainer";
inline constexpr const char16_t* ThumbnailImageTrainingResultClassName = u"Image.ThumbnailImageTrainingResultClassName";

class ILegacyThumbnailImageClassifierPattern : public IThumbnailImageClassifierPattern {
public:
    // Replaces the classes by those of the older form of training data (per
    // class a list of sample images with their regions; a class's images are
    // its samples' images, its id its slot). The archive must be loading
    // (a read never writes: internal error otherwise).
    virtual void ReadLegacyArchive(BObj::CArchive& archive) = 0;
};

// The trained pattern: per class its id and its representative thumbnails.
// Stored form, version 0: the slot count N, then for each slot i its index i,
// the class id and the image count with the images (the image services'
// form), and N again as the end mark. Loading takes the slots in order: an
// index other than the next slot or N, a count that the rest of the stream
// cannot hold, a negative image count or a gap is ERR_BAD_ARCHIVE, and a
// refused load (as a refused older form) leaves the pattern as it was.
class CThumbnailImageTrainingResult : public ILegacyThumbnailImageClassifierPattern {
public:
    CThumbnailImageTrainingResult() = default;
    explicit CThumbnailImageTrainingResult(BObj::CArray<CClassImages> classes) : classes(std::move(classes)) {}

    const BObj::CArray<CClassImages>& GetClasses() const { return classes; }
    void ReadLegacyArchive(BObj::CArchive& archive) override;
    void Serialize(BObj::CArchive& archive) override;

private:
    BObj::CArray<CClassImages> classes;
};

} // namespace Image
