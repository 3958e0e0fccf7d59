/*
 * Runs the module's transformers by name. The typed helpers create a parameter object, set its
 * values and pass it to ApplyTransformer, which packs name and parameters into an algorithm with
 * CreateAlgorithm and hands that to ApplyAlgorithm. ApplyAlgorithm reads both back, creates the
 * transformer and calls Transform, so every transformer run here goes through that one call. The
 * other functions give access to services and run-length lines, check a resolution or fill an
 * index array.
 */
#include "toolset/ModuleServices.h"
#include "toolset/ImageAccess.h"
#include "image/Algorithm.h"
#include "image/Binarization.h"
#include "image/Morphology.h"
#include "image/Services.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"

namespace Image {

namespace {

// Creates by name and casts; an unknown name or another interface is an
// internal error.
template<class T>
BObj::CPtr<T> createService(const BObj::CUnicodeString& name)
{
    // A null object also fails the cast, so one check covers both a missing object and a wrong
    // interface.
    const BObj::CPtr<BObj::IObject> object = BObj::DoCreateObject(name);
    T* cast = dynamic_cast<T*>(object.Ptr());
    if(cast == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // The returned pointer is built before the local one is destroyed, so the object is held
    // throughout.
    return BObj::CPtr<T>(cast);
}

} // namespace

BObj::IMemoryManager* GetThirdPartyMemoryManager()
{
    // The service is a temporary that is released when this statement ends; only the manager's raw
    // pointer goes out.
    return createService<ThirdParty::ILibraries>(u"Image.ThirdPartyLibraries")->GetMemoryManager();
}

int GetImageResolution(const IImageInfo& info)
{
    // Callers work with a single number, so 300 by 300 gives 300 while 300 by 200 is refused.
    if(info.GetHorizontalResolution() != info.GetVerticalResolution()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return info.GetHorizontalResolution();
}

void CreateAlgorithm(BObj::CPtr<IAlgorithm>& result, const BObj::CUnicodeString& transformerName, BObj::IObject* params)
{
    // Filled through a local pointer, so the caller's result changes only once the algorithm is
    // complete.
    const BObj::CPtr<IAlgorithm> algorithm = createService<IAlgorithm>(u"Image.AlgorithmClass");
    algorithm->SetTransformerName(transformerName);
    algorithm->SetParams(params);
    result = algorithm;
}

void ApplyAlgorithm(BObj::CPtr<IImage>& result, IImage* source, IAlgorithm* algorithm, BObj::IObject* callback)
{
    if(algorithm == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    BObj::CUnicodeString name;
    algorithm->GetTransformerName(name);
    // The name is resolved here and not in CreateAlgorithm, so a wrong transformer name shows up
    // only when the algorithm is applied. This comes before Transform, the only call that is given
    // the result.
    const BObj::CPtr<IImageTransformer> transformer = createService<IImageTransformer>(name);
    BObj::CPtr<BObj::IObject> params;
    algorithm->GetParams(params);
    transformer->Transform(result, source, params.Ptr(), callback);
}

void ApplyTransformer(BObj::CPtr<IImage>& result, IImage* source, const BObj::CUnicodeString& transformerName,
    BObj::IObject* params, BObj::IObject* callback)
{
    BObj::CPtr<IAlgorithm> algorithm;
    CreateAlgorithm(algorithm, transformerName, params);
    ApplyAlgorithm(result, source, algorithm.Ptr(), callback);
}

void StretchImageToSize(BObj::CPtr<IImage>& result, IImage* source, const BObj::CSize& newSize,
    int horizontalResolution, int verticalResolution, int mode, BObj::IObject* callback)
{
    const BObj::CPtr<IStretchParams> params = createService<IStretchParams>(u"Image.StretchParams");
    // The resolutions are handed over together with the size and are not derived from the source.
    params->SetNewSize(newSize, horizontalResolution, verticalResolution);
    params->SetMode(mode);
    ApplyTransformer(result, source, u"Image.StretchTransformer", params.Ptr(), callback);
}

void ConvertToRLEImage(BObj::CPtr<IImage>& result, IImage* source, BYTE threshold, BObj::IObject* callback)
{
    const BObj::CPtr<IColorityConversionParams> params =
        createService<IColorityConversionParams>(u"Image.ColorityConversionParams");
    params->SetThreshold(threshold);
    ApplyTransformer(result, source, u"Image.ColorityConversionToRLETransformer", params.Ptr(), callback);
}

// The area goes to the parameters as a pointer, so null reaches them unchanged. The accumulator
// takes the place of the callback.
void InvertImage(BObj::CPtr<IImage>& result, IImage* source, const BObj::CRect* area, BObj::IObject* accumulator)
{
    const BObj::CPtr<IInversionParams> params = BObj::CreateObject<IInversionParams>(u"Image.InversionParams");
    BObjAssert(params != nullptr);
    params->SetArea(area);
    ApplyTransformer(result, source, u"Image.InversionTransformer", params.Ptr(), accumulator);
}

void BinarizeImage(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* callback)
{
    const BObj::CPtr<IBinarizationParams> params = createService<IBinarizationParams>(u"Image.BinarizationParams");
    // No setter is called, so the binarizer works with the values the parameters were created
    // with.
    ApplyTransformer(result, source, u"Image.MainBinarizer", params.Ptr(), callback);
}

void RemoveGarbage(BObj::CPtr<IImage>& result, IImage* source, const IRegion* area, int maxSpeckSize,
    bool fillWhiteSpecks, BObj::IObject* callback)
{
    const BObj::CPtr<IGarbageRemovalParams> params =
        createService<IGarbageRemovalParams>(u"Image.GarbageRemovalParams");
    // The area may cover only part of the image; it is passed on as given, without a check here.
    params->SetArea(area);
    params->SetMaxSpeckSize(maxSpeckSize);
    params->SetFillWhiteSpecks(fillWhiteSpecks);
    ApplyTransformer(result, source, u"Image.GarbageRemovalTransformer", params.Ptr(), callback);
}

BObj::CPtr<IImage>& ApplyMorphologicalFilter(BObj::CPtr<IImage>& result, IImage* source, int a, int b, int c,
    BObj::IObject* callback)
{
    const BObj::CPtr<IMorphologicalFilteringParams> params =
        createService<IMorphologicalFilteringParams>(u"Image.MorphologicalFilteringParams");
    params->SetWidth(a);
    params->SetHeight(b);
    params->SetRepetitions(c);
    ApplyTransformer(result, source, u"Image.MorphologicalFilter", params.Ptr(), callback);
    // This is the caller's own pointer, not a copy, so the call can be used directly inside a
    // larger expression.
    return result;
}

void CreateImageServicesObject(BObj::CPtr<IImageServices>& result, const BObj::CUnicodeString& className)
{
    // The class name is the caller's choice, but the object must implement IImageServices.
    result = createService<IImageServices>(className);
}

void CreateImageServices(BObj::CPtr<IImageServices>& result)
{
    CreateImageServicesObject(result, u"Image.ImageServices");
}

void GetRLEImageReader(IImage* image, BObj::CPtr<IRLEImageReader>& result)
{
    // The image is checked for null and the reader for its type inside GetImageReaderAs.
    result = GetImageReaderAs<IRLEImageReader>(image);
}

void GetRLEImageWriter(IImage* image, BObj::CPtr<IRLEImageWriter>& result)
{
    result = GetImageWriterAs<IRLEImageWriter>(image);
}

} // namespace Image

namespace Zentrope {

void CreateIndexArray(int count, BObj::CArray<int>& indexes)
{
    if(count < 0) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // Earlier contents are overwritten: a count of 3 gives 0, 1, 2, and a count of 0 gives an
    // empty array.
    indexes.SetSize(count);
    for(int i = 0; i < count; ++i) {
        indexes[i] = i;
    }
}

} // namespace Zentrope
