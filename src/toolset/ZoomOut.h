// A gray image made smaller by an integer factor, line block by line block
// when its lines are first read: the reduced image is empty until the image
// services' fetched image asks this fetcher for its lines.
#pragma once
#include "image/Image.h"

namespace Image {

class CZoomOutImpl : public IGrayImageFetcher {
public:
    // The source must be a gray image of at least factor x factor pixels and
    // the factor at least 2 (internal errors otherwise).
    CZoomOutImpl(IImage* source, int factor);

    // The empty gray image of the reduced size that the fetcher fills.
    const BObj::CPtr<IImage>& ReducedImage() const { return reducedImage; }
    int LinesPerFetch() const { return linesPerFetch; }

    // Fills the block of reduced lines that holds line y through the writer.
    void FetchLine(int y, IGrayImageWriter* writer) override;

private:
    BObj::CPtr<IImage> sourceImage;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int reducedWidth = 0;
    int reducedHeight = 0;
    int linesPerFetch = 1;
    int factor = 0;
    BObj::CPtr<IImage> reducedImage;
};

} // namespace Image
