// The SegLinks text detector's interface ("Image.Analysis.SegLinks") and its
// table of trained models. The detector finds text lines with one of eleven
// networks chosen by the parameters' model kind and gives out one record per
// line in the coordinates of the given image.
#pragma once
#include "textdetect/SegLinksParams.h"
#include "textdetect/SegLinksTextLine.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include <array>

namespace Image {

inline constexpr const char16_t* SegLinksClassName = u"Image.Analysis.SegLinks";

// The model file of kind k is SegLinksModelNames[k] followed by SegLinksModelFileSuffix.
inline constexpr std::array<const char16_t*, 11> SegLinksModelNames = {
    u"SegLinksBasicMnv2",
    u"SegLinksFastMnv2",
    u"SegLinksAccurateMnv2",
    u"SegLinksVgg",
    u"SegLinksQmxMnv2",
    u"SegLinksPassportRuMnv2",
    u"SegLinksPassportRuClassificationMnv2",
    u"SegLinksIDsMnv2",
    u"SegLinksIDsMnv2Small",
    u"SegLinksDA",
    u"SegLinksDAHW",
};
inline constexpr const char16_t* SegLinksModelFileSuffix = u".cnnmodel";

// The table's name of the model kind, or null for a kind outside the table.
inline const char16_t* FindSegLinksModelName(int modelKind)
{
    return modelKind >= 0 && modelKind < static_cast<int>(SegLinksModelNames.size())
        ? SegLinksModelNames[static_cast<std::size_t>(modelKind)]
        : nullptr;
}

// Lines post-processing modes of the parameters.
enum TSegLinksLinesPostprocessing {
    SLP_None = 0,
    // The pieces of a line are merged into one line, in reading order.
    SLP_MergeWords = 1,
    // Then every line is rebuilt towards its vanishing point.
    SLP_CorrectByVanishingPoints = 2,
    // Then lines on one text line are merged and corrected once more.
    SLP_MergeLines = 3,
};

// Every failure is an internal error; the runner's, the post-processing's and
// the image module's own failures pass through. After a failure inside a
// detection the array may hold some of the lines.
class ISegLinks : public virtual BObj::IObject {
public:
    // Appends one record per detected line to the empty array: loads the model
    // of the parameters (null: the defaults of
    // "Image.Analysis.SegLinksDetectorParams"), detects and forgets the
    // parameters again. The image is borrowed for the call.
    virtual void Detect(IImage* image, ISegLinksDetectorParams* params, BObj::CArray<CSegLinksDetectedLine>& lines) = 0;
    // Loads the model of the parameters (null: the defaults) and takes over
    // their values for the detections that follow; a second call replaces
    // both.
    virtual void SetParams(ISegLinksDetectorParams* params) = 0;
    // The full records (boxes in working-image pixels, class probabilities)
    // with the values of the last SetParams, which must have been called.
    virtual void DetectTextLines(IImage* image, BObj::CArray<CSegLinksTextLine>& lines) = 0;
};

} // namespace Image
