/*
 * Turns predicted classes into one weighted F1 score and ranks sets of such scores. The scores of
 * the folds are reduced to a minimum, a maximum and a mean, and IsBetterScore orders two such
 * summaries. No state is kept between calls.
 */
#include "cnn/ScoreMetrics.h"
#include <algorithm>
#include <limits>
#include <vector>

namespace Image {

double CalculateWeightedF1Score(const BObj::CArray<VexML::CClassificationResult>& results,
    const VexML::IProblem* problem)
{
    BObjAssert(problem != nullptr);
    const int count = problem->GetVectorCount();
    BObjAssert(results.Size() == count);
    const int classCount = problem->GetClassCount();
    std::vector<int> truePositives(static_cast<std::size_t>(classCount), 0);
    std::vector<int> falsePositives(truePositives.size(), 0);
    std::vector<int> falseNegatives(truePositives.size(), 0);
    // Actual classes 0, 0, 1 predicted as 0, 1, 1 give each class an F1 of 2/3, and 2/3 * 2/3 +
    // 2/3 * 1/3 makes a score of 2/3.
    for(int i = 0; i < count; ++i) {
        const auto actual = static_cast<std::size_t>(problem->GetClass(i));
        const int predicted = results[i].PreferredClass;
        if(predicted == problem->GetClass(i)) {
            ++truePositives[actual];
            continue;
        }
        ++falseNegatives[actual];
        if(predicted >= 0 && predicted < classCount) {
            ++falsePositives[static_cast<std::size_t>(predicted)];
        }
    }
    double score = 0.0;
    for(std::size_t c = 0; c < truePositives.size(); ++c) {
        const double tp = truePositives[c];
        const double precision = tp + falsePositives[c] == 0 ? 1.0 : tp / (tp + falsePositives[c]);
        const double recall = tp + falseNegatives[c] == 0 ? 1.0 : tp / (tp + falseNegatives[c]);
        const double f1 = precision + recall == 0 ? 0.0 : 2 * precision * recall / (precision + recall);
        // True positives plus false negatives are the vectors of the class, so in a problem with
        // vectors a class without any adds nothing.
        score += f1 * (tp + falseNegatives[c]) / count;
    }
    return score;
}

double CalculateClassificationScore(const BObj::CArray<VexML::CClassificationResult>& results,
    const VexML::IProblem* problem)
{
    return CalculateWeightedF1Score(results, problem);
}

CScoreStatistics CalculateScoreStatistics(const VexML::CCrossValidationResult& result)
{
    CScoreStatistics statistics;
    double sum = 0.0;
    for(const double score : result.Scores) {
        statistics.Min = std::min(statistics.Min, score);
        statistics.Max = std::max(statistics.Max, score);
        sum += score;
    }
    statistics.Mean = result.Scores.IsEmpty() ? std::numeric_limits<double>::quiet_NaN() : sum / result.Scores.Size();
    return statistics;
}

bool IsBetterScore(const CScoreStatistics& a, const CScoreStatistics& b)
{
    // A mean that is not a number differs from everything and exceeds nothing, so the answer is
    // false whichever side it is on.
    if(a.Mean != b.Mean) {
        return a.Mean > b.Mean;
    }
    if(a.Min != b.Min) {
        return a.Min > b.Min;
    }
    return a.Max > b.Max;
}

} // namespace Image
