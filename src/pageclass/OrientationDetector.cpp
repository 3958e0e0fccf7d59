/*
 * Decides how a page is turned and whether its text runs vertically, by letting small text
 * fragments vote. Detect settles a line layout from a thumbnail network and the shapes of the text
 * quadrangles; fragmentStage then classifies the quadrangles and turns the votes into a verdict.
 * DetectByTextRects takes the layout from the rectangles' summed sides, then cuts, sorts and
 * widens them before the vote. On both paths the layout must come first, since it decides which
 * fragments are turned and from which orientation the verdict starts. Too few or too divided votes
 * leave the orientation unknown.
 */
#include "pageclass/OrientationDetector.h"
#include "pageclass/FragmentOrientationClassifier.h"
#include "toolset/ImageHelpers.h"
#include "cnn/Runner.h"
#include "geometry/Numeric.h"
#include "modelstore/PatternsManager.h"
#include "toolset/CodecBuffers.h"
#include "toolset/ModuleServices.h"
#include "image/PerspectiveRemoval.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Image {

namespace {

constexpr float ThumbnailWeight = 0.5747634f;
constexpr float FragmentsWeight = 0.42523661f;
constexpr float MinLayoutScore = 0.5276177f;
constexpr float MinVoteScore = 0.85197204f;
constexpr int DecidedVotes = 11;
constexpr double MaxMinorShare = 0.2526192253797932;
constexpr double UpsideDownShare = 0.720371795023848;
constexpr double UprightShare = 0.6957250423500775;
constexpr int MinVerdictVotes = 3;
constexpr double RectsLayoutShare = 0.6;
constexpr double LongRectElongation = 10.0;
constexpr double PieceThicknesses = 7.0;
constexpr double MinRectElongation = 2.0;

// Copies field by field: a field added to COrientation must be added here too, or fragmentStage
// drops it from the result.
BObj::CPtr<COrientation> copyOf(const COrientation& value)
{
    BObj::CPtr<COrientation> result(new COrientation);
    result->Orientation = value.Orientation;
    result->TextDirection = value.TextDirection;
    result->LineLayout = value.LineLayout;
    std::copy(value.LayoutScores, value.LayoutScores + 2, result->LayoutScores);
    return result;
}

BObj::CPtr<ITextFragmentOrientationClassifer> createClassifier()
{
    const BObj::CPtr<ITextFragmentOrientationClassifer> classifier =
        BObj::CreateObject<ITextFragmentOrientationClassifer>(FragmentOrientationClassifierClassName);
    BObjAssert(classifier != nullptr);
    return classifier;
}

// The network must give exactly two values; CombineLineLayout reads the first as horizontal and
// the second as vertical.
void thumbnailScores(IImage* image, float (&scores)[2])
{
    const BObj::CPtr<Cnn::IStorage> storage =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(OrientationThumbnailModelName);
    BObjAssert(storage != nullptr);
    Cnn::CImageRunner runner(storage.Ptr());
    runner.SetDefaultInputImage(image);
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob(OrientationThumbnailOutputName);
    BObjAssert(output != nullptr && output->GetDataSize() == 2);
    output->CopyTo(scores, 2);
}

BObj::CPtr<IImage> turnedQuarterRight(IImage* fragment, const CImageCreationParams& fill)
{
    return RotateImage(fragment, BObj::rational(-90), &fill, nullptr);
}

void classifyQuadrangles(IImage* image, const BObj::CArray<CQuadrangle>& quadrangles, bool vertical,
                         CFragmentVotes& votes)
{
    const BObj::CPtr<ITextFragmentOrientationClassifer> classifier = createClassifier();
    const CImageCreationParams fill{0, 0, 0, 255, 0, 0};
    for(const CQuadrangle& quadrangle : quadrangles) {
        BObj::CPtr<IImage> fragment = StraightenQuadrangle(image, quadrangle);
        if(fragment == nullptr) {
            continue;
        }
        // A quarter turn lays a vertical line flat for the classifier. The votes describe the
        // turned fragment, which is why the verdict for a vertical layout starts from
        // O_RotatedToRight and not from O_Normal.
        if(vertical) {
            fragment = turnedQuarterRight(fragment.Ptr(), fill);
        }
        const CFragmentOrientationResult result = classifier->Classify(fragment.Ptr());
        BObjAssert(result.Orientation < FragmentOrientationsCount);
        const int vote = FragmentVote(result.Probabilities);
        // A vote of -1 means that the best score was below MinVoteScore; such a fragment counts
        // neither for a side nor towards the total.
        if(vote >= 0) {
            ++votes.Counts[vote];
        }
        if(AreVotesDecided(votes)) {
            return;
        }
    }
}

BObj::CPtr<COrientation> fragmentStage(const CTextObjectsManager& manager, const COrientation& preliminary)
{
    const int layout = preliminary.LineLayout;
    // Without quadrangles or a layout nobody can vote. The copy keeps the line layout and scores
    // found so far, with orientation and text direction still undecided.
    if((manager.HorizontalQuads.IsEmpty() && manager.VerticalQuads.IsEmpty()) || layout == LayoutUndecided) {
        return copyOf(preliminary);
    }
    BObjAssert(layout == LayoutHorizontal || layout == LayoutVertical);
    BObj::CPtr<COrientation> result = copyOf(preliminary);
    CFragmentVotes votes;
    const bool verticalFirst = layout == LayoutVertical;
    const BObj::CArray<CQuadrangle>& first = verticalFirst ? manager.VerticalQuads : manager.HorizontalQuads;
    const BObj::CArray<CQuadrangle>& second = verticalFirst ? manager.HorizontalQuads : manager.VerticalQuads;
    classifyQuadrangles(manager.PageImage.Ptr(), first, verticalFirst, votes);
    // classifyQuadrangles tests the votes only after classifying a fragment, so without this check
    // a settled vote would still cost one more. The second list adds to the same counts.
    if(!AreVotesDecided(votes) && !second.IsEmpty()) {
        classifyQuadrangles(manager.PageImage.Ptr(), second, !verticalFirst, votes);
    }
    SetVerdictFromVotes(votes, layout, *result);
    return result;
}

// The smaller side of a split is at most 30% of the votes: decided on the
// exact fraction, so that 7 against 3 counts as clear.
bool isSplitClear(int first, int second)
{
    const int total = first + second;
    // The test for a positive total matters: with no votes 0 <= 0 would pass as clear. 7 against 4
    // fails, as 40 > 33.
    return total > 0 && 10 * std::min(first, second) <= 3 * total;
}

// With 11 votes the smaller side may hold 2 (0.18) but not 3 (0.27); with 12 votes 3 pass (0.25).
// AreVotesDecided checks the total first, so the divisor is never zero.
bool isDecidedSplit(int first, int second, int total)
{
    return static_cast<double>(std::min(first, second)) / total <= MaxMinorShare;
}

int rectLength(const BObj::CRect& rect, int layout)
{
    return layout == LayoutHorizontal ? rect.right - rect.left : rect.bottom - rect.top;
}

// The rectangle's span along the lines replaced by [start, end), clipped to it.
BObj::CRect pieceOf(const BObj::CRect& rect, int layout, int start, int end)
{
    BObj::CRect piece = rect;
    if(layout == LayoutHorizontal) {
        piece.left = std::max(rect.left, start);
        piece.right = std::min(rect.right, end);
    } else {
        piece.top = std::max(rect.top, start);
        piece.bottom = std::min(rect.bottom, end);
    }
    return piece;
}

BObj::CRect widenedAcrossLines(const BObj::CRect& rect, int layout, const BObj::CRect& imageRect)
{
    const int thickness = RectThickness(rect, layout);
    // A tenth of the thickness, rounded, and at least one pixel: 14 gives 1, 15 gives 2. The span
    // along the lines is not widened, and the clip keeps the later cut inside the image.
    const int margin = thickness > 0 ? std::max(1, (thickness + 5) / 10) : 1;
    BObj::CRect widened = rect;
    if(layout == LayoutHorizontal) {
        widened.top -= margin;
        widened.bottom += margin;
    } else {
        widened.left -= margin;
        widened.right += margin;
    }
    BObj::CRect clipped;
    clipped.IntersectRect(widened, imageRect);
    return clipped;
}

void classifyRects(IImage* image, const BObj::CArray<BObj::CRect>& rects, int layout, CFragmentVotes& votes)
{
    const BObj::CPtr<ITextFragmentOrientationClassifer> classifier = createClassifier();
    const CImageCreationParams fill{255, 255, 255, 0, 1, 0xffffff};
    for(const BObj::CRect& rect : rects) {
        // Tested before each rectangle, so the order set by PrepareTextRects decides who votes.
        // One clear split is enough to stop, while the verdict needs both: three votes split 3 to
        // 0 and 2 to 1 end the loop but give no orientation.
        if(votes.Total() >= MinVerdictVotes && IsEitherSplitClear(votes)) {
            return;
        }
        // Measured on the widened rectangle: one of 40 x 20 arrives as 40 x 24, has an elongation
        // of 1.67 and is skipped.
        if(RectElongation(rect, layout) < MinRectElongation) {
            continue;
        }
        BObj::CPtr<IImage> fragment = CutImageRect(image, rect, nullptr);
        if(layout == LayoutVertical) {
            fragment = turnedQuarterRight(fragment.Ptr(), fill);
        }
        const CFragmentOrientationResult result = classifier->Classify(fragment.Ptr());
        // Here the classifier's own orientation counts, without the MinVoteScore test that the
        // quadrangles go through.
        if(result.Orientation != FO_Unknown) {
            ++votes.Counts[result.Orientation];
        }
    }
}

class COrietationDetector : public IOrientationDetector {
public:
    BObj::CPtr<IOrientation> Detect(IImage* image, const IArray<IDetectedObject>* objects) const override;
    BObj::CPtr<IOrientation> DetectByTextRects(IImage* image, const BObj::CArray<BObj::CRect>& rects) const override;
};

BOBJ_REGISTER_CLASS(COrietationDetector, OrientationDetectorClassName);

BObj::CPtr<IOrientation> COrietationDetector::Detect(IImage* image, const IArray<IDetectedObject>* objects) const
{
    BObjAssert(image != nullptr);
    BObjAssert(objects != nullptr);
    const CTextObjectsManager manager(objects, image);
    float shares[2] = {0, 0};
    TextObjectsLayoutShares(manager, shares);
    float thumbnail[2] = {0, 0};
    thumbnailScores(image, thumbnail);
    COrientation preliminary;
    preliminary.LineLayout = CombineLineLayout(thumbnail, shares, preliminary.LayoutScores);
    return fragmentStage(manager, preliminary).Ptr();
}

BObj::CPtr<IOrientation> COrietationDetector::DetectByTextRects(IImage* image,
                                                                const BObj::CArray<BObj::CRect>& rects) const
{
    BObjAssert(image != nullptr);
    BObj::CPtr<COrientation> result(new COrientation);
    const int layout = TextRectsLineLayout(rects);
    if(layout == LayoutUndecided) {
        return result.Ptr();
    }
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const BObj::CArray<BObj::CRect> prepared =
        PrepareTextRects(rects, layout, BObj::CSize(info->GetWidth(), info->GetHeight()));
    CFragmentVotes votes;
    classifyRects(image, prepared, layout, votes);
    // The returned flag is not needed: on false nothing was written and the result keeps its
    // defaults, line layout included. Detect, in contrast, reports its layout even without a
    // verdict.
    SetVerdictFromRectVotes(votes, layout, *result);
    return result.Ptr();
}

} // namespace

void TextObjectsLayoutShares(const CTextObjectsManager& manager, float (&shares)[2])
{
    double sums[2] = {0, 0};
    for(const BObj::CArray<CQuadrangle>* list : {&manager.HorizontalQuads, &manager.VerticalQuads}) {
        for(const CQuadrangle& quadrangle : *list) {
            const CQuadrangleMeasures measures(quadrangle);
            double elongation = 0;
            if(measures.Height > 0) {
                const double ratio = measures.Width / measures.Height;
                elongation = ratio > 0 && ratio < 1 ? 1 / ratio : ratio;
            }
            // Long, large fragments weigh most, and the quadrangle's own shape picks the side, not
            // the list it came from. A 200 x 20 one adds 4000 x 10 = 40000 to horizontal, a 20 x
            // 60 one 1200 x 3 = 3600 to vertical: shares of about 0.92 and 0.08. A zero height
            // adds nothing.
            sums[measures.Width > measures.Height ? 0 : 1] += quadrangle.GetArea() * elongation;
        }
    }
    const double total = sums[0] + sums[1];
    shares[0] = total > 0 ? static_cast<float>(sums[0] / total) : 0.0f;
    shares[1] = total > 0 ? static_cast<float>(sums[1] / total) : 0.0f;
}

int CombineLineLayout(const float (&thumbnail)[2], const float (&shares)[2], float (&scores)[2])
{
    const float horizontal = ThumbnailWeight * thumbnail[0] + FragmentsWeight * shares[0];
    const float vertical = ThumbnailWeight * thumbnail[1] + FragmentsWeight * shares[1];
    const float sum = horizontal + vertical;
    // Written as a negation so that a NaN sum ends up here too.
    if(!(sum > 0)) {
        // Nothing to normalise by: no layout rather than scores of NaN.
        scores[0] = 0;
        scores[1] = 0;
        return LayoutUndecided;
    }
    // Needed because the shares are both 0 when there are no text objects: thumbnail scores of 0.7
    // and 0.3 then come back as 0.7 and 0.3 and decide alone. With shares of 0.2 and 0.8 they give
    // about 0.487 and 0.513, below MinLayoutScore, so the layout stays undecided.
    scores[0] = horizontal / sum;
    scores[1] = vertical / sum;
    const int layout = scores[1] > scores[0] ? LayoutVertical : LayoutHorizontal;
    return scores[layout] < MinLayoutScore ? LayoutUndecided : layout;
}

int FragmentVote(const float (&scores)[4])
{
    const int best = BestFragmentScore(scores);
    return scores[best] < MinVoteScore ? -1 : best;
}

bool AreVotesDecided(const CFragmentVotes& votes)
{
    const int total = votes.Total();
    return total >= DecidedVotes && isDecidedSplit(votes.Upright(), votes.UpsideDown(), total) &&
           isDecidedSplit(votes.Vertical(), votes.Horizontal(), total);
}

void SetVerdictFromVotes(const CFragmentVotes& votes, int layout, COrientation& result)
{
    result.Orientation = O_Unknown;
    result.TextDirection = LayoutUndecided;
    const int total = votes.Total();
    if(total < MinVerdictVotes) {
        return;
    }
    int orientation = layout == LayoutVertical ? O_RotatedToRight : O_Normal;
    const double upright = static_cast<double>(votes.Upright()) / total;
    // The two limits differ: 7 upright votes of 10 pass (0.7 against 0.696), but 7 upside-down
    // votes of 10 do not (0.7 against 0.720). In the gap between them the orientation stays
    // unknown.
    const bool upsideDown = 1 - upright >= UpsideDownShare;
    if(upsideDown) {
        orientation = (orientation + 2) % 4;
    } else if(upright < UprightShare) {
        return;
    }
    result.TextDirection = LayoutHorizontal;
    // Characters standing across the line shift the result by three quarter turns: a vertical
    // layout goes from 1 to 0, a normal page with vertical text. A tie counts as horizontal.
    if(votes.Vertical() > votes.Horizontal()) {
        orientation = (orientation + 3) % 4;
        result.TextDirection = LayoutVertical;
    }
    result.Orientation = orientation;
}

int TextRectsLineLayout(const BObj::CArray<BObj::CRect>& rects)
{
    long long widths = 0;
    long long heights = 0;
    for(const BObj::CRect& rect : rects) {
        widths += rect.right - rect.left;
        heights += rect.bottom - rect.top;
    }
    const double threshold = static_cast<double>(widths + heights) * RectsLayoutShare;
    // Rounding keeps floating-point error out of exact 60% cases. Widths of 300 and heights of 200
    // give a threshold of 300 and a horizontal layout; 290 and 210 reach it on neither side and
    // stay undecided.
    const long long rounded =
        threshold > 0 ? static_cast<long long>(threshold + 0.5) : static_cast<long long>(threshold - 0.5);
    // Must precede the comparisons: with no rectangles 0 >= 0 would report a horizontal layout.
    if(rects.IsEmpty()) {
        return LayoutUndecided;
    }
    if(widths >= rounded) {
        return LayoutHorizontal;
    }
    return heights >= rounded ? LayoutVertical : LayoutUndecided;
}

int RectThickness(const BObj::CRect& rect, int layout)
{
    return layout == LayoutHorizontal ? rect.bottom - rect.top : rect.right - rect.left;
}

double RectElongation(const BObj::CRect& rect, int layout)
{
    const int thickness = RectThickness(rect, layout);
    // A flat or inverted rectangle gets 0, so it is neither cut as long nor classified.
    return thickness > 0 ? static_cast<double>(rectLength(rect, layout)) / thickness : 0.0;
}

BObj::CArray<BObj::CRect> CutLongRect(const BObj::CRect& rect, int layout)
{
    BObj::CArray<BObj::CRect> pieces;
    const int length = rectLength(rect, layout);
    const int piece = Zentrope::Round(RectThickness(rect, layout) * PieceThicknesses);
    if(length <= 0 || piece <= 0) {
        return pieces;
    }
    const int overlap = DivideRounded(piece, 10);
    const int advance = piece - overlap;
    // Enough pieces for the last one to reach the far end: the first starts
    // `overlap` before the rectangle, each next one `advance` later.
    const int beyondFirst = length + overlap - piece;
    // A 1000 x 20 horizontal rectangle has pieces of 140, an overlap of 14 and an advance of 126.
    // beyondFirst is 874, so count is 1 + 999 / 126 = 8. The first piece starts at -14 and is
    // clipped to 0 to 126, the last runs from 868 to 1000.
    const int count = beyondFirst > 0 ? 1 + (beyondFirst + advance - 1) / advance : 1;
    const int origin = layout == LayoutHorizontal ? rect.left : rect.top;
    for(int i = 0, start = origin - overlap; i < count; ++i, start += advance) {
        pieces.Add(pieceOf(rect, layout, start, start + piece));
    }
    return pieces;
}

BObj::CArray<BObj::CRect> PrepareTextRects(const BObj::CArray<BObj::CRect>& rects, int layout,
                                           const BObj::CSize& imageSize)
{
    BObj::CArray<BObj::CRect> list;
    for(const BObj::CRect& rect : rects) {
        if(RectThickness(rect, layout) >= 1 && RectElongation(rect, layout) >= LongRectElongation) {
            list.Add(CutLongRect(rect, layout));
        } else {
            list.Add(rect);
        }
    }
    std::vector<int> thicknesses;
    for(const BObj::CRect& rect : list) {
        thicknesses.push_back(RectThickness(rect, layout));
    }
    std::sort(thicknesses.begin(), thicknesses.end());
    // Taken after the cutting, so a long line weighs in once per piece. With an even number of
    // entries this is the upper of the two middle values.
    const int median = thicknesses.empty() ? 0 : thicknesses[thicknesses.size() / 2];
    // Typical rectangles come first, as classifyRects may stop early. With a median of 20, a 126 x
    // 20 piece has key 0 and a 100 x 30 rectangle 10 x 3.33 = 33.3. The stable sort keeps the
    // given order among equal keys.
    const auto key = [&](const BObj::CRect& rect) {
        return std::abs(median - RectThickness(rect, layout)) * RectElongation(rect, layout);
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const BObj::CRect& a, const BObj::CRect& b) { return key(a) < key(b); });
    const BObj::CRect imageRect(0, 0, imageSize.cx, imageSize.cy);
    // Widened only after sorting, because the median and the keys rest on the original
    // thicknesses.
    for(BObj::CRect& rect : list) {
        rect = widenedAcrossLines(rect, layout, imageRect);
    }
    return list;
}

bool IsEitherSplitClear(const CFragmentVotes& votes)
{
    return isSplitClear(votes.Horizontal(), votes.Vertical()) || isSplitClear(votes.Upright(), votes.UpsideDown());
}

bool SetVerdictFromRectVotes(const CFragmentVotes& votes, int layout, COrientation& result)
{
    // Returns before any write, so on false the caller's value is untouched. One upright vote
    // against four upside-down ones, all horizontal, passes (10 <= 15) and turns O_Normal into
    // O_Inverted.
    if(votes.Total() < MinVerdictVotes || !isSplitClear(votes.Horizontal(), votes.Vertical()) ||
       !isSplitClear(votes.Upright(), votes.UpsideDown())) {
        return false;
    }
    int orientation = layout == LayoutVertical ? O_RotatedToRight : O_Normal;
    if(votes.Upright() < votes.UpsideDown()) {
        orientation = (orientation + 2) % 4;
    }
    result.TextDirection = LayoutHorizontal;
    if(votes.Horizontal() < votes.Vertical()) {
        orientation = (orientation + 3) % 4;
        result.TextDirection = LayoutVertical;
    }
    result.Orientation = orientation;
    result.LineLayout = layout;
    return true;
}

} // namespace Image
