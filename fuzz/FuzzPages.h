// The small pages that the fuzz targets of patterns and classifiers search or
// classify once a stored object has loaded, and that the seed generator
// makes matching seeds from: drawn the same way on every run.
#pragma once
#include "image/Image.h"
#include "image/ImageServices.h"
#include "image/RunLine.h"
#include "brioobj/Factory.h"
#include "brioobj/Ptr.h"

namespace Fuzz {

inline constexpr int PageWidth = 160;
inline constexpr int PageHeight = 120;

// The darkness of a page of printed blocks: a frame, bars of several
// lengths like lines of text, and a block of a checked texture.
inline bool IsPageInk(int x, int y)
{
    const bool frame = x < 4 || y < 4 || x >= PageWidth - 4 || y >= PageHeight - 4;
    const bool bar = y >= 14 && y < 74 && (y - 14) % 12 < 5 && x >= 12 && x < 40 + ((y * 37) % 90);
    const bool checks = x >= 100 && x < 148 && y >= 80 && y < 112 && ((x / 6 + y / 6) % 2 == 0);
    return frame || bar || checks;
}

// The page as a gray image of darkness, 300 dpi, with a gentle shading so
// that no two blocks look alike.
inline BObj::CPtr<Image::IImage> GrayPage()
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> image;
    services->CreateGrayImageWithResolution(image, PageWidth, PageHeight, 300, 300, 0, Image::ICF_Writable);
    const BObj::CPtr<Image::IGrayImageWriter> writer = BObj::CheckedCast<Image::IGrayImageWriter>(image->GetWriter());
    for(int y = 0; y < PageHeight; ++y) {
        BObj::BYTE* line = writer->GetLine(y);
        for(int x = 0; x < PageWidth; ++x) {
            line[x] = static_cast<BObj::BYTE>(IsPageInk(x, y) ? 200 + (x + y) % 40 : (x * 3 + y * 5) % 30);
        }
        writer->ReleaseLine(y);
    }
    return image;
}

// The page as a black-and-white image, 300 dpi.
inline BObj::CPtr<Image::IImage> BlackWhitePage()
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> image;
    services->CreateBlackWhiteImage(image, PageWidth, PageHeight, 300);
    const BObj::CPtr<Image::IRLEImageWriter> writer = BObj::CheckedCast<Image::IRLEImageWriter>(image->GetWriter());
    for(int y = 0; y < PageHeight; ++y) {
        BObj::DWORD* line = writer->GetLine(y);
        BObj::DWORD* out = line;
        for(int x = 0; x < PageWidth;) {
            if(!IsPageInk(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while(x < PageWidth && IsPageInk(x, y)) {
                ++x;
            }
            *out++ = Image::MakeRunWord(start, x);
        }
        *out++ = Image::RLETerminator;
        writer->SetLineEnd(y, out);
        writer->ReleaseLine(y);
    }
    return image;
}

} // namespace Fuzz
