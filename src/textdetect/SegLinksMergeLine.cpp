#include "textdetect/SegLinksMergeLine.h"
#include "brioobj/Errors.h"

namespace Image {

void MergeSegLinksWords(const CSegLinksMergeWordsParams&, BObj::CArray<CSegLinksTextLine>&,
                        const BObj::CArray<CSegLinksTextLine>&, const IImage*)
{
    BObj::GenerateInternalErrorHere();
}

} // namespace Image
