// Access to the pixels of the image module's images: the image's reader or
// writer cast to the line-access interface the caller expects. A wrong kind
// of object is a broken precondition (internal error).
#pragma once
#include "image/Image.h"

namespace Image {

// The image's reader or writer as T (instantiated for the gray and run-length
// line interfaces, and the colour reader).
template<class T>
BObj::CPtr<T> GetImageReaderAs(IImage* image);
template<class T>
BObj::CPtr<T> GetImageWriterAs(IImage* image);

BObj::CPtr<IGrayImageReader> GetGrayImageReader(IImage* image);
// The object as a gray reader; null or another object is an internal error.
IGrayImageReader* CastToGrayImageReader(BObj::IObject* object);
BObj::CPtr<IGrayImageWriter> GetGrayImageWriter(IImage* image);
BObj::CPtr<IRGBImageReader> GetRGBImageReader(IImage* image);

} // namespace Image
