// Small helpers of the image-layer tests: images from pixel tables and back.
#pragma once
#include "support/TestImages.h"
#include "image/Algorithm.h"
#include "image/ImageServices.h"
#include "image/Region.h"
#include "image/RunLine.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <vector>

namespace ImageTest {

using BObj::BYTE;
using BObj::CPtr;
using BObj::DWORD;

inline CPtr<Image::IImageServices> Services()
{
    return BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
}

// Bytes of every line one after the other (gray: w per line, colour: 3w).
inline CPtr<Image::IImage> MakePixelImage(int kind, int width, int height, const std::vector<BYTE>& bytes)
{
    CPtr<Image::IImage> image;
    Services()->CreateImage(image, kind, width, height, 300, 300);
    const int line = kind == Image::IK_Color ? 3 * width : width;
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(line * height));
    auto fill = [&](auto writer) {
        for(int y = 0; y < height; ++y) {
            std::copy(bytes.begin() + y * line, bytes.begin() + (y + 1) * line, writer->GetLine(y));
            writer->ReleaseLine(y);
        }
    };
    if(kind == Image::IK_Gray) {
        fill(BObj::CheckedCast<Image::IGrayImageWriter>(image->GetWriter()));
    } else {
        fill(BObj::CheckedCast<Image::IRGBImageWriter>(image->GetWriter()));
    }
    return image;
}

inline std::vector<BYTE> PixelsOf(Image::IImage& image)
{
    const CPtr<Image::IImageInfo> info = image.GetInfo();
    const int line = image.GetKind() == Image::IK_Color ? 3 * info->GetWidth() : info->GetWidth();
    std::vector<BYTE> bytes;
    auto read = [&](auto reader) {
        for(int y = 0; y < info->GetHeight(); ++y) {
            const BYTE* p = reader->GetLine(y);
            bytes.insert(bytes.end(), p, p + line);
            reader->ReleaseLine(y);
        }
    };
    if(image.GetKind() == Image::IK_Gray) {
        read(BObj::CheckedCast<Image::IGrayImageReader>(image.GetReader()));
    } else {
        read(BObj::CheckedCast<Image::IRGBImageReader>(image.GetReader()));
    }
    return bytes;
}

using TestSupport::MakeBlackWhiteImage;

// The rows of a black-and-white image as '#' and '.'.
inline std::vector<std::string> RowsOf(Image::IImage& image)
{
    const CPtr<Image::IImageInfo> info = image.GetInfo();
    const CPtr<Image::IRLEImageReader> reader = BObj::CheckedCast<Image::IRLEImageReader>(image.GetReader());
    std::vector<std::string> rows;
    for(int y = 0; y < info->GetHeight(); ++y) {
        std::string row(static_cast<std::size_t>(info->GetWidth()), '.');
        for(const DWORD* w = reader->GetLine(y); *w != Image::RLETerminator; ++w) {
            for(int x = Image::RunStart(*w); x < Image::RunEnd(*w); ++x) {
                row[static_cast<std::size_t>(x)] = '#';
            }
        }
        reader->ReleaseLine(y);
        rows.push_back(row);
    }
    return rows;
}

inline CPtr<Image::IImage> Transform(const char16_t* transformer, Image::IImage* source, BObj::IObject* params,
    BObj::IObject* callback = nullptr)
{
    const CPtr<Image::IImageTransformer> t = BObj::CreateObject<Image::IImageTransformer>(transformer);
    CPtr<Image::IImage> result;
    t->Transform(result, source, params, callback);
    return result;
}

} // namespace ImageTest
