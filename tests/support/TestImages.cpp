/*
 * Builds images for tests through the image services object, writing them line by line. Gray
 * images take each pixel from a function or a byte array; black and white ones are drawn as text
 * rows and stored as runs of black.
 */
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "image/RunLine.h"
#include "brioobj/Factory.h"

namespace TestSupport {

BObj::CPtr<Image::IImage> MakeGrayImage(int width, int height, const std::function<int(int x, int y)>& value,
    int resolution, int verticalResolution)
{
    const BObj::CPtr<Image::IImageServices> services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> image;
    // A negative vertical resolution means the same as the horizontal one.
    services->CreateGrayImageWithResolution(image, width, height, resolution,
        verticalResolution < 0 ? resolution : verticalResolution, 0, Image::ICF_Writable);
    const BObj::CPtr<Image::IGrayImageWriter> writer = BObj::CheckedCast<Image::IGrayImageWriter>(image->GetWriter());
    for(int y = 0; y < height; ++y) {
        BObj::BYTE* line = writer->GetLine(y);
        for(int x = 0; x < width; ++x) {
            // The cast keeps the low eight bits: 256 becomes 0 and -1 becomes 255.
            line[x] = static_cast<BObj::BYTE>(value(x, y));
        }
        writer->ReleaseLine(y);
    }
    return image;
}

BObj::CPtr<Image::IImage> MakeGrayImage(int width, int height, const std::vector<BObj::BYTE>& bytes, int resolution)
{
    // The bytes go row after row without padding, so there must be at least width * height of
    // them.
    return MakeGrayImage(width, height, [&](int x, int y) { return bytes[static_cast<std::size_t>(y * width + x)]; },
        resolution);
}

BObj::CPtr<Image::IImage> MakeBlackWhiteImage(const std::vector<std::string>& rows, int resolution)
{
    // The first row sets the width, so there must be at least one row and no later row may be
    // shorter.
    const int width = static_cast<int>(rows[0].size());
    const int height = static_cast<int>(rows.size());
    const BObj::CPtr<Image::IImageServices> services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> image;
    services->CreateBlackWhiteImage(image, width, height, resolution);
    const BObj::CPtr<Image::IRLEImageWriter> writer = BObj::CheckedCast<Image::IRLEImageWriter>(image->GetWriter());
    for(int y = 0; y < height; ++y) {
        const std::string& row = rows[static_cast<std::size_t>(y)];
        BObj::DWORD* line = writer->GetLine(y);
        BObj::DWORD* out = line;
        for(int x = 0; x < width;) {
            // Any character but '#' is white. The run's end is exclusive: ".##.#" gives the runs 1
            // to 3 and 4 to 5, then the terminator.
            if(row[static_cast<std::size_t>(x)] != '#') {
                ++x;
                continue;
            }
            const int start = x;
            while(x < width && row[static_cast<std::size_t>(x)] == '#') {
                ++x;
            }
            *out++ = Image::MakeRunWord(start, x);
        }
        *out++ = Image::RLETerminator;
        // The end passed here lies just past the terminator, which a row without black also gets.
        writer->SetLineEnd(y, out);
        writer->ReleaseLine(y);
    }
    return image;
}

} // namespace TestSupport
