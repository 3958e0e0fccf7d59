// The first stage of a scene-text pass: candidate regions of the pass image,
// the centred search window shrunk until the candidates are bounded, one
// letter per candidate, and the small geometric helpers of the later stages
// (the rectangle polygon, the letter-in-polygon filter, the promotion of
// rejected letters of the accepted letters' size to doubtful ones).
//
// Polarity. The module's gray bytes hold darkness (0 white, 255 ink) and the
// region algorithms take bytes as given; this stage settles the polarity of
// both candidate sources once:
//   - the pass of polarity 1 runs on the gray (darkness) image and finds dark
//     letters on a light ground; the pass of polarity 0 runs on its inverse
//     and finds light letters on a dark ground;
//   - the stable regions (MSER, whose regions are lower than their
//     surroundings) are built on the inverse of the pass image, so on
//     brightness for polarity 1: low brightness, the ink;
//   - the fast binarisation marks the pass image's dark pixels black, and
//     its connected black areas are the candidates: the ink again.
// Either source thus finds the letters that are dark in the pass image.
#pragma once
#include "text/TextLetter.h"
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

using CCandidateRegions = BObj::CArray<BObj::CPtr<IRegion>>;
using CTextLetters = BObj::CArray<BObj::CPtr<CTextLetter>>;
// The corners of a rectangle or any integer polygon.
using CSearchPolygon = BObj::CFastArray<BObj::CPoint, 4>;

// Where candidates come from.
enum TLetterCandidatesMethod {
    LCM_StableRegions = 0,
    LCM_FastBinarization = 1,
};

struct CLetterCandidatesSettings {
    int Method = LCM_StableRegions;
    // Negative: no limit.
    int MaxCandidatesCount = -1;
    // Selects the aspect threshold of the window fit (0.8, else 1.3).
    bool AllowVerticalText = false;
    // The region of interest; none when null.
    BObj::CPtr<IRegion> SearchRegion;
};

// Both sides of the bounding rectangle at most 200, at least one at least 10.
bool IsOfLetterSize(const IRegion& region);

// The candidates of the pass image by the method (polarity above); another
// method is an internal error.
void FindCandidateRegions(IImage* passImage, int method, CCandidateRegions& regions);

// The connected black areas of a black-and-white image (corners join).
void FindBinaryCandidateRegions(IImage* blackWhite, CCandidateRegions& regions);

// Keeps, in order, the regions of whose bounding rectangle the region of
// interest covers more than three quarters.
void KeepRegionsInRegionOfInterest(CCandidateRegions& regions, const IRegion& regionOfInterest);

// Shrinks the window, centred in the image rectangle, while more than
// `maxCount` letter-sized candidates meet it, down to about a quarter of the
// image in width or height. Nothing happens for a negative maximum, fewer
// candidates than the maximum, or a window already within a quarter.
void FitSearchWindow(const CCandidateRegions& regions, const BObj::CRect imageRect, int maxCount,
    bool allowVerticalText, BObj::CRect& window);

// `letters` := one unclassified letter per region with the polarity, its
// index the region's position.
void MakeCandidateLetters(const CCandidateRegions& regions, BObj::BYTE polarity, CTextLetters& letters);

// The whole stage before classification: candidates by the settings' method,
// the region-of-interest filter, the window fit and the letters.
void FindLetterCandidates(IImage* passImage, const CLetterCandidatesSettings& settings, BObj::BYTE polarity,
    const BObj::CRect& imageRect, BObj::CRect& window, CTextLetters& letters);

// (left, top), (right, top), (right, bottom), (left, bottom), right and bottom exclusive as stored.
void MakeRectPolygon(CSearchPolygon& polygon, const BObj::CRect& rect);

// A corner of the letter region's bounding rectangle lies in the polygon.
bool IsLetterInPolygon(const CTextLetter& letter, const CSearchPolygon& polygon);
void KeepLettersInPolygon(CTextLetters& letters, const CSearchPolygon& polygon);

// Rejected letters whose larger side lies within [0.8, 1.2] times the
// accepted letters' extreme sides and whose pixel count is at most five
// times the largest accepted one become doubtful.
void PromoteLettersOfTextSize(CTextLetters& letters);

} // namespace Image
