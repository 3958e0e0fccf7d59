// The image module's services as the analyses reach them: each function
// creates the module's objects by registered name, calls them and releases
// them before it returns. A created object without the expected interface
// is an internal error; the module's own exceptions pass through.
#pragma once
#include "image/Algorithm.h"
#include "image/ImageServices.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Memory.h"

namespace Image {

// The memory manager of the helper-library service ("Image.ThirdPartyLibraries");
// it stays valid after the service object is released. Not owned by the caller.
BObj::IMemoryManager* GetThirdPartyMemoryManager();

// The horizontal resolution; unequal resolutions are an internal error.
int GetImageResolution(const IImageInfo& info);

// A new "Image.AlgorithmClass" for the transformer class and parameters.
void CreateAlgorithm(BObj::CPtr<IAlgorithm>& result, const BObj::CUnicodeString& transformerName,
    BObj::IObject* params);
// Runs the algorithm's transformer on the source. A name that does not give
// an image transformer is an internal error and leaves the result untouched.
void ApplyAlgorithm(BObj::CPtr<IImage>& result, IImage* source, IAlgorithm* algorithm, BObj::IObject* callback);

// CreateAlgorithm and ApplyAlgorithm in one: the named transformer with the
// parameters, run on the source.
void ApplyTransformer(BObj::CPtr<IImage>& result, IImage* source, const BObj::CUnicodeString& transformerName,
    BObj::IObject* params, BObj::IObject* callback);

// "Image.StretchTransformer" with "Image.StretchParams" of the size and resolutions.
void StretchImageToSize(BObj::CPtr<IImage>& result, IImage* source, const BObj::CSize& newSize,
    int horizontalResolution, int verticalResolution, int mode, BObj::IObject* callback);
// "Image.ColorityConversionToRLETransformer" at the threshold: a black-and-white image.
void ConvertToRLEImage(BObj::CPtr<IImage>& result, IImage* source, BYTE threshold, BObj::IObject* callback);

// "Image.InversionTransformer" with "Image.InversionParams" given the area
// (null: the whole image); the accumulator is handed to the run (may be null).
void InvertImage(BObj::CPtr<IImage>& result, IImage* source, const BObj::CRect* area, BObj::IObject* accumulator);

// "Image.MainBinarizer" with default "Image.BinarizationParams": a
// black-and-white image of the same size.
void BinarizeImage(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* callback);
// "Image.GarbageRemovalTransformer" of a black-and-white image with
// "Image.GarbageRemovalParams" of the area, speck size and white-speck flag.
void RemoveGarbage(BObj::CPtr<IImage>& result, IImage* source, const IRegion* area, int maxSpeckSize,
    bool fillWhiteSpecks, BObj::IObject* callback);
// "Image.MorphologicalFilter" with "Image.MorphologicalFilteringParams" of
// a, b and c set in that order (width, height, repetitions); returns result.
BObj::CPtr<IImage>& ApplyMorphologicalFilter(BObj::CPtr<IImage>& result, IImage* source, int a, int b, int c,
    BObj::IObject* callback);

void CreateImageServicesObject(BObj::CPtr<IImageServices>& result, const BObj::CUnicodeString& className);
void CreateImageServices(BObj::CPtr<IImageServices>& result);

void GetRLEImageReader(IImage* image, BObj::CPtr<IRLEImageReader>& result);
void GetRLEImageWriter(IImage* image, BObj::CPtr<IRLEImageWriter>& result);

} // namespace Image

namespace Zentrope {

// Sets the array to 0, 1, ..., count - 1; a negative count is an internal error.
void CreateIndexArray(int count, BObj::CArray<int>& indexes);

} // namespace Zentrope
