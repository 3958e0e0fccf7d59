#include "text/TextLineAlignment.h"

namespace Image {

void AlignFragmentToDirection(CTextWordFragment&, const Zentrope::CHomogeneousPoint2D&)
{
    BObj::GenerateInternalErrorHere();
}

void AlignWordsToLines(const CLineDirections&, CTextWordFragmentPropertiesCalculator&, CWordFragments&)
{
    BObj::GenerateInternalErrorHere();
}

bool AreLineDirectionsCrossing(const CLineDirections&, int, int)
{
    BObj::GenerateInternalErrorHere();
}

CLineBandEntry GetLineBand(const CTextWordFragment&, const CLineDirections&, const BObj::CRect&)
{
    BObj::GenerateInternalErrorHere();
}

} // namespace Image
