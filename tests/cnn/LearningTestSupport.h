// Helpers of the learning tools' tests: sparse vectors and small problems,
// and the stored bytes of objects.
#pragma once
#include "vexml/TestSupport.h"
#include "vexml/Problem.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/Types.h"
#include <initializer_list>
#include <utility>
#include <vector>

namespace LearningTest {

using TBytes = std::vector<BObj::BYTE>;

// A sparse vector of (index, value) pairs in ascending order.
inline VexML::CSparseFloatVector Sparse(std::initializer_list<std::pair<int, float>> elements)
{
    VexML::CSparseFloatVector vector;
    for(const auto& [index, value] : elements) {
        vector.SetAt(index, value);
    }
    return vector;
}

// The first `count` values of a vector, unstored ones 0.
inline std::vector<float> DenseOf(const VexML::CSparseFloatVector& vector, int count)
{
    std::vector<float> values;
    for(int i = 0; i < count; ++i) {
        values.push_back(vector.GetValue(i));
    }
    return values;
}

// `rows` dense vectors of values in [-scale, scale) from a fixed sequence;
// the class of each is what `classOf` gives for it.
template<class TClassOf>
BObj::CPtr<VexML::CMemoryProblem> RandomProblem(int features, int classes, int rows, unsigned seed, float scale,
    TClassOf classOf)
{
    BObj::CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(features, classes));
    const std::vector<float> values = VexMLTest::RandomValues(features * rows, seed);
    for(int i = 0; i < rows; ++i) {
        VexML::CFloatVector vector(features);
        for(int j = 0; j < features; ++j) {
            vector.SetAt(j, scale * values[static_cast<std::size_t>(i * features + j)]);
        }
        problem->Add(vector, 1.0, classOf(vector));
    }
    return problem;
}

// What `write` stores into an archive.
template<class TWrite>
TBytes Written(TWrite write)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        write(archive);
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// Runs `read` on a loading archive over the first `length` bytes (all for -1).
template<class TRead>
void ReadBytes(const TBytes& bytes, TRead read, int length = -1)
{
    BObj::CMemoryFile file(bytes.data(), length < 0 ? static_cast<int>(bytes.size()) : length);
    file.SetFileName(u"damaged");
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    read(archive);
}

// An object's polymorphic stored form and the object it loads back.
inline TBytes StoredObject(BObj::IObject* object)
{
    return Written([&](BObj::CArchive& archive) { archive.WriteObject(object); });
}

inline BObj::CPtr<BObj::IObject> LoadedObject(const TBytes& bytes, int length = -1)
{
    BObj::CPtr<BObj::IObject> object;
    ReadBytes(bytes, [&](BObj::CArchive& archive) { object = archive.ReadObject(); }, length);
    return object;
}

inline TBytes Concat(std::initializer_list<TBytes> parts)
{
    TBytes bytes;
    for(const TBytes& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

} // namespace LearningTest
