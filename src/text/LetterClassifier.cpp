/*
 * Decides which candidates are letters, reusing the previous frame's decisions where a candidate
 * matches a remembered item and computing region features otherwise. Both ways set the letter's
 * decision and state and add to the items, which can be filed with CFrameLetterGrid::Build for the
 * following frame. The grid works in previous-image coordinates while the match is tested in
 * current ones, so the converter is used in both directions. Letters whose state is no longer 0
 * are skipped, which lets ClassifyLetters run again over a different polygon without judging a
 * letter twice.
 */
#include "text/LetterClassifier.h"
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace Image {

namespace {

constexpr int LevelSpreadId = RF_Contrast;       // 1050
constexpr int MeanLevelId = RF_InteriorMean;     // 1053
constexpr int StrokeReliabilityId = RF_StrokeCoverage;    // 1070
constexpr int StrokeWidthId = RF_StrokeWidthMean;         // 1071
constexpr int StrokeToleranceId = RF_StrokeWidthDeviation; // 1072

int CellOf(int coordinate)
{
    return coordinate / CFrameLetterGrid::CellSize;
}

// Rounds up so that a partly filled last column counts: width 40 gives 2 columns, 41 gives 3.
int ColumnsFor(int width)
{
    return width > 0 ? (width + CFrameLetterGrid::CellSize - 1) / CFrameLetterGrid::CellSize
                     : width / CFrameLetterGrid::CellSize;
}

// The box of the rectangle's four corners carried to the current image: a
// turn or a perspective moves every corner on its own, so two opposite
// corners alone would give a box of the wrong size.
BObj::CRect MappedToCurrent(const BObj::CRect& rect, const ICoordinatesConverter& converter)
{
    BObj::CPoint corners[4] = {BObj::CPoint(rect.left, rect.top), BObj::CPoint(rect.right, rect.top),
                               BObj::CPoint(rect.right, rect.bottom), BObj::CPoint(rect.left, rect.bottom)};
    // Starts inside out, so the first corner sets all four sides.
    BObj::CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for(BObj::CPoint& corner : corners) {
        converter.ConvertPoint(&corner, false);
        box.left = std::min(box.left, corner.x);
        box.top = std::min(box.top, corner.y);
        box.right = std::max(box.right, corner.x);
        box.bottom = std::max(box.bottom, corner.y);
    }
    return box;
}

BObj::INT64 IntersectionArea(const BObj::CRect& a, const BObj::CRect& b)
{
    const int width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return width > 0 && height > 0 ? static_cast<BObj::INT64>(width) * height : 0;
}

// The boxes must share at least half of the smaller one, and sizes must agree within integer
// tolerances. A region 30 wide accepts items 23 to 37 wide; one under 4 wide needs the exact
// width. An item of 100 pixels accepts 80 to 120.
bool ItemMatches(const BObj::CRect& regionBox, int pixelCount, const BObj::CRect& item, int itemPixels)
{
    const double overlap = static_cast<double>(IntersectionArea(regionBox, item));
    if(overlap < 0.5 * static_cast<double>(std::min(regionBox.Area(), item.Area()))) {
        return false;
    }
    return std::abs(item.Width() - regionBox.Width()) <= regionBox.Width() / 4
        && std::abs(item.Height() - regionBox.Height()) <= regionBox.Height() / 4
        && std::abs(pixelCount - itemPixels) <= itemPixels / 5;
}

CFrameLetterItem MakeItem(const IRegion& region, int isLetter, int age)
{
    const BObj::CRect box = region.GetBoundingRect();
    return CFrameLetterItem{box.left, box.top, box.right, box.bottom, region.GetArea(), isLetter, age};
}

} // namespace

void CFrameLetterGrid::Build(const CFrameLetterItems& items, int previousWidth)
{
    // The cell keys are built from this number, so it must be set before the first item is filed,
    // and FindCell has to use the same value.
    columns = ColumnsFor(previousWidth);
    cells.DeleteAll();
    for(const CFrameLetterItem& item : items) {
        // Right and bottom are exclusive, hence the - 1: an item from 15 to 40 covers columns 0
        // and 1, not 2. Filing it under every covered cell lets FindCell look at a single cell.
        for(int row = CellOf(item.Top); row <= CellOf(item.Bottom - 1); ++row) {
            for(int column = CellOf(item.Left); column <= CellOf(item.Right - 1); ++column) {
                cells.GetOrCreateValue(cellKey(column, row)).Add(item);
            }
        }
    }
}

const CFrameLetterItems* CFrameLetterGrid::FindCell(const BObj::CPoint& point) const
{
    return cells.Lookup(cellKey(CellOf(point.x), CellOf(point.y)));
}

void TakeSpecialLetterFeatures(CTextLetter& letter, const BObj::CArray<int>& ids, const BObj::CArray<double>& values)
{
    // Positions are gathered first, so the order in which the classifier lists its features does
    // not matter.
    int reliability = -1;
    int width = -1;
    int tolerance = -1;
    for(int i = 0; i < ids.Size(); ++i) {
        switch(ids[i]) {
            case StrokeReliabilityId: reliability = i; break;
            case StrokeWidthId: width = i; break;
            case StrokeToleranceId: tolerance = i; break;
            case MeanLevelId: letter.MeanLevel = values[i]; break;
            case LevelSpreadId: letter.LevelSpread = values[i]; break;
            default: break;
        }
    }
    if(reliability < 0) {
        return;
    }
    if(width < 0 || tolerance < 0) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // Width 6 with tolerance 2 is taken, since 3 > 2; tolerance 3 is not. When the test fails, the
    // letter keeps the stroke values it had.
    if(values[reliability] > 0.5 && 0.5 * values[width] > values[tolerance]) {
        letter.StrokeWidth = values[width];
        letter.StrokeWidthTolerance = values[tolerance];
    }
}

void CLetterClassifier::ClassifyLetters(CTextLetters& letters, const CPreviousFrameLetters* previous,
    IImage* passImage, const CSearchPolygon& polygon, CFrameLetterItems& items) const
{
    if(previous != nullptr && (previous->Converter == nullptr || previous->Grid == nullptr)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    const BObj::CPtr<CRegionFeaturesCalculator> calculator(new CRegionFeaturesCalculator());
    calculator->SetImage(passImage);
    BObj::CArray<int> ids;
    classifier.GetFeatureIds(ids);
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        if(letter->ClassificationState != 0 || !IsLetterInPolygon(*letter, polygon) || !IsOfLetterSize(*letter->Region)) {
            continue;
        }
        const int previousDecision = letter->Decision;
        if(previous == nullptr || !takeRemembered(*letter, *previous, items)) {
            classify(*letter, *calculator, ids, items);
        }
        // A letter that came in as doubtful or accepted falls no lower than doubtful. The item was
        // added before this step, so it still records a non-letter.
        if(letter->Decision == CTextLetter::NotLetter && previousDecision != CTextLetter::NotLetter) {
            letter->Decision = CTextLetter::Doubtful;
        }
    }
}

bool CLetterClassifier::takeRemembered(CTextLetter& letter, const CPreviousFrameLetters& previous,
    CFrameLetterItems& items)
{
    const IRegion& region = *letter.Region;
    const BObj::CRect box = region.GetBoundingRect();
    BObj::CPoint centre((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    // The grid is filed in the previous image's coordinates, so the centre goes back there before
    // the lookup.
    previous.Converter->ConvertPointBack(&centre, true);
    const CFrameLetterItems* cell = previous.Grid->FindCell(centre);
    if(cell == nullptr) {
        return false;
    }
    const int pixels = region.GetArea();
    for(const CFrameLetterItem& item : *cell) {
        if(!ItemMatches(box, pixels, MappedToCurrent(item.Rect(), *previous.Converter), item.PixelCount)) {
            continue;
        }
        // Doubtful letters were stored with flag 0, so they return from memory as rejected.
        const bool isLetter = (item.IsLetter & 0xFF) != 0;
        letter.Decision = isLetter ? CTextLetter::Letter : CTextLetter::NotLetter;
        // State 1 stands for a remembered decision, 2 for a classified one. Features are not
        // computed here, so the letter's levels and stroke width stay untouched.
        letter.ClassificationState = 1;
        // The new item takes the current region's box, so it follows slow movement. An item of age
        // 4 still decides here but is not passed on, so a later frame has to classify the letter
        // afresh.
        if(item.Age < MaxItemAge) {
            items.Add(MakeItem(region, item.IsLetter, item.Age + 1));
        }
        return true;
    }
    return false;
}

void CLetterClassifier::classify(CTextLetter& letter, CRegionFeaturesCalculator& calculator,
    const BObj::CArray<int>& ids, CFrameLetterItems& items) const
{
    // -1 means unknown. If the classifier does not ask for feature 1050, the spread stays -1 and
    // the check below rejects the candidate; a negative mean level makes AreLettersCompatible skip
    // its level comparison.
    letter.MeanLevel = -1.0;
    letter.LevelSpread = -1.0;
    BObj::CArray<double> values;
    calculator.CalculateFeatures(letter.Region.Ptr(), ids, values);
    TakeSpecialLetterFeatures(letter, ids, values);
    switch(classifier.Classify(values)) {
        case 0:
            letter.Decision = CTextLetter::Letter;
            letter.Class = 2;
            break;
        case 1:
            letter.Decision = CTextLetter::NotLetter;
            letter.Class = 1;
            break;
        case 2:
            letter.Decision = CTextLetter::Doubtful;
            letter.Class = 3;
            break;
        default: BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    letter.ClassificationState = 2;
    // Overrides the decision but not Class, so a rejected letter can still carry Class 2. It runs
    // before the item is made, so the memory holds the corrected decision.
    if(letter.LevelSpread < MinLevelSpread) {
        letter.Decision = CTextLetter::NotLetter;
    }
    items.Add(MakeItem(*letter.Region, letter.Decision == CTextLetter::Letter ? 1 : 0, 0));
}

} // namespace Image
