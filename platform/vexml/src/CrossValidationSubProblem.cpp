#include "vexml/CrossValidationSubProblem.h"
#include "brioobj/Errors.h"

namespace VexML {

namespace {

constexpr const char* ConstructorName = "VexML::CCrossValidationSubProblem::CCrossValidationSubProblem";
constexpr const char* TranslateName = "VexML::CCrossValidationSubProblem::translateIndex";

const IProblem* checkedProblem(const IProblem* problem, int partsCount, int partIndex)
{
    if(problem == nullptr || partsCount < 2 || partIndex < 0 || partIndex >= partsCount) {
        BObj::GenerateInternalError(ConstructorName, __LINE__);
    }
    return problem;
}

// With N vectors, q = N / parts and r = N mod parts: the part holds q + 1
// vectors when its index is below r, else q; the rest holds the others.
int viewVectorCount(int wholeCount, int partsCount, int partIndex, bool isTestSet)
{
    const int quotient = wholeCount / partsCount;
    const int remainder = wholeCount % partsCount;
    const int partSize = quotient + (partIndex < remainder ? 1 : 0);
    return isTestSet ? partSize : wholeCount - partSize;
}

} // namespace

CCrossValidationSubProblem::CCrossValidationSubProblem(const IProblem* wholeProblem, int parts, int index, bool testSet)
    : problem(checkedProblem(wholeProblem, parts, index)), partsCount(parts), partIndex(index), isTestSet(testSet),
      vectorCount(viewVectorCount(wholeProblem->GetVectorCount(), parts, index, testSet))
{
    const CSparseFloatMatrixDesc whole = problem->GetMatrix();
    pointerB.reserve(static_cast<std::size_t>(vectorCount));
    pointerE.reserve(static_cast<std::size_t>(vectorCount));
    for(int i = 0; i < vectorCount; ++i) {
        const int row = TranslateIndex(i);
        pointerB.push_back(whole.PointerB[row]);
        pointerE.push_back(whole.PointerE[row]);
    }
    matrix.Height = vectorCount;
    matrix.Width = whole.Width;
    matrix.Columns = whole.Columns;
    matrix.Values = whole.Values;
    matrix.PointerB = pointerB.data();
    matrix.PointerE = pointerE.data();
}

int CCrossValidationSubProblem::TranslateIndex(int index) const
{
    if(index < 0 || index >= vectorCount) {
        BObj::GenerateInternalError(TranslateName, __LINE__);
    }
    if(isTestSet) {
        return partIndex + partsCount * index;
    }
    // Every full round of parts contributes parts - 1 vectors; the part's
    // own position in the round is skipped.
    const int round = index / (partsCount - 1);
    const int position = index % (partsCount - 1);
    return round * partsCount + position + (position >= partIndex ? 1 : 0);
}

} // namespace VexML
