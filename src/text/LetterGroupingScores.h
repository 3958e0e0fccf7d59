// The scores with which the letters builder decides which letter pieces
// form one character: a compatibility test of two letters (stroke width and
// level), the gap and facing overlap of two convex hulls, and one common
// quality of a candidate group of letters. The group quality reads the
// pass (strict or lenient) and, in the lenient pass, the reference size of
// the characters already found. Hull measures are cached per pair of objects
// until ClearCaches; the cache keys hold their fragments, so an address is
// never reused while it is cached.
#pragma once
#include "text/Quality.h"
#include "text/TextWordFragment.h"
#include "text/WordFragmentsGrid.h"
#include "brioobj/Array.h"
#include "brioobj/Map.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

// Width / height of the letter's region rectangle, and its larger side.
double GetAspectRatio(const CTextLetter& letter);
int GetMaxSide(const CTextLetter& letter);
// The union of the letters' region rectangles (left and top INT_MAX, right
// and bottom INT_MIN for no letters).
BObj::CRect GetLettersBoundingRect(const BObj::CArray<CTextLetter*>& letters);
// Width / height of the union of the fragment's letter rectangles (1 without
// letters), and the largest side of its letters (0 without letters).
double GetLettersAspectRatio(const CTextWordFragment& fragment);
int GetMaxLetterSide(const CTextWordFragment& fragment);
// 0 below an aspect ratio of 0.55, nearly 1 at 1, falling fast above 1.
double SquarenessScore(double ratio);

// Gap and facing overlap of two hulls, in the hulls' units.
struct CHullsGap {
    double Distance = 0.0;
    double Overlap = 0.0;
};

class CLetterGroupingScores {
public:
    CLetterGroupingScores();

    bool IsStrict() const { return isStrict; }
    void SetStrict(bool strict) { isStrict = strict; }
    int GetReferenceWidth() const { return referenceWidth; }
    int GetReferenceHeight() const { return referenceHeight; }
    void SetReferenceSize(int width, int height);

    // The hull of a fragment, in doubled pixel coordinates; replaces an earlier one.
    void SetFragmentHull(const BObj::CPtr<CTextWordFragment>& fragment, const CLetterHullPolygon& hull);
    void ClearFragmentHulls() { fragmentHulls.DeleteAll(); }
    // Empties the three distance caches.
    void ClearCaches();

    // Similar stroke widths (both must be positive) and levels.
    static bool AreLettersCompatible(const CTextLetter& a, const CTextLetter& b);
    // The signed distance of two convex hulls (negative when they overlap)
    // and how far they face each other along the line that separates them,
    // measured one pixel (2 units) inside each.
    static CHullsGap MeasureHullsGapAndOverlap(const CLetterHullPolygon& p, const CLetterHullPolygon& q);

    // The gap and overlap of two fragments' hulls (both must be set).
    CHullsGap GetFragmentsGapAndOverlap(const BObj::CPtr<CTextWordFragment>& first,
                                        const BObj::CPtr<CTextWordFragment>& second);
    // `hullGap` := the gap of the two hulls in pixels, written first.
    CQuality EstimateLettersPairQuality(CTextLetter& a, CTextLetter& b, double& hullGap);
    CQuality EstimateLetterToFragmentQuality(CTextLetter& letter, const BObj::CPtr<CTextWordFragment>& fragment);
    CQuality EstimateFragmentsPairQuality(const BObj::CPtr<CTextWordFragment>& first,
                                          const BObj::CPtr<CTextWordFragment>& second);
    // Gap and overlap in pixels, the sizes of the two parts (>= 1), the
    // squareness m of the squarer part, and the letters of the group (>= 2).
    CQuality EstimateGroupQuality(double gap, double overlap, int firstSize, int secondSize, const CQuality& m,
                                  const BObj::CArray<CTextLetter*>& letters) const;

private:
    struct CLetterPair {
        const CTextLetter* First;
        const CTextLetter* Second;
        bool operator==(const CLetterPair&) const = default;
        int HashKey() const;
    };
    struct CLetterAndFragment {
        const CTextLetter* Letter;
        BObj::CPtr<CTextWordFragment> Fragment;
        bool operator==(const CLetterAndFragment& other) const
        {
            return Letter == other.Letter && Fragment.Ptr() == other.Fragment.Ptr();
        }
        int HashKey() const;
    };
    struct CFragmentPair {
        BObj::CPtr<CTextWordFragment> First;
        BObj::CPtr<CTextWordFragment> Second;
        bool operator==(const CFragmentPair& other) const
        {
            return First.Ptr() == other.First.Ptr() && Second.Ptr() == other.Second.Ptr();
        }
        int HashKey() const;
    };

    bool isStrict = true;
    int referenceWidth = 0;
    int referenceHeight = 0;
    BObj::CMap<BObj::CPtr<CTextWordFragment>, CLetterHullPolygon, CFragmentIdentityHash> fragmentHulls;
    BObj::CMap<CLetterPair, CHullsGap> letterPairs;
    BObj::CMap<CLetterAndFragment, CHullsGap> letterFragments;
    BObj::CMap<CFragmentPair, CHullsGap> fragmentPairs;

    const CLetterHullPolygon& fragmentHull(const BObj::CPtr<CTextWordFragment>& fragment) const;
};

} // namespace Image
