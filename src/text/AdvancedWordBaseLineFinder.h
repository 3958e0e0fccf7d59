// The four text lines of a word fragment of two or more completed letters:
// below, the base line (where letters without descenders end) and the
// descender line (below every letter); above, the mean line (the tops of
// letters without ascenders) and the ascender line (above every letter).
// Each side is a pair of parallel lines with its own angle, fitted to the
// letters' boundary profiles across trial directions; a penalty on the
// angles' difference keeps the sides nearly parallel. Offsets of lines are
// signed distances along the main line's normal (a, b), b >= 0: for
// horizontal text the lower side has positive offsets, the upper negative.
#pragma once
#include "text/CostFunctionForWordBaseLineFinder.h"
#include "text/LettersProfilesCache.h"
#include "text/TextWordFragment.h"
#include "geometry/Line2D.h"
#include "brioobj/Ptr.h"

namespace Image {

class CAdvancedWordBaseLineFinder {
public:
    CAdvancedWordBaseLineFinder() = default;
    CAdvancedWordBaseLineFinder(const CAdvancedWordBaseLineFinder&) = delete;
    CAdvancedWordBaseLineFinder& operator=(const CAdvancedWordBaseLineFinder&) = delete;

    // The main line (orthogonal regression of the letters' centres, b >= 0)
    // and the centre. A missing fragment, fewer than 2 letters or a letter
    // not completed is an internal error.
    void FindMainLine(const BObj::CPtr<CTextWordFragment>& fragment);
    // The main line, then the four text lines. The boundaries cache must hold
    // every letter of the fragment; a null profiles cache is replaced by an
    // empty one for this call.
    void FindBaseLines(const BObj::CPtr<CTextWordFragment>& fragment,
                       const BObj::CPtr<CLettersBoundariesCache>& boundaries,
                       const BObj::CPtr<CLettersProfilesCache>& profiles);

    CFPoint GetCentre() const { return centre; }
    Zentrope::CLine2D GetMainLine() const { return mainLine; }
    Zentrope::CLine2D GetBaseLine() const { return baseLine; }
    Zentrope::CLine2D GetDescenderLine() const { return descenderLine; }
    Zentrope::CLine2D GetMeanLine() const { return meanLine; }
    Zentrope::CLine2D GetAscenderLine() const { return ascenderLine; }

    // The letter's profile across the main line turned by the offset
    // (radians), from the profiles cache or built from the letter's boundary
    // pixels and stored there; profiles are kept per whole degree of
    // orientation. Needs the caches of FindBaseLines.
    BObj::CPtr<CLetterProfileAtGivenDirection> GetLetterProfile(const BObj::CPtr<CTextLetter>& letter, double offset);

private:
    BObj::CPtr<CTextWordFragment> fragment;
    int letterCount = 0;
    BObj::CPtr<CLettersProfilesCache> profilesCache;
    BObj::CPtr<CLettersBoundariesCache> boundariesCache;
    CFPoint centre;
    Zentrope::CLine2D mainLine;
    Zentrope::CLine2D baseLine;
    Zentrope::CLine2D descenderLine;
    Zentrope::CLine2D meanLine;
    Zentrope::CLine2D ascenderLine;

    struct CSideFit;

    double findAngleRange() const;
    Zentrope::CLine2D lineAt(double angle) const;
    void makeRecords(double angle, const Zentrope::CLine2D& line, BObj::CArray<CLetterProfileEntry>& records);
    CSideFit fitSide(const BObj::CArray<CLetterProfileEntry>& records, const Zentrope::CLine2D& line, int side,
                     bool final) const;
};

} // namespace Image
