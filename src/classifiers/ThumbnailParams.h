// The parameter classes of the thumbnail classifier:
// "Image.ThumbnailImageClassificationParams" for classification and
// "Image.ThumbnailImageClassifierTrainingParams" for training, with their
// stored forms (docs/archive-format.md).
#pragma once
#include "classifiers/ThumbnailInterfaces.h"

namespace BObj {
class CArchive;
}

namespace Image {

class CThumbnailImageClassificationParams : public IThumbnailImageClassificationParams {
public:
    void SetAlignmentMode(int mode) override { alignmentMode = mode; }
    int GetAlignmentMode() const override { return alignmentMode; }
    void SetUseRotations(bool use) override { useRotations = use; }
    bool GetUseRotations() const override { return useRotations; }

    // Version 1: the alignment mode (compact integer, 0 to 2 when storing
    // and when loading), the use-rotations flag (from version 1; version 0
    // loads false).
    void Serialize(BObj::CArchive& archive) override;

private:
    int alignmentMode = TAM_Reduced;
    bool useRotations = false;
};

class CThumbnailImageClassifierTrainingParams : public IThumbnailImageClassifierTrainingParams {
public:
    void SetThumbnailParams(const CThumbnailParams& params) override;
    CThumbnailParams GetThumbnailParams() const override { return thumbnailParams; }
    int GetMaxThumbnailsPerClass() const override { return maxThumbnailsPerClass; }
    void SetMaxThumbnailsPerClass(int limit) override;

    // Version 1: the size mode (compact integer, 0 or 1), width, height and
    // resolution (ints), the thumbnail limit (int, from version 1; version 0
    // loads -1). An invalid record or limit is refused after loading.
    void Serialize(BObj::CArchive& archive) override;

private:
    CThumbnailParams thumbnailParams;
    int maxThumbnailsPerClass = -1;
};

// -1 or at least 1.
inline bool IsValidThumbnailLimit(int limit)
{
    return limit == -1 || limit >= 1;
}

// The size mode (compact integer, 0 or 1 when storing and loading), width,
// height and resolution; the caller checks the record. Shared by the
// training parameters and the pattern.
void SerializeThumbnailParams(BObj::CArchive& archive, CThumbnailParams& params);

} // namespace Image
