#include "iddocs/HeuristicClassifier.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace Image::IDReader;

// Candidates that pass both overlap thresholds of the defaults, on page 0,
// whose score with the shift 0 is the given value.
BObj::CArray<CHeuristicCandidate> scored(const std::vector<double>& scores, int pageIndex = 0)
{
    BObj::CArray<CHeuristicCandidate> candidates;
    for(const double score : scores) {
        candidates.Add(CHeuristicCandidate{score, 0.5, 0.9, pageIndex});
    }
    return candidates;
}

std::vector<int> select(const BObj::CArray<CHeuristicCandidate>& candidates, bool several, int fieldPage = 0,
    CHeuristicParameters parameters = {0.0, 0.025, 0.5, 0.4})
{
    BObj::CArray<int> selection;
    SelectHeuristicHypotheses(parameters, fieldPage, several, candidates, selection);
    return std::vector<int>(selection.begin(), selection.end());
}

TEST(HeuristicSelectionTest, TheBestOrAllCloseToTheBest)
{
    struct CCase {
        std::vector<double> Scores;
        bool Several;
        std::vector<int> Expected;
    };
    const CCase cases[] = {
        {{10.0, 5.0}, true, {0, 1}}, // 5 > 10 * 0.4
        {{10.0, 4.0}, true, {0}}, // 4 is not above 4
        {{10.0, 5.0}, false, {0}},
        {{5.0, 10.0, 10.0}, false, {1}}, // of equal scores the first
        {{0.0, -3.0}, true, {}}, // a score of 0 or below is never best
        {{0.0, 2.0}, true, {1}}, // nor selected beside a best one
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(select(scored(c.Scores), c.Several), c.Expected) << c.Scores[0] << " " << c.Several;
    }
}

TEST(HeuristicSelectionTest, PagesAndOverlapThresholdsDecideWhoTakesPart)
{
    BObj::CArray<CHeuristicCandidate> candidates;
    candidates.Add(CHeuristicCandidate{9.0, 0.5, 0.9, 1}); // another page
    candidates.Add(CHeuristicCandidate{8.0, 0.02, 0.9, 0}); // IoU below 0.025
    candidates.Add(CHeuristicCandidate{7.0, 0.5, 0.49, 0}); // coverage below 0.5
    candidates.Add(CHeuristicCandidate{3.0, 0.025, 0.5, -1}); // any page, thresholds met exactly
    candidates.Add(CHeuristicCandidate{2.0, 0.5, 0.9, 0});
    EXPECT_EQ(select(candidates, true), (std::vector<int>{3, 4}));
    EXPECT_EQ(select(candidates, true, 1), std::vector<int>{0}); // 3 is not above 9 * 0.4
}

TEST(HeuristicSelectionTest, TheShiftMakesLowScoresCount)
{
    const BObj::CArray<CHeuristicCandidate> candidates = scored({-30.0, -34.0});
    EXPECT_EQ(select(candidates, true), std::vector<int>{});
    // With the default shift 35 the scores are 5 and 1, and 1 is not above 5 * 0.4.
    EXPECT_EQ(select(candidates, true, 0, CHeuristicParameters{}), std::vector<int>{0});
}

} // namespace
