#include "text/WordsReadingOrder.h"

namespace Image {

void BuildWords(const CLineDirections&, CWordFragments&)
{
    BObj::GenerateInternalErrorHere();
}

void SplitLineGroup(const BObj::CArray<CReadingOrderRecord>&, int, int, double, BObj::CArray<bool>&)
{
    BObj::GenerateInternalErrorHere();
}

} // namespace Image
