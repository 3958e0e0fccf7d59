// The archive forms of images and regions (docs/archive-format.md).
#pragma once
#include "image/Image.h"
#include "image/Region.h"

namespace BObj {
class CArchive;
}

namespace Image::Detail {

void WriteImageRecord(BObj::CArchive& archive, IImage& image, bool pack);
BObj::CPtr<IImage> ReadImageRecord(BObj::CArchive& archive);
void WriteRegionRecord(BObj::CArchive& archive, const IRegion& region);
BObj::CPtr<IRegion> ReadRegionRecord(BObj::CArchive& archive);

} // namespace Image::Detail
