// The typical size of the text in a photo, estimated from the accepted
// letters and from the built words, with the text size class the front end
// reports; and the rectangle of clustered letters of text size around a
// central window.
#pragma once
#include "text/TextLetter.h"
#include "text/TextWordFragment.h"
#include "brioobj/Array.h"
#include "brioobj/Rect.h"

namespace Image {

struct CTextSizeEstimate {
    // Letter size in pixels; -1 when nothing could be estimated.
    int TextSize = -1;
    // Many measured letters look like several letters joined.
    BObj::BYTE HasJoinedLetters = 0;
    // The words' letter height exceeds 1.8 times the letters' size.
    BObj::BYTE HasTallWords = 0;
};

enum TTextSizeClass {
    TSC_Small = 0,
    TSC_Normal = 1,
    TSC_Unknown = 2,
    TSC_Large = 3,
};

// Up to 9 pixels small (12 with joined letters or tall words), up to 35 normal.
TTextSizeClass GetTextSizeClass(const CTextSizeEstimate& estimate);

// How letter dimensions are measured.
enum class TLetterDimensions {
    BoundingRect,
    // Extents of the hull along the region's principal axes; the letter
    // must be completed and its region not empty (internal errors otherwise).
    PrincipalAxes,
};

struct CLetterDimensions {
    int a = 1;
    int b = 1;
};

using CTextLetters = BObj::CArray<BObj::CPtr<CTextLetter>>;
using CTextWords = BObj::CArray<BObj::CPtr<CTextWordFragment>>;

CLetterDimensions GetLetterDimensions(const CTextLetter& letter, TLetterDimensions kind);
// Thin (smaller side below 4) or mostly filled (more than 70 % of a · b).
bool IsSolidLetterShape(const CLetterDimensions& dimensions, int pixelCount);
// The mean of the sizes between the 20th and the 33rd percentile, or -1 for
// fewer than four letters; `hasJoinedLetters` is set when many letters look
// like several joined ones.
int EstimateLetterSize(const CTextLetters& letters, TLetterDimensions kind, BObj::BYTE& hasJoinedLetters);
// The smallest rounded mean letter height of the words of three letters or
// more, or -1; `hasWideLetters` is set when a word has many letter boxes of
// two letter heights or more. Such a word without a positive mean letter
// height is an internal error.
int EstimateWordLetterHeight(const CTextWords& words, BObj::BYTE& hasWideLetters);
// Combines the two estimates over the accepted letters of both passes.
CTextSizeEstimate EstimateTextSize(const CTextLetters& letters1, const CTextLetters& letters0, const CTextWords& words);

// The letters with at least two other letter centres within three letter
// sizes (a square query, the letter's own centre counted).
void KeepClusteredLetters(const CTextLetters& letters, int textSize, CTextLetters& result);
// The bounds of the accepted letters of text size that have neighbours,
// when at least two of them meet the window; else (0, 0, 0, 0).
BObj::CRect FindTextRectInWindow(const CTextLetters& letters1, const CTextLetters& letters0, const BObj::CRect& window);

} // namespace Image
