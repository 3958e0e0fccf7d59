// The judgement of letter candidates: letter, not a letter or doubtful, by a
// stored classic classifier over region features of the candidate, or by
// the memory of the previous frame of a frame sequence.
//
// The classifier (a classifier wrapper of "TextOnScenesConnectedComponents.icp")
// names the region features it expects; its classes are 0 letter, 1 not a
// letter, 2 doubtful. Whatever it says, a candidate whose level spread
// (feature 1050) is below 25 is no letter. The features 1070 .. 1072, when
// asked for, give the letter its stroke width when reliable.
//
// Frame memory: every judged letter leaves a remembered item (its box, pixel
// count, letter flag and age). The items of the previous frame are filed in
// a grid of 20 x 20 cells of the previous image; a candidate that matches an
// item of the cell under its mapped centre takes the item's decision instead
// of being classified, and the item is carried on while its age is below 4.
#pragma once
#include "text/LetterCandidates.h"
#include "cnn/ClassifierWrapper.h"
#include "regions/RegionFeaturesCalculator.h"
#include "image/CoordinatesConverter.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Map.h"
#include "brioobj/Rect.h"

namespace Image {

struct CFrameLetterItem {
    // The letter region's bounding rectangle, right and bottom exclusive.
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int PixelCount = 0;
    // Only the low byte is read: non-zero when the letter had decision 1.
    int IsLetter = 0;
    // 0 for a letter classified in its frame, else the remembered age + 1.
    int Age = 0;

    BObj::CRect Rect() const { return BObj::CRect(Left, Top, Right, Bottom); }
};
using CFrameLetterItems = BObj::CArray<CFrameLetterItem>;

class CFrameLetterGrid {
public:
    static constexpr int CellSize = 20;

    CFrameLetterGrid() : cells(31) {}

    // Empties the grid and files every item under every cell its rectangle
    // covers, for a previous image of the width.
    void Build(const CFrameLetterItems& items, int previousWidth);
    // The items of the cell under the point of the previous image; null when none.
    const CFrameLetterItems* FindCell(const BObj::CPoint& point) const;
    int GetColumnsCount() const { return columns; }

private:
    int columns = 0;
    BObj::CMap<int, CFrameLetterItems> cells;

    int cellKey(int column, int row) const { return row * columns + column; }
};

// The previous frame: its letters' grid and the converter from the previous
// frame (source) to the current image (result).
struct CPreviousFrameLetters {
    const CFrameLetterGrid* Grid = nullptr;
    const ICoordinatesConverter* Converter = nullptr;
};

class CLetterClassifier {
public:
    // Decisions below this level spread are no letters.
    static constexpr double MinLevelSpread = 25.0;
    // Remembered items older than this are not carried further.
    static constexpr int MaxItemAge = 4;

    explicit CLetterClassifier(const CClassifierWrapper& classifier) : classifier(classifier) {}

    // Judges the letters still unclassified, of letter size, with a box
    // corner in the polygon; appends one item per letter judged (remembered
    // letters only while their age stays below 4). `previous` is null
    // outside a frame sequence; given without a converter it is an internal
    // error. The image is the pass image (gray).
    void ClassifyLetters(CTextLetters& letters, const CPreviousFrameLetters* previous, IImage* passImage,
        const CSearchPolygon& polygon, CFrameLetterItems& items) const;

private:
    const CClassifierWrapper& classifier;

    static bool takeRemembered(CTextLetter& letter, const CPreviousFrameLetters& previous, CFrameLetterItems& items);
    void classify(CTextLetter& letter, CRegionFeaturesCalculator& calculator, const BObj::CArray<int>& ids,
        CFrameLetterItems& items) const;
};

// Copies the special features into the letter: 1053 the mean level, 1050 the
// level spread, and 1071, 1072 the stroke width and its tolerance when 1070
// exceeds 0.5 and the tolerance is below half the width. 1070 without 1071
// and 1072 is an internal error.
void TakeSpecialLetterFeatures(CTextLetter& letter, const BObj::CArray<int>& ids, const BObj::CArray<double>& values);

} // namespace Image
