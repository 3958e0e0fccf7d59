// Small gray images and regions built for the tests through the image module.
#pragma once
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <functional>
#include <string>
#include <vector>

namespace RegionTests {

// A gray image whose byte at (x, y) is value(x, y).
BObj::CPtr<Image::IImage> MakeGrayImage(int width, int height, const std::function<int(int x, int y)>& value,
    int resolution = 300, int verticalResolution = -1);
// A gray image of one value with a filled disc of another.
BObj::CPtr<Image::IImage> MakeDiscImage(int width, int height, int cx, int cy, int radius, int disc, int background);

// A region from rows of text: '#' marks a pixel; row r is line top + r,
// column c is x left + c.
BObj::CPtr<Image::IRegion> RegionFromPicture(const std::vector<std::string>& rows, int left = 0, int top = 0);
BObj::CPtr<Image::IRegion> RegionFromRect(const BObj::CRect& rect);
// The region drawn as text rows over its bounding rectangle.
std::vector<std::string> PictureOf(const Image::IRegion& region);

} // namespace RegionTests
