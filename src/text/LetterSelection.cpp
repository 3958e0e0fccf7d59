/*
 * Filters judged letters, finds the polygon of the image worth searching next, and builds the
 * words. The functions keep no state between calls: everything passes through the two letter
 * lists, the settings and the output arguments. FindTextBand and FindWords each create their own
 * words builder over the same lists, the first only to learn a direction, the second to get words
 * and lines. The small helpers above them turn rectangles and chords into points, and the two
 * public rectangle and margin functions hold the size arithmetic.
 */
#include "text/LetterSelection.h"
#include "text/TextLettersBuilder.h"
#include "geometry/Numeric.h"
#include "geometry/PointArrayPolygons.h"
#include "regions/RegionConvexHull.h"

namespace Image {

namespace {

BObj::CRect ImageRectOf(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    return BObj::CRect(0, 0, info->GetWidth(), info->GetHeight());
}

// CentralAreaScale is not copied here: it reaches the builder only through the search rectangle
// that FindWords computes from it. FindTextBand passes line mode 1 and FindWords passes 2.
CTextWordsBuilderSettings BuilderSettings(const BObj::CRect& imageRect, const BObj::CRect& searchRect, int lineMode,
    const CWordSearchSettings& settings)
{
    CTextWordsBuilderSettings result;
    result.ImageRect = imageRect;
    result.SearchRect = searchRect;
    result.LineMode = lineMode;
    result.AllowVerticalText = settings.AllowVerticalText;
    result.HorizontalTextOnly = settings.HorizontalTextOnly;
    result.BuildTextLines = settings.BuildTextLines;
    return result;
}

void SetRectCorners(CSearchPolygon& polygon, const BObj::CRect& rect)
{
    // The corners go round the rectangle, so they form a simple polygon. Right and bottom are
    // taken as they are, one past the last pixel: a 100 by 50 image gives (0,0), (100,0),
    // (100,50), (0,50).
    polygon.DeleteAll();
    polygon.Add(BObj::CPoint(rect.left, rect.top));
    polygon.Add(BObj::CPoint(rect.right, rect.top));
    polygon.Add(BObj::CPoint(rect.right, rect.bottom));
    polygon.Add(BObj::CPoint(rect.left, rect.bottom));
}

BObj::CPoint RoundedPoint(const CFPoint& point)
{
    return BObj::CPoint(Zentrope::Round(point.x), Zentrope::Round(point.y));
}

// Appends the ends of the chord of the image along the direction through the point; false when it misses.
bool AddChordEnds(const BObj::CPoint& point, const Zentrope::CHomogeneousPoint2D& direction,
    const BObj::CRect& imageRect, BObj::CArray<BObj::CPoint>& points)
{
    const Zentrope::CLine2D line(Zentrope::CHomogeneousPoint2D(point.x, point.y, 1.0, false), direction);
    Zentrope::CSegment2D chord;
    if(!Zentrope::IntersectLineWithRect(line, imageRect, chord)) {
        return false;
    }
    points.Add(RoundedPoint(chord.first));
    points.Add(RoundedPoint(chord.second));
    return true;
}

} // namespace

void SelectLetters(const CTextLetters& in, CTextLetters& out)
{
    CTextLetters merged;
    CTextLettersBuilder::MergeEnclosedLetters(in, merged);
    // The input has been read completely by now, so emptying the output cannot disturb the merge.
    out.DeleteAll();
    for(const BObj::CPtr<CTextLetter>& letter : merged) {
        if(letter->Decision != CTextLetter::Letter && letter->Decision != CTextLetter::Doubtful) {
            continue;
        }
        // A negative width stands for "not measured yet"; zero counts as measured and stays. Width
        // and tolerance are replaced together so that both come from the same estimate.
        if(letter->StrokeWidth < 0) {
            double tolerance = 0.0;
            letter->StrokeWidth = EstimateStrokeWidth(letter->Region.Ptr(), tolerance);
            letter->StrokeWidthTolerance = tolerance;
        }
        CompleteTextLetter(*letter);
        out.Add(letter);
    }
}

void RebuildLetters(CTextLetters& letters)
{
    CTextLetters rebuilt;
    {
        // The inner block ends the builder's life before the list it was constructed from is
        // overwritten.
        CTextLettersBuilder builder(letters);
        builder.Build(rebuilt);
    }
    rebuilt.MoveTo(letters);
}

int TextBandMargin(const CTextLetters& firstLetters, const CTextLetters& secondLetters, const BObj::CRect& searchWindow)
{
    BObj::INT64 sum = 0;
    BObj::INT64 count = 0;
    for(const CTextLetters* letters : {&firstLetters, &secondLetters}) {
        for(const BObj::CPtr<CTextLetter>& letter : *letters) {
            const BObj::CRect box = letter->Region->GetBoundingRect();
            sum += (box.Width() + box.Height()) / 2;
            ++count;
        }
    }
    // Rounds the mean up; for a sum that is not positive, plain division already does so by
    // truncating towards zero. Boxes of 10x21 and 8x12 count 15 and 10, so 25 / 2 becomes 13 and
    // the letters ask for 26. A 400x200 window asks for 0.1 * 300 = 30, which wins. Without
    // letters the window alone decides.
    const BObj::INT64 average = count == 0 ? 0 : (sum > 0 ? (sum + count - 1) / count : sum / count);
    const int windowPart = Zentrope::Round(0.1 * ((searchWindow.Width() + searchWindow.Height()) / 2));
    return static_cast<int>(std::max<BObj::INT64>(2 * average, windowPart));
}

bool FindTextBand(const CTextLetters& firstLetters, const CTextLetters& secondLetters, const BObj::CPtr<IImage>& image,
    const BObj::CRect& searchWindow, const CWordSearchSettings& settings, CSearchPolygon& band, CSearchPolygon& wideBand)
{
    const BObj::CRect imageRect = ImageRectOf(*image);
    Zentrope::CHomogeneousPoint2D direction(0.0, 0.0, 1.0, false);
    {
        CTextWordsBuilder builder(firstLetters, secondLetters, image);
        // Without a direction there is nothing to sweep, so both polygons still get a value: the
        // window for the narrow one, the whole image for the wide one.
        if(!builder.FindMainLineDirection(BuilderSettings(imageRect, searchWindow, 1, settings), direction)) {
            SetRectCorners(band, searchWindow);
            SetRectCorners(wideBand, imageRect);
            return false;
        }
    }
    BObj::CArray<BObj::CRect> rects;
    rects.Add(searchWindow);
    for(const CTextLetters* letters : {&firstLetters, &secondLetters}) {
        for(const BObj::CPtr<CTextLetter>& letter : *letters) {
            const BObj::CRect box = letter->Region->GetBoundingRect();
            // A letter wholly inside the window adds nothing, because the strip swept by the
            // window already covers it.
            if(!searchWindow.IncludesRect(box)) {
                rects.Add(box);
            }
        }
    }
    const int margin = TextBandMargin(firstLetters, secondLetters, searchWindow);
    BObj::CArray<BObj::CPoint> bandPoints;
    for(const BObj::CRect& r : rects) {
        // The last pixel inside, not the exclusive edge, is used here: a line through a pixel of
        // the image must cross the image. A miss therefore means that a rectangle lay outside it,
        // and is an internal error.
        for(const BObj::CPoint& corner : {BObj::CPoint(r.left, r.top), BObj::CPoint(r.right - 1, r.top),
                BObj::CPoint(r.left, r.bottom - 1), BObj::CPoint(r.right - 1, r.bottom - 1)}) {
            if(!AddChordEnds(corner, direction, imageRect, bandPoints)) {
                BObj::GenerateInternalError(__FILE__, __LINE__);
            }
        }
    }
    BObj::CArray<BObj::CPoint> widePoints;
    // Taken by value, so that inflating does not change the stored rectangles.
    for(BObj::CRect r : rects) {
        r.InflateRect(margin);
        for(const BObj::CPoint& corner : {BObj::CPoint(r.left, r.top), BObj::CPoint(r.right, r.top),
                BObj::CPoint(r.left, r.bottom), BObj::CPoint(r.right, r.bottom)}) {
            // An inflated corner may lie outside the image and its line may miss it; such a corner
            // simply adds no points.
            AddChordEnds(corner, direction, imageRect, widePoints);
        }
    }
    CalculateConvexHullOfPoints(bandPoints, band);
    // Adding the narrow band's points keeps the wide band around the narrow one even when lines
    // through inflated corners missed the image.
    widePoints.Add(bandPoints);
    CalculateConvexHullOfPoints(widePoints, wideBand);
    return true;
}

BObj::CRect CentralWordsRect(const BObj::CRect& imageRect, const BObj::CRect& searchWindow, double scale)
{
    const int width = imageRect.Width();
    const int height = imageRect.Height();
    // Only the window's size counts, not its position. For a 1000x600 image, a 500x600 window and
    // scale 0.8 the height is min(600, 480) = 480 and the width min(500, 800) = 500, which gives
    // the rectangle (250, 60, 750, 540).
    const int centralHeight = std::min(searchWindow.Height(), Zentrope::Round(height * scale));
    const int centralWidth = std::min(searchWindow.Width(), Zentrope::Round(width * scale));
    const int left = imageRect.left + (width - centralWidth) / 2;
    const int top = imageRect.top + (height - centralHeight) / 2;
    return BObj::CRect(left, top, left + centralWidth, top + centralHeight);
}

void FindWords(const CTextLetters& firstLetters, const CTextLetters& secondLetters, const BObj::CPtr<IImage>& image,
    const BObj::CRect& searchWindow, const CWordSearchSettings& settings,
    BObj::CArray<BObj::CPtr<CTextWordFragment>>& words, BObj::CArray<CTextLineWords>& lines)
{
    const BObj::CRect imageRect = ImageRectOf(*image);
    const BObj::CRect central = CentralWordsRect(imageRect, searchWindow, settings.CentralAreaScale);
    CTextWordsBuilder builder(firstLetters, secondLetters, image);
    builder.Build(BuilderSettings(imageRect, central, 2, settings), words);
    lines.DeleteAll();
    if(settings.BuildTextLines) {
        // Asks the same builder that has just built the words, so it must follow Build and the
        // builder must still be alive.
        builder.GetLinesWithWords(lines);
    }
}

} // namespace Image
