// The page orientation detector ("Image.Analysis.OrientationDetector"): how
// a page image is turned, from the text objects found on it or from text
// rectangles the caller has. Both ways decide first whether the lines run
// horizontally or vertically, then classify cut-out text fragments with
// "Image.Analysis.FragmentOrientationClassifier" and count their votes
// until they are clear. The detector keeps no state between calls.
//
// The decisions are free functions over plain values, shared by the two
// ways and open to tests.
#pragma once
#include "pageclass/Orientation.h"
#include "pageclass/TextObjectsManager.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

inline constexpr const char16_t* OrientationDetectorClassName = u"Image.Analysis.OrientationDetector";
inline constexpr const char16_t* OrientationThumbnailModelName = u"Image.OrientationThumbnailClassifier.cnnmodel";
// Two values: the thumbnail's horizontal and vertical layout scores.
inline constexpr const char* OrientationThumbnailOutputName = "ThumbnailClf::Orientation";

class IOrientationDetector : public virtual BObj::IObject {
public:
    // From the page image and the objects a text detector found on it (the
    // manager's input; items that are not text objects are ignored); a null
    // image or objects array is an internal error. A new value owned by the
    // caller.
    virtual BObj::CPtr<IOrientation> Detect(IImage* image, const IArray<IDetectedObject>* objects) const = 0;
    // From the page image and text rectangles in its pixels; a null image is
    // an internal error. The value's layout scores are (0, 0).
    virtual BObj::CPtr<IOrientation> DetectByTextRects(IImage* image, const BObj::CArray<BObj::CRect>& rects) const = 0;
};

// Accepted fragment votes, one count per fragment orientation.
struct CFragmentVotes {
    int Counts[4] = {0, 0, 0, 0};

    int Total() const { return Counts[0] + Counts[1] + Counts[2] + Counts[3]; }
    int Upright() const { return Counts[0] + Counts[2]; }
    int UpsideDown() const { return Counts[1] + Counts[3]; }
    int Horizontal() const { return Counts[0] + Counts[1]; }
    int Vertical() const { return Counts[2] + Counts[3]; }
};

// --- From text objects ---

// The horizontal and vertical shares of the quadrangles' area weighted by
// their elongation; (0, 0) when there is no weight.
void TextObjectsLayoutShares(const CTextObjectsManager& manager, float (&shares)[2]);
// The thumbnail scores and the shares combined into normalised (horizontal,
// vertical) scores and the line layout: 1 when vertical wins (a tie is 0),
// -1 when the winner's score is under 0.5276177 or no score is positive.
int CombineLineLayout(const float (&thumbnail)[2], const float (&shares)[2], float (&scores)[2]);
// Whether a fragment's best score (the lower class on ties) makes a vote.
int FragmentVote(const float (&scores)[4]);
// At least 11 votes, both splits clear by the main way's measure.
bool AreVotesDecided(const CFragmentVotes& votes);
// Orientation and text direction from the votes and the layout.
void SetVerdictFromVotes(const CFragmentVotes& votes, int layout, COrientation& result);

// --- From text rectangles ---

// 0 when the widths make 60% of all sides, else 1 when the heights do, else -1.
int TextRectsLineLayout(const BObj::CArray<BObj::CRect>& rects);
// Thickness across the lines of the layout, and length along them.
int RectThickness(const BObj::CRect& rect, int layout);
double RectElongation(const BObj::CRect& rect, int layout);
// The overlapping pieces of a long rectangle, seven thicknesses long; they
// cover the whole rectangle.
BObj::CArray<BObj::CRect> CutLongRect(const BObj::CRect& rect, int layout);
// The rectangles as they are voted on: long ones cut, typical thickness
// first, widened across the lines and clipped to the image.
BObj::CArray<BObj::CRect> PrepareTextRects(const BObj::CArray<BObj::CRect>& rects, int layout,
                                           const BObj::CSize& imageSize);
// Whether one of the two splits gives the smaller side at most 30% of the votes.
bool IsEitherSplitClear(const CFragmentVotes& votes);
// The verdict of the rectangles' votes: false (the default value) with
// fewer than 3 votes or a split that is not clear.
bool SetVerdictFromRectVotes(const CFragmentVotes& votes, int layout, COrientation& result);

} // namespace Image
