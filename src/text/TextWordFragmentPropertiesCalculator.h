// Fills the computed fields of word fragments: the main line, centre and
// frame, the letters' rectangles in the frame (and with them the letters'
// order along the word), the bounding rectangle and quadrangle, the spacing
// and size statistics and, on request, the four text lines. Every stage that
// makes fragments holds one calculator; its caches (rectangles per
// direction, boundary pixels, profiles per orientation, text lines per set
// of letters) only grow and keep their letters alive while it lives.
#pragma once
#include "text/LettersProfilesCache.h"
#include "text/TextWordFragment.h"
#include "geometry/Line2D.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include <unordered_map>

namespace Image {

// Finished text lines per set of letters (compared as unordered sets of
// letter objects).
class CBaseLinesCache : public BObj::IObject {
public:
    // Main line, mean line, ascender line, base line, descender line.
    struct CLineSet {
        Zentrope::CLine2D MainLine;
        Zentrope::CLine2D MeanLine;
        Zentrope::CLine2D AscenderLine;
        Zentrope::CLine2D BaseLine;
        Zentrope::CLine2D DescenderLine;
    };

    // The stored set of the letters, or null.
    const CLineSet* Find(const BObj::CArray<BObj::CPtr<CTextLetter>>& letters) const;
    // Replaces an entry of the same set of letters.
    void Store(const BObj::CArray<BObj::CPtr<CTextLetter>>& letters, const CLineSet& lines);

private:
    struct CKey {
        BObj::CArray<BObj::CPtr<CTextLetter>> Letters;
    };
    struct CKeyHash {
        size_t operator()(const CKey& key) const noexcept;
    };
    struct CKeyEqual {
        bool operator()(const CKey& a, const CKey& b) const noexcept;
    };
    std::unordered_map<CKey, CLineSet, CKeyHash, CKeyEqual> entries;
};

// The boundary pixels of the letter's region (the region less its erosion by
// one pixel), row by row from the top, each with the unit Sobel gradient of
// the gray image there (neighbours clamped at the image border; (0, 0) where
// the image is flat), negated for a letter of polarity 0. The letter must lie
// inside the image.
void CollectLetterBoundary(const CTextLetter& letter, IImage& image, BObj::CArray<CLetterBoundaryRecord>& records);

class CTextWordFragmentPropertiesCalculator : public BObj::IObject {
public:
    // The gray image of the photo; it may be null when text lines are never
    // asked for.
    explicit CTextWordFragmentPropertiesCalculator(const BObj::CPtr<IImage>& image);

    // Every computed field except the text lines; clears the base-lines flag
    // and sets the properties flag last. A fragment without letters, or a
    // letter without hull polygon, is an internal error.
    void CalculateProperties(const BObj::CPtr<CTextWordFragment>& fragment);
    // The four text lines of a fragment whose properties are computed: from
    // the base-lines cache when it holds the same set of letters (oriented
    // to the fragment's main line), else from the base-line finder.
    void CalculateBaseLines(const BObj::CPtr<CTextWordFragment>& fragment);
    // The letter's rectangle in the fragment's frame: its hull's extent
    // turned by the fragment's angle rounded to whole degrees, around the
    // frame image of its centre. A rectangle without width or height (a
    // letter without hull polygon) is an internal error.
    CFloatRect CalculateLetterRect(const BObj::CPtr<CTextLetter>& letter, const CTextWordFragment& fragment);

private:
    BObj::CPtr<CLettersProfilesCache> profilesCache;
    BObj::CPtr<CBaseLinesCache> baseLinesCache;
    BObj::CPtr<CLettersSurroundingRectsCache> rectsCache;
    BObj::CPtr<CLettersBoundariesCache> boundariesCache;
    BObj::CPtr<IImage> image;

    void calculateLetterRects(CTextWordFragment& fragment);
    CFloatRect surroundingRect(const BObj::CPtr<CTextLetter>& letter, int directionIndex);
    void collectBoundaries(const CTextWordFragment& fragment);
};

} // namespace Image
