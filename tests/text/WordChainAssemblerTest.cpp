// Greedy word assembly on rows of rectangle letters: seeding and growing
// thresholds, blocking, sorting chains into accepted and weak words, and
// stray letters attached at chain ends.
#include "text/WordChainAssembler.h"
#include "WordsBuilderFixture.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using BObj::CPtr;
using BObj::CRect;
using Image::CTextLetter;
using Image::CWordChainAssembler;

class WordChainAssembler : public TextTests::CWordsBuilderFixture {
protected:
    CPtr<Image::IRegion> noCoverage = Image::CreateRegion();
    CWordChainAssembler assembler{graphBuilder, CRect(-1000, -1000, 1000, 1000)};

    // Consecutive letters joined by open edges of the weight.
    CPtr<CGraph> RowGraph(double weight = 0.9) const
    {
        CPtr<CGraph> graph = MakeGraph(false);
        for(int v = 0; v + 1 < graph->GetVertexCount(); v++) {
            graph->AddEdge(v, v + 1, weight, 0);
        }
        return graph;
    }
};

// A lone pair of free letters scores weight · 0.75 and needs 0.2.
TEST_F(WordChainAssembler, SeedingNeedsAScoreOfOneFifth)
{
    AddRow({0, 13});
    for(const auto& [weight, accepted] : {std::pair{0.26, false}, std::pair{0.27, true}}) {
        CPtr<CGraph> graph = MakeGraph(true);
        Image::CWeightedGraphEdge* edge = graph->AddEdge(0, 1, weight, 0);
        EXPECT_EQ(assembler.SeedChains(*graph, 0.75), accepted) << weight;
        EXPECT_EQ(edge->State, accepted ? 2 : 0);
        EXPECT_EQ(graph->GetVertexState(1), accepted ? 3 : 0);
        EXPECT_EQ(graph->GetTrackedFragment(0) != nullptr, accepted);
    }
}

// Without the factor a free pair scores its weight: 0.2 itself is taken.
TEST_F(WordChainAssembler, SeedingTakesAScoreOfExactlyOneFifth)
{
    AddRow({0, 13});
    for(const auto& [weight, accepted] : {std::pair{0.2, true}, std::pair{0.19, false}}) {
        CPtr<CGraph> graph = MakeGraph(true);
        Image::CWeightedGraphEdge* edge = graph->AddEdge(0, 1, weight, 0);
        EXPECT_EQ(assembler.SeedChains(*graph, 1.0), accepted) << weight;
        EXPECT_EQ(edge->State, accepted ? 2 : 0);
    }
}

// An open edge at a chain is taken in the growing loop from weight 0.2 on.
TEST_F(WordChainAssembler, GrowingTakesEdgesOfOneFifth)
{
    AddRow({0, 13, 26});
    for(const auto& [weight, accepted] : {std::pair{0.2, true}, std::pair{0.19999, false}}) {
        CPtr<CGraph> graph = MakeGraph(true);
        graph->AddEdge(0, 1, 0.9, 2);
        graph->SetVertexState(0, 3);
        graph->SetVertexState(1, 3);
        graph->JoinFragments(0, 1);
        Image::CWeightedGraphEdge* edge = graph->AddEdge(1, 2, weight, 0);
        assembler.GrowChains(*graph);
        EXPECT_EQ(edge->State, accepted ? 2 : 0) << weight;
        EXPECT_EQ(graph->GetTrackedFragment(2) == graph->GetTrackedFragment(0), accepted);
    }
}

// A doubtful letter next to a chain is woken, joins, and wakes its own doubtful neighbour.
TEST_F(WordChainAssembler, GrowingWakesDoubtfulNeighbours)
{
    AddRow({0, 13, 26, 39});
    CPtr<CGraph> graph = RowGraph();
    for(int v : {2, 3}) {
        graph->SetVertexState(v, 1);
    }
    graph->GetEdge(1)->State = 1;
    graph->GetEdge(2)->State = 1;
    CPtr<CGraph> work;
    graph->Clone(work, true);
    assembler.SeedChains(*work, 0.75);
    EXPECT_EQ(work->GetVertexState(2), 1);
    assembler.GrowChains(*work);
    for(int v = 0; v < 4; v++) {
        EXPECT_EQ(work->GetVertexState(v), 3) << v;
    }
    EXPECT_EQ(work->GetTrackedFragment(3)->Letters.Size(), 4);
}

// A letter between two joined letters, on their line, is blocked and never joins.
TEST_F(WordChainAssembler, LetterBetweenJoinedLettersIsBlocked)
{
    AddRow({0, 30});
    Add(CRect(17, 6, 23, 14));
    CPtr<CGraph> graph = MakeGraph(true);
    graph->AddEdge(0, 1, 0.9, 0);
    Image::CWeightedGraphEdge* left = graph->AddEdge(0, 2, 0.5, 0);
    Image::CWeightedGraphEdge* right = graph->AddEdge(1, 2, 0.5, 0);
    EXPECT_TRUE(assembler.SeedChains(*graph, 0.75));
    EXPECT_EQ(graph->GetVertexState(2), 2);
    EXPECT_EQ(left->State, 3);
    EXPECT_EQ(right->State, 3);
    assembler.GrowChains(*graph);
    EXPECT_EQ(graph->GetTrackedFragment(2), nullptr);
}

// Chains need decision-1 letters: at least 2, and with the threshold flag at
// least half the classified letters.
TEST_F(WordChainAssembler, ChainsAreSortedByTheirLetterDecisions)
{
    struct CCase {
        const char* What;
        int Letters;
        std::vector<int> Decisions;       // 1 or 2 per letter
        std::vector<int> Classifications; // classification states
        bool Flag;
        bool Accepted;
    };
    const CCase cases[] = {
        {"4 of 10, flag on: threshold 5",
         10,
         {1, 1, 1, 1, 2, 2, 2, 2, 2, 2},
         {2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
         true,
         false},
        {"4 of 10, flag off: threshold 2",
         10,
         {1, 1, 1, 1, 2, 2, 2, 2, 2, 2},
         {2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
         false,
         true},
        {"5 of 10, flag on", 10, {2, 1, 2, 1, 2, 1, 2, 1, 2, 1}, {2, 2, 2, 2, 1, 1, 1, 1, 1, 1}, true, true},
        {"1 classified of 3", 3, {1, 1, 1}, {2, 0, 0}, false, false},
    };
    for(const CCase& c : cases) {
        letterFragments.DeleteAll();
        grid = new Image::CWordFragmentsGrid(30);
        letters.DeleteAll();
        for(int i = 0; i < c.Letters; i++) {
            Add(CRect(13 * i, 0, 13 * i + 10, 20), c.Decisions[i]);
            letters.Last()->ClassificationState = c.Classifications[i];
        }
        BObj::CArray<CPtr<Image::CTextWordFragment>> accepted;
        BObj::CArray<CPtr<Image::CTextWordFragment>> weak;
        assembler.AssembleWords(*RowGraph(), *grid, c.Flag, *noCoverage, accepted, weak);
        const auto& chosen = c.Accepted ? accepted : weak;
        ASSERT_EQ(chosen.Size(), 1) << c.What;
        EXPECT_EQ(chosen[0]->Letters.Size(), c.Letters) << c.What;
        EXPECT_TRUE(chosen[0]->ArePropertiesComputed);
        EXPECT_EQ((c.Accepted ? weak : accepted).Size(), 0) << c.What;
    }
}

TEST_F(WordChainAssembler, WordsNeedALetterInTheSearchRectangle)
{
    AddRow({0, 13, 26});
    AddRow({300, 313}, 0);
    AddRow({600});
    CPtr<CGraph> graph = MakeGraph(false);
    graph->AddEdge(0, 1, 0.9, 0);
    graph->AddEdge(1, 2, 0.9, 0);
    graph->AddEdge(3, 4, 0.9, 0);
    // Touches the first word's last letter and the lone letter only.
    const CWordChainAssembler cropped(graphBuilder, CRect(28, 0, 30, 2));
    const CWordChainAssembler around(graphBuilder, CRect(28, 0, 601, 2));
    BObj::CArray<CPtr<Image::CTextWordFragment>> accepted;
    BObj::CArray<CPtr<Image::CTextWordFragment>> weak;
    cropped.AssembleWords(*graph, *grid, true, *noCoverage, accepted, weak);
    EXPECT_EQ(IndexesOf(accepted), (std::vector<std::vector<int>>{{0, 1, 2}}));
    EXPECT_TRUE(weak.IsEmpty());
    around.AssembleWords(*graph, *grid, true, *noCoverage, accepted, weak);
    EXPECT_EQ(accepted.Size(), 2);
    EXPECT_EQ(IndexesOf(weak), (std::vector<std::vector<int>>{{5}}));
}

TEST_F(WordChainAssembler, SimpleWordsAreSeededChainsWithEnoughLetters)
{
    AddRow({0, 13, 26});
    Add(CRect(300, 0, 310, 20), CTextLetter::Doubtful);
    Add(CRect(313, 0, 323, 20), CTextLetter::Doubtful);
    CPtr<CGraph> graph = MakeGraph(false);
    graph->AddEdge(0, 1, 0.9, 0);
    graph->AddEdge(1, 2, 0.9, 0);
    graph->AddEdge(3, 4, 0.9, 0);
    BObj::CArray<CPtr<Image::CTextWordFragment>> words;
    assembler.AssembleSimpleWords(*graph, words);
    ASSERT_EQ(words.Size(), 1);
    EXPECT_EQ(words[0]->Letters.Size(), 3);
    EXPECT_TRUE(words[0]->ArePropertiesComputed);
    // The input graph is not changed.
    EXPECT_EQ(graph->GetEdge(0)->State, 0);
    EXPECT_EQ(graph->GetVertexState(0), 0);
}

// A chain of letters 10 wide and 20 tall with gaps of 3: wide zones reach
// 11.5 past its ends and 2 beyond it across, narrow zones 4 past its ends.
class StrayLetters : public WordChainAssembler {
protected:
    CWordChainAssembler::CGraphs chains;

    void MakeChain(std::initializer_list<int> lefts)
    {
        const int first = letters.Size();
        AddRow(lefts);
        BObj::CArray<CTextLetter*> chainLetters;
        for(int i = first; i < letters.Size(); i++) {
            chainLetters.Add(letters[i].Ptr());
        }
        CPtr<CGraph> chain(new CGraph(calculator));
        chain->Init(chainLetters, false);
        for(int v = 0; v + 1 < chain->GetVertexCount(); v++) {
            chain->AddEdge(v, v + 1, 1.0, 0);
        }
        chains.Add(chain);
    }
    // A stray letter with its own one-letter chain.
    CTextLetter* AddStray(const CRect& rect, int decision = CTextLetter::Letter, int letterClass = 2)
    {
        CTextLetter* letter = Add(rect, decision);
        letter->Class = letterClass;
        CPtr<CGraph> single(new CGraph(calculator));
        single->Init(BObj::CArray<CTextLetter*>{letter}, false);
        chains.Add(single);
        return letter;
    }
    // The letter count of every chain.
    std::vector<int> ChainSizes() const
    {
        std::vector<int> sizes;
        for(const auto& chain : chains) {
            sizes.push_back(chain->GetVertexCount());
        }
        return sizes;
    }
};

TEST_F(StrayLetters, ZonesPastTheChainEndsTakeLetters)
{
    struct CCase {
        const char* What;
        CRect Stray;
        bool Attached;
    };
    // The chain's pixels span columns 0 to 35 and rows 0 to 19.
    const CCase cases[] = {
        {"1 past the right end", CRect(37, 2, 41, 18), true},
        {"1 past the left end", CRect(-5, 2, -1, 18), true},
        {"1 past, reaching 2 above the band", CRect(37, -2, 41, 18), true},
        {"6 past: out of the narrow zone", CRect(42, 2, 46, 18), false},
        {"1 past, 5 below the band", CRect(37, 5, 41, 25), false},
        {"1 past, too long for the wide zone", CRect(37, 2, 50, 18), false},
    };
    for(const CCase& c : cases) {
        letterFragments.DeleteAll();
        grid = new Image::CWordFragmentsGrid(30);
        letters.DeleteAll();
        chains.DeleteAll();
        MakeChain({0, 13, 26});
        const CTextLetter* stray = AddStray(c.Stray);
        assembler.AttachSingleLetters(*grid, *noCoverage, chains);
        EXPECT_EQ(ChainSizes(), (c.Attached ? std::vector<int>{4} : std::vector<int>{3, 1})) << c.What;
        EXPECT_EQ(chains[0]->GetLetter(c.Attached ? 3 : 2) == stray, c.Attached) << c.What;
    }
}

TEST_F(StrayLetters, OnlyLettersAndDoubtfulClassDoubtfulOffTheOtherPassAreTaken)
{
    struct CCase {
        const char* What;
        int Decision;
        int Class;
        bool Covered;
        bool Attached;
    };
    const CCase cases[] = {
        {"letter", CTextLetter::Letter, 2, false, true},
        {"doubtful of class 3", CTextLetter::Doubtful, 3, false, true},
        {"doubtful of class 2", CTextLetter::Doubtful, 2, false, false},
        {"covered by the other pass", CTextLetter::Letter, 2, true, false},
    };
    for(const CCase& c : cases) {
        letterFragments.DeleteAll();
        grid = new Image::CWordFragmentsGrid(30);
        letters.DeleteAll();
        chains.DeleteAll();
        MakeChain({0, 13, 26});
        AddStray(CRect(37, 2, 41, 18), c.Decision, c.Class);
        const CPtr<Image::IRegion> coverage = Image::CreateRectRegion(c.Covered ? CRect(30, 0, 50, 20) : CRect());
        assembler.AttachSingleLetters(*grid, *coverage, chains);
        EXPECT_EQ(ChainSizes(), (c.Attached ? std::vector<int>{4} : std::vector<int>{3, 1})) << c.What;
    }
}

TEST_F(StrayLetters, FirstChainTakesTheLetterAndOthersStay)
{
    MakeChain({0, 13, 26});
    MakeChain({44, 57, 70});
    // In the right zones of the first chain and the left ones of the second.
    const CTextLetter* between = AddStray(CRect(38, 2, 42, 18));
    // Far from both: stays alone.
    AddStray(CRect(300, 0, 310, 20));
    // Past the first chain's left end after the first stray joined it: the
    // zones made before still take it, on the path's far side.
    const CTextLetter* left = AddStray(CRect(-5, 2, -1, 18));
    assembler.AttachSingleLetters(*grid, *noCoverage, chains);
    EXPECT_EQ(ChainSizes(), (std::vector<int>{5, 3, 1}));
    // Re-ordered from the end farther from each new letter.
    EXPECT_EQ(chains[0]->GetLetter(0), between);
    EXPECT_EQ(chains[0]->GetLetter(3)->Index, 0);
    EXPECT_EQ(chains[0]->GetLetter(4), left);
    EXPECT_EQ(chains[2]->GetLetter(0)->Index, 7);
}

} // namespace
