/*
 * Measures how big the text in a photo is and finds where letters of that size crowd together.
 * Accepted letters are reduced to two side lengths, then to one size; a band low in the sorted
 * sizes gives the letters' estimate, which is weighed against the letter height of the built
 * words, the smaller one winning. The rectangle search measures bounding boxes instead of
 * principal axes, then drops small and isolated letters. An estimate of -1 means too little data
 * and has to be tested before the number is used.
 */
#include "text/TextSizeEstimate.h"
#include "geometry/Numeric.h"
#include "image/RunLine.h"
#include "math/KDTree.h"
#include "math/XorShiftRandom.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Image {

namespace {

// The generator of the letter centres' tree starts from a fixed seed, so that
// a run is repeatable.
constexpr BObj::UINT64 ClusterTreeSeed = 42;
// A letter's own centre and two others.
constexpr int MinClusterCentres = 3;

// The limits are inclusive: a size of 9 is small and 10 is normal, but with either flag set 10 to
// 12 are small too; 35 is still normal and 36 is large.
constexpr int SmallTextLimit = 9;
constexpr int SmallTextLimitWithJoined = 12;
constexpr int NormalTextLimit = 35;

constexpr double SquareShapeRatio = 0.7;
constexpr double ThinShapeRatio = 0.35;
constexpr int MinMeasuredSide = 4;
constexpr double SolidFillShare = 0.7;
constexpr double TallWordsFactor = 1.8;
constexpr double JoinedWordsFactor = 1.3;

int Area(const IRegion& region)
{
    return region.GetArea();
}

// The second moments of the region's pixels about the centre, per pixel.
struct CMoments {
    double xx = 0.0;
    double yy = 0.0;
    double xy = 0.0;
};

// Adds up whole runs in closed form instead of visiting pixels. For a run of n pixels starting at
// dx, the squares sum to n·(dx² + dx·(n - 1) + (n - 1)(2n - 1)/6): dx = -1 and n = 3 give 3·(1 - 2
// + 10/6) = 2, the same as 1 + 0 + 1.
CMoments CalculateMoments(const IRegion& region, const CFPoint& centre)
{
    CMoments sums;
    const BObj::CRect box = region.GetBoundingRect();
    for(int y = box.top; y < box.bottom; ++y) {
        const double dy = y - centre.y;
        for(const DWORD* run = region.GetLine(y); *run != RLETerminator; ++run) {
            const double n = RunEnd(*run) - RunStart(*run);
            const double dx = RunStart(*run) - centre.x;
            sums.xx += n * (dx * dx + dx * (n - 1) + (n - 1) * (2 * n - 1) / 6);
            sums.yy += n * dy * dy;
            sums.xy += dy * (n * dx + n * n / 2 - n / 2);
        }
    }
    const int count = Area(region);
    // An empty region would make the averages below divide by zero.
    BObjAssert(count >= 1);
    return {sums.xx / count, sums.yy / count, sums.xy / count};
}

// The unit direction of the larger eigenvalue's eigenvector.
CFPoint MajorAxis(const CMoments& m)
{
    const double root = std::sqrt((m.xx - m.yy) * (m.xx - m.yy) + 4 * m.xy * m.xy);
    const double larger = (m.xx + m.yy + root) / 2;
    const double smaller = (m.xx + m.yy - root) / 2;
    BObjAssert(smaller >= 0 && larger >= smaller);
    // Each candidate is perpendicular to one row of the matrix less the larger eigenvalue. The row
    // with the larger diagonal entry is taken, since the other may vanish: xx = 4, yy = 1, xy = 0
    // gives entries 0 and -3, hence (-3, 0), the x axis. The sign is arbitrary, which extents do
    // not notice.
    CFPoint axis = std::fabs(m.xx - larger) > std::fabs(m.yy - larger) ? CFPoint(-m.xy, m.xx - larger)
                                                                       : CFPoint(m.yy - larger, -m.xy);
    const double length = std::hypot(axis.x, axis.y);
    // With equal moments and no xy term every direction is an eigenvector and the vector has no
    // length to divide by, so the x axis is taken.
    if(length < 1e-14) {
        return CFPoint(1, 0);
    }
    return CFPoint(axis.x / length, axis.y / length);
}

// Gives the longer side, unless the shape is elongated, at least 4 across and loosely filled; then
// the shorter side weighs in. 10 x 20 with 100 pixels gives (20 + 2·10) / 3 = 13, and 10 x 40 with
// 200 pixels gives 10.
int MeasuredSize(const CLetterDimensions& d, int pixelCount)
{
    const int small = std::min(d.a, d.b);
    const int big = std::max(d.a, d.b);
    const double ratio = static_cast<double>(small) / big;
    if(ratio <= SquareShapeRatio && small >= MinMeasuredSide &&
       static_cast<double>(pixelCount) / (static_cast<double>(d.a) * d.b) <= SolidFillShare) {
        return ratio <= ThinShapeRatio ? small : (big + 2 * small) / 3;
    }
    return big;
}

// True when many letters of about the text size look like several joined.
bool HasManyJoinedLetters(const CTextLetters& letters, const std::vector<CLetterDimensions>& dimensions, int size)
{
    int count = 0;
    int joined = 0;
    for(int i = 0; i < letters.Size(); ++i) {
        const CLetterDimensions& d = dimensions[static_cast<std::size_t>(i)];
        const int small = std::min(d.a, d.b);
        const int big = std::max(d.a, d.b);
        if(small < 0.35 * size || small > 1.2 * size || big < 0.7 * size) {
            continue;
        }
        if(static_cast<double>(small) / big > SquareShapeRatio) {
            count += 1;
        } else if(IsSolidLetterShape(d, Area(*letters[i]->Region))) {
            count += big <= 1.5 * size ? 1 : 0;
        } else if(static_cast<double>(small) / big <= ThinShapeRatio || big >= 1.2 * size) {
            // Estimates how many letters the region holds: at size 20 a region of 18 x 65 gives
            // floor(65 / 20) = 3, added to both counters. A result of 1 is a plain letter and adds
            // nothing to the joined ones.
            const int k = std::max(1, static_cast<int>(std::floor(static_cast<double>(big) / std::max(small, size))));
            count += k;
            joined += k > 1 ? k : 0;
        } else {
            count += 1;
        }
    }
    // The threshold follows the count but stays between 1 and 7: 16 letters need more than 4
    // joined ones, 40 need more than 7.
    return count > 3 && joined > std::max(1, std::min(7, count / 4));
}

void AddAcceptedLetters(const CTextLetters& letters, CTextLetters& result)
{
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        if(letter->Decision == CTextLetter::Letter) {
            result.Add(letter);
        }
    }
}

} // namespace

TTextSizeClass GetTextSizeClass(const CTextSizeEstimate& estimate)
{
    // Tested first, as -1 would otherwise pass for small.
    if(estimate.TextSize == -1) {
        return TSC_Unknown;
    }
    const int smallLimit =
        estimate.HasJoinedLetters != 0 || estimate.HasTallWords != 0 ? SmallTextLimitWithJoined : SmallTextLimit;
    if(estimate.TextSize <= smallLimit) {
        return TSC_Small;
    }
    return estimate.TextSize <= NormalTextLimit ? TSC_Normal : TSC_Large;
}

CLetterDimensions GetLetterDimensions(const CTextLetter& letter, TLetterDimensions kind)
{
    BObjAssert(letter.Region != nullptr);
    if(kind == TLetterDimensions::BoundingRect) {
        const BObj::CRect box = letter.Region->GetBoundingRect();
        return {box.Width(), box.Height()};
    }
    BObjAssert(letter.IsCompleted != 0);
    const CFPoint axis = MajorAxis(CalculateMoments(*letter.Region, letter.Centre));
    double alongMin = std::numeric_limits<double>::max();
    double alongMax = -alongMin;
    double acrossMin = alongMin;
    double acrossMax = -alongMin;
    for(const BObj::CPoint& vertex : letter.HullPolygon) {
        // Hull vertices are kept at twice the pixel scale; halving them brings the extents to
        // pixels.
        const double x = vertex.x / 2.0;
        const double y = vertex.y / 2.0;
        const double along = axis.x * x + axis.y * y;
        const double across = axis.x * y - axis.y * x;
        alongMin = std::min(alongMin, along);
        alongMax = std::max(alongMax, along);
        acrossMin = std::min(acrossMin, across);
        acrossMax = std::max(acrossMax, across);
    }
    BObjAssert(letter.HullPolygon.Size() > 0);
    // A single pixel or a straight stroke still gets sides of at least 1, so the ratios taken from
    // them never divide by zero.
    return {std::max(1, Zentrope::Round(alongMax - alongMin)), std::max(1, Zentrope::Round(acrossMax - acrossMin))};
}

// Negates the side and fill conditions of MeasuredSize, so the two have to change together.
bool IsSolidLetterShape(const CLetterDimensions& dimensions, int pixelCount)
{
    return std::min(dimensions.a, dimensions.b) < MinMeasuredSide ||
           static_cast<double>(pixelCount) / (static_cast<double>(dimensions.a) * dimensions.b) > SolidFillShare;
}

int EstimateLetterSize(const CTextLetters& letters, TLetterDimensions kind, BObj::BYTE& hasJoinedLetters)
{
    hasJoinedLetters = 0;
    std::vector<CLetterDimensions> dimensions;
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        // Measured before the count is checked, so with principal axes an uncompleted letter is an
        // error even in a short list. The entries keep the letters' order, on which
        // HasManyJoinedLetters relies.
        dimensions.push_back(GetLetterDimensions(*letter, kind));
    }
    const int n = letters.Size();
    if(n < 4) {
        return -1;
    }
    std::vector<int> sizes;
    for(int i = 0; i < n; ++i) {
        sizes.push_back(MeasuredSize(dimensions[static_cast<std::size_t>(i)], Area(*letters[i]->Region)));
    }
    std::sort(sizes.begin(), sizes.end());
    // Only a band low in the sorted sizes is averaged, so large shapes have no say. For n = 30 it
    // is entries 6 to 9, for n = 10 entry 2 alone. For n = 5 both quotients are 1, and the max
    // keeps the band from being empty.
    const int lo = n / 5;
    const int hi = std::max(lo + 1, n / 3);
    BObjAssert(hi <= n);
    double sum = 0;
    for(int i = lo; i < hi; ++i) {
        sum += sizes[static_cast<std::size_t>(i)];
    }
    const int size = Zentrope::Round(sum / (hi - lo));
    if(HasManyJoinedLetters(letters, dimensions, size)) {
        hasJoinedLetters = 1;
    }
    return size;
}

int EstimateWordLetterHeight(const CTextWords& words, BObj::BYTE& hasWideLetters)
{
    hasWideLetters = 0;
    int smallest = -1;
    for(const BObj::CPtr<CTextWordFragment>& word : words) {
        if(word->Letters.Size() < 3) {
            continue;
        }
        BObjAssert(word->MeanLetterHeight > 0);
        const int height = std::max(1, Zentrope::Round(word->MeanLetterHeight));
        long long sum = 0;
        long long wide = 0;
        for(const CFloatRect& rect : word->LetterRects) {
            const int k = Zentrope::Round((rect.right - rect.left) / word->MeanLetterHeight);
            sum += k;
            wide += k >= 2 ? k : 0;
        }
        smallest = smallest == -1 ? height : std::min(smallest, height);
        // One such word is enough, and it need not be the one whose height is returned. Letter
        // boxes 1, 1 and 2 heights wide give sum 4, threshold 1 and wide 2, so the flag is set.
        if(wide >= std::max(1LL, std::min(7LL, sum / 4))) {
            hasWideLetters = 1;
        }
    }
    return smallest;
}

CTextSizeEstimate EstimateTextSize(const CTextLetters& letters1, const CTextLetters& letters0, const CTextWords& words)
{
    BObj::BYTE wordsFlag = 0;
    const int fromWords = EstimateWordLetterHeight(words, wordsFlag);
    CTextLetters accepted;
    AddAcceptedLetters(letters1, accepted);
    AddAcceptedLetters(letters0, accepted);
    BObj::BYTE lettersFlag = 0;
    const int fromLetters = EstimateLetterSize(accepted, TLetterDimensions::PrincipalAxes, lettersFlag);
    CTextSizeEstimate estimate;
    if(fromWords == -1) {
        estimate.TextSize = fromLetters;
        estimate.HasJoinedLetters = fromLetters != -1 ? lettersFlag : 0;
    } else if(fromLetters == -1) {
        estimate.TextSize = fromWords;
        estimate.HasJoinedLetters = wordsFlag;
    } else {
        // The joined flag comes from the words when their height is close to the chosen size, else
        // from the letters. Words 18 and letters 15: 1.3·15 = 19.5 exceeds 18, so the words' flag
        // is taken. Words 30 and letters 15: the letters' flag is taken, and 30 > 1.8·15 = 27
        // marks tall words.
        const int size = std::min(fromWords, fromLetters);
        estimate.TextSize = size;
        if(JoinedWordsFactor * size > fromWords) {
            estimate.HasJoinedLetters = wordsFlag;
        } else {
            estimate.HasJoinedLetters = lettersFlag;
            estimate.HasTallWords = fromWords > TallWordsFactor * size ? 1 : 0;
        }
    }
    return estimate;
}

void KeepClusteredLetters(const CTextLetters& letters, int textSize, CTextLetters& result)
{
    // Cleared before the letters are read, so the result must not be the same array as the input.
    result.SetSize(0);
    BObj::CArray<BObj::CPoint> centres;
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        centres.Add(letter->Region->GetBoundingRect().CenterPoint());
    }
    CXorShiftRandom random(ClusterTreeSeed);
    CKDTree<BObj::CPoint> tree;
    tree.Build(centres, random);
    BObj::CArray<BObj::CPoint> found;
    for(int i = 0; i < letters.Size(); ++i) {
        const BObj::CRect box = letters[i]->Region->GetBoundingRect();
        // Half the side of the query square: text size 10 and a box of 14 x 30 give 3·14 = 42, so
        // large letters look further for neighbours.
        const int k = 3 * std::max(textSize, std::min(box.Width(), box.Height()));
        const BObj::CPoint& c = centres[i];
        const BObj::CRect square(c.x - k, c.y - k, c.x + k, c.y + k);
        if(tree.IsEmpty() || square.IsRectEmpty()) {
            continue;
        }
        found.SetSize(0);
        tree.FindInRect(square, found);
        if(found.Size() >= MinClusterCentres) {
            result.Add(letters[i]);
        }
    }
}

BObj::CRect FindTextRectInWindow(const CTextLetters& letters1, const CTextLetters& letters0, const BObj::CRect& window)
{
    CTextLetters accepted;
    AddAcceptedLetters(letters1, accepted);
    AddAcceptedLetters(letters0, accepted);
    BObj::BYTE joined = 0;
    const int size = EstimateLetterSize(accepted, TLetterDimensions::BoundingRect, joined);
    if(size == -1) {
        return {};
    }
    CTextLetters ofTextSize;
    for(const BObj::CPtr<CTextLetter>& letter : accepted) {
        const BObj::CRect box = letter->Region->GetBoundingRect();
        // Drops small shapes only, without an upper bound: at size 20 the shorter side must reach
        // 7 and the longer 10.
        if(std::min(box.Width(), box.Height()) >= 0.35 * size && std::max(box.Width(), box.Height()) >= 0.5 * size) {
            ofTextSize.Add(letter);
        }
    }
    CTextLetters clustered;
    KeepClusteredLetters(ofTextSize, size, clustered);
    if(clustered.Size() < 2) {
        return {};
    }
    int meeting = 0;
    BObj::CRect bounds = clustered[0]->Region->GetBoundingRect();
    for(const BObj::CPtr<CTextLetter>& letter : clustered) {
        const BObj::CRect box = letter->Region->GetBoundingRect();
        BObj::CRect common;
        // The window decides only the count. The bounds grow over every clustered letter, so the
        // rectangle may reach well outside the window.
        meeting += common.IntersectRect(box, window) ? 1 : 0;
        bounds.SetRect(std::min(bounds.left, box.left), std::min(bounds.top, box.top),
                       std::max(bounds.right, box.right), std::max(bounds.bottom, box.bottom));
    }
    return meeting < 2 ? BObj::CRect() : bounds;
}

} // namespace Image
