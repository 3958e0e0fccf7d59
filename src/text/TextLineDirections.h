// The directions of text lines as vanishing points: the lines of one text
// block seen in perspective converge towards a point, or run parallel (a
// point at infinity) when the text faces the camera. The words builder fits
// one or two such points through the segments of its words, drops the words
// that disagree with their line, and assembles the words once more on graphs
// that know the lines. Broken preconditions are internal errors.
#pragma once
#include "text/TextWordFragment.h"
#include "text/UndirectedWeightedLettersGraph.h"
#include "text/WordChains.h"
#include "text/WordQualityEstimator.h"
#include "geometry/Line2D.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <functional>

namespace Image {

using CLineDirections = BObj::CArray<Zentrope::CHomogeneousPoint2D>;
using CWordFragments = BObj::CArray<BObj::CPtr<CTextWordFragment>>;

// A word with the weight it has in the fit.
struct CWeightedFragment {
    BObj::CPtr<CTextWordFragment> Fragment;
    double Weight = 0.0;
};

// The word's main line as a segment: (left, 0) and (right, 0) of its
// bounding rectangle mapped from its frame into the image.
Zentrope::CSegment2D GetWordSegment(const CTextWordFragment& word);
// The pure direction (-b, a, 0) of the segment's line.
Zentrope::CHomogeneousPoint2D GetSegmentDirection(const Zentrope::CSegment2D& segment);

// out := one line direction, and with line mode 2 possibly a second, fitted
// through the words that weigh most: min(10, width / height) · min(10,
// letters), kept down to a tenth of the largest weight. Needs a word, every
// word with its properties computed and line mode 1 or 2. A point inside
// the image rectangle is never a direction (an empty rectangle holds none).
void FitLines(int lineMode, const BObj::CRect& imageRect, const CWordFragments& words, CLineDirections& out);
// Appends the best direction of all segments and, with line mode 2, that of
// the segments inconsistent with it, when there are any.
void FitLineDirections(int lineMode, const BObj::CRect& imageRect, const BObj::CArray<Zentrope::CSegment2D>& segments,
                       CLineDirections& out);
// The point through which most segments run (the smaller summed cost on
// equal counts, the first hypothesis on ties), tried at the crossings of
// pairs of the first 30 segments; without an accepted one the first
// segment's own direction. Needs a segment.
Zentrope::CHomogeneousPoint2D FitLineDirection(const BObj::CArray<Zentrope::CSegment2D>& segments,
                                               const BObj::CRect& imageRect);

// Removes (keeping the others' order) every word whose main line deviates
// from its line towards the nearest direction by more than 30° (at most 2
// letters), 10° (3 letters) or 5° (more); without directions every word.
void RemoveOffLineWords(const CLineDirections& directions, CWordFragments& words);

// Assembles the words of a pass (0 the first, 1 the second) once more on
// the re-weighted graph, with the threshold flag off and the other pass's
// coverage: accepted and weak words are replaced.
using CWordsReassembler = std::function<void(int pass, const BObj::CPtr<CUndirectedWeightedLettersGraph>& graph,
                                             CWordFragments& accepted, CWordFragments& weak)>;

// What the line step reads and changes of the words builder.
struct CLineStepContext {
    // The builder's line directions, replaced by every fit; the estimator
    // is given a copy each time, so that the re-weighting and the new
    // assembly measure pairs and words against them.
    CLineDirections& Directions;
    CWordQualityEstimator& Estimator;
    const CLetterFragmentsMap& LetterFragments;
    CWordsReassembler Reassemble;
    int LineMode = 0;
    BObj::CRect ImageRect;
    bool BuildTextLines = false;
};

// The line step on the words out (the first pass's accepted words a1
// followed by the second's a2), with the weak words b1 and b2 and the
// pruned graphs g1 and g2: fit the lines and drop the words off them; when
// any word was dropped (or, with text line building, any weak word would
// be), re-weight both graphs, assemble again, out := a1 followed by a2, and
// fit and drop once more. Nothing happens for no words.
void ApplyLineStep(const CLineStepContext& context, CWordFragments& out, CWordFragments& a1, CWordFragments& b1,
                   const CUndirectedWeightedLettersGraph& g1, CWordFragments& a2, CWordFragments& b2,
                   const CUndirectedWeightedLettersGraph& g2);

} // namespace Image
