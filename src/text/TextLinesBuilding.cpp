/*
 * Picks the weak words that continue text lines of accepted words and hands back aligned copies of
 * them. BuildTextLineWords makes a band for each accepted word and unites the bands and the words'
 * quadrangles into two coverage regions. FitsTextLine tests a weak word against these unions first
 * and against the single bands after that. The index it yields points into the directions array,
 * not into the bands, and selects the direction the copy is aligned to.
 */
#include "text/TextLinesBuilding.h"
#include "toolset/ImageHelpers.h"
#include "geometry/Numeric.h"
#include <cmath>

namespace Image {

namespace {

// Wider than 2.4 times its height: the double next above 2.4 is the least
// elongation of a long word.
const double LongElongation = std::nextafter(2.4, 3.0);

bool IsLongWord(const CTextWordFragment& word)
{
    // A height of 0 skips the division. With fewer than three letters, a 25 by 10 box (2.5) is
    // long and a 24 by 10 box (exactly 2.4) is not.
    const CFloatRect& box = word.BoundingRect;
    return word.Letters.Size() >= 3 || (box.Height() > 0.0 && box.Width() / box.Height() >= LongElongation);
}

BObj::CPtr<IRegion> NewRegion()
{
    BObj::CPtr<IRegion> region = CreateRegion();
    BObjAssert(region != nullptr);
    return region;
}

} // namespace

bool FitsTextLine(const CTextWordFragment& word, const CLineDirections& directions,
                  const BObj::CArray<CLineBandEntry>& bands, const IRegion& bandCoverage, const IRegion& wordCoverage,
                  int& index)
{
    index = -1;
    BObj::CArray<CTextLetter*> letters;
    for(const BObj::CPtr<CTextLetter>& letter : word.Letters) {
        letters.Add(letter.Ptr());
    }
    const BObj::CPtr<IRegion> coverage = MakeLettersCoverage(letters);
    const int area = coverage->GetArea();
    // With 200 covered pixels least is 80 and most is 170. An overlap of exactly 80 passes both
    // tests on the unions below.
    const int least = Zentrope::Round(0.4 * area);
    const int most = Zentrope::Round(0.85 * area);
    if(coverage->GetOverlapArea(wordCoverage) > least) {
        return false;
    }
    const bool isLong = IsLongWord(word);
    if(coverage->GetOverlapArea(bandCoverage) < least && !isLong) {
        return false;
    }
    const Zentrope::CHomogeneousPoint2D centre(word.Centre);
    for(const CLineBandEntry& band : bands) {
        BObjAssert(band.DirectionIndex >= 0 && band.DirectionIndex < directions.Size());
        const Zentrope::CLine2D line(centre, directions[band.DirectionIndex]);
        const double cosine = line.GetAngleCosine(word.MainLine);
        if(cosine < 0.81) {
            continue;
        }
        const double ratio = word.MeanLetterHeight / band.LetterHeight;
        // The negated range also skips a NaN ratio. A word 12 high on a band of 10 gives 1.2:
        // allowed here but not near, so only an overlap above most can make it fit.
        if(!(ratio >= 0.5 && ratio <= 1.4)) {
            continue;
        }
        const bool isNear = ratio >= 0.85 && ratio <= 1.15;
        const bool runsAlong = cosine > 0.98 && isNear;
        if(isLong && runsAlong) {
            index = band.DirectionIndex;
            break;
        }
        const int overlap = coverage->GetOverlapArea(*band.Region);
        if(overlap >= least && (overlap > most || runsAlong)) {
            index = band.DirectionIndex;
            break;
        }
    }
    return index != -1;
}

void BuildTextLineWords(const CTextLinesContext& context, const CWordFragments& accepted, const CWordFragments& weak,
                        CWordFragments& out)
{
    // Emptied before accepted and weak are read, so out must be a different array from both.
    out.DeleteAll();
    const CLineDirections& directions = context.Directions;
    if(directions.IsEmpty() ||
       (directions.Size() == 2 && !AreLineDirectionsCrossing(directions, context.ImageWidth, context.ImageHeight))) {
        return;
    }
    const BObj::CPtr<IRegion> bandCoverage = NewRegion();
    const BObj::CPtr<IRegion> wordCoverage = NewRegion();
    BObj::CArray<CLineBandEntry> bands;
    for(const BObj::CPtr<CTextWordFragment>& word : accepted) {
        bands.Add(GetLineBand(*word, directions, context.ImageRect));
        bandCoverage->Unite(*bands.Last().Region);
        wordCoverage->Unite(*MakeQuadrangleRegion(*word));
    }
    for(const BObj::CPtr<CTextWordFragment>& word : weak) {
        int index = -1;
        if(FitsTextLine(*word, directions, bands, *bandCoverage, *wordCoverage, index)) {
            BObjAssert(index >= 0);
            BObj::CPtr<CTextWordFragment> copy(new CTextWordFragment(*word));
            AlignFragmentToDirection(*copy, directions[index]);
            out.Add(copy);
        }
    }
}

} // namespace Image
