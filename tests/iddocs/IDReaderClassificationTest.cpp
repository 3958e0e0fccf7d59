#include "iddocs/IDReaderClassification.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace Image::IDReader;
using TestSupport::InternalErrorSource;

std::vector<double> probabilitiesOf(const CClassification& classification)
{
    const auto& p = classification.Probabilities;
    return std::vector<double>(p.GetPtr(), p.GetPtr() + p.Size());
}

CClassProbabilities makeProbabilities(const std::vector<double>& values)
{
    CClassProbabilities result;
    for(const double value : values) {
        result.Add(value);
    }
    return result;
}

TEST(IDReaderClassificationTest, VotesGiveSharesAndTheFirstClassToReachTheGreatest)
{
    struct CCase {
        std::vector<int> Votes;
        int ClassCount;
        std::vector<double> Probabilities;
        int BestClass;
    };
    const CCase cases[] = {
        {{3, 1, 1}, 4, {0, 2.0 / 3, 0, 1.0 / 3}, 1},
        {{2, 3}, 4, {0, 0, 0.5, 0.5}, 2},
        {{3, 2}, 4, {0, 0, 0.5, 0.5}, 3},
        {{0}, 1, {1}, 0},
    };
    for(const CCase& c : cases) {
        BObj::CArray<int> votes;
        for(const int vote : c.Votes) {
            votes.Add(vote);
        }
        const CClassification classification(votes, c.ClassCount);
        EXPECT_EQ(classification.BestClass, c.BestClass);
        const auto probabilities = probabilitiesOf(classification);
        ASSERT_EQ(probabilities.size(), c.Probabilities.size());
        for(std::size_t i = 0; i < probabilities.size(); ++i) {
            EXPECT_DOUBLE_EQ(probabilities[i], c.Probabilities[i]) << i;
        }
    }
}

TEST(IDReaderClassificationTest, BrokenPreconditionsAreInternalErrors)
{
    BObj::CArray<int> noVotes;
    BObj::CArray<int> badVote;
    badVote.Add(4);
    EXPECT_NE(InternalErrorSource([&] { CClassification(noVotes, 3); }), "");
    EXPECT_NE(InternalErrorSource([&] { CClassification(badVote, 4); }), "");
    EXPECT_NE(InternalErrorSource([&] { CClassification(badVote, 0); }), "");
    EXPECT_NE(InternalErrorSource([] { CClassification(makeProbabilities({})); }), "");
    EXPECT_NE(InternalErrorSource([] { CClassification(makeProbabilities({0, 0, 0})); }), "");
    EXPECT_NE(InternalErrorSource([] { CClassification(3, 3); }), "");
    EXPECT_NE(InternalErrorSource([] { CClassification(-1, 3); }), "");
}

TEST(IDReaderClassificationTest, ProbabilitiesAndOneClass)
{
    const CClassification fromProbabilities(makeProbabilities({0.2, 0.5, 0.5}));
    EXPECT_EQ(fromProbabilities.BestClass, 1);
    const CClassification oneClass(0, 3);
    EXPECT_EQ(oneClass.BestClass, 0);
    EXPECT_EQ(probabilitiesOf(oneClass), (std::vector<double>{1, 0, 0}));
}

TEST(IDReaderClassificationTest, HoldsMoreClassesThanInline)
{
    const CClassification classification(24, 25);
    EXPECT_EQ(classification.GetClassCount(), 25);
    EXPECT_EQ(classification.Probabilities[24], 1.0);
    const CClassification copy = classification;
    EXPECT_EQ(probabilitiesOf(copy), probabilitiesOf(classification));
    EXPECT_EQ(copy.BestClass, 24);
}

TEST(IDReaderClassificationTest, AveragingProbabilityArrays)
{
    auto sum = makeProbabilities({0.2, 0.8});
    AddProbabilities(sum, makeProbabilities({0.6, 0.4}));
    DivideProbabilities(sum, 2.0);
    const CClassification average(sum);
    EXPECT_EQ(average.BestClass, 1);
    EXPECT_DOUBLE_EQ(average.Probabilities[0], 0.4);
    EXPECT_NE(InternalErrorSource([&] { AddProbabilities(sum, makeProbabilities({1})); }), "");
    EXPECT_NE(InternalErrorSource([&] { DivideProbabilities(sum, 0.0); }), "");
}

} // namespace
