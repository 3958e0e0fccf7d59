// Text line building: after the main assembly, a weak word that lies on the
// band of an accepted word's text line, with a fitting height and
// direction, is adopted as a copy aligned to that line's direction. Broken
// preconditions are internal errors.
#pragma once
#include "text/TextLineAlignment.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Rect.h"

namespace Image {

// What text line building reads of the words builder.
struct CTextLinesContext {
    const CLineDirections& Directions;
    BObj::CRect ImageRect;
    int ImageWidth = 0;
    int ImageHeight = 0;
};

// The weak word fits one of the bands: it lies on the accepted words'
// bands (bandCoverage) but not on the accepted words themselves
// (wordCoverage), or is long (3 letters or more, or wider than 2.4 times its
// height); and a band's direction runs along it with a letter height like
// its own, or most of its pixels lie on the band. index := that band's
// direction index, -1 when none fits.
bool FitsTextLine(const CTextWordFragment& word, const CLineDirections& directions,
                  const BObj::CArray<CLineBandEntry>& bands, const IRegion& bandCoverage, const IRegion& wordCoverage,
                  int& index);

// out := aligned copies of the weak words that fit the text lines of the
// accepted words, in the weak words' order; nothing without directions or
// with two directions that do not cross. The weak words are not changed.
void BuildTextLineWords(const CTextLinesContext& context, const CWordFragments& accepted, const CWordFragments& weak,
                        CWordFragments& out);

} // namespace Image
