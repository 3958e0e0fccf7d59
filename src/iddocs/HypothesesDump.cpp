/*
 * Keeps hypotheses and their labels in two parallel arrays per image, and collects such image
 * dumps in the order they are added.
 */
#include "iddocs/HypothesesDump.h"

namespace Image::IDReader {

CImageHypothesesDump::CImageHypothesesDump(const CFieldHypotheses& imageHypotheses, CContext* imageContext) :
    hypotheses(imageHypotheses), context(imageContext)
{
    // Gives both arrays the same length, so one index addresses a hypothesis and its label: three
    // hypotheses start with -1, -1, -1.
    labels.Add(-1, hypotheses.Size());
}

IFieldHypothesis* CImageHypothesesDump::GetHypothesis(int index) const
{
    BObjAssert(index >= 0 && index < hypotheses.Size());
    return hypotheses[index].Ptr();
}

int CImageHypothesesDump::GetLabel(int index) const
{
    BObjAssert(index >= 0 && index < labels.Size());
    return labels[index];
}

// Only the index is checked; the label is stored as given.
void CImageHypothesesDump::SetLabel(int index, int label)
{
    BObjAssert(index >= 0 && index < labels.Size());
    labels[index] = label;
}

void CHypothesesDump::Add(CImageHypothesesDump* imageDump)
{
    BObjAssert(imageDump != nullptr);
    imageDumps.Add(BObj::CPtr<CImageHypothesesDump>(imageDump));
}

BObj::CPtr<CImageHypothesesDump> CHypothesesDump::GetImageDump(int index) const
{
    BObjAssert(index >= 0 && index < imageDumps.Size());
    return imageDumps[index];
}

} // namespace Image::IDReader
