/*
 * Makes gray images through the registered transformer and flattens gray images into a byte
 * vector. The second function does not convert: an image of another kind has to pass through the
 * first one before.
 */
#include "features/ImageToGray.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <algorithm>

namespace Image {

BObj::CPtr<IImage> ConvertImageToGray(IImage* image, BObj::IObject* callback)
{
    const BObj::CPtr<IColorityConversionParams> params =
        BObj::CreateObject<IColorityConversionParams>(u"Image.ColorityConversionParams");
    params->SetMode(0);
    BObj::CPtr<IImage> result;
    ApplyTransformer(result, image, u"Image.ColorityConversionToGrayTransformer", params.Ptr(), callback);
    return result;
}

void ReadGrayPixels(IImage* image, std::vector<BYTE>& pixels)
{
    BObjAssert(image != nullptr && image->GetKind() == 1);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(image);
    // Widened before multiplying, since 50000 x 50000 pixels already exceed an int.
    pixels.resize(static_cast<std::size_t>(width) * height);
    for(int y = 0; y < height; ++y) {
        const BYTE* line = reader->GetLine(y);
        // The row is copied out before its release, as the pointer belongs to the reader.
        std::copy(line, line + width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
        reader->ReleaseLine(y);
    }
}

} // namespace Image
