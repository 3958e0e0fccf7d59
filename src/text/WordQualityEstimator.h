// The estimates on which the words builder grounds every decision: whether
// two letters, a chain and a letter, two chains or two words form one word,
// and how plausible the direction of a word is. Each turns measurements of
// word fragments whose properties are computed into a quality value.
// The free functions read only their arguments; the estimator holds what
// the builder configures (line directions, the two text-direction flags and
// the properties calculator with which temporary joined fragments are
// measured). Broken preconditions are internal errors.
//
// Angles between lines are compared through the absolute cosine of their
// normals, so two lines of opposite orientation (as the main lines of two
// nearly vertical words may be) count as parallel.
#pragma once
#include "text/Quality.h"
#include "text/TextWordFragment.h"
#include "text/TextWordFragmentPropertiesCalculator.h"
#include "geometry/Line2D.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace Image {

// The floor of a criterion measured on a fragment of n letters: 0.7 for 2,
// 0.3 for 3, 0 otherwise; the letter-band variant gives 0.4 for 3.
double LetterCountFloor(int letterCount);
double LetterBandCountFloor(int letterCount);

// 0.3·h·exp(-0.5·(d / (0.1·h))²): how far a letter may pass a text line
// when its other end lies at distance d from the line of its own side.
double CalculateLineTolerance(double distance, double height);

// The largest |signed distance| of the fragment's letter centres from the
// line; the fragment must have letters.
double GetLargestLetterDistance(const Zentrope::CLine2D& line, const CTextWordFragment& fragment);
// The smallest 2·|distance from the first line| of the letter centres'
// projections onto the bisector: the distance of the two lines the bisector
// halves, measured at the letters.
double GetSmallestLineGap(const Zentrope::CLine2D& line, const Zentrope::CLine2D& bisector,
                          const CTextWordFragment& fragment);

// The gap along the joined fragment's main line between its two parts and
// the mean letter sizes of each part, in the joined fragment's frame.
struct CMergeGeometry {
    double Gap = 0.0;
    double FirstMeanWidth = 0.0;
    double FirstMeanHeight = 0.0;
    double SecondMeanWidth = 0.0;
    double SecondMeanHeight = 0.0;
};
// Every letter of the joined fragment must belong to one of the two parts,
// and each part must keep all its letters.
CMergeGeometry MeasureMergeGeometry(const CTextWordFragment& joined, const CTextWordFragment& first,
                                    const CTextWordFragment& second);

// The index of the line direction nearest to the fragment's main line (the
// first of equal angles) and that angle; -1 and the largest double without
// directions.
int FindNearestLineDirection(const CTextWordFragment& fragment,
                             const BObj::CArray<Zentrope::CHomogeneousPoint2D>& directions, double& angle);

// Similar letter sizes, (width, height) each; all four must be positive.
CQuality EstimateSizeQuality(double firstWidth, double firstHeight, double secondWidth, double secondHeight);
// Similar mean stroke widths; both must be positive.
CQuality EstimateStrokeWidthQuality(const CTextWordFragment& first, const CTextWordFragment& second);
// A new letter placed after the fragment's end letter runs on along the main line.
CQuality EstimateContinuationQuality(const CTextWordFragment& fragment, const CTextLetter& end,
                                     const CTextLetter& next);
// The letters of each fragment lie on the other's main line and the lines agree.
CQuality EstimateCommonLineQuality(const CTextWordFragment& first, const CTextWordFragment& second);
// One text line of each fragment: the two coincide at the letters and are parallel.
CQuality EstimateLinePairQuality(const Zentrope::CLine2D& firstLine, const Zentrope::CLine2D& secondLine,
                                 const CTextWordFragment& first, const CTextWordFragment& second, double height);
// A lower line of one matches a lower line of the other, or an upper one an
// upper one; both fragments must have their text lines.
CQuality EstimateBaseLinesQuality(const CTextWordFragment& first, const CTextWordFragment& second);
// The letter's hull lies on the fragment's main line, centred.
CQuality EstimateLetterMainLineQuality(const CTextWordFragment& fragment, const CTextLetter& letter);
// The letter's hull keeps within the fragment's text lines (which it must have).
CQuality EstimateLetterBaseLinesQuality(const CTextWordFragment& fragment, const CTextLetter& letter);
// An excess e beyond a tolerance t, relative to the height h (e, t >= 0, h > 0).
CQuality EstimateExcessQuality(double excess, double tolerance, double height);

// Two word segments, each on its own side of the other's line, whose lines
// meet far enough from both and at a small angle seen from there: `point`
// := the meeting point (at infinity for parallel lines).
bool GetPairHypothesis(const Zentrope::CSegment2D& first, const Zentrope::CSegment2D& second,
                       Zentrope::CHomogeneousPoint2D& point);

class CWordQualityEstimator {
public:
    // The calculator measures the temporary joined fragments and computes
    // the text lines the merge estimate asks for; it must not be null.
    explicit CWordQualityEstimator(const BObj::CPtr<CTextWordFragmentPropertiesCalculator>& calculator);

    void SetLineDirections(const BObj::CArray<Zentrope::CHomogeneousPoint2D>& directions)
    {
        lineDirections = directions;
    }
    const BObj::CArray<Zentrope::CHomogeneousPoint2D>& GetLineDirections() const { return lineDirections; }
    void SetAllowVerticalText(bool allow) { allowVerticalText = allow; }
    void SetHorizontalTextOnly(bool only) { horizontalTextOnly = only; }

    // Two letters, as one-letter fragments, belong to one word.
    CQuality EstimateLetterPairQuality(const CTextWordFragment& first, const CTextWordFragment& second) const;
    // Two words whose closest letters are `distance` apart are one word.
    // May compute and store the text lines of both.
    CQuality EstimateMergeQuality(const BObj::CPtr<CTextWordFragment>& first, const BObj::CPtr<CTextWordFragment>& second,
                                  double distance) const;
    // The chain continues at its end letter with the letter of the one-letter fragment.
    CQuality EstimateLetterAttachQuality(const CTextWordFragment& fragment, const CTextLetter& end,
                                         const CTextWordFragment& letterFragment) const;
    // Two chains continue each other at their end letters.
    CQuality EstimateFragmentJoinQuality(const CTextWordFragment& first, const CTextLetter& firstEnd,
                                         const CTextWordFragment& second, const CTextLetter& secondEnd) const;
    // The fragment's main line agrees with the nearest line direction, or
    // without directions with the text directions the flags allow.
    CQuality EstimateDirectionQuality(const CTextWordFragment& fragment) const;
    // The letter sits in the band of the fragment's letters, not displaced up or down.
    CQuality EstimateLetterBandQuality(const CTextWordFragment& fragment, const BObj::CPtr<CTextLetter>& letter) const;

private:
    BObj::CPtr<CTextWordFragmentPropertiesCalculator> calculator;
    BObj::CArray<Zentrope::CHomogeneousPoint2D> lineDirections;
    bool allowVerticalText = false;
    bool horizontalTextOnly = false;

    BObj::CPtr<CTextWordFragment> makeJoined(const CTextWordFragment& first, const CTextWordFragment& second) const;
};

} // namespace Image
