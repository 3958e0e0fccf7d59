// Small synthetic training problems and the stored form of classic models.
#pragma once
#include "TestSupport.h"
#include "vexml/Learning.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <cmath>
#include <vector>

namespace VexMLTest {

// Points of two features from a fixed sequence in [-1, 1)^2, each with the
// class `classOf` gives, or skipped when it gives -1.
template<class TClassOf>
BObj::CPtr<VexML::CMemoryProblem> PointsProblem(int count, int classCount, unsigned seed, TClassOf classOf)
{
    BObj::CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(2, classCount));
    const std::vector<float> values = RandomValues(2 * count, seed);
    for(int i = 0; i < count; ++i) {
        VexML::CFloatVector point(2);
        point.SetAt(0, values[static_cast<std::size_t>(2 * i)]);
        point.SetAt(1, values[static_cast<std::size_t>(2 * i + 1)]);
        const int c = classOf(point[0], point[1]);
        if(c >= 0) {
            problem->Add(point, 1.0, c);
        }
    }
    return problem;
}

// Class 0 above the line x + y = 0.2, with a margin.
inline BObj::CPtr<VexML::CMemoryProblem> SeparableProblem(int count = 200)
{
    return PointsProblem(count, 2, 11, [](float x, float y) {
        const float side = x + y - 0.2f;
        return std::fabs(side) < 0.1f ? -1 : (side > 0 ? 0 : 1);
    });
}

// Class 0 where x and y have the same sign, away from the axes.
inline BObj::CPtr<VexML::CMemoryProblem> XorProblem(int count = 300)
{
    return PointsProblem(count, 2, 23, [](float x, float y) {
        return std::fabs(x) < 0.1f || std::fabs(y) < 0.1f ? -1 : (x * y > 0 ? 0 : 1);
    });
}

// Three classes: x < -0.3, x > 0.3 with y < 0, and x > 0.3 with y > 0.
inline BObj::CPtr<VexML::CMemoryProblem> ThreeClassProblem(int count = 300)
{
    return PointsProblem(count, 3, 37, [](float x, float y) {
        if(x < -0.3f) {
            return 0;
        }
        if(x > 0.3f && std::fabs(y) > 0.1f) {
            return y < 0 ? 1 : 2;
        }
        return -1;
    });
}

inline double TrainingAccuracy(const VexML::IModel& model, const VexML::IProblem& problem)
{
    BObj::CArray<VexML::CClassificationResult> results;
    results.SetSize(problem.GetVectorCount());
    for(int i = 0; i < problem.GetVectorCount(); ++i) {
        EXPECT_TRUE(model.Classify(problem.GetMatrix().GetRow(i), results[i]));
    }
    return VexML::AccuracyScore(results, &problem);
}

inline std::vector<BObj::BYTE> StoredModel(BObj::CPtr<VexML::IModel> model)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        VexML::SerializeModel(archive, model);
    }
    return std::vector<BObj::BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

inline BObj::CPtr<VexML::IModel> LoadedModel(const std::vector<BObj::BYTE>& bytes, int length = -1)
{
    BObj::CMemoryFile file(bytes.data(), length < 0 ? static_cast<int>(bytes.size()) : length);
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    BObj::CPtr<VexML::IModel> model;
    VexML::SerializeModel(archive, model);
    return model;
}

// The probabilities of every class for points of a grid over [-1, 1]^2.
inline std::vector<double> GridAnswers(const VexML::IModel& model)
{
    std::vector<double> answers;
    for(int i = 0; i <= 8; ++i) {
        for(int j = 0; j <= 8; ++j) {
            VexML::CFloatVector point(2);
            point.SetAt(0, -1.f + 0.25f * i);
            point.SetAt(1, -1.f + 0.25f * j);
            VexML::CClassificationResult result;
            EXPECT_TRUE(model.Classify(point, result));
            answers.push_back(result.PreferredClass);
            for(const VexML::CClassificationProbability& probability : result.Probabilities) {
                answers.push_back(probability.GetValue());
            }
        }
    }
    return answers;
}

} // namespace VexMLTest
