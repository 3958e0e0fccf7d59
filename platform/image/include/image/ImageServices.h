// "Image.ImageServices" and "Image.ImagesCreator": new images, copies and
// image files. New images are white (gray 0, colour 255, no black run) unless
// the operation states a fill, and come with working readers and writers.
//
// Image files: PNG, JPEG, BMP and TIFF, told apart by their first bytes
// (the extension of a file that is read does not matter). Gray files hold
// brightness; the module's gray pixels hold darkness, so a white page reads as
// 0 and every gray value is turned over on the way in and out. Colour files
// read as colour images, gray files as gray images (16-bit samples are
// brought to 8 bits, alpha is dropped); black-and-white images are written as
// two-level gray files. Pixels stay as they are stored: orientation tags
// (EXIF, TIFF) are not applied.
//
// Resolution: read from the PNG pHYs chunk, the JPEG JFIF density (or, when
// that states no unit, the EXIF resolution), the TIFF resolution tags and the
// BMP header; 0 where the file states none. Saving writes it back into every
// format when both resolutions are known.
//
// Errors: a missing file raises the file exception; a file that does not
// start as one of the four formats do raises ERR_IMAGE_FILE_FORMAT_UNSUPPORTED
// before any decoding; one of them holding more pixels than the pixel limit
// raises ERR_IMAGE_FILE_TOO_LARGE (name, "width x height", limit) before any
// pixel memory is taken; one that is cut off or cannot be decoded
// ERR_IMAGE_FILE_DAMAGED, and one using a variant the decoders do not handle
// (a BMP with embedded JPEG data, a TIFF of floating-point samples...)
// ERR_IMAGE_FILE_FORMAT_UNSUPPORTED, all with the file name. Saving in a
// format not among the four raises ERR_IMAGE_FILE_FORMAT_UNSUPPORTED.
//
// Archives: an image is stored in its own versioned form (kind, size,
// resolutions, pixels; docs/archive-format.md), packed with zlib when asked;
// a region as its run lines. Loading refuses malformed, cut or oversized
// data (more pixels than the image-file pixel limit) with ERR_BAD_ARCHIVE
// before it takes memory for them. Metadata are not stored.
#pragma once
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/UnicodeString.h"

namespace BObj {
class CArchive;
}

namespace Image {

// Options of image creation; images are always writable, so the flag only
// states what the caller needs.
enum TImageCreationFlags {
    ICF_Writable = 4,
};

// Pixel formats an image can be converted to (IImageServices::ConvertImage).
enum TImageCode {
    IC_Gray8 = 4, // gray, one byte of darkness a pixel
};

// How new images are filled: 12 bytes, as the system hands them over. A
// colour image takes the colour bytes (blue, green, red).
struct IMAGE_EXPORT CImageCreationParams {
    BYTE Blue = 255;
    BYTE Green = 255;
    BYTE Red = 255;
    // Darkness of gray images.
    BYTE Gray = 0;
    // Black-and-white images: 1 white, 0 black.
    int BlackWhite = 1;
    // A further colour, 0xRRGGBB.
    DWORD FurtherColor = 0xFFFFFF;
};
static_assert(sizeof(CImageCreationParams) == 12);

IMAGE_EXPORT extern const BObj::CError ERR_IMAGE_FILE_DAMAGED;
IMAGE_EXPORT extern const BObj::CError ERR_IMAGE_FILE_FORMAT_UNSUPPORTED;
IMAGE_EXPORT extern const BObj::CError ERR_IMAGE_FILE_TOO_LARGE;

// The most pixels (width x height) an image file may hold to be read, for the
// whole process. The default takes an A3 page scanned at 600 dpi
// (7016 x 9921, 69.6 million pixels) with room to spare.
constexpr long long DefaultImageFilePixelLimit = 100'000'000;
// A limit below 1 is an internal error.
IMAGE_EXPORT void SetImageFilePixelLimit(long long pixels);
IMAGE_EXPORT long long GetImageFilePixelLimit();

class IMAGE_EXPORT IImageServices : public virtual BObj::IObject {
public:
    // A new image of a kind (TImageKind); sizes below 1 are internal errors.
    virtual void CreateImage(BObj::CPtr<IImage>& result, int kind, int width, int height,
        int horizontalResolution, int verticalResolution) = 0;
    virtual void CreateColorImage(BObj::CPtr<IImage>& result, int width, int height,
        int horizontalResolution, int verticalResolution) = 0;
    // A gray image of the information's size and resolution whose lines the
    // fetcher fills when they are first read (or first written).
    virtual void CreateFetchedGrayImage(BObj::CPtr<IImage>& result, const IImageInfo& info,
        IGrayImageFetcher* fetcher) = 0;
    // A gray image with its initial darkness (0 white) and creation flags.
    virtual void CreateGrayImageWithResolution(BObj::CPtr<IImage>& result, int width, int height,
        int horizontalResolution, int verticalResolution, int initialValue, int flags) = 0;
    // A white colour image of one resolution for both directions (0
    // unknown); flags: TImageCreationFlags.
    virtual void CreateColorImageWithFlags(BObj::CPtr<IImage>& result, int width, int height, int resolution,
        int flags) = 0;
    // A white gray image of one resolution for both directions (0 unknown).
    virtual void CreateGrayImage(BObj::CPtr<IImage>& result, int width, int height, int resolution, int flags) = 0;
    // A new white image of the kind, size and resolutions of the information.
    virtual void CreateImageLike(BObj::CPtr<IImage>& result, const IImageInfo& info) = 0;
    virtual void CreateBlackWhiteImage(BObj::CPtr<IImage>& result, int width, int height, int resolution) = 0;
    // An independent copy, metadata kept (a fetched image is fetched completely).
    virtual void CopyImage(BObj::CPtr<IImage>& result, IImage& image) = 0;
    // Copies the image into the canvas with its top-left corner at `at`;
    // pixels outside the canvas are dropped. Both of one kind, or a gray or
    // black-and-white image into a colour or gray canvas (converted). Mode 0.
    virtual void PasteImage(IImage& image, IImage& canvas, const BObj::CPoint& at, int mode) = 0;
    // A gray image of one resolution whose every pixel holds the value (0 to 255).
    virtual void CreateFilledGrayImage(BObj::CPtr<IImage>& result, int width, int height, int resolution,
        int value) = 0;
    virtual void LoadImage(BObj::CPtr<IImage>& result, const BObj::CUnicodeString& path) = 0;
    // `name` names the data in errors.
    virtual void LoadImageFromMemory(BObj::CPtr<IImage>& result, const BYTE* data, int size,
        const BObj::CUnicodeString& name) = 0;
    // The format comes from the extension (.png, .jpg/.jpeg, .bmp, .tif/.tiff).
    // The file is written whole or not at all.
    virtual void SaveImage(IImage& image, const BObj::CUnicodeString& path) = 0;
    // The file bytes of a format given by its extension (".png", ...).
    virtual void SaveImageToMemory(IImage& image, const BObj::CUnicodeString& extension,
        BObj::CArray<BYTE>& bytes) = 0;
    // An independent copy of the image's kind, size, resolutions and metadata
    // (a fetched image is fetched completely); flags: TImageCreationFlags.
    virtual void CopyImageWithFlags(BObj::CPtr<IImage>& result, IImage& image, int flags) = 0;
    // A new image of the pixel format (TImageCode) with the image's content,
    // size, resolutions and metadata; colour becomes gray by luminance,
    // black-and-white black 255 and white 0.
    virtual void ConvertImage(BObj::CPtr<IImage>& result, IImage& image, int imageCode) = 0;
    // `pack` packs the pixels with zlib.
    virtual void StoreImageToArchive(BObj::CArchive& archive, IImage& image, bool pack) = 0;
    virtual void LoadImageFromArchive(BObj::CPtr<IImage>& result, BObj::CArchive& archive) = 0;
    virtual void StoreRegionToArchive(BObj::CArchive& archive, const IRegion& region) = 0;
    virtual void LoadRegionFromArchive(BObj::CPtr<IRegion>& result, BObj::CArchive& archive) = 0;
    // A black-and-white image of the information's size and resolutions, all
    // black (value 0) or all white (value 1), as in CImageCreationParams.
    virtual void CreateBlackWhiteImageLike(BObj::CPtr<IImage>& result, const IImageInfo& info, int value) = 0;
    // A white image of one resolution: colour or gray.
    virtual void CreateBlankImage(BObj::CPtr<IImage>& result, int width, int height, int resolution,
        bool color) = 0;
    // Whether the image's pixels are in another format than IC_Gray8
    // (black-and-white or colour), so that ConvertImage is needed for gray.
    virtual bool NeedsGrayConversion(IImage& image) = 0;
};

class IMAGE_EXPORT IImagesCreator : public virtual BObj::IObject {
public:
    // A new white image of the kind with one resolution for both directions.
    virtual void CreateImage(BObj::CPtr<IImage>& result, int width, int height, int resolution,
        int kind, int flags) = 0;
    // A new colour image (kind must be IK_Color) filled with the colour of
    // the parameters.
    virtual void CreateColorImage(BObj::CPtr<IImage>& result, int width, int height, int resolution,
        const CImageCreationParams& params, int kind, int flags) = 0;
};

} // namespace Image
