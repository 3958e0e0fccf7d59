/*
 * Reduces an image to small grids of quantised brightness. The image is turned to gray, stretched
 * to the asked size and inverted once, giving a thumbnail with its mean; each descriptor is then
 * filled from its own rectangle of that thumbnail. The two public methods share these steps and
 * keep nothing between calls.
 */
#include "retrieval/LowResDescriptorProcessor.h"
#include "features/ImageToGray.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <vector>

namespace Image {

namespace {

// The thumbnail's brightness, row by row, and its integer mean.
struct CThumbnail {
    BObj::CSize Size;
    // Holds 255 minus the gray value, so darker pixels have larger numbers.
    std::vector<BYTE> Brightness;
    int Mean = 0;
};

CThumbnail makeThumbnail(IImage* image, const BObj::CSize& size)
{
    BObjAssert(image != nullptr);
    BObjAssert(size.cx >= 1 && size.cy >= 1);
    BObj::CPtr<IImage> stretched;
    StretchImageToSize(stretched, ConvertImageToGray(image).Ptr(), size, 0, 0, 0, nullptr);
    CThumbnail thumbnail;
    thumbnail.Size = size;
    ReadGrayPixels(stretched.Ptr(), thumbnail.Brightness);
    BObjAssert(thumbnail.Brightness.size() == static_cast<std::size_t>(size.cx) * size.cy);
    // A 32-bit sum could overflow from about 8.4 million pixels of value 255.
    long long sum = 0;
    for(BYTE& pixel : thumbnail.Brightness) {
        pixel = static_cast<BYTE>(255 - pixel);
        sum += pixel;
    }
    thumbnail.Mean = static_cast<int>(sum / (static_cast<long long>(size.cx) * size.cy));
    return thumbnail;
}

int levelOf(int brightness, int mean, int levels, bool centred)
{
    // Centring moves the thumbnail's mean to 128. With brightness 200, mean 180 and 4 levels, v is
    // 148 and the level 148 * 4 / 256 = 2; uncentred it is 3.
    const int v = centred ? std::clamp(brightness + 128 - mean, 0, 255) : brightness;
    // Dividing by 256, not 255, keeps the top value in range: 255 * 4 / 256 = 3, the last of 4
    // levels.
    return v * levels / 256;
}

void fill(const CThumbnail& thumbnail, CLowResImageDescriptor& descriptor)
{
    const BObj::CRect& rect = descriptor.GetRect();
    // The rectangle is in thumbnail coordinates with right and bottom excluded, while the mean is
    // that of the whole thumbnail.
    for(int y = rect.top; y < rect.bottom; ++y) {
        for(int x = rect.left; x < rect.right; ++x) {
            const int brightness = thumbnail.Brightness[static_cast<std::size_t>(y) * thumbnail.Size.cx + x];
            descriptor.SetValue(x, y,
                levelOf(brightness, thumbnail.Mean, descriptor.GetLevels(), descriptor.IsCentred()));
        }
    }
}

} // namespace

CLowResImageDescriptor CLowResDescriptorProcessor::CreateDescriptor(IImage* image, const BObj::CSize& size,
                                                                    int levels, bool centred)
{
    BObjAssert(levels >= 2 && levels <= 256);
    const CThumbnail thumbnail = makeThumbnail(image, size);
    CLowResImageDescriptor descriptor(size, BObj::CRect(0, 0, size.cx, size.cy), levels, centred);
    fill(thumbnail, descriptor);
    return descriptor;
}

void CLowResDescriptorProcessor::CreateDescriptors(IImage* image, const BObj::CSize& size,
                                                   const BObj::CArray<BObj::CRect>& rects,
                                                   const BObj::CArray<int>& levels,
                                                   const BObj::CArray<std::int32_t>& centred,
                                                   BObj::CArray<CLowResImageDescriptor>& descriptors)
{
    descriptors.DeleteAll();
    BObjAssert(image != nullptr);
    BObjAssert(size.cx >= 1 && size.cy >= 1);
    // The descriptors check their rectangles and level counts before any
    // pixel is read; each one is filled from its own rectangle.
    for(const BObj::CRect& rect : rects) {
        // The rectangle varies slowest and the flag fastest: 2 rectangles, 3 level counts and 2
        // flags give 12 descriptors, the first two differing only in centring.
        for(const int count : levels) {
            for(const std::int32_t flag : centred) {
                descriptors.Add(CLowResImageDescriptor(size, rect, count, flag != 0));
            }
        }
    }
    // If one of the three lists is empty, the image is not converted at all.
    if(descriptors.IsEmpty()) {
        return;
    }
    const CThumbnail thumbnail = makeThumbnail(image, size);
    for(CLowResImageDescriptor& descriptor : descriptors) {
        fill(thumbnail, descriptor);
    }
}

BOBJ_REGISTER_CLASS(CLowResDescriptorProcessor, u"Image.Analysis.LowResDescriptorProcessor");

} // namespace Image
