// The stamp cleaner ("Image.Analysis.StampCleaner"): removes stamps from a
// colour page with the image-to-image network "StampCleaner.cnnmodel". The
// whole image comes back as a cleaned gray page rendered in colour; with a
// region, a colour copy of the image in which only the region's pixels hold
// the cleaned content. Images with a side above 256 pixels are cleaned in
// tiles of at most 256 x 256.
//
// The network's input is made by its own filler ("StampCleanerBlobFiller"):
// the image padded by fixed margins of one colour and turned into five
// channels through the OpenCV helper library's colour converter (L*, a*, b*
// of mode 0, then value and saturation of mode 4, each byte / 255). Its
// output channels each predict an input pixel at a fixed offset
// (CStampCleanerCnnParams); the predictions of a pixel are averaged into its
// brightness.
//
// The cleaner takes its model from the patterns manager on its first
// cleaning (a missing model raises the model store's error there, so that
// the class can be created by name without its model) and keeps it, those of
// that thread; it serves one call at a time.
#pragma once
#include "pagequality/StampCleanerCnnParams.h"
#include "cnn/Runner.h"
#include "cnnservices/ImageBlobFiller.h"
#include "cnnservices/Storage.h"
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <vector>

namespace Image {

inline constexpr const char16_t* StampCleanerClassName = u"Image.Analysis.StampCleaner";
inline constexpr const char16_t* StampCleanerBlobFillerClassName = u"StampCleanerBlobFiller";
inline constexpr const char16_t* StampCleanerModelName = u"StampCleaner.cnnmodel";

class IStampCleaner : public virtual BObj::IObject {
public:
    // A new image owned by the caller. Without a region: the cleaned page,
    // gray content in a colour image. With one: a colour copy of the image
    // whose pixels inside the region (and the image) hold the cleaned
    // brightness in all three bytes; an empty region, or one outside the
    // image, gives the plain copy. An image that is not colour is an
    // internal error.
    virtual BObj::CPtr<IImage> Clean(IImage* image, const IRegion* region) = 0;
};

class CStampCleaner : public IStampCleaner {
public:
    // Metaparameters of another class than CStampCleanerCnnParams are an
    // internal error (at the first cleaning).
    BObj::CPtr<IImage> Clean(IImage* image, const IRegion* region) override;

private:
    BObj::CPtr<Cnn::IStorage> storage;
    Cnn::CImageRunner runner;
    BObj::CPtr<CStampCleanerCnnParams> params;

    void takeNetwork();
    // The cleaned gray image (darkness) of a colour image: its gray
    // conversion, without the network, when a side is at most Shrink + 1;
    // one network pass up to 256 x 256; tiles beyond.
    BObj::CPtr<IImage> cleanImage(IImage* image);
    BObj::CPtr<IImage> cleanTiled(IImage* image);
    // One network pass over the whole colour image.
    BObj::CPtr<IImage> cleanWhole(IImage* image);
};

// The network's input filler: a float blob of (height + TopDelta +
// BottomDelta) x (width + LeftDelta + RightDelta) x 5 per colour image.
class CStampCleanerBlobFiller : public Cnn::IImageSourceBlobFiller {
public:
    static constexpr int ChannelsCount = 5;

    BYTE PaddingBlue = 0;
    BYTE PaddingGreen = 0;
    BYTE PaddingRed = 0;
    int TopDelta = 0;
    int BottomDelta = 0;
    int LeftDelta = 0;
    int RightDelta = 0;

    // Reads "TopDelta", "BottomDelta", "LeftDelta", "RightDelta",
    // "PaddingRed", "PaddingGreen", "PaddingBlue" of the layer's section
    // "SourceBlobFillerParams" as decimal integers (absent: 0); the colours
    // keep their low 8 bits. Text that is no integer, and a margin outside
    // 0 .. VexML::MaxStoredSide, raises VexML::ERR_INVALID_STRING_VALUE with
    // the text.
    void ReadSettings(const VexML::CDnnSettingsReader& settings, const BObj::CString& layerName) override;
    // An image that is not colour, or a blob object of another size than the
    // image's padded five channels, is an internal error.
    void FillBlob(IImage* image, int objectIndex, VexML::CDnnBlob* blob) override;
    VexML::CBlobDesc GetBlobDesc(const BObj::CSize& size, int objectsCount) const override;

    // No version: the four margins (int32: top, bottom, left, right), then
    // the padding colour's red, green and blue bytes. Loading refuses
    // (ERR_BAD_ARCHIVE, the object unchanged) a margin outside
    // 0 .. VexML::MaxStoredSide.
    void Serialize(BObj::CArchive& archive) override;

    // The size of an image of that size with the margins added.
    BObj::CSize PaddedSize(const BObj::CSize& size) const;
};

// The rectangles that cover an image of that size with tiles of that size
// (at most the image's), in order: the full tiles row by row; when the
// height is no multiple of the tile height, a bottom strip of height
// max(minimumStrip, remainder) under each column of tiles; likewise a right
// strip beside each row; and the corner when both remain. Strips wider than
// the remainder overlap the tiles before them.
std::vector<BObj::CRect> StampCleanerTiles(const BObj::CSize& imageSize, const BObj::CSize& tileSize,
                                           int minimumStrip);

} // namespace Image
