/*
 * Searches for the best parameter vector of a function by evolving a population of candidates. The
 * first BuildNextGeneration call only fills and evaluates a random starting population; later
 * calls pit each member against a trial mixed from three others, and RunOptimization repeats this
 * until a limit is reached. The population and values arrays run in parallel, while best and
 * bestValue keep the best vector seen so far.
 */
#include "vexml/DifferentialEvolution.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>

namespace VexML {

CDifferentialEvolution::CDifferentialEvolution(IFunctionEvaluation& function, double fluctuation,
        double crossProbability, int populationSize, unsigned int seed) :
    function(function),
    fluctuation(fluctuation),
    crossProbability(crossProbability),
    populationSize(populationSize),
    random(seed)
{
    // Each trial draws three distinct members other than its own, so with fewer than four the
    // drawing loop would never end.
    BObjAssert(populationSize >= 4 && function.NumberOfDimensions() >= 1);
    BObjAssert(crossProbability >= 0.0 && crossProbability <= 1.0 && fluctuation > 0.0);
}

bool CDifferentialEvolution::isBetter(double a, double b) const
{
    return function.GetResultTraits().Maximize ? a > b : a < b;
}

CFunctionParamVector CDifferentialEvolution::clamp(CFunctionParamVector vector) const
{
    for(int d = 0; d < static_cast<int>(vector.size()); ++d) {
        double& value = vector[static_cast<std::size_t>(d)];
        value = std::clamp(value, function.GetMinConstraint(d), function.GetMaxConstraint(d));
        if(function.GetParamTraits(d).Kind == PK_Int) {
            value = std::round(value);
        }
    }
    return vector;
}

void CDifferentialEvolution::initialize()
{
    const int dimensions = function.NumberOfDimensions();
    for(int i = 0; i < populationSize; ++i) {
        CFunctionParamVector vector(static_cast<std::size_t>(dimensions));
        for(int d = 0; d < dimensions; ++d) {
            vector[static_cast<std::size_t>(d)] = random.Uniform(function.GetMinConstraint(d), function.GetMaxConstraint(d));
        }
        population.push_back(clamp(std::move(vector)));
        values.push_back(function.Evaluate(population.back()));
        if(i == 0 || isBetter(values.back(), bestValue)) {
            best = population.back();
            bestValue = values.back();
        }
    }
}

bool CDifferentialEvolution::isFinished() const
{
    return generation >= maxGenerationCount || nonGrowing >= maxNonGrowingBestValue;
}

bool CDifferentialEvolution::BuildNextGeneration()
{
    if(population.empty()) {
        initialize();
        return isFinished();
    }
    if(isFinished()) {
        return true;
    }
    const int dimensions = function.NumberOfDimensions();
    const double previousBest = bestValue;
    for(int i = 0; i < populationSize; ++i) {
        int picks[3];
        for(int k = 0; k < 3; ++k) {
            // Redraws on the member itself or on an earlier pick; for k = 0 the searched range is
            // empty.
            do {
                picks[k] = random.UniformInt(0, populationSize - 1);
            } while(picks[k] == i || std::find(picks, picks + k, picks[k]) != picks + k);
        }
        // This coordinate is mutated whatever the draw, so a trial is not a plain copy even when
        // crossProbability is 0.
        const int forced = random.UniformInt(0, dimensions - 1);
        CFunctionParamVector trial = population[static_cast<std::size_t>(i)];
        for(int d = 0; d < dimensions; ++d) {
            if(d == forced || random.Uniform(0.0, 1.0) < crossProbability) {
                const auto at = [&](int k) { return population[static_cast<std::size_t>(picks[k])][static_cast<std::size_t>(d)]; };
                // With fluctuation 0.5 and picks holding 2, 6 and 4 here, the coordinate becomes 2
                // + 0.5 * (6 - 4) = 3.
                trial[static_cast<std::size_t>(d)] = at(0) + fluctuation * (at(1) - at(2));
            }
        }
        trial = clamp(std::move(trial));
        const double value = function.Evaluate(trial);
        // A tie also replaces the member, so the population can move across flat regions. The
        // replacement is immediate: later members of this generation may already draw it.
        if(!isBetter(values[static_cast<std::size_t>(i)], value)) {
            population[static_cast<std::size_t>(i)] = trial;
            values[static_cast<std::size_t>(i)] = value;
        }
        if(isBetter(value, bestValue)) {
            best = trial;
            bestValue = value;
        }
    }
    ++generation;
    // Only a strict gain over the best value before this generation resets the count.
    nonGrowing = isBetter(bestValue, previousBest) ? 0 : nonGrowing + 1;
    return isFinished();
}

void CDifferentialEvolution::RunOptimization()
{
    while(!BuildNextGeneration()) {
    }
}

} // namespace VexML
