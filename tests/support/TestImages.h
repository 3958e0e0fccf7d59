// Gray test images made through the image module.
#pragma once
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

// A writable gray image whose byte at (x, y) is value(x, y); a negative
// vertical resolution is the horizontal one.
BObj::CPtr<Image::IImage> MakeGrayImage(int width, int height, const std::function<int(int x, int y)>& value,
    int resolution = 0, int verticalResolution = -1);
// A gray image of the bytes, row by row.
BObj::CPtr<Image::IImage> MakeGrayImage(int width, int height, const std::vector<BObj::BYTE>& bytes, int resolution = 0);

// A black-and-white image from rows of '#' (black) and '.' (white).
BObj::CPtr<Image::IImage> MakeBlackWhiteImage(const std::vector<std::string>& rows, int resolution = 300);

} // namespace TestSupport
