/*
 * Narrows a viewed training problem to its large enough classes. Filter counts the vectors of each
 * class, numbers the kept classes, then collects their matrix rows and notes the original index of
 * each; the getters translate through those two tables. Until Filter has run, the view has no
 * vectors.
 */
#include "cnn/NoSmallClassesProblem.h"

namespace Image {

CNoSmallClassesProblem::CNoSmallClassesProblem(const VexML::IProblem* problem) : viewedProblem(problem)
{
    BObjAssert(problem != nullptr);
}

bool CNoSmallClassesProblem::Filter(int newMinClassSize)
{
    minClassSize = newMinClassSize;
    clear();
    const int count = viewedProblem->GetVectorCount();
    for(int i = 0; i < count; ++i) {
        ++classSizes.GetOrCreateValue(viewedProblem->GetClass(i));
    }
    // The classes of a problem are 0 to its class count - 1: walk them in order.
    for(int c = 0; c < viewedProblem->GetClassCount(); ++c) {
        const int* size = classSizes.Lookup(c);
        // With a minimum of 3 and class sizes 5, 2, 4, classes 0 and 2 become 0 and 1.
        if(size != nullptr && *size >= minClassSize) {
            classMap.Set(c, keptClassCount++);
        }
    }
    if(keptClassCount < 2) {
        return false;
    }
    const VexML::CSparseFloatMatrixDesc matrix = viewedProblem->GetMatrix();
    for(int i = 0; i < count; ++i) {
        // vectorIndices and rows grow together, so position i in one is position i in the other.
        if(classMap.Has(viewedProblem->GetClass(i))) {
            vectorIndices.Add(i);
            rows.AddRow(matrix.GetRow(i));
        }
    }
    return true;
}

int CNoSmallClassesProblem::GetClass(int index) const
{
    return classMap.Get(viewedProblem->GetClass(vectorIndices[index]));
}

double CNoSmallClassesProblem::GetVectorWeight(int index) const
{
    return viewedProblem->GetVectorWeight(vectorIndices[index]);
}

void CNoSmallClassesProblem::clear()
{
    classSizes.DeleteAll();
    classMap.DeleteAll();
    keptClassCount = 0;
    vectorIndices.DeleteAll();
    rows = VexML::CSparseFloatMatrix(viewedProblem->GetFeatureCount());
}

} // namespace Image
