#include "classifiers/StretchedImageClassifier.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cstdlib>
#include <limits>

namespace Image {

namespace {

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

void requireGray(IImage* image)
{
    BObjAssert(image != nullptr && image->GetKind() == IK_Gray);
}

} // namespace

CStretchedImageClassifier::CCluster::CCluster(IImage* thumbnail)
{
    requireGray(thumbnail);
    const BObj::CSize size = sizeOf(thumbnail);
    width = size.cx;
    height = size.cy;
    count = 1;
    sums.reserve(static_cast<std::size_t>(width) * height);
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(thumbnail);
    for(int y = 0; y < height; ++y) {
        const BYTE* line = reader->GetLine(y);
        sums.insert(sums.end(), line, line + width);
        reader->ReleaseLine(y);
    }
    mean = thumbnail;
}

BObj::CPtr<IImage> CStretchedImageClassifier::CCluster::GetMeanImage()
{
    if(mean != nullptr) {
        return mean;
    }
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObj::CPtr<IImage> image;
    services->CreateGrayImage(image, width, height, 0, ICF_Writable);
    const BObj::CPtr<IGrayImageWriter> writer = GetGrayImageWriter(image.Ptr());
    for(int y = 0; y < height; ++y) {
        BYTE* line = writer->GetLine(y);
        for(int x = 0; x < width; ++x) {
            line[x] = static_cast<BYTE>((sums[static_cast<std::size_t>(y) * width + x] + count / 2) / count);
        }
        writer->ReleaseLine(y);
    }
    mean = image;
    return mean;
}

int CStretchedImageClassifier::GetThumbnailSize(int side)
{
    if(side > 10000) {
        return 200;
    }
    if(side > 5000) {
        return 150;
    }
    if(side > 2000) {
        return 100;
    }
    return side > 500 ? 50 : -1;
}

int CStretchedImageClassifier::GetAcceptanceThreshold(int side)
{
    switch(side) {
    case 50:
        return 80000;
    case 100:
        return 200000;
    case 150:
        return 360000;
    case 200:
        return 400000;
    default:
        return -1;
    }
}

int CStretchedImageClassifier::CalculateDistance(IImage* first, IImage* second)
{
    BObjAssert(first != nullptr && second != nullptr);
    const BObj::CSize size = sizeOf(first);
    if(sizeOf(second) != size) {
        return -1;
    }
    requireGray(first);
    requireGray(second);
    const BObj::CPtr<IGrayImageReader> a = GetGrayImageReader(first);
    const BObj::CPtr<IGrayImageReader> b = GetGrayImageReader(second);
    int distance = 0;
    for(int y = 0; y < size.cy; ++y) {
        const BYTE* lineA = a->GetLine(y);
        const BYTE* lineB = b->GetLine(y);
        for(int x = 0; x < size.cx; ++x) {
            distance += std::abs(static_cast<int>(lineA[x]) - lineB[x]);
        }
        a->ReleaseLine(y);
        b->ReleaseLine(y);
    }
    return distance;
}

void CStretchedImageClassifier::Classify(const BObj::CArray<CClassImages>& classes, IImage* thumbnail,
    BObj::CArray<int>& scores)
{
    BObjAssert(thumbnail != nullptr);
    scores.DeleteAll();
    for(int i = 0; i < classes.Size(); ++i) {
        scores.Add(0);
    }
    const BObj::CSize size = sizeOf(thumbnail);
    const int threshold = size.cx == size.cy ? GetAcceptanceThreshold(size.cx) : -1;
    if(threshold < 0) {
        return;
    }
    for(int c = 0; c < classes.Size(); ++c) {
        int least = std::numeric_limits<int>::max();
        for(const BObj::CPtr<IImage>& image : classes[c].Images) {
            const int distance = CalculateDistance(image.Ptr(), thumbnail);
            if(distance >= 0) {
                least = std::min(least, distance);
            }
        }
        if(least <= threshold) {
            const long long percent = (100LL * least + threshold / 2) / threshold;
            scores[c] = static_cast<int>(100 - percent);
        }
        BObjAssert(scores[c] >= 0 && scores[c] <= 100);
    }
}

} // namespace Image
