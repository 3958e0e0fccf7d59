// The slanted text boxes of built words (base line, mean line and two side
// lines whose slant follows the letter shapes, each pushed 5 pixels out),
// the finder's word boxes made from the words, and the removal of boxes of
// the two passes that cover the same text.
#pragma once
#include "text/TextWordBoundingBox.h"
#include "text/TextWordFragment.h"
#include "text/TextWordsBuilder.h"
#include "text/WordFragmentsGrid.h"
#include "brioobj/Array.h"
#include "brioobj/Map.h"
#include <vector>

namespace Image {

using CWordBoxes = BObj::CArray<BObj::CPtr<CTextWordBoundingBox>>;
// Word to box, by identity of the word.
using CWordBoxMap = BObj::CMap<const CTextWordFragment*, BObj::CPtr<CTextWordBoundingBox>, CFragmentIdentityHash>;

// One letter's hull vertices in a word's frame: X = round(x) · 1000, Y = round(y).
struct CLetterShearRecord {
    std::vector<int> X;
    std::vector<int> Y;
};

// Replaces every word by a copy with its text box, in the words and in the
// text lines alike (a text-line word without a copy is an internal error).
void ComputeWordTextBoxes(BObj::CArray<BObj::CPtr<CTextWordFragment>>& words, BObj::CArray<CTextLineWords>& textLines);
// The word's properties and base lines must be computed (internal error otherwise).
void ComputeWordTextBox(CTextWordFragment& word);
// The side lines (left, right) in image coordinates, through the word's centre.
void FindWordSideLines(const CTextWordFragment& word, Zentrope::CLine2D& left, Zentrope::CLine2D& right);
// The width of the record's vertices under the shear k / 1000.
double GetShearedWidth(const CLetterShearRecord& record, int k);
// The index of the first smallest value, widened over the neighbours within
// `tolerance` of it: `preferred` when it lies in that run, else the run's
// middle. No value below the largest double is an internal error.
int PickMinimumIndex(const std::vector<double>& values, double tolerance, int preferred);

// One box per word, in word order; the words need their text boxes.
void MakeWordBoxes(const BObj::CArray<BObj::CPtr<CTextWordFragment>>& words, CWordBoxes& boxes, CWordBoxMap& map);
// The union of the convex hulls of the word's letter regions.
BObj::CPtr<IRegion> MakeWordLettersRegion(const CTextWordFragment& word);
// Of an inverted-pass box and a gray-pass box whose corners and regions
// overlap, the one with fewer pixels goes (the gray one on a tie).
void RemoveOverlappingBoxes(CWordBoxes& boxes);

} // namespace Image
