// Image operations of text detection over the image module's transformers
// (resizing by a factor is features/StretchImage.h). The result is a new image owned by the
// caller; the source is not changed. The image module's errors pass through.
#pragma once
#include "image/Image.h"
#include "features/StretchImage.h"
#include "brioobj/Ptr.h"

namespace Image {

// "Image.InversionTransformer" with "Image.InversionParams" given the area
// (null: the whole image); the accumulator is handed to the run (may be null).
void InvertImage(BObj::CPtr<IImage>& result, IImage* source, const BObj::CRect* area, BObj::IObject* accumulator);

} // namespace Image
