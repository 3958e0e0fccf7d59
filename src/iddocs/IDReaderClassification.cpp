#include "iddocs/IDReaderClassification.h"

namespace Image::IDReader {

CClassification::CClassification(const BObj::CArray<int>& votes, int classCount)
{
    BObjAssert(classCount >= 1 && !votes.IsEmpty());
    Probabilities.Add(0.0, classCount);
    const double weight = 1.0 / votes.Size();
    double greatest = 0.0;
    for(int i = 0; i < votes.Size(); ++i) {
        const int vote = votes[i];
        BObjAssert(vote >= 0 && vote < classCount);
        Probabilities[vote] += weight;
        if(Probabilities[vote] > greatest) {
            greatest = Probabilities[vote];
            BestClass = vote;
        }
    }
}

CClassification::CClassification(const CClassProbabilities& probabilities) : Probabilities(probabilities)
{
    BObjAssert(!Probabilities.IsEmpty());
    double greatest = 0.0;
    for(int i = 0; i < Probabilities.Size(); ++i) {
        if(Probabilities[i] > greatest) {
            greatest = Probabilities[i];
            BestClass = i;
        }
    }
    BObjAssert(BestClass != -1);
}

CClassification::CClassification(int classIndex, int classCount)
{
    BObjAssert(classCount >= 1 && classIndex >= 0 && classIndex < classCount);
    Probabilities.Add(0.0, classCount);
    Probabilities[classIndex] = 1.0;
    BestClass = classIndex;
}

void AddProbabilities(CClassProbabilities& sum, const CClassProbabilities& other)
{
    BObjAssert(sum.Size() == other.Size());
    for(int i = 0; i < sum.Size(); ++i) {
        sum[i] += other[i];
    }
}

void DivideProbabilities(CClassProbabilities& probabilities, double divisor)
{
    BObjAssert(divisor != 0.0);
    for(int i = 0; i < probabilities.Size(); ++i) {
        probabilities[i] /= divisor;
    }
}

} // namespace Image::IDReader
