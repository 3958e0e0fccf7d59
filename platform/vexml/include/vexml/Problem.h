// Feature vectors, sparse matrices and training problems of classic learning.
//
// A vector is described by a CFloatVectorDesc: `Size` values, or, when
// `Indexes` is set, `Size` (index, value) pairs with ascending indexes.
#pragma once
#include "vexml/Export.h"
#include "brioobj/Object.h"
#include <vector>

namespace VexML {

struct CFloatVectorDesc {
    int Size = 0;
    const int* Indexes = nullptr; // null for a dense vector
    const float* Values = nullptr;

    // The value at a feature index (0 for an index that is not stored).
    VEXML_EXPORT float GetValue(int index) const;
};

// A dense vector of floats.
class VEXML_EXPORT CFloatVector {
public:
    CFloatVector() = default;
    explicit CFloatVector(int size, float value = 0.f);
    // The dense form of a vector description of at most `size` features.
    CFloatVector(int size, const CFloatVectorDesc& desc);

    int Size() const { return static_cast<int>(values.size()); }
    float operator[](int index) const { return values[static_cast<std::size_t>(index)]; }
    void SetAt(int index, float value);
    const float* GetPtr() const { return values.data(); }
    CFloatVectorDesc GetDesc() const { return {Size(), nullptr, values.data()}; }

private:
    std::vector<float> values;
};

// A sparse vector: the stored elements with ascending indexes.
class VEXML_EXPORT CSparseFloatVector {
public:
    CSparseFloatVector() = default;
    explicit CSparseFloatVector(const CFloatVectorDesc& desc);

    int NumberOfElements() const { return static_cast<int>(indexes.size()); }
    // Stores the value at the index (a stored 0 stays stored).
    void SetAt(int index, float value);
    float GetValue(int index) const { return GetDesc().GetValue(index); }
    CFloatVectorDesc GetDesc() const { return {NumberOfElements(), indexes.data(), values.data()}; }

private:
    std::vector<int> indexes;
    std::vector<float> values;
};

// Rows of a sparse matrix in compressed form: row i holds the elements
// PointerB[i] to PointerE[i] - 1 of Columns and Values.
struct CSparseFloatMatrixDesc {
    int Height = 0;
    int Width = 0;
    const int* Columns = nullptr;
    const float* Values = nullptr;
    const int* PointerB = nullptr;
    const int* PointerE = nullptr;

    VEXML_EXPORT CFloatVectorDesc GetRow(int index) const;
};

class VEXML_EXPORT CSparseFloatMatrix {
public:
    explicit CSparseFloatMatrix(int width = 0) : width(width) {}

    int GetHeight() const { return static_cast<int>(pointerB.size()); }
    int GetWidth() const { return width; }
    // Appends a row; a dense row keeps its non-zero values. The width grows
    // to hold the row.
    void AddRow(const CFloatVectorDesc& row);
    void AddRow(const CSparseFloatVector& row) { AddRow(row.GetDesc()); }
    CFloatVectorDesc GetRow(int index) const { return GetDesc().GetRow(index); }
    CSparseFloatMatrixDesc GetDesc() const;

private:
    int width;
    std::vector<int> columns;
    std::vector<float> values;
    std::vector<int> pointerB;
    std::vector<int> pointerE;
};

// A classification training problem: vectors with classes 0 to
// GetClassCount() - 1 and weights.
class IProblem : public virtual BObj::IObject {
public:
    virtual int GetClassCount() const = 0;
    virtual int GetFeatureCount() const = 0;
    virtual bool IsDiscreteFeature(int index) const = 0;
    virtual int GetVectorCount() const = 0;
    virtual int GetClass(int index) const = 0;
    virtual CSparseFloatMatrixDesc GetMatrix() const = 0;
    virtual double GetVectorWeight(int index) const = 0;
    virtual int GetDiscretizationValue(int index) const = 0;
};

// A problem held in memory.
class VEXML_EXPORT CMemoryProblem : public IProblem {
public:
    static constexpr int DefaultDiscretizationValue = 100;

    CMemoryProblem(int featureCount, int classCount);

    // Adds a vector of at most the feature count features with a class
    // below the class count and a positive weight.
    void Add(const CFloatVectorDesc& vector, double weight, int classNumber);
    void Add(const CSparseFloatVector& vector, double weight, int classNumber)
    {
        Add(vector.GetDesc(), weight, classNumber);
    }
    void Add(const CFloatVector& vector, double weight, int classNumber) { Add(vector.GetDesc(), weight, classNumber); }
    void SetDiscreteFeature(int index, bool isDiscrete);
    void SetDiscretizationValue(int index, int value);

    int GetClassCount() const override { return classCount; }
    int GetFeatureCount() const override { return featureCount; }
    bool IsDiscreteFeature(int index) const override;
    int GetVectorCount() const override { return matrix.GetHeight(); }
    int GetClass(int index) const override;
    CSparseFloatMatrixDesc GetMatrix() const override { return matrix.GetDesc(); }
    double GetVectorWeight(int index) const override;
    int GetDiscretizationValue(int index) const override;

private:
    const int featureCount;
    const int classCount;
    CSparseFloatMatrix matrix;
    std::vector<int> classes;
    std::vector<double> weights;
    std::vector<bool> discrete;
    std::vector<int> discretization;
};

// A regression training problem: vectors with target values and weights.
class IRegressionProblem : public virtual BObj::IObject {
public:
    virtual int GetFeatureCount() const = 0;
    virtual int GetVectorCount() const = 0;
    virtual CSparseFloatMatrixDesc GetMatrix() const = 0;
    virtual double GetVectorWeight(int index) const = 0;
    virtual double GetValue(int index) const = 0;
};

class VEXML_EXPORT CMemoryRegressionProblem : public IRegressionProblem {
public:
    explicit CMemoryRegressionProblem(int featureCount);

    // Adds a vector of at most the feature count features with a positive weight.
    void Add(const CFloatVectorDesc& vector, double weight, double value);
    void Add(const CFloatVector& vector, double weight, double value) { Add(vector.GetDesc(), weight, value); }

    int GetFeatureCount() const override { return featureCount; }
    int GetVectorCount() const override { return matrix.GetHeight(); }
    CSparseFloatMatrixDesc GetMatrix() const override { return matrix.GetDesc(); }
    double GetVectorWeight(int index) const override;
    double GetValue(int index) const override;

private:
    const int featureCount;
    CSparseFloatMatrix matrix;
    std::vector<double> weights;
    std::vector<double> values;
};

} // namespace VexML
