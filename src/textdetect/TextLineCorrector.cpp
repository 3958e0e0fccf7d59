#include "textdetect/TextLineCorrector.h"
#include "brioobj/Errors.h"

namespace Image {

void FindTextLinesVanishingPoints(const IImage*, const BObj::CArray<CSegLinksTextLine>&, BObj::CArray<CVanishingPoint>&)
{
    BObj::GenerateInternalErrorHere();
}

void CorrectTextLinesByVanishingPoints(const IImage*, BObj::CArray<CSegLinksTextLine>&,
                                       const BObj::CArray<CVanishingPoint>&)
{
    BObj::GenerateInternalErrorHere();
}

void MergeTextLines(const IImage*, BObj::CArray<CSegLinksTextLine>&, const BObj::CArray<CVanishingPoint>&)
{
    BObj::GenerateInternalErrorHere();
}

} // namespace Image
