/*
 * Holds feature vectors in dense and sparse form, and builds in-memory problems for classification
 * and regression on a row-compressed matrix. A description with null Indexes is dense; otherwise
 * its Indexes must ascend, which the searches and checks here rely on. Each Add appends one matrix
 * row together with its weight and its class or value, so one vector number serves them all.
 * Descriptions point into storage owned by someone else.
 */
#include "vexml/Problem.h"
#include <algorithm>

namespace VexML {

// Elements that are not present read as 0, both past the end of a dense vector and in the gaps of
// a sparse one. Indexes {2, 5} with Values {7, 9} give 9 for index 5 and 0 for index 3.
float CFloatVectorDesc::GetValue(int index) const
{
    if(Indexes == nullptr) {
        return index >= 0 && index < Size ? Values[index] : 0.f;
    }
    const int* end = Indexes + Size;
    const int* found = std::lower_bound(Indexes, end, index);
    return found != end && *found == index ? Values[found - Indexes] : 0.f;
}

CFloatVector::CFloatVector(int size, float value)
{
    BObjAssert(size >= 0);
    values.assign(static_cast<std::size_t>(size), value);
}

// Elements the description does not cover keep the value set by the delegated constructor.
CFloatVector::CFloatVector(int size, const CFloatVectorDesc& desc) : CFloatVector(size)
{
    if(desc.Indexes == nullptr) {
        BObjAssert(desc.Size <= size);
        std::copy(desc.Values, desc.Values + desc.Size, values.begin());
        return;
    }
    for(int i = 0; i < desc.Size; ++i) {
        SetAt(desc.Indexes[i], desc.Values[i]);
    }
}

void CFloatVector::SetAt(int index, float value)
{
    BObjAssert(index >= 0 && index < Size());
    values[static_cast<std::size_t>(index)] = value;
}

CSparseFloatVector::CSparseFloatVector(const CFloatVectorDesc& desc)
{
    for(int i = 0; i < desc.Size; ++i) {
        // Indexed elements are kept even when they are 0, while zeros of a dense source are
        // dropped.
        if(desc.Indexes != nullptr) {
            SetAt(desc.Indexes[i], desc.Values[i]);
        } else if(desc.Values[i] != 0.f) {
            SetAt(i, desc.Values[i]);
        }
    }
}

// Keeps indexes ascending and free of duplicates, with values in step: adding 4 to {2, 7} gives
// {2, 4, 7}, and setting an index again overwrites its value.
void CSparseFloatVector::SetAt(int index, float value)
{
    BObjAssert(index >= 0);
    const auto found = std::lower_bound(indexes.begin(), indexes.end(), index);
    // Taken before the inserts, because inserting into indexes invalidates the iterator, and
    // values needs the same offset.
    const auto position = found - indexes.begin();
    if(found != indexes.end() && *found == index) {
        values[static_cast<std::size_t>(position)] = value;
        return;
    }
    indexes.insert(found, index);
    values.insert(values.begin() + position, value);
}

CFloatVectorDesc CSparseFloatMatrixDesc::GetRow(int index) const
{
    BObjAssert(index >= 0 && index < Height);
    // PointerB is where the row starts and PointerE is one past its end, so 3 and 5 describe a row
    // of two elements.
    return {PointerE[index] - PointerB[index], Columns + PointerB[index], Values + PointerB[index]};
}

void CSparseFloatMatrix::AddRow(const CFloatVectorDesc& row)
{
    pointerB.push_back(static_cast<int>(columns.size()));
    for(int i = 0; i < row.Size; ++i) {
        const int column = row.Indexes != nullptr ? row.Indexes[i] : i;
        if(row.Indexes == nullptr && row.Values[i] == 0.f) {
            continue;
        }
        // Columns must ascend strictly within a row. The size test lets the first element through,
        // as columns.back() would then belong to an earlier row or not exist.
        BObjAssert(column >= 0 && (columns.size() == static_cast<std::size_t>(pointerB.back()) || column > columns.back()));
        columns.push_back(column);
        values.push_back(row.Values[i]);
        width = std::max(width, column + 1);
    }
    // A row without stored elements still gets a start and an equal end, so row numbers match the
    // order of the calls.
    pointerE.push_back(static_cast<int>(columns.size()));
}

// The result points into the vectors, so a later AddRow may reallocate them and leave it dangling.
CSparseFloatMatrixDesc CSparseFloatMatrix::GetDesc() const
{
    return {GetHeight(), width, columns.data(), values.data(), pointerB.data(), pointerE.data()};
}

// Counts are clamped to 0 here because the vectors are built before the check in the body runs; a
// negative one would turn into a huge size.
CMemoryProblem::CMemoryProblem(int featureCount, int classCount) :
    featureCount(featureCount),
    classCount(classCount),
    matrix(featureCount),
    discrete(static_cast<std::size_t>(std::max(featureCount, 0)), false),
    discretization(static_cast<std::size_t>(std::max(featureCount, 0)), DefaultDiscretizationValue)
{
    BObjAssert(featureCount >= 0 && classCount >= 0);
}

namespace {

// For a sparse vector only the last index is tested, which is enough when the indexes ascend. A
// dense one may be shorter than featureCount.
void checkFeatures(const CFloatVectorDesc& vector, int featureCount)
{
    BObjAssert(vector.Indexes == nullptr ? vector.Size <= featureCount
                                         : vector.Size == 0 || vector.Indexes[vector.Size - 1] < featureCount);
}

} // namespace

void CMemoryProblem::Add(const CFloatVectorDesc& vector, double weight, int classNumber)
{
    BObjAssert(classNumber >= 0 && classNumber < classCount && weight > 0);
    checkFeatures(vector, featureCount);
    // These appends belong together: row i, classes[i] and weights[i] describe the same vector.
    matrix.AddRow(vector);
    classes.push_back(classNumber);
    weights.push_back(weight);
}

void CMemoryProblem::SetDiscreteFeature(int index, bool isDiscrete)
{
    BObjAssert(index >= 0 && index < featureCount);
    discrete[static_cast<std::size_t>(index)] = isDiscrete;
}

void CMemoryProblem::SetDiscretizationValue(int index, int value)
{
    BObjAssert(index >= 0 && index < featureCount && value > 0);
    discretization[static_cast<std::size_t>(index)] = value;
}

bool CMemoryProblem::IsDiscreteFeature(int index) const
{
    BObjAssert(index >= 0 && index < featureCount);
    return discrete[static_cast<std::size_t>(index)];
}

int CMemoryProblem::GetClass(int index) const
{
    BObjAssert(index >= 0 && index < GetVectorCount());
    return classes[static_cast<std::size_t>(index)];
}

double CMemoryProblem::GetVectorWeight(int index) const
{
    BObjAssert(index >= 0 && index < GetVectorCount());
    return weights[static_cast<std::size_t>(index)];
}

int CMemoryProblem::GetDiscretizationValue(int index) const
{
    BObjAssert(index >= 0 && index < featureCount);
    return discretization[static_cast<std::size_t>(index)];
}

CMemoryRegressionProblem::CMemoryRegressionProblem(int featureCount) : featureCount(featureCount), matrix(featureCount)
{
    BObjAssert(featureCount >= 0);
}

// The weight must be positive, while the target value is taken without a range check.
void CMemoryRegressionProblem::Add(const CFloatVectorDesc& vector, double weight, double value)
{
    BObjAssert(weight > 0);
    checkFeatures(vector, featureCount);
    matrix.AddRow(vector);
    weights.push_back(weight);
    values.push_back(value);
}

double CMemoryRegressionProblem::GetVectorWeight(int index) const
{
    BObjAssert(index >= 0 && index < GetVectorCount());
    return weights[static_cast<std::size_t>(index)];
}

double CMemoryRegressionProblem::GetValue(int index) const
{
    BObjAssert(index >= 0 && index < GetVectorCount());
    return values[static_cast<std::size_t>(index)];
}

} // namespace VexML
