// Black-and-white pages of layout classes for the thumbnail tests and
// benchmarks: blocks of text lines, rules, tables and pictures placed per
// class, each sample with its own jitter of position and line lengths. Four
// named layouts, and a family of any number of composed ones.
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

// A composed layout: the class (at least 0) draws a header (a picture, a
// title bar or address blocks), the variant (at least 0) a body of two to
// four bands below it, each across the page or at its left or right (text,
// two columns, a table, a picture beside text, a narrow text block), so that
// the variants of one class share only the header; the sample adds the
// jitter (sample 0 has none).
std::vector<BObj::CRect> ComposedLayoutBlocks(int layoutClass, int variant, int sample);
BObj::CPtr<Image::IImage> ComposedLayoutPage(int layoutClass, int variant, int sample);

// Keeps every progress report.
class CRecordingCallback : public Image::IProgressCallback {
public:
    std::vector<int> Reports;
    void OnProgress(int percent) override { Reports.push_back(percent); }
};

} // namespace ThumbnailTests
