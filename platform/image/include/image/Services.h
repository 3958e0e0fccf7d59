// Further services of the image module: transformation helpers, the
// third-party libraries, the IPP status, zip coding and crop hypotheses.
#pragma once
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Dll.h"
#include "brioobj/Memory.h"

namespace Image {

// A point of double coordinates (the layout of the system's float points).
struct CFloatPoint {
    double x = 0;
    double y = 0;
};

// What the colours of an image are (IImageTransformationServices::ClassifyColors).
enum TColorClass {
    CC_BlackWhite = 0, // black, white and little in between
    CC_Gray = 1,       // neutral tones
    CC_Color = 2,      // colour
};

// "Image.ImageTransformationServices".
class IMAGE_EXPORT IImageTransformationServices : public virtual BObj::IObject {
public:
    // The colour class (TColorClass) of the whole image (mode 0; other modes
    // are internal errors). An image is colour when at least one pixel in a
    // hundred has a chroma (largest minus smallest of red, green and blue) of
    // 48 or more; else gray when more than one pixel in twenty has a middle
    // tone (64 to 191), else black-and-white. Black-and-white images are
    // black-and-white, gray images never colour.
    virtual int ClassifyColors(IImage& image, int mode) = 0;
    // The projective matrix (nine values row by row) that takes the four
    // source points to the four target points. Returns false (matrix
    // untouched) when three of the points of either side are collinear.
    virtual bool CalculateProjectiveMatrix(const CFloatPoint source[4], const CFloatPoint target[4],
        double matrix[9]) = 0;
    // For a black-and-white mask of W x H and an index map of W x H entries:
    // every entry of a white pixel takes the entry of the nearest black pixel
    // (metric 1 city block, 2 Euclidean, 3 chessboard); entries of black
    // pixels stay. `distances` receives the distance of every pixel to its
    // black pixel. A mask without black pixels changes nothing.
    virtual void FillIndexMapFromDrawnPixels(IImage& mask, int metric, BObj::CArray<int>& distances,
        BObj::CArray<int>& indexMap) = 0;
    // A copy of the gray or colour image in which every pixel outside the
    // black-and-white mask of its size (black: pixels kept) takes the value
    // of the nearest kept pixel (metric as above), then the mean of the
    // (2 smoothX + 1) x (2 smoothY + 1) window around it, the image's edge
    // pixels repeated beyond it (amounts 0 to 64; kept pixels never change).
    // A mask without black pixels leaves the copy as it is.
    virtual void FillOutsideMask(BObj::CPtr<IImage>& result, IImage& image, IImage& mask, int metric,
        int smoothX, int smoothY) = 0;
    // A black-and-white image of square pixels: a copy of the source, whose
    // lower resolution direction is stretched (nearest pixel) to the higher
    // resolution when the two differ and both are known; both resolutions of
    // the result are then the higher one.
    virtual void PrepareBlackWhiteImage(BObj::CPtr<IImage>& result, IImage& image) = 0;
    // A gray image of exactly the size, at most the black-and-white image's
    // size, each pixel the share of black in its area of the source (0
    // white, 255 black); resolutions scale with the size.
    virtual void ReduceToGrayImage(BObj::CPtr<IImage>& result, IImage& image, const BObj::CSize& size) = 0;
};

namespace ThirdParty {

// "Image.ThirdPartyLibraries": the helper libraries that the module loads
// on request, and the memory manager for calls into them.
class IMAGE_EXPORT ILibraries : public virtual BObj::IObject {
public:
    virtual bool IsLibraryAvailable(int libraryId) const = 0;
    // The loaded library's handle, or null when it is not available.
    virtual BObj::CDll* GetLibrary(int libraryId) = 0;
    virtual int GetLibrariesCount() const = 0;
    // The module's manager; it stays valid while the module is loaded.
    virtual BObj::IMemoryManager* GetMemoryManager() const = 0;
};

} // namespace ThirdParty

// "Image.IppInit": the IPP initialisation status, negative when unusable.
class IMAGE_EXPORT IIppInit : public virtual BObj::IObject {
public:
    virtual int GetInitStatus() const = 0;
};

// The byte buffer of the zip coders.
class IMAGE_EXPORT ICodecBuffer : public virtual BObj::IObject {
public:
    virtual int GetBufferSize() const = 0;
    virtual int GetDataSize() const = 0;
    // 0 <= size <= capacity, otherwise an internal error.
    virtual void SetDataSize(int size) = 0;
    virtual BYTE* GetBuffer() = 0;
};

class IMAGE_EXPORT IProcessingCallback : public virtual BObj::IObject {
public:
    virtual void OnProgress(int percent) = 0;
    virtual bool IsCancelled() = 0;
};

// A zip encoder or decoder (zlib streams): give it the input, start it, then
// call Process until it answers 1. Each Process appends to the output
// buffer's data until the buffer is full or the data end.
class IMAGE_EXPORT IZipCodec : public virtual BObj::IObject {
public:
    virtual void SetInput(ICodecBuffer* input) = 0;
    virtual void Start() = 0;
    // 0 while more output follows (the buffer is full), 1 once done.
    // Damaged input raises ERR_IMAGE_ZIP_DATA_DAMAGED.
    virtual int Process(ICodecBuffer* output) = 0;
};

IMAGE_EXPORT extern const BObj::CError ERR_IMAGE_ZIP_DATA_DAMAGED;

// "Image.ZipServices".
class IMAGE_EXPORT IZipServices : public virtual BObj::IObject {
public:
    virtual BObj::CPtr<IZipCodec> CreateEncoder() = 0;
    virtual BObj::CPtr<IZipCodec> CreateDecoder(IProcessingCallback* callback) = 0;
};

// "Image.CropHypothesis": four corners (top-left, top-right, bottom-right,
// bottom-left), a confidence, a mark per corner and the unreliable mark (the
// crop found no usable quadrilateral); serialisable.
class IMAGE_EXPORT ICropHypothesis : public virtual BObj::IObject {
public:
    virtual BObj::CPoint GetCorner(int index) const = 0;
    virtual void SetCorner(int index, const BObj::CPoint& point) = 0;
    virtual void GetCorners(BObj::CPoint corners[4]) const = 0;
    virtual double GetConfidence() const = 0;
    virtual void SetConfidence(double confidence) = 0;
    virtual int GetCornerMark(int index) const = 0;
    virtual void SetCornerMark(int index, int mark) = 0;
    virtual void SetUnreliable(bool unreliable) = 0;
    virtual bool IsUnreliable() const = 0;
};

} // namespace Image
