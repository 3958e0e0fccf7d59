/*
 * Builds small synthetic gray images and regions for the region tests, and turns a region back
 * into text rows. Images are filled line by line from a function of the pixel position, and the
 * disc image is one such function. Regions are put together from rectangles in image coordinates
 * whose right and bottom sides are exclusive.
 */
#include "RegionTestImages.h"
#include "regions/RegionObjects.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include "image/RunLine.h"

namespace RegionTests {

BObj::CPtr<Image::IImage> MakeGrayImage(int width, int height, const std::function<int(int x, int y)>& value,
    int resolution, int verticalResolution)
{
    BObj::CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    BObj::CPtr<Image::IImage> image;
    services->CreateGrayImageWithResolution(image, width, height, resolution,
        verticalResolution < 0 ? resolution : verticalResolution, 0, Image::ICF_Writable);
    const BObj::CPtr<Image::IGrayImageWriter> writer = Image::GetGrayImageWriter(image.Ptr());
    for(int y = 0; y < height; ++y) {
        BObj::BYTE* line = writer->GetLine(y);
        for(int x = 0; x < width; ++x) {
            // The cast keeps only the low byte, so a value of 300 is stored as 44; callers keep to
            // 0 to 255 to get what they ask for.
            line[x] = static_cast<BObj::BYTE>(value(x, y));
        }
        writer->ReleaseLine(y);
    }
    return image;
}

BObj::CPtr<Image::IImage> MakeDiscImage(int width, int height, int cx, int cy, int radius, int disc, int background)
{
    return MakeGrayImage(width, height, [=](int x, int y) {
        // Comparing squares avoids a root, and points exactly at the radius belong to the disc:
        // its middle row is 2 * radius + 1 pixels wide.
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius ? disc : background;
    });
}

BObj::CPtr<Image::IRegion> RegionFromPicture(const std::vector<std::string>& rows, int left, int top)
{
    std::vector<BObj::CRect> pixels;
    for(int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for(int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
            if(rows[r][c] == '#') {
                // With left 10 and top 5, a '#' at row 1, column 2 becomes the one-pixel rectangle
                // (12, 6, 13, 7).
                pixels.emplace_back(left + c, top + r, left + c + 1, top + r + 1);
            }
        }
    }
    BObj::CPtr<Image::IRegion> region = Image::CreateEmptyRegion();
    region->FillFromRects(pixels.data(), static_cast<int>(pixels.size()));
    return region;
}

BObj::CPtr<Image::IRegion> RegionFromRect(const BObj::CRect& rect)
{
    BObj::CPtr<Image::IRegion> region = Image::CreateEmptyRegion();
    region->SetRect(rect);
    return region;
}

std::vector<std::string> PictureOf(const Image::IRegion& region)
{
    const BObj::CRect box = region.GetBoundingRect();
    std::vector<std::string> rows;
    for(int y = box.top; y < box.bottom; ++y) {
        std::string row(box.Width(), '.');
        for(const BObj::DWORD* run = region.GetLine(y); *run != Image::RLETerminator; ++run) {
            for(int x = Image::RunStart(*run); x < Image::RunEnd(*run); ++x) {
                // Runs hold image columns while the text row starts at box.left: in a box starting
                // at 10, a run from 12 to 15 sets characters 2 to 4.
                row[x - box.left] = '#';
            }
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace RegionTests
