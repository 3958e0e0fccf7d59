/*
 * Asks an image for its reader or writer and casts it to the requested line interface. The named
 * functions forward to the two templates, which check the image before calling it and the object
 * after. Both null and a wrong type end in an internal error, so callers get a usable pointer.
 */
#include "toolset/ImageAccess.h"
#include "brioobj/Errors.h"

namespace Image {

namespace {

template<class T>
BObj::CPtr<T> castAccess(const BObj::CPtr<BObj::IObject>& object)
{
    T* cast = dynamic_cast<T*>(object.Ptr());
    if(cast == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return BObj::CPtr<T>(cast);
}

IImage* checkedImage(IImage* image)
{
    if(image == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return image;
}

} // namespace

template<class T>
BObj::CPtr<T> GetImageReaderAs(IImage* image)
{
    return castAccess<T>(checkedImage(image)->GetReader());
}

template<class T>
BObj::CPtr<T> GetImageWriterAs(IImage* image)
{
    return castAccess<T>(checkedImage(image)->GetWriter());
}

// The template bodies are visible only here, so another interface needs its own line in this list
// or its callers will not link.
template BObj::CPtr<IGrayImageReader> GetImageReaderAs<IGrayImageReader>(IImage*);
template BObj::CPtr<IRGBImageReader> GetImageReaderAs<IRGBImageReader>(IImage*);
template BObj::CPtr<IRLEImageReader> GetImageReaderAs<IRLEImageReader>(IImage*);
template BObj::CPtr<IGrayImageWriter> GetImageWriterAs<IGrayImageWriter>(IImage*);
template BObj::CPtr<IRLEImageWriter> GetImageWriterAs<IRLEImageWriter>(IImage*);

BObj::CPtr<IGrayImageReader> GetGrayImageReader(IImage* image)
{
    return GetImageReaderAs<IGrayImageReader>(image);
}

IGrayImageReader* CastToGrayImageReader(BObj::IObject* object)
{
    // A null object gives a null cast and meets the same check. The returned pointer is raw, so
    // the caller must keep the object alive.
    IGrayImageReader* reader = dynamic_cast<IGrayImageReader*>(object);
    if(reader == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return reader;
}

BObj::CPtr<IGrayImageWriter> GetGrayImageWriter(IImage* image)
{
    return GetImageWriterAs<IGrayImageWriter>(image);
}

BObj::CPtr<IRGBImageReader> GetRGBImageReader(IImage* image)
{
    return GetImageReaderAs<IRGBImageReader>(image);
}

} // namespace Image
