// The SegLinks text detector: brings an image to a working size derived from
// the model's input size, runs the network once, turns its output maps into
// text lines, optionally merges and corrects them, maps them back to the given
// image and cuts a straightened image of every line out of it. Registered as
// "Image.Analysis.SegLinks"; not storable.
#pragma once
#include "textdetect/SegLinks.h"
#include "textdetect/SegLinksDetectorParams.h"
#include "cnn/Runner.h"
#include "cnnservices/Storage.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

class CSegLinksDetector : public ISegLinks {
public:
    CSegLinksDetector() = default;

    void Detect(IImage* image, ISegLinksDetectorParams* params, BObj::CArray<CSegLinksDetectedLine>& lines) override;
    // A model kind outside the table, a model without SegLinks metaparameters
    // and parameters that are not ISegLinksDetectorParams are internal errors.
    void SetParams(ISegLinksDetectorParams* params) override;
    void DetectTextLines(IImage* image, BObj::CArray<CSegLinksTextLine>& lines) override;
    // Detect with the values of the last SetParams, which stay set: a caller
    // may detect page after page.
    void DetectWithCurrentParams(IImage* image, BObj::CArray<CSegLinksDetectedLine>& lines);

    // The network input for a document whose sides have the ratio `factor`
    // (above 0): the model input size across, its multiple by the longer side
    // brought to the network stride along.
    BObj::CSize GetNetworkInputSize(double factor) const;
    // The text classes of the loaded model; 0 for a model without them.
    int GetClassesCount() const;
    // The metaparameters' input size for the size mode: halved, the same, doubled.
    int GetModelInputSize() const;
    // The image scaled so that its shorter side is the model input size, but
    // never enlarged (before the rounding to the network stride).
    BObj::CSize GetWorkingSize(IImage* image) const;
    // The working size brought to the network stride, each side at least the stride.
    BObj::CSize GetStrideRoundedSize(const BObj::CSize& workingSize) const;

private:
    BObj::CPtr<Cnn::IStorage> storage;
    BObj::CPtr<const CSeglinksMetaparams> metaparams;
    Cnn::CImageRunner runner;
    double segmentThreshold = 0.5;
    double linkThreshold = 0.5;
    int linesPostprocessing = SLP_None;
    int sizeMode = 1;
    bool paramsSet = false;
    bool skipLineImages = false;

    const CSeglinksMetaparams& loadedMetaparams() const;
    int networkStride() const;
    int outputChannelsCount(const BObj::CUnicodeString& outputName) const;
    void detectLines(IImage* image, const BObj::CSize& workingSize, BObj::CArray<CSegLinksDetectedLine>& lines);
    void runNetworkAndPostprocess(IImage* image, const BObj::CSize& workingSize,
                                  BObj::CArray<CSegLinksTextLine>& lines);
    BObj::CPtr<IImage> prepareWorkingImage(IImage* image, const BObj::CSize& size) const;
    void runNetwork(IImage* workingImage, BObj::CArray<BObj::CPtr<VexML::CDnnBlob>>& outputs);
    void postprocessLines(BObj::CArray<CSegLinksTextLine>& lines, IImage* workingImage) const;
};

// The side brought to the nearest multiple of the stride (halves away from
// zero); the result may be 0 or negative.
int RoundToSegLinksStride(int side, int stride);

// Maps the lines' quadrangles, sizes and angles from an image of size `from`
// to one of size `to`; the matrices, line images, boxes and class
// probabilities stay as they are. A side of `from` below 1 is an internal error.
void ScaleSegLinksLines(BObj::CArray<CSegLinksTextLine>& lines, const BObj::CSize& from, const BObj::CSize& to);

// The line's quadrangle straightened out of the image into an image of
// Length x Thickness pixels (rounded), the line's matrix from the quadrangle
// to that image and its inverse.
void ExtractSegLinksLineImage(CSegLinksDetectedLine& line, IImage* image);

} // namespace Image
