// The thumbnails of the legacy thumbnail classifier: a black-and-white page
// padded with white to a square and reduced to a square gray image of 50,
// 100, 150 or 200 pixels a side (by the square's side), each pixel the share
// of black page pixels in its window times 255, rounded half up (0 white,
// 255 black, as the image layer's gray bytes hold darkness). The windows are
// a quarter larger than the grid step, so neighbours overlap.
#pragma once
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include <vector>

namespace Image::LegacyThumbnails {

// The thumbnail of a black-and-white page (internal error for null or
// another kind); null for a page whose padded square has 500 pixels a side
// or less.
BObj::CPtr<IImage> CreateThumbnail(IImage* page);

// The page itself when square, else the page with white lines added at the
// top and bottom (the odd one at the bottom) or white columns at the left
// and right (the odd one at the right).
BObj::CPtr<IImage> MakeSquareImage(IImage* page);
// New black-and-white images of the page with white margins; negative
// margins or both 0 are internal errors.
BObj::CPtr<IImage> AddEmptyLines(IImage* page, int top, int bottom);
BObj::CPtr<IImage> AddEmptyColumns(IImage* page, int left, int right);

// The window side ceil(5 S / 4 N) and the window ends cell + i (S - cell) /
// (N - 1), rounded half up, for i = 0 ... N - 1; the invariants (the first
// end is the cell, the last the side, windows overlap or touch) are checked.
struct CWindows {
    int Cell = 0;
    std::vector<int> Ends;
};
CWindows MakeWindows(int side, int thumbnailSide);

// The thumbnail of a square black-and-white page, N below its side.
BObj::CPtr<IImage> ReduceToThumbnail(IImage* square, int thumbnailSide);

} // namespace Image::LegacyThumbnails
