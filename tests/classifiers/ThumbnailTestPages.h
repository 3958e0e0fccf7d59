// Black-and-white pages of a few layout classes for the thumbnail tests:
// blocks of text lines, rules and tables placed per class, each sample with
// its own jitter of position and line lengths.
#pragma once
#include "classifiers/ThumbnailInterfaces.h"
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <vector>

namespace ThumbnailTests {

constexpr int PageWidth = 620;
constexpr int PageHeight = 877;
constexpr int PageResolution = 75;

// The layouts: a letter (address block, body, signature), a two-column
// article, a ruled table, an invoice (logo block, totals, table).
enum TLayout {
    L_Letter,
    L_TwoColumns,
    L_Table,
    L_Invoice,
    L_Count,
};

// A page of the size with the black rectangles (right and bottom exclusive).
BObj::CPtr<Image::IImage> DrawPage(int width, int height, int resolution, const std::vector<BObj::CRect>& blocks);
// The black rectangles of sample `sample` of the layout (sample 0 has no jitter).
std::vector<BObj::CRect> LayoutBlocks(TLayout layout, int sample);
BObj::CPtr<Image::IImage> LayoutPage(TLayout layout, int sample);
// The page turned upside down.
BObj::CPtr<Image::IImage> UpsideDownPage(TLayout layout, int sample);

// Keeps every progress report.
class CRecordingCallback : public Image::IProgressCallback {
public:
    std::vector<int> Reports;
    void OnProgress(int percent) override { Reports.push_back(percent); }
};

} // namespace ThumbnailTests
