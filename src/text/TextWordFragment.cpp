/*
 * Creates, joins and copies groups of letters and gives each group a hash of its letter indexes.
 * The two makers fill in only the letters and the hash, so the geometry of a new fragment still
 * has to be computed before it is read.
 */
#include "text/TextWordFragment.h"
#include "brioobj/Sort.h"

namespace Image {

namespace {

constexpr BObj::DWORD LetterSetHashModulus = 65713;

// Four points from the start, so that a fragment whose geometry was never computed still passes
// the size check when copied.
CFragmentQuadrangle ZeroQuadrangle()
{
    return CFragmentQuadrangle{CFPoint(), CFPoint(), CFPoint(), CFPoint()};
}

const CFragmentQuadrangle& CheckedQuadrangle(const CFragmentQuadrangle& quadrangle)
{
    BObjAssert(quadrangle.Size() == 4);
    return quadrangle;
}

} // namespace

CTextWordFragment::CTextWordFragment() : BoundingQuadrangle(ZeroQuadrangle()), TextBoxQuadrangle(ZeroQuadrangle()) {}

// Every field is listed by hand: one added to the class but not here would silently keep its
// default in copies.
CTextWordFragment::CTextWordFragment(const CTextWordFragment& other)
    : BObj::IObject(other), Letters(other.Letters), MainLine(other.MainLine), Centre(other.Centre), Frame(other.Frame),
      Angle(other.Angle), LetterRects(other.LetterRects), BoundingRect(other.BoundingRect),
      BoundingQuadrangle(CheckedQuadrangle(other.BoundingQuadrangle)), CentreDeviation(other.CentreDeviation),
      MaxCentreDeviation(other.MaxCentreDeviation), MeanLetterWidth(other.MeanLetterWidth),
      MeanLetterHeight(other.MeanLetterHeight), MeanStrokeWidth(other.MeanStrokeWidth),
      StrokeWidthSpread(other.StrokeWidthSpread), MeanGap(other.MeanGap), MeanPitch(other.MeanPitch),
      MeanOverlap(other.MeanOverlap), MaxGap(other.MaxGap), Index(other.Index), MeanLine(other.MeanLine),
      AscenderLine(other.AscenderLine), BaseLine(other.BaseLine), DescenderLine(other.DescenderLine),
      IsFirstPass(other.IsFirstPass), TextBoxQuadrangle(CheckedQuadrangle(other.TextBoxQuadrangle)),
      LetterSetHash(other.LetterSetHash), ArePropertiesComputed(other.ArePropertiesComputed),
      AreBaseLinesComputed(other.AreBaseLinesComputed), HasTextBox(other.HasTextBox)
{
}

void MakeOneLetterFragment(BObj::CPtr<CTextWordFragment>& result, const BObj::CPtr<CTextLetter>& letter)
{
    BObjAssert(letter != nullptr);
    const BObj::CPtr<CTextWordFragment> fragment(new CTextWordFragment);
    fragment->Letters.Add(letter);
    fragment->LetterSetHash = CalculateLetterSetHash(*fragment);
    result = fragment;
}

void MakeJoinedFragment(BObj::CPtr<CTextWordFragment>& result, const CTextWordFragment& first,
                        const CTextWordFragment& second)
{
    const BObj::CPtr<CTextWordFragment> fragment(new CTextWordFragment);
    fragment->Letters.Add(first.Letters);
    fragment->Letters.Add(second.Letters);
    fragment->LetterSetHash = CalculateLetterSetHash(*fragment);
    // Assigned last, after both sources have been read, so the result pointer may be the one that
    // holds either source.
    result = fragment;
}

BObj::DWORD CalculateLetterSetHash(const CTextWordFragment& fragment)
{
    BObjAssert(!fragment.Letters.IsEmpty());
    BObj::CArray<int> indexes;
    for(const BObj::CPtr<CTextLetter>& letter : fragment.Letters) {
        // The indexes are sorted in a list of their own, which leaves the reading order of the
        // letters untouched.
        indexes.Add(letter->Index);
    }
    BObj::QuickSort(indexes.GetPtr(), indexes.Size());
    BObj::DWORD hash = 0;
    for(const int index : indexes) {
        // Letters with indexes 5 and 2 are taken as 2, 5 and give 2·33 + 5 = 71. Overflow wraps in
        // unsigned arithmetic, and the modulus is applied once, after the loop; reducing at each
        // step would change the hashes of long fragments.
        hash = hash * 33 + static_cast<BObj::DWORD>(index);
    }
    return hash % LetterSetHashModulus;
}

} // namespace Image
