// The module's classes of the SegLinks detector's parameters
// ("Image.Analysis.SegLinksDetectorParams") and of what a trained SegLinks
// network carries as its storage's metaparameters
// ("Image.Analysis.FindText.SeglinksMetaparams"). Hosts include only
// SegLinksParams.h, so that no call through the interface is bound to these.
#pragma once
#include "textdetect/SegLinksParams.h"
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include "brioobj/UnicodeString.h"

namespace Image {

class CSegLinksDetectorParams : public ISegLinksDetectorParams {
public:
    double GetSegmentThreshold() const override { return segmentThreshold; }
    void SetSegmentThreshold(double value) override { segmentThreshold = value; }
    double GetLinkThreshold() const override { return linkThreshold; }
    void SetLinkThreshold(double value) override { linkThreshold = value; }
    int GetLinesPostprocessing() const override { return linesPostprocessing; }
    void SetLinesPostprocessing(int value) override { linesPostprocessing = value; }
    int GetModelKind() const override { return modelKind; }
    void SetModelKind(int value) override { modelKind = value; }
    int GetSizeMode() const override { return sizeMode; }
    void SetSizeMode(int value) override { sizeMode = value; }
    bool GetSkipLineImages() const override { return skipLineImages; }
    void SetSkipLineImages(bool value) override { skipLineImages = value; }

    // Version 2: SegmentThreshold, LinkThreshold (doubles), SkipLineImages
    // (one byte 0 or 1), ModelKind, SizeMode, LinesPostprocessing (4-byte
    // integers, any value). Version 1 ends after the flag byte and version 0
    // after the thresholds: loading them gives the missing values their
    // defaults. A failed load leaves the object unchanged.
    void Serialize(BObj::CArchive& archive) override;

private:
    // Least probability of a network cell to count as a segment.
    double segmentThreshold = 0.5;
    // Least probability of a link between two segments.
    double linkThreshold = 0.5;
    // Row of the detector's model table, 0 to 10.
    int modelKind = 1;
    // 0: half, 1: the same, 2: double the model's input size.
    int sizeMode = 1;
    // 0: none, 1: word merging, 2: also vanishing-point correction, 3: also
    // line merging and a second correction.
    int linesPostprocessing = 0;
    // The detector makes neither the matrices nor the image of a line.
    bool skipLineImages = false;
};

// The detector reads the fields directly.
struct CSeglinksMetaparams : public virtual BObj::IObject {
    // Working-image pixels per cell of each output, the highest resolution
    // first; the last is the network stride working sizes are rounded to.
    BObj::CFastArray<int, 5> Strides;
    // The sink layers read after a run, in the order of Strides.
    BObj::CArray<BObj::CUnicodeString> OutputNames;
    // The source layers given the working image; empty: the main input.
    BObj::CArray<BObj::CUnicodeString> InputNames;
    // Shorter side of the working image at size mode 1.
    int InputSize = 512;

    // Version 0: Strides (count, then 4-byte integers), OutputNames and
    // InputNames (count, then Unicode strings), InputSize (4-byte integer).
    // Loading refuses strides and an input size outside 1 .. MaxStoredSide
    // (the detector divides by them) and output names that do not pair with
    // the strides; a failed load leaves the object unchanged.
    void Serialize(BObj::CArchive& archive) override;
};

} // namespace Image
