#include "text/LettersGraphPruning.h"

namespace Image {

BObj::CPtr<CUndirectedWeightedLettersGraph> BuildPrunedLettersGraph(CUndirectedWeightedLettersGraph&)
{
    BObj::GenerateInternalErrorHere();
}

BObj::CPtr<CUndirectedWeightedLettersGraph> ReweightLettersGraph(const CUndirectedWeightedLettersGraph&,
                                                                 const CWordQualityEstimator&,
                                                                 const CLetterFragmentsMap&)
{
    BObj::GenerateInternalErrorHere();
}

} // namespace Image
