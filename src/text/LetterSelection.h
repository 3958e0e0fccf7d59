// Between the letter classification and the word boxes: the letters of both
// polarities are merged and kept when judged letter or doubtful, optionally
// regrouped, and handed to the words builder. When letters were only judged
// inside a shrunken search window, the band of the image swept by the main
// text line direction through them tells where letters outside the window
// are worth judging.
#pragma once
#include "text/LetterCandidates.h"
#include "text/TextWordsBuilder.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Rect.h"

namespace Image {

struct CWordSearchSettings {
    bool AllowVerticalText = false;
    bool HorizontalTextOnly = false;
    bool BuildTextLines = false;
    // The share of the image, per side, in whose centre a word must have a letter.
    double CentralAreaScale = 1.0;
};

// `out` := the letters after merging enclosed ones, decision 1 or 2 only,
// each completed and with a stroke width (estimated when still negative).
void SelectLetters(const CTextLetters& in, CTextLetters& out);

// Regroups the pieces of letters into letters (the letters builder).
void RebuildLetters(CTextLetters& letters);

// The band of the image swept along the main line direction of the letters
// through the window and every letter outside it (`band`), and the same
// grown by a margin of about two letter sizes (`wideBand`). Without a main
// direction: false, the window's and the image's corners.
bool FindTextBand(const CTextLetters& firstLetters, const CTextLetters& secondLetters, const BObj::CPtr<IImage>& image,
    const BObj::CRect& searchWindow, const CWordSearchSettings& settings, CSearchPolygon& band, CSearchPolygon& wideBand);

// The words of both passes; `lines` gets the text lines with their words
// when the settings ask for them and is emptied otherwise. The central
// rectangle is the image's centre scaled by the settings, no larger than the window.
void FindWords(const CTextLetters& firstLetters, const CTextLetters& secondLetters, const BObj::CPtr<IImage>& image,
    const BObj::CRect& searchWindow, const CWordSearchSettings& settings,
    BObj::CArray<BObj::CPtr<CTextWordFragment>>& words, BObj::CArray<CTextLineWords>& lines);

// The rectangle of the central area: the image's sides scaled and limited by the window's, centred in the image.
BObj::CRect CentralWordsRect(const BObj::CRect& imageRect, const BObj::CRect& searchWindow, double scale);

// The band margin: twice the mean letter size (rounded up) or a tenth of the window's mean side.
int TextBandMargin(const CTextLetters& firstLetters, const CTextLetters& secondLetters, const BObj::CRect& searchWindow);

} // namespace Image
