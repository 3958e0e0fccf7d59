/*
 * Renders a page of known text, builds MSER regions from it and compares them with what the
 * renderer reports. Both tests take the same path from font to page, gray image and regions, then
 * keep the regions whose bounding boxes are letter-sized. The first test matches those boxes with
 * the boxes of the alphanumeric glyphs; the second passes the regions to the features calculator
 * and counts the ones with good contrast and steady strokes. Both are skipped when no font is
 * found.
 */
#include "RegionTestImages.h"
#include "TextPageRenderer.h"
#include "regions/MSERBuilder.h"
#include "regions/RegionFeaturesCalculator.h"
#include <gtest/gtest.h>
#include <cctype>
#include <cmath>
#include <map>
#include <iostream>

using namespace Image;

namespace {

// Shared area divided by the area of the union, from 0 for disjoint boxes to 1 for equal ones. Two
// 10x10 boxes shifted by 5 columns share 50 pixels: 50 / (100 + 100 - 50) = 0.33, too little for
// the 0.5 asked below.
double Overlap(const BObj::CRect& a, const BObj::CRect& b)
{
    BObj::CRect common;
    if(!common.IntersectRect(a, b)) {
        return 0;
    }
    const double shared = static_cast<double>(common.Area());
    return shared / (static_cast<double>(a.Area()) + static_cast<double>(b.Area()) - shared);
}

// Both sides must keep to the maximum, but one side reaching the minimum is enough, so a thin
// upright letter passes by its height.
bool IsLetterCandidate(const BObj::CRect& box)
{
    const int maxSide = GetMaxLetterRegionSide();
    const int minSide = GetMinLetterRegionSide();
    return box.Width() <= maxSide && box.Height() <= maxSide && (box.Width() >= minSide || box.Height() >= minSide);
}

// The rendered page as a gray image.
BObj::CPtr<IImage> PageImage(const RegionTests::CTextPage& page)
{
    return RegionTests::MakeGrayImage(page.Width, page.Height,
        [&](int x, int y) { return page.Pixels[static_cast<size_t>(y) * page.Width + x]; });
}

} // namespace

TEST(TextPageTest, MostLettersOfAPrintedPageAreRegions)
{
    const std::string font = RegionTests::FindPageFont();
    if(font.empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    const RegionTests::CTextPage page = RegionTests::RenderTextPage(1240, 900, 36, font);
    const auto image = PageImage(page);

    BObj::CArray<BObj::CPtr<IRegion>> regions;
    CMSERBuilder().BuildRegions(image.Ptr(), CMSERBuilderParams(), regions);
    std::vector<BObj::CRect> candidates;
    for(const auto& region : regions) {
        const BObj::CRect box = region->GetBoundingRect();
        if(IsLetterCandidate(box)) {
            candidates.push_back(box);
        }
    }

    int letters = 0;
    int found = 0;
    for(const RegionTests::CRenderedGlyph& glyph : page.Glyphs) {
        // The cast is needed because isalnum is undefined for negative char values. Glyphs outside
        // the size limits are left out of the total too, so they don't count as misses.
        if(!std::isalnum(static_cast<unsigned char>(glyph.Character)) || !IsLetterCandidate(glyph.Box)) {
            continue;
        }
        ++letters;
        for(const BObj::CRect& box : candidates) {
            if(Overlap(glyph.Box, box) >= 0.5) {
                ++found;
                // Several nested regions can cover one letter; stopping at the first match counts
                // the glyph once.
                break;
            }
        }
    }
    std::cout << "letters " << letters << ", regions " << regions.Size() << ", letter candidates "
              << candidates.size() << ", letters with a region " << found << std::endl;
    RecordProperty("letters", letters);
    RecordProperty("regions", regions.Size());
    RecordProperty("lettersWithRegion", found);
    // Without this floor an empty page would pass the next check as 0 >= 0.
    ASSERT_GT(letters, 300);
    EXPECT_GE(found, letters * 9 / 10);
}

TEST(TextPageTest, LetterRegionsHaveContrastAndSteadyStrokes)
{
    const std::string font = RegionTests::FindPageFont();
    if(font.empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    const RegionTests::CTextPage page = RegionTests::RenderTextPage(1000, 400, 36, font);
    const auto image = PageImage(page);
    BObj::CArray<BObj::CPtr<IRegion>> regions;
    CMSERBuilder().BuildRegions(image.Ptr(), CMSERBuilderParams(), regions);

    CRegionFeaturesCalculator calculator;
    calculator.SetImage(image.Ptr());
    int letters = 0;
    int contrasted = 0;
    int steadyStrokes = 0;
    for(const auto& region : regions) {
        if(!IsLetterCandidate(region->GetBoundingRect())) {
            continue;
        }
        ++letters;
        BObj::CArray<CRegionFeatureValue> set;
        calculator.CalculateFeatureSet(region.Ptr(), 0, set);
        ASSERT_EQ(set.Size(), 46);
        std::map<int, double> values;
        for(const auto& item : set) {
            ASSERT_TRUE(std::isfinite(item.Value)) << item.Id;
            values[item.Id] = item.Value;
        }
        // An id absent from the set reads as 0 from the map and so counts as no contrast.
        contrasted += values[1050] >= 25 ? 1 : 0;
        steadyStrokes += values[1070] > 0.5 && values[1071] * 0.5 > values[1072] ? 1 : 0;
        // The array still holds the 46 values of the first set; a size of 19 shows that the call
        // replaces them.
        calculator.CalculateFeatureSet(region.Ptr(), 2, set);
        ASSERT_EQ(set.Size(), 19);
    }
    std::cout << "letter candidates " << letters << ", with contrast " << contrasted << ", with steady strokes "
              << steadyStrokes << std::endl;
    ASSERT_GT(letters, 80);
    EXPECT_GE(contrasted, letters * 9 / 10);
    EXPECT_GE(steadyStrokes, letters * 3 / 4);
}
