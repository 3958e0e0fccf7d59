#include "text/TextLinesBuilding.h"

namespace Image {

bool FitsTextLine(const CTextWordFragment&, const CLineDirections&, const BObj::CArray<CLineBandEntry>&,
                  const IRegion&, const IRegion&, int&)
{
    BObj::GenerateInternalErrorHere();
}

void BuildTextLineWords(const CTextLinesContext&, const CWordFragments&, const CWordFragments&, CWordFragments&)
{
    BObj::GenerateInternalErrorHere();
}

} // namespace Image
