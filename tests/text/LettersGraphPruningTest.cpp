// The pruned letters graph of a pass and its re-weighting by letter pair
// qualities, on small graphs of rectangle letters built by the tests.
#include "text/LettersGraphPruning.h"
#include "PlacedWords.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

using BObj::CPtr;
using Image::CTextLetter;
using Image::CUndirectedWeightedLettersGraph;
using TextTests::RectLetter;

constexpr int Letter = CTextLetter::Letter;
constexpr int Doubtful = CTextLetter::Doubtful;

// A vertex: the letter's decision and the state the letters graph gave it.
struct CVertex {
    int Decision;
    int State;
};
struct CEdge {
    int A;
    int B;
    double Weight;
};

class LettersGraphPruning : public ::testing::Test {
protected:
    CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator{
        new Image::CTextWordFragmentPropertiesCalculator(nullptr)};
    BObj::CArray<CPtr<CTextLetter>> letters;
    CPtr<CUndirectedWeightedLettersGraph> graph{new CUndirectedWeightedLettersGraph(calculator)};

    // Letters 10 by 20 in a row, 14 apart.
    void Build(std::initializer_list<CVertex> vertices, std::initializer_list<CEdge> edges)
    {
        BObj::CArray<CTextLetter*> raw;
        for(const CVertex& v : vertices) {
            const int x = 14 * letters.Size();
            letters.Add(RectLetter(x, 0, x + 10, 20, v.Decision));
            raw.Add(letters.Last().Ptr());
        }
        graph->Init(raw, false);
        int i = 0;
        for(const CVertex& v : vertices) {
            graph->SetVertexState(i++, v.State);
        }
        for(const CEdge& e : edges) {
            graph->AddEdge(e.A, e.B, e.Weight, 0);
        }
    }

    // The letters of the pruned graph as indexes into `letters`.
    std::vector<int> KeptLetters(const CUndirectedWeightedLettersGraph& pruned) const
    {
        std::vector<int> kept;
        for(const CTextLetter* letter : pruned.GetLetters()) {
            for(int i = 0; i < letters.Size(); i++) {
                if(letters[i].Ptr() == letter) {
                    kept.push_back(i);
                }
            }
        }
        return kept;
    }

    static std::vector<int> States(const CUndirectedWeightedLettersGraph& g)
    {
        std::vector<int> states;
        for(int v = 0; v < g.GetVertexCount(); v++) {
            states.push_back(g.GetVertexState(v));
        }
        return states;
    }
};

TEST_F(LettersGraphPruning, AStrongLinkAcceptsADoubtfulLetter)
{
    struct Case {
        double weight;
        int neighbourDecision;
        int neighbourState;
        std::vector<int> kept;
        std::vector<int> states;
    };
    const Case cases[] = {
        {0.19, Letter, 0, {0}, {0}},
        {0.2, Letter, 0, {0, 1}, {0, 0}},
        // A letter in a chain counts as accepted.
        {0.2, Letter, 3, {1}, {0}},
        // Linked to a doubtful-decision letter only: accepted, but unsupported.
        {0.5, Doubtful, 0, {0, 1}, {0, 1}},
    };
    for(const Case& c : cases) {
        letters.DeleteAll();
        graph = new CUndirectedWeightedLettersGraph(calculator);
        Build({{c.neighbourDecision, c.neighbourState}, {Doubtful, 1}}, {{0, 1, c.weight}});
        const CPtr<CUndirectedWeightedLettersGraph> pruned = Image::BuildPrunedLettersGraph(*graph);
        EXPECT_EQ(KeptLetters(*pruned), c.kept) << c.weight;
        EXPECT_EQ(States(*pruned), c.states) << c.weight;
        EXPECT_EQ(pruned->GetPropertiesCalculator(), calculator);
        EXPECT_FALSE(pruned->HasTracker());
    }
}

TEST_F(LettersGraphPruning, AcceptanceSpreadsAlongStrongLinks)
{
    // 0 letter - 1 doubtful - 2 doubtful - 3 doubtful (weak link) ; 4 - 5 doubtful, linked only to each other.
    Build({{Letter, 0}, {Doubtful, 1}, {Doubtful, 1}, {Doubtful, 1}, {Doubtful, 1}, {Doubtful, 1}},
          {{2, 3, 0.1}, {1, 2, 0.4}, {0, 1, 0.6}, {4, 5, 0.9}});
    const CPtr<CUndirectedWeightedLettersGraph> pruned = Image::BuildPrunedLettersGraph(*graph);
    EXPECT_EQ(KeptLetters(*pruned), (std::vector<int>{0, 1, 2}));
    // Letter 2 was accepted only through another doubtful letter.
    EXPECT_EQ(States(*pruned), (std::vector<int>{0, 0, 1}));
    // The accepted doubtful letters are accepted in the source graph too.
    EXPECT_EQ(States(*graph), (std::vector<int>{0, 0, 0, 1, 1, 1}));
    // Edges between kept letters in their order, weights kept, state 1 at a letter in state 1.
    ASSERT_EQ(pruned->GetEdgeCount(), 2);
    EXPECT_EQ(pruned->GetEdge(0)->GetFirstVertex(), 1);
    EXPECT_EQ(pruned->GetEdge(0)->Weight, 0.4);
    EXPECT_EQ(pruned->GetEdge(0)->State, 1);
    EXPECT_EQ(pruned->GetEdge(1)->GetFirstVertex(), 0);
    EXPECT_EQ(pruned->GetEdge(1)->Weight, 0.6);
    EXPECT_EQ(pruned->GetEdge(1)->State, 0);
}

TEST_F(LettersGraphPruning, NoLettersGiveAnEmptyGraph)
{
    const CPtr<CUndirectedWeightedLettersGraph> pruned = Image::BuildPrunedLettersGraph(*graph);
    EXPECT_EQ(pruned->GetVertexCount(), 0);
    EXPECT_EQ(pruned->GetEdgeCount(), 0);
}

TEST_F(LettersGraphPruning, ReweightingByLetterPairQuality)
{
    // Three neighbouring letters and a letter twice as tall far away.
    Build({{Letter, 0}, {Letter, 1}, {Letter, 0}}, {});
    letters.Add(RectLetter(300, 0, 320, 40));
    BObj::CArray<CTextLetter*> raw;
    for(const CPtr<CTextLetter>& letter : letters) {
        raw.Add(letter.Ptr());
    }
    graph->Init(raw, false);
    graph->SetVertexState(1, 1);
    graph->AddEdge(0, 1, 0.3, 0);
    graph->AddEdge(1, 2, 0.3, 1);
    graph->AddEdge(2, 3, 0.9, 0);

    Image::CLetterFragmentsMap fragments;
    for(const CPtr<CTextLetter>& letter : letters) {
        CPtr<Image::CTextWordFragment> fragment;
        Image::MakeOneLetterFragment(fragment, letter);
        calculator->CalculateProperties(fragment);
        fragments.Set(letter.Ptr(), fragment);
    }
    const Image::CWordQualityEstimator estimator(calculator);
    const CPtr<CUndirectedWeightedLettersGraph> reweighted = Image::ReweightLettersGraph(*graph, estimator, fragments);
    EXPECT_EQ(reweighted->GetLetters(), graph->GetLetters());
    EXPECT_EQ(States(*reweighted), States(*graph));
    EXPECT_EQ(reweighted->GetPropertiesCalculator(), calculator);
    // The far letter's edge is dropped; the others weigh their pair quality and keep their state.
    ASSERT_EQ(reweighted->GetEdgeCount(), 2);
    const double pair = static_cast<double>(
        estimator.EstimateLetterPairQuality(*fragments.Get(letters[0].Ptr()), *fragments.Get(letters[1].Ptr())));
    EXPECT_GT(pair, 0.5);
    EXPECT_EQ(reweighted->GetEdge(0)->Weight, pair);
    EXPECT_EQ(reweighted->GetEdge(1)->State, 1);
    EXPECT_EQ(reweighted->GetEdge(1)->GetSecondVertex(), 2);

    fragments.Delete(letters[3].Ptr());
    EXPECT_THROW(Image::ReweightLettersGraph(*graph, estimator, fragments), BObj::CInternalError);
}

} // namespace
