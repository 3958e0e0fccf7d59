// Differential evolution: finds the parameter vector that gives a function
// its best value within per-dimension bounds.
#pragma once
#include "vexml/Export.h"
#include "vexml/Random.h"
#include <vector>

namespace VexML {

enum TParamKind { PK_Int = 0, PK_Double = 1 };

struct CParamTraits {
    TParamKind Kind = PK_Double;
    // For the result: whether larger values are better.
    bool Maximize = false;
};

using CFunctionParamVector = std::vector<double>;

class IFunctionEvaluation {
public:
    virtual ~IFunctionEvaluation() = default;
    virtual int NumberOfDimensions() const = 0;
    // Integer dimensions only take whole values.
    virtual CParamTraits GetParamTraits(int dimension) const = 0;
    virtual CParamTraits GetResultTraits() const = 0;
    virtual double GetMinConstraint(int dimension) const = 0;
    virtual double GetMaxConstraint(int dimension) const = 0;
    virtual double Evaluate(const CFunctionParamVector& param) = 0;
};

class VEXML_EXPORT CDifferentialEvolution {
public:
    static constexpr unsigned int DefaultSeed = 0xDEC0DE;

    CDifferentialEvolution(IFunctionEvaluation& function, double fluctuation, double crossProbability,
        int populationSize, unsigned int seed = DefaultSeed);

    void SetMaxGenerationCount(int count) { maxGenerationCount = count; }
    void SetMaxNonGrowingBestValue(int count) { maxNonGrowingBestValue = count; }

    // Builds one generation (the first one evaluates the initial
    // population); true once the search has finished.
    bool BuildNextGeneration();
    // Builds generations until the search has finished.
    void RunOptimization();

    const CFunctionParamVector& GetOptimalVector() const { return best; }
    double GetOptimalValue() const { return bestValue; }

private:
    IFunctionEvaluation& function;
    const double fluctuation;
    const double crossProbability;
    const int populationSize;
    CRandom random;
    int maxGenerationCount = 100;
    int maxNonGrowingBestValue = 10;
    int generation = 0;
    int nonGrowing = 0;
    std::vector<CFunctionParamVector> population;
    std::vector<double> values;
    CFunctionParamVector best;
    double bestValue = 0.0;

    bool isBetter(double a, double b) const;
    CFunctionParamVector clamp(CFunctionParamVector vector) const;
    void initialize();
    bool isFinished() const;
};

} // namespace VexML
