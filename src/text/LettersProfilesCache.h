// Per-letter results kept for the life of one fragment properties
// calculator, keyed by the letter object and a whole-degree direction:
// boundary pixels, extents along a direction and profiles across one. The
// caches hold a reference to every letter they store, so no letter address
// is reused while they live; they never evict.
#pragma once
#include "text/TextLetter.h"
#include "geometry/FPoint.h"
#include "math/SimpleFunctionInterpolation.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include <unordered_map>
#include <unordered_set>

namespace Image {

// Direction index 0 … 359 of a full-circle angle in radians: index q stands
// for q° − 180°. An angle at or below −π − 0.5° is an internal error.
int AngleToDirectionIndex(double angle);
double DirectionIndexToAngle(int index);
// Orientation index 0 … 179 of an angle modulo π: index q stands for q°.
int AngleToOrientationIndex(double angle);
double OrientationIndexToAngle(int index);

// A boundary pixel of a letter with the unit direction from the background
// into the letter, or (0, 0) where the image is flat.
struct CLetterBoundaryRecord {
    BObj::CPoint Pixel;
    double Dx = 0.0;
    double Dy = 0.0;
};

class CLettersBoundariesCache : public BObj::IObject {
public:
    bool HasLetter(const CTextLetter* letter) const;
    // Internal error when absent.
    const BObj::CArray<CLetterBoundaryRecord>& GetBoundaries(const CTextLetter* letter) const;
    void SetBoundaries(const BObj::CPtr<CTextLetter>& letter, const BObj::CArray<CLetterBoundaryRecord>& records);

private:
    BObj::CArray<BObj::CPtr<CTextLetter>> letters;
    std::unordered_map<const CTextLetter*, BObj::CArray<CLetterBoundaryRecord>> boundaries;
};

class CLettersSurroundingRectsCache : public BObj::IObject {
public:
    bool HasRect(const CTextLetter* letter, int directionIndex) const;
    // Internal error when absent.
    CFloatRect GetRect(const CTextLetter* letter, int directionIndex) const;
    void SetRect(const BObj::CPtr<CTextLetter>& letter, int directionIndex, const CFloatRect& rect);

private:
    struct CKey {
        const CTextLetter* Letter;
        int Direction;
        bool operator==(const CKey&) const = default;
    };
    struct CKeyHash {
        size_t operator()(const CKey& key) const noexcept;
    };
    BObj::CArray<BObj::CPtr<CTextLetter>> letters;
    std::unordered_set<const CTextLetter*> knownLetters;
    std::unordered_map<CKey, CFloatRect, CKeyHash> rects;
};

// A letter's boundary across a direction with unit normal n (oriented like
// the word's main-line normal): extents and profiles over the signed
// distance from the line through the letter's centre with that normal.
struct CLetterProfileAtGivenDirection : public BObj::IObject {
    // The smallest and largest signed distance of a boundary pixel.
    double NearExtent = 0.0;
    double FarExtent = 0.0;
    // Per distance sample, the sum of the squared projections of the
    // boundary directions on n, for projections ≤ 0 (lower edges) and > 0
    // (upper edges).
    CSimpleFunctionInterpolation LowerProfile;
    CSimpleFunctionInterpolation UpperProfile;
    double BoundaryPixelCount = 0.0;
};

class CLettersProfilesCache : public BObj::IObject {
public:
    bool HasProfile(const CTextLetter* letter, int orientationIndex) const;
    // Internal error when absent.
    BObj::CPtr<CLetterProfileAtGivenDirection> GetProfile(const CTextLetter* letter, int orientationIndex) const;
    void SetProfile(const BObj::CPtr<CTextLetter>& letter, int orientationIndex,
                    const BObj::CPtr<CLetterProfileAtGivenDirection>& profile);

private:
    BObj::CArray<BObj::CPtr<CTextLetter>> letters;
    std::unordered_map<const CTextLetter*, std::unordered_map<int, BObj::CPtr<CLetterProfileAtGivenDirection>>>
        profiles;
};

} // namespace Image
