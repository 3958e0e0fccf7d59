// The classification of one field hypothesis: a probability per class of
// the document model and the most probable class.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"

namespace Image::IDReader {

// Up to 20 classes live inside the record.
using CClassProbabilities = BObj::CFastArray<double, 20>;

class CClassification {
public:
    // -1 when there is none.
    int BestClass = -1;
    CClassProbabilities Probabilities;

    CClassification() = default;
    // A share of the votes per class; among classes of equal share the best
    // is the one that reached it first in vote order. A class count below 1,
    // no vote or a vote outside [0, class count) is an internal error.
    CClassification(const BObj::CArray<int>& votes, int classCount);
    // The first class of the greatest probability is the best; an empty
    // array or no probability above 0 is an internal error.
    explicit CClassification(const CClassProbabilities& probabilities);
    // Probability 1 for the class, 0 for the others; an internal error unless
    // 0 <= classIndex < classCount.
    CClassification(int classIndex, int classCount);

    int GetClassCount() const { return Probabilities.Size(); }
};

// Adds `other` element by element; arrays of different counts are an
// internal error.
void AddProbabilities(CClassProbabilities& sum, const CClassProbabilities& other);
// Divides every element; a divisor of 0 is an internal error.
void DivideProbabilities(CClassProbabilities& probabilities, double divisor);

} // namespace Image::IDReader
