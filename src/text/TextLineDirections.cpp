#include "text/TextLineDirections.h"

namespace Image {

Zentrope::CSegment2D GetWordSegment(const CTextWordFragment&)
{
    BObj::GenerateInternalErrorHere();
}

Zentrope::CHomogeneousPoint2D GetSegmentDirection(const Zentrope::CSegment2D&)
{
    BObj::GenerateInternalErrorHere();
}

void FitLines(int, const BObj::CRect&, const CWordFragments&, CLineDirections&)
{
    BObj::GenerateInternalErrorHere();
}

void FitLineDirections(int, const BObj::CRect&, const BObj::CArray<Zentrope::CSegment2D>&, CLineDirections&)
{
    BObj::GenerateInternalErrorHere();
}

Zentrope::CHomogeneousPoint2D FitLineDirection(const BObj::CArray<Zentrope::CSegment2D>&, const BObj::CRect&)
{
    BObj::GenerateInternalErrorHere();
}

void RemoveOffLineWords(const CLineDirections&, CWordFragments&)
{
    BObj::GenerateInternalErrorHere();
}

void ApplyLineStep(const CLineStepContext&, CWordFragments&, CWordFragments&, CWordFragments&,
                   const CUndirectedWeightedLettersGraph&, CWordFragments&, CWordFragments&,
                   const CUndirectedWeightedLettersGraph&)
{
    BObj::GenerateInternalErrorHere();
}

} // namespace Image
