#include "toolset/ImageAccess.h"
#include <brioobj/Errors.h>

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

BObj::IObject* checkedReaderSource(IImage* image)
{
    if(image == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return image;
}

} // namespace

BObj::CPtr<IGrayImageReader> GetGrayImageReader(IImage* image)
{
    checkedReaderSource(image);
    const BObj::CPtr<BObj::IObject> reader = image->GetReader();
    return BObj::CPtr<IGrayImageReader>(CastToGrayImageReader(reader.Ptr()));
}

IGrayImageReader* CastToGrayImageReader(BObj::IObject* object)
{
    IGrayImageReader* reader = dynamic_cast<IGrayImageReader*>(object);
    if(reader == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return reader;
}

BObj::CPtr<IGrayImageWriter> GetGrayImageWriter(IImage* image)
{
    checkedReaderSource(image);
    return castAccess<IGrayImageWriter>(image->GetWriter());
}

BObj::CPtr<IRGBImageReader> GetRGBImageReader(IImage* image)
{
    checkedReaderSource(image);
    return castAccess<IRGBImageReader>(image->GetReader());
}

} // namespace Image
