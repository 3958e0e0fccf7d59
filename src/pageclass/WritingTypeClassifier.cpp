/*
 * Finds the writing systems on a page by running a network on its text lines and counting one vote
 * per recognised line. SetImage comes first; AddTextLine then filters, cuts and classifies each
 * line at once and stores it with its centre, and the query methods only read the stored lines and
 * votes. Reset drops the lines, votes and centres before another page. ClassifyFragment and
 * ClassifyTextObjects work on their own arguments and leave that stored state alone. Both paths
 * decide a class by the same process-wide threshold, which is read from a task option on first
 * use.
 */
#include "pageclass/WritingTypeClassifier.h"
#include "toolset/ImageHelpers.h"
#include "pageclass/TextObjectsManager.h"
#include "cnn/Runner.h"
#include "frame/TaskOptions.h"
#include "modelstore/PatternsManager.h"
#include "toolset/ModuleServices.h"
#include "image/PerspectiveRemoval.h"
#include "brioobj/CriticalSection.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <numeric>

namespace Image {

BOBJ_REGISTER_CLASS(CWritingTypeClassifier, WritingTypeClassifierClassName);

namespace {

constexpr int MinLineThickness = 5;
constexpr double MinLineElongation = 3.0;
constexpr double MaxWholeLineElongation = 15.0;
constexpr int MinVotesToStop = 5;
constexpr double MaxRunnersUpShareToStop = 0.3;
constexpr int MinObjectVotes = 5;
constexpr int MinRectVotes = 4;
// White corners for a turned text image.
constexpr CImageCreationParams WhiteFill{255, 255, 255, 0, 1, 0xFFFFFF};

// The process-wide threshold and whether the task option has been read.
struct CUnknownThreshold {
    // Guards the two fields below, because the one instance is shared by all classifiers in the
    // process.
    BObj::CCriticalSection Section;
    bool IsLoaded = false;
    float Value = DefaultWritingTypeUnknownThreshold;
};

CUnknownThreshold& unknownThreshold()
{
    static CUnknownThreshold threshold;
    return threshold;
}

int thicknessOf(const BObj::CRect& rect, bool vertical)
{
    return vertical ? rect.Width() : rect.Height();
}

int lengthOf(const BObj::CRect& rect, bool vertical)
{
    return vertical ? rect.Height() : rect.Width();
}

// Integer division rounded half away from zero, for a positive divisor.
int roundedDivision(int value, int divisor)
{
    // Plain integer division truncates towards zero, so negative values are mirrored: 25 / 10
    // gives 3 and -25 / 10 gives -3.
    const int half = divisor / 2;
    return value >= 0 ? (value + half) / divisor : -((-value + half) / divisor);
}

// The rectangle with its extent along the line replaced by [start, end).
BObj::CRect withAlong(const BObj::CRect& rect, bool vertical, int start, int end)
{
    return vertical ? BObj::CRect(rect.left, start, rect.right, end) : BObj::CRect(start, rect.top, end, rect.bottom);
}

// Rectangles that do not meet give an empty result, which addItem relies on to drop lines outside
// the page.
BObj::CRect clipped(const BObj::CRect& rect, const BObj::CRect& bounds)
{
    BObj::CRect result;
    result.IntersectRect(rect, bounds);
    return result;
}

// The scores of the network for the image: its main output of eleven floats.
CWritingClassScores runNetwork(IImage* image)
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<Cnn::IStorage> storage =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(WritingTypeModelName);
    BObjAssert(storage != nullptr);
    Cnn::CImageRunner runner(storage.Ptr());
    runner.SetDefaultInputImage(image);
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    // The size and type are checked before the copy, because the destination is a fixed array of
    // floats.
    BObjAssert(output != nullptr && output->GetDataSize() == WritingTypeClassesCount);
    BObjAssert(output->GetDataType() == VexML::CT_Float);
    CWritingClassScores scores{};
    output->CopyTo(scores.data(), WritingTypeClassesCount);
    return scores;
}

CWritingClassScores masked(const CWritingClassScores& scores, const CWritingClassScores& mask)
{
    CWritingClassScores result{};
    for(int i = 0; i < WritingTypeClassesCount; ++i) {
        result[i] = scores[i] * mask[i];
    }
    return result;
}

// The first largest counter.
int mostVoted(const int* counters, int count)
{
    // With all counters at zero this gives index 0, so callers have to check separately that there
    // was a vote.
    return static_cast<int>(std::max_element(counters, counters + count) - counters);
}

} // namespace

TWritingType WritingTypeOfClass(int writingClass)
{
    // Classes outside this range, and the unknown class, name no writing system and become
    // WT_Unknown.
    return writingClass >= WTC_Arabic && writingClass <= WTC_Thai ? static_cast<TWritingType>(writingClass)
                                                                   : WT_Unknown;
}

int CWritingTypeSet::Count() const
{
    return std::popcount(bits);
}

int CWritingTypeSet::First() const
{
    // For an empty set the count of trailing zeros would be the width of the bit field, which is
    // no writing type.
    BObjAssert(bits != 0);
    return std::countr_zero(bits);
}

CWritingClassScores WritingClassMask(CWritingTypeSet allowed)
{
    CWritingClassScores mask{};
    for(int type = 0; type < WritingTypesCount; ++type) {
        if(allowed.Has(type)) {
            mask[type] = 1.0f;
        }
    }
    // The numeric class stays open whatever the caller allows, so a line of digits need not be
    // forced into one of the allowed writing systems.
    mask[WTC_Numeric] = 1.0f;
    return mask;
}

float GetWritingTypeUnknownThreshold()
{
    CUnknownThreshold& threshold = unknownThreshold();
    // The lock is held during the option read too, so concurrent first calls read it once and none
    // sees a half-set value.
    const BObj::CCriticalSectionLock lock(threshold.Section);
    if(!threshold.IsLoaded) {
        const BObj::CUnicodeString value =
            Pf::ReadTaskOptionString(BObj::CUnicodeString(), WritingTypeUnknownThresholdOption);
        threshold.Value =
            Pf::ParseFloatTaskOption(WritingTypeUnknownThresholdOption, value, DefaultWritingTypeUnknownThreshold);
        // Set last, so that if reading or parsing throws, the next call tries again.
        threshold.IsLoaded = true;
    }
    return threshold.Value;
}

// Makes the next GetWritingTypeUnknownThreshold read the task option again. Lines already
// classified keep the class they got under the old value.
void ResetWritingTypeUnknownThreshold()
{
    CUnknownThreshold& threshold = unknownThreshold();
    const BObj::CCriticalSectionLock lock(threshold.Section);
    threshold.IsLoaded = false;
    threshold.Value = DefaultWritingTypeUnknownThreshold;
}

int DecideWritingTypeClass(const CWritingClassScores& scores)
{
    const int best = static_cast<int>(std::max_element(scores.begin(), scores.end()) - scores.begin());
    // The score must exceed the threshold; an equal one is unknown. Among equal best scores the
    // class with the lower index wins.
    return scores[best] > GetWritingTypeUnknownThreshold() ? best : WTC_Unknown;
}

BObj::CArray<BObj::CRect> CutWritingLine(const BObj::CRect& line, bool vertical)
{
    BObj::CArray<BObj::CRect> pieces;
    const int length = lengthOf(line, vertical);
    const int pieceLength = 10 * thicknessOf(line, vertical);
    // A line without thickness gives no pieces; the count below would otherwise divide by zero.
    if(pieceLength < 1) {
        return pieces;
    }
    // The count is rounded up: with pieces of 200, a length of 400 gives 2 and 401 gives 3.
    const int count = length >= 1 ? (length + pieceLength - 1) / pieceLength : length / pieceLength;
    const int overlap = roundedDivision(pieceLength, 10);
    int start = vertical ? line.top : line.left;
    for(int i = 0; i < count; ++i) {
        pieces.Add(clipped(withAlong(line, vertical, start - overlap, start - overlap + pieceLength), line));
        start = start - overlap + pieceLength;
    }
    return pieces;
}

BObj::CRect WidenWritingLine(const BObj::CRect& line, bool vertical, const BObj::CRect& page)
{
    // The margin is a tenth of the thickness, but at least one pixel: 24 gives 2, and 4 would
    // round to 0 and gives 1. Only the thickness grows, not the length.
    const int margin = std::max(1, roundedDivision(thicknessOf(line, vertical), 10));
    BObj::CRect widened = line;
    if(vertical) {
        widened.left -= margin;
        widened.right += margin;
    } else {
        widened.top -= margin;
        widened.bottom += margin;
    }
    return clipped(widened, page);
}

bool AreNearDuplicateLines(const BObj::CRect& a, const BObj::CRect& b)
{
    BObj::CRect common;
    if(!common.IntersectRect(a, b)) {
        return false;
    }
    const BObj::INT64 intersection = common.Area();
    const BObj::INT64 unionArea = a.Area() + b.Area() - intersection;
    // Two lines are duplicates when their intersection is over nine tenths of their union, tested
    // in integers. For two 200 x 20 lines shifted by 10 along their length, 3800 * 10 exceeds 4200
    // * 9, so they match; shifted by 11, 3780 * 10 is below 4220 * 9 and they do not.
    return intersection * 10 > unionArea * 9;
}

CWritingTypeClassifier::CWritingTypeClassifier() :
    allowedTypes(CWritingTypeSet::AllWritingSystems()), classMask(WritingClassMask(allowedTypes))
{
}

// Replaces the page and the allowed types but leaves stored lines and votes as they are; those of
// an earlier page stay until Reset. The page rectangle set here bounds every line added later.
void CWritingTypeClassifier::SetImage(IImage* newImage, CWritingTypeSet allowed)
{
    BObjAssert(newImage != nullptr);
    image = newImage;
    const BObj::CPtr<IImageInfo> info = newImage->GetInfo();
    pageRect = BObj::CRect(0, 0, info->GetWidth(), info->GetHeight());
    allowedTypes = allowed;
    classMask = WritingClassMask(allowed);
}

void CWritingTypeClassifier::AddTextLine(const BObj::CRect& rect, bool isVertical)
{
    const int thickness = thicknessOf(rect, isVertical);
    const int length = lengthOf(rect, isVertical);
    // Besides dropping tiny lines, this keeps the thickness above zero for the division below.
    if(std::min(thickness, length) < MinLineThickness) {
        return;
    }
    const double elongation = static_cast<double>(length) / thickness;
    if(elongation < MinLineElongation) {
        return;
    }
    // addItem only ever sets this flag to true, so it has to start as false.
    bool isDuplicate = false;
    // With a thickness of 20, a line up to 300 long is classified whole, and a longer one is cut
    // into pieces of at most 200.
    if(elongation <= MaxWholeLineElongation) {
        addItem(rect, isVertical, isDuplicate);
        return;
    }
    for(const BObj::CRect& piece : CutWritingLine(rect, isVertical)) {
        addItem(piece, isVertical, isDuplicate);
        // One piece that matches a stored line ends the work on the whole line, which saves
        // network runs when a long line is added twice. Pieces stored before the match stay.
        if(isDuplicate) {
            return;
        }
    }
}

void CWritingTypeClassifier::addItem(const BObj::CRect& item, bool isVertical, bool& isDuplicate)
{
    // Stored rectangles are widened ones, so the new line has to be widened before it is compared
    // with them.
    const BObj::CRect widened = WidenWritingLine(item, isVertical, pageRect);
    // A line outside the page has nothing to classify.
    if(widened.IsRectEmpty()) {
        return;
    }
    const BObj::CPoint center = widened.CenterPoint();
    if(!centers.IsEmpty()) {
        // Only the line with the nearest centre is compared, since lines that overlap almost
        // entirely have nearly the same centre.
        const CIndexedPoint& nearest = centers.FindNearest(center);
        if(AreNearDuplicateLines(widened, lines[nearest.Index].Rect)) {
            isDuplicate = true;
            return;
        }
    }
    CWritingTypeLine line;
    line.Rect = widened;
    line.IsVertical = isVertical;
    line.Thickness = thicknessOf(widened, isVertical);
    // Classification comes before any change to votes, lines or centres, so a failure in it leaves
    // all three consistent.
    classifyLine(line);
    // An unknown line gets no vote but is still stored, so adding it again is caught as a
    // duplicate without another network run.
    if(line.Class != WTC_Unknown) {
        ++votes[line.Class];
    }
    lines.Add(line);
    // The index ties the centre to its place in `lines`; both containers grow together here and
    // are emptied together in Reset.
    centers.Add(CIndexedPoint{center, lines.Size() - 1});
}

void CWritingTypeClassifier::classifyLine(CWritingTypeLine& line) const
{
    BObjAssert(image != nullptr);
    BObjAssert(!allowedTypes.IsEmpty());
    // With one allowed type the network is not run. The mask itself stands in for the scores and
    // is not divided by its sum, so its open entries stay at 1.
    if(allowedTypes.Count() == 1) {
        line.RawProbabilities = classMask;
        line.Probabilities = classMask;
    } else {
        BObj::CPtr<IImage> cut = CutImageRect(image.Ptr(), line.Rect, nullptr);
        // The quarter turn lays a vertical line flat, so its length runs along the image width as
        // for a horizontal line.
        if(line.IsVertical) {
            cut = RotateImage(cut.Ptr(), BObj::rational(-90), &WhiteFill, nullptr);
        }
        line.RawProbabilities = runNetwork(cut.Ptr());
        line.Probabilities = masked(line.RawProbabilities, classMask);
        // The scores left after masking are scaled to a sum of 1 before the threshold is applied.
        // If a forbidden class had 0.6 and two allowed ones 0.3 and 0.1, the allowed ones become
        // 0.75 and 0.25.
        const float sum = std::accumulate(line.Probabilities.begin(), line.Probabilities.end(), 0.0f);
        BObjAssert(sum != 0);
        for(float& probability : line.Probabilities) {
            probability /= sum;
        }
    }
    line.Class = DecideWritingTypeClass(line.Probabilities);
    line.IsClassified = true;
}

// Gathers the types of the lines whose centre lies in the rectangle, so a line that merely reaches
// into it does not count. When the rectangle offers too little evidence, the answer is that of the
// whole page.
CWritingTypeSet CWritingTypeClassifier::GetWritingTypesInRect(const BObj::CRect& rect)
{
    BObjAssert(image != nullptr);
    BObj::CArray<const CWritingTypeLine*> found;
    if(!centers.IsEmpty() && !rect.IsRectEmpty()) {
        BObj::CArray<CIndexedPoint> items;
        centers.FindInRect(rect, items);
        for(const CIndexedPoint& item : items) {
            // These pointers lead into `lines` and stay valid because nothing is added to it
            // during this call.
            found.Add(&lines[item.Index]);
        }
    }
    // Lines of unusual thickness are dropped, but only from three lines up, where a median means
    // something. Thicknesses 10, 20, 22 and 60 have the median 22 and the tolerance 11, so 10 and
    // 60 go and 20 and 22 stay.
    if(found.Size() > 2) {
        std::stable_sort(found.begin(), found.end(), [](const CWritingTypeLine* a, const CWritingTypeLine* b) {
            return a->Thickness < b->Thickness;
        });
        const int median = found[found.Size() / 2]->Thickness;
        const int tolerance = median >= 1 ? (median + 1) / 2 : (median - 1) / 2;
        BObj::CArray<const CWritingTypeLine*> kept;
        for(const CWritingTypeLine* line : found) {
            if(std::abs(line->Thickness - median) <= tolerance) {
                kept.Add(line);
            }
        }
        found = kept;
    }
    CWritingTypeSet result;
    int voteCount = 0;
    for(const CWritingTypeLine* line : found) {
        if(line->Class == WTC_Unknown) {
            continue;
        }
        // A line of a class that names no writing system still counts towards the minimum of
        // votes, though it adds no type to the result.
        ++voteCount;
        const TWritingType type = WritingTypeOfClass(line->Class);
        if(type != WT_Unknown) {
            result.Add(type);
        }
    }
    if(result.IsEmpty() || voteCount < MinRectVotes) {
        return GetWritingTypes();
    }
    return result;
}

CWritingTypeSet CWritingTypeClassifier::GetWritingTypes()
{
    BObjAssert(image != nullptr);
    CWritingTypeSet result;
    for(int writingClass = 0; writingClass < WritingTypeClassesCount; ++writingClass) {
        const TWritingType type = WritingTypeOfClass(writingClass);
        // A single vote is enough to include a type; no share of the votes is required.
        if(votes[writingClass] > 0 && type != WT_Unknown) {
            result.Add(type);
        }
    }
    return result;
}

TWritingType CWritingTypeClassifier::GetWritingType()
{
    BObjAssert(image != nullptr);
    // Only the counters up to WTC_Thai compete, so votes for later classes cannot outvote a
    // writing system. On a tie the lower class wins.
    const int best = mostVoted(votes.data(), WTC_Thai + 1);
    // Without a vote for a writing system nothing is known.
    return votes[best] > 0 ? WritingTypeOfClass(best) : WT_Unknown;
}

// Keeps the image, the allowed types and the mask, so lines of the same page can be added again
// without SetImage.
void CWritingTypeClassifier::Reset()
{
    lines.DeleteAll();
    votes.fill(0);
    centers.Clear();
}

TWritingType CWritingTypeClassifier::ClassifyFragment(IImage* fragment)
{
    BObjAssert(fragment != nullptr);
    const BObj::CPtr<IImageInfo> info = fragment->GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    BObjAssert(height >= 1);
    // A ratio of exactly 3 is refused here, 60 x 20 for example, while AddTextLine accepts it. The
    // fragment is taken as horizontal text, so a tall one is refused too.
    if(std::min(width, height) < MinLineThickness ||
       static_cast<double>(width) / height <= MinLineElongation) {
        return WT_Unknown;
    }
    // No mask is applied, so all classes of the network compete.
    return WritingTypeOfClass(DecideWritingTypeClass(runNetwork(fragment)));
}

// Classifies the detected text quadrangles of a page one by one, horizontal ones first, until one
// class clearly leads or none are left. It keeps its own counters, separate from the votes of
// AddTextLine.
TWritingType CWritingTypeClassifier::ClassifyTextObjects(IImage* page, const IArray<IDetectedObject>* objects,
                                                         CWritingTypeSet allowed)
{
    BObjAssert(page != nullptr && objects != nullptr);
    BObjAssert(!allowed.IsEmpty());
    if(allowed.Count() == 1) {
        return static_cast<TWritingType>(allowed.First());
    }
    const CTextObjectsManager manager(objects, page);
    const CWritingClassScores mask = WritingClassMask(allowed);
    std::array<int, WritingTypeClassesCount> counters{};
    int voteCount = 0;
    for(const bool vertical : {false, true}) {
        for(const CQuadrangle& quadrangle : vertical ? manager.VerticalQuads : manager.HorizontalQuads) {
            const int total = std::accumulate(counters.begin(), counters.end(), 0);
            const int top = counters[mostVoted(counters.data(), WritingTypeClassesCount)];
            // Tested before each quadrangle to save network runs. It takes at least six votes: 5
            // of 6 for one class leaves 0.17 to the others and stops, while 4 of 6 leaves 0.33 and
            // goes on. A clear horizontal result can thus end the search before any vertical text
            // is looked at.
            if(voteCount > MinVotesToStop && total > 0 &&
               1.0 - static_cast<double>(top) / total <= MaxRunnersUpShareToStop) {
                return WritingTypeOfClass(mostVoted(counters.data(), WritingTypeClassesCount));
            }
            BObj::CPtr<IImage> text = StraightenQuadrangle(manager.PageImage.Ptr(), quadrangle);
            // A quadrangle that yields no image is passed over and casts no vote.
            if(text == nullptr) {
                continue;
            }
            if(vertical) {
                text = RotateImage(text.Ptr(), BObj::rational(-90), &WhiteFill, nullptr);
            }
            // Vertical text is held to the allowed types as horizontal text is.
            const int writingClass = DecideWritingTypeClass(masked(runNetwork(text.Ptr()), mask));
            if(writingClass != WTC_Unknown) {
                ++counters[writingClass];
                ++voteCount;
            }
        }
    }
    // Without an early stop the leading class needs no particular share, only five votes in total.
    // A leading class that names no writing system also gives WT_Unknown.
    return voteCount >= MinObjectVotes ? WritingTypeOfClass(mostVoted(counters.data(), WritingTypeClassesCount))
                                       : WT_Unknown;
}

} // namespace Image
