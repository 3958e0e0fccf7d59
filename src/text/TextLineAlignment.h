// Text lines towards line directions: words of one text block get mean and
// base lines that converge towards the block's vanishing point instead of
// each word's own estimate, and a word's line cuts a band of the image for
// text line building. Broken preconditions are internal errors.
#pragma once
#include "text/TextLineDirections.h"
#include "text/TextWordFragmentPropertiesCalculator.h"
#include "image/Region.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

// The band of the image between a word's outer text lines along its line direction.
struct CLineBandEntry {
    BObj::CPtr<IRegion> Region;
    double LetterHeight = 0.0;
    // -1 when unset.
    int DirectionIndex = -1;
};

// The fragment's text lines run towards the point: mean and ascender line
// through the outermost hull point on the upper side, base and descender
// line through the outermost on the lower side, normals along the main
// line's; sets the base-lines flag. Needs computed properties.
void AlignFragmentToDirection(CTextWordFragment& fragment, const Zentrope::CHomogeneousPoint2D& direction);

// Rebuilds the array from copies of the words: a direction shared by at
// least three words that spread over more than one text line (with a word
// between the outer lines) gives their copies text lines towards it; every
// other copy keeps its own text lines, computed by the calculator when missing.
void AlignWordsToLines(const CLineDirections& directions, CTextWordFragmentPropertiesCalculator& calculator,
                       CWordFragments& words);

// The lines from the image centre (width / 2, height / 2) towards the two
// directions meet at more than 60°. Needs exactly two directions.
bool AreLineDirectionsCrossing(const CLineDirections& directions, int imageWidth, int imageHeight);

// The band of the image rectangle between the base line and the mean line of
// a copy of the word aligned to its nearest direction (an empty region when
// either line misses the rectangle), with the word's mean letter height and
// that direction's index. Needs a direction.
CLineBandEntry GetLineBand(const CTextWordFragment& word, const CLineDirections& directions,
                           const BObj::CRect& imageRect);

} // namespace Image
