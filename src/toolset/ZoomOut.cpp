/*
 * Shrinks a gray image by averaging squares of factor x factor source pixels into one pixel each.
 * The constructor fixes the sizes and creates the empty result; FetchLine later fills the whole
 * block of lines around the one asked for, reading the source it keeps a pointer to.
 */
#include "toolset/ZoomOut.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <vector>

namespace Image {

namespace {

constexpr int PixelsPerFetch = 260000;

} // namespace

CZoomOutImpl::CZoomOutImpl(IImage* source, int zoomFactor) : sourceImage(source)
{
    if(source == nullptr || source->GetKind() != IK_Gray || zoomFactor < 2) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    factor = zoomFactor;
    const BObj::CPtr<IImageInfo> info = source->GetInfo();
    sourceWidth = info->GetWidth();
    sourceHeight = info->GetHeight();
    if(sourceWidth < 1 || sourceHeight < 1) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // The division drops a remainder: 105 columns at factor 10 give 10, and the last 5 are not
    // read.
    reducedWidth = sourceWidth / factor;
    reducedHeight = sourceHeight / factor;
    if(reducedWidth < 1 || reducedHeight < 1) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    services->CreateGrayImageWithResolution(reducedImage, reducedWidth, reducedHeight,
        info->GetHorizontalResolution() / factor, info->GetVerticalResolution() / factor, 0, 0);
    // A reduced width of 1000 gives blocks of 260 lines. A width above 260000 would give 0, by
    // which FetchLine could not divide, so 1 is the least.
    linesPerFetch = PixelsPerFetch / reducedWidth;
    if(linesPerFetch < 2) {
        linesPerFetch = 1;
    }
}

void CZoomOutImpl::FetchLine(int y, IGrayImageWriter* writer)
{
    if(y < 0 || y >= reducedHeight || writer == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(sourceImage.Ptr());
    const int first = y / linesPerFetch * linesPerFetch;
    const int last = std::min(reducedHeight, first + linesPerFetch);
    std::vector<const BYTE*> kept(static_cast<std::size_t>(factor));
    const int blockPixels = factor * factor;
    for(int r = first; r < last; ++r) {
        BYTE* target = writer->GetLine(r);
        for(int i = 0; i < factor; ++i) {
            // The source lines under one reduced line are held together and released once it is
            // written.
            kept[static_cast<std::size_t>(i)] = reader->GetLine(r * factor + i);
        }
        for(int x = 0; x < reducedWidth; ++x) {
            long long sum = 0;
            for(const BYTE* line : kept) {
                for(int k = 0; k < factor; ++k) {
                    sum += line[x * factor + k];
                }
            }
            // The mean is cut, not rounded: 10, 10, 10 and 13 sum to 43 and give 10.
            target[x] = static_cast<BYTE>(sum / blockPixels);
        }
        for(int i = 0; i < factor; ++i) {
            reader->ReleaseLine(r * factor + i);
        }
        writer->ReleaseLine(r);
    }
}

} // namespace Image
