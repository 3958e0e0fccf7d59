/*
 * Turns one pass image into unclassified letters and offers filters for the steps after it.
 * FindLetterCandidates drives the first half: regions are found, thinned by the region of
 * interest, counted to narrow the window, then wrapped as letters. The window is changed in place,
 * but regions outside it still become letters, so the narrowing takes effect through a polygon,
 * such as MakeRectPolygon builds, that the letters are tested against. PromoteLettersOfTextSize
 * needs decisions made in between, since it measures the accepted letters.
 */
#include "text/LetterCandidates.h"
#include "geometry/Numeric.h"
#include "geometry/PointArrayPolygons.h"
#include "regions/MSERBuilder.h"
#include "toolset/BWImageHelper.h"
#include "toolset/ModuleServices.h"
#include "image/Algorithm.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cfloat>
#include <climits>

namespace Image {

namespace {

BObj::CPtr<IImage> Inverted(IImage* image)
{
    BObj::CPtr<IImage> result;
    InvertImage(result, image, nullptr, nullptr);
    return result;
}

// Specks and oversized areas are left out, so they cannot force the window to shrink.
int CountLetterSizedInWindow(const CCandidateRegions& regions, const BObj::CRect& window)
{
    int count = 0;
    for(const BObj::CPtr<IRegion>& region : regions) {
        if(IsOfLetterSize(*region) && region->IntersectsRect(window)) {
            ++count;
        }
    }
    return count;
}

// Pulls the aspect ratio towards the span from the threshold to 2. With threshold 1.3 and small
// quarter sides, 300 x 400 (ratio 0.75) becomes 300 x 320, 800 x 600 (1.33) becomes 640 x 480, and
// 1000 x 300 (3.33) becomes 800 x 300. The side derived from the other one is capped at its old
// value, so the window does not grow.
BObj::CSize NextWindowSize(const BObj::CSize& size, double threshold, int quarterWidth, int quarterHeight)
{
    const int w = size.cx;
    const int h = size.cy;
    const double ratio = static_cast<double>(w) / h;
    BObj::CSize next;
    if(ratio < threshold) {
        next.cy = std::max(quarterHeight, Zentrope::Round(0.8 * h));
        next.cx = std::min(w, Zentrope::Round(next.cy * threshold));
    } else if(ratio <= 2.0) {
        next.cy = std::max(quarterHeight, Zentrope::Round(0.8 * h));
        next.cx = std::max(quarterWidth, Zentrope::Round(0.8 * w));
    } else {
        next.cx = std::max(quarterWidth, Zentrope::Round(0.8 * w));
        next.cy = std::min(h, Zentrope::Round(0.5 * next.cx));
    }
    return next;
}

} // namespace

// With the limits 10 and 200, a 12 x 3 dash passes and a 9 x 9 dot does not.
bool IsOfLetterSize(const IRegion& region)
{
    const BObj::CRect box = region.GetBoundingRect();
    const int maxSide = GetMaxLetterRegionSide();
    const int minSide = GetMinLetterRegionSide();
    return box.Width() <= maxSide && box.Height() <= maxSide && (box.Width() >= minSide || box.Height() >= minSide);
}

void FindCandidateRegions(IImage* passImage, int method, CCandidateRegions& regions)
{
    if(method == LCM_FastBinarization) {
        BObj::CPtr<IImage> blackWhite;
        ApplyTransformer(blackWhite, passImage, u"Image.FastBinarizer", nullptr, nullptr);
        FindBinaryCandidateRegions(blackWhite.Ptr(), regions);
    } else if(method == LCM_StableRegions) {
        const BObj::CPtr<IImage> inverse = Inverted(passImage);
        CMSERBuilder().BuildRegions(inverse.Ptr(), CMSERBuilderParams{}, regions);
    } else {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

void FindBinaryCandidateRegions(IImage* blackWhite, CCandidateRegions& regions)
{
    BWImageHelper::FindConnectedAreas(blackWhite, regions, 0);
}

void KeepRegionsInRegionOfInterest(CCandidateRegions& regions, const IRegion& regionOfInterest)
{
    CCandidateRegions kept;
    for(const BObj::CPtr<IRegion>& region : regions) {
        const BObj::CRect box = region->GetBoundingRect();
        // The bound is rounded down and must be exceeded: a 5 x 2 box gives 30 / 4 = 7, so 8
        // covered pixels keep the region and 7 drop it.
        if(regionOfInterest.GetAreaInRect(box) > (box.Area() * 3) / 4) {
            kept.Add(region);
        }
    }
    kept.MoveTo(regions);
}

void FitSearchWindow(const CCandidateRegions& regions, const BObj::CRect imageRect, int maxCount,
    bool allowVerticalText, BObj::CRect& window)
{
    const int quarterWidth = imageRect.Width() / 4;
    const int quarterHeight = imageRect.Height() / 4;
    const double threshold = allowVerticalText ? 0.8 : 1.3;
    // Here both sides must be within a quarter to skip the work; the loop below stops as soon as
    // one side gets there.
    if(maxCount < 0 || regions.Size() < maxCount
        || (window.Width() <= quarterWidth && window.Height() <= quarterHeight)) {
        return;
    }
    while(CountLetterSizedInWindow(regions, window) > maxCount) {
        const BObj::CSize next = NextWindowSize(window.Size(), threshold, quarterWidth, quarterHeight);
        // An empty window would leave the next round without an aspect ratio.
        if(next.cx < 1 || next.cy < 1) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // The centre comes from the image's size alone, so the rectangle is expected to start at
        // (0, 0).
        window.top = (imageRect.Height() - next.cy) / 2;
        window.bottom = window.top + next.cy;
        window.left = (imageRect.Width() - next.cx) / 2;
        window.right = window.left + next.cx;
        if(next.cy <= quarterHeight || next.cx <= quarterWidth) {
            return;
        }
    }
}

void MakeCandidateLetters(const CCandidateRegions& regions, BObj::BYTE polarity, CTextLetters& letters)
{
    letters.DeleteAll();
    for(int i = 0; i < regions.Size(); ++i) {
        BObj::CPtr<CTextLetter> letter(new CTextLetter(regions[i], polarity));
        letter->Index = i;
        // State 0 marks the letter as not judged yet, which is what CLetterClassifier looks for. A
        // letter it passes over stays rejected, though PromoteLettersOfTextSize may still raise
        // it.
        letter->Decision = CTextLetter::NotLetter;
        letter->Class = 0;
        letter->ClassificationState = 0;
        letters.Add(letter);
    }
}

void FindLetterCandidates(IImage* passImage, const CLetterCandidatesSettings& settings, BObj::BYTE polarity,
    const BObj::CRect& imageRect, BObj::CRect& window, CTextLetters& letters)
{
    CCandidateRegions regions;
    FindCandidateRegions(passImage, settings.Method, regions);
    // Filtering comes before the window fit, so that regions outside the area of interest do not
    // count towards the maximum.
    if(settings.SearchRegion != nullptr) {
        KeepRegionsInRegionOfInterest(regions, *settings.SearchRegion);
    }
    FitSearchWindow(regions, imageRect, settings.MaxCandidatesCount, settings.AllowVerticalText, window);
    MakeCandidateLetters(regions, polarity, letters);
}

// The corners run around the rectangle; in another order the sides could cross and the
// point-in-polygon test would see a different shape.
void MakeRectPolygon(CSearchPolygon& polygon, const BObj::CRect& rect)
{
    polygon.DeleteAll();
    polygon.Add(BObj::CPoint(rect.left, rect.top));
    polygon.Add(BObj::CPoint(rect.right, rect.top));
    polygon.Add(BObj::CPoint(rect.right, rect.bottom));
    polygon.Add(BObj::CPoint(rect.left, rect.bottom));
}

// One corner is enough, so a letter straddling the border stays in. A polygon lying wholly inside
// the box, touching no corner, is not a hit.
bool IsLetterInPolygon(const CTextLetter& letter, const CSearchPolygon& polygon)
{
    const BObj::CRect box = letter.Region->GetBoundingRect();
    for(const BObj::CPoint& corner : {BObj::CPoint(box.left, box.top), BObj::CPoint(box.right, box.top),
            BObj::CPoint(box.left, box.bottom), BObj::CPoint(box.right, box.bottom)}) {
        if(Zentrope::IsPointInPolygon(corner, polygon)) {
            return true;
        }
    }
    return false;
}

// The order is kept, but Index is not renumbered, so after this it may differ from the position in
// the array.
void KeepLettersInPolygon(CTextLetters& letters, const CSearchPolygon& polygon)
{
    CTextLetters kept;
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        if(IsLetterInPolygon(*letter, polygon)) {
            kept.Add(letter);
        }
    }
    kept.MoveTo(letters);
}

namespace {

int LargerSide(const IRegion& region)
{
    const BObj::CRect box = region.GetBoundingRect();
    return std::max(box.Width(), box.Height());
}

} // namespace

void PromoteLettersOfTextSize(CTextLetters& letters)
{
    double sideMin = DBL_MAX;
    double sideMax = -DBL_MAX;
    int pixelsMin = INT_MAX;
    int pixelsMax = INT_MIN;
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        if(letter->Decision == CTextLetter::Letter) {
            const double side = LargerSide(*letter->Region);
            const int pixels = letter->Region->GetArea();
            sideMin = std::min(sideMin, side);
            sideMax = std::max(sideMax, side);
            pixelsMin = std::min(pixelsMin, pixels);
            pixelsMax = std::max(pixelsMax, pixels);
        }
    }
    // Without an accepted letter the extremes keep their crossed starting values, and there is no
    // text size to compare with.
    if(sideMax < sideMin || pixelsMin > pixelsMax) {
        return;
    }
    // Accepted sides of 20 to 40 and at most 300 pixels admit rejected letters with a side of 16
    // to 48 and up to 1500 pixels.
    const double low = 0.8 * sideMin;
    const double high = 1.2 * sideMax;
    const BObj::INT64 pixelsHigh = 5 * static_cast<BObj::INT64>(pixelsMax);
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        if(letter->Decision != CTextLetter::NotLetter) {
            continue;
        }
        const double side = LargerSide(*letter->Region);
        const int pixels = letter->Region->GetArea();
        if(low <= side && side <= high && pixels >= 0 && pixels <= pixelsHigh) {
            // Doubtful letters do not enter the measurement above, so a repeated call works with
            // the same bounds.
            letter->Decision = CTextLetter::Doubtful;
        }
    }
}

} // namespace Image
