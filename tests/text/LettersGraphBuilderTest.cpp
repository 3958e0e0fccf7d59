// The graphs the words builder grows words on: letters graphs over grid
// neighbours, contact graphs of the closest letters of neighbouring words,
// and chains laid out as paths with a new letter at their end.
#include "WordsBuilderFixture.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>

namespace {

using BObj::CPtr;
using BObj::CRect;
using Image::CLettersGraphBuilder;
using Image::CTextLetter;
using TestSupport::InternalErrorSource;

class LettersGraphBuilder : public TextTests::CWordsBuilderFixture {};

TEST_F(LettersGraphBuilder, StatesFollowDecisionsAndEachPairIsTestedOnce)
{
    AddRow({0, 13});
    Add(CRect(26, 0, 36, 20), CTextLetter::Doubtful);
    // Far from the others: no edge.
    AddRow({400});
    const CPtr<CGraph> graph = graphBuilder.BuildLettersGraph(*grid);
    ASSERT_EQ(graph->GetVertexCount(), 4);
    EXPECT_EQ(graph->GetVertexState(0), 0);
    EXPECT_EQ(graph->GetVertexState(2), 1);
    ASSERT_NE(graph->FindEdge(0, 1), nullptr);
    ASSERT_NE(graph->FindEdge(1, 2), nullptr);
    EXPECT_EQ(graph->FindEdge(0, 1)->State, 0);
    EXPECT_EQ(graph->FindEdge(1, 2)->State, 1);
    EXPECT_GT(graph->FindEdge(0, 1)->Weight, 0.1);
    // One edge per unordered pair, none to the far letter.
    for(int i = 0; i < graph->GetEdgeCount(); i++) {
        const Image::CWeightedGraphEdge& edge = *graph->GetEdge(i);
        EXPECT_NE(edge.GetSecondVertex(), 3);
        for(int j = i + 1; j < graph->GetEdgeCount(); j++) {
            EXPECT_FALSE(edge.GetFirstVertex() == graph->GetEdge(j)->GetFirstVertex() &&
                         edge.GetSecondVertex() == graph->GetEdge(j)->GetSecondVertex());
        }
    }
    EXPECT_NE(InternalErrorSource([&] { graphBuilder.AddNeighbourEdges(*graph, *grid); }), "");
}

TEST_F(LettersGraphBuilder, BrokenPreconditionsAreInternalErrors)
{
    AddRow({0});
    EXPECT_NE(InternalErrorSource([&] { graphBuilder.RegisterLetter(letters[0], *grid); }), "");
    // A grid fragment of a letter that is neither letter nor doubtful.
    const CPtr<CTextLetter> rejected = TextTests::MakeRectLetter(CRect(20, 0, 30, 20), 1, CTextLetter::NotLetter);
    graphBuilder.RegisterLetter(rejected, *grid);
    EXPECT_NE(InternalErrorSource([&] { graphBuilder.BuildLettersGraph(*grid); }), "");
}

// Two one-letter words with centres 10 apart are joined when 4 times the
// smaller word's size reaches 10.
TEST_F(LettersGraphBuilder, ContactNeedsBothWordsCloseForTheirSize)
{
    struct CCase {
        CRect Small;
        CRect Large;
        bool Joined;
    };
    const CCase cases[] = {
        {CRect(0, 0, 3, 3), CRect(1, -9, 22, 12), true},  // size 3: limit 12
        {CRect(0, 0, 2, 2), CRect(1, -9, 21, 11), false}, // size 2: limit 8
    };
    for(const CCase& c : cases) {
        letterFragments.DeleteAll();
        grid = new Image::CWordFragmentsGrid(30);
        letters.DeleteAll();
        const CTextLetter* small = Add(c.Small);
        const CTextLetter* large = Add(c.Large);
        ASSERT_DOUBLE_EQ(Zentrope::Distance(small->Centre, large->Centre), 10.0);
        const CPtr<CGraph> contacts = graphBuilder.BuildContactGraph(OneLetterWords(), *grid);
        ASSERT_EQ(contacts->GetEdgeCount(), c.Joined ? 1 : 0) << c.Small.Width();
        if(c.Joined) {
            EXPECT_EQ(contacts->GetEdge(0)->Weight, 1.0);
            EXPECT_EQ(contacts->GetEdge(0)->State, 0);
        }
    }
}

TEST_F(LettersGraphBuilder, ContactJoinsTwoWordsOnceThroughTheirClosestLetters)
{
    // Two words of two letters, listed out of index order.
    AddRow({40, 53, 13, 0});
    Image::CWordEndMap words;
    for(int w = 0; w < 2; w++) {
        CPtr<Image::CTextWordFragmentExt> word(new Image::CTextWordFragmentExt);
        word->Fragment = new Image::CTextWordFragment;
        word->Fragment->Letters.Add(letters[2 * w]);
        word->Fragment->Letters.Add(letters[2 * w + 1]);
        calculator->CalculateProperties(word->Fragment);
        word->FirstEnd = letters[2 * w].Ptr();
        word->SecondEnd = letters[2 * w + 1].Ptr();
        words.Set(word->FirstEnd, word);
        words.Set(word->SecondEnd, word);
    }
    const CPtr<CGraph> contacts = graphBuilder.BuildContactGraph(words, *grid);
    ASSERT_EQ(contacts->GetVertexCount(), 4);
    for(int v = 0; v < 4; v++) {
        EXPECT_EQ(contacts->GetLetter(v)->Index, v);
    }
    ASSERT_EQ(contacts->GetEdgeCount(), 1);
    // The letter at 40 (index 0) and the one at 13 (index 2).
    EXPECT_EQ(contacts->GetEdge(0)->GetFirstVertex(), 0);
    EXPECT_EQ(contacts->GetEdge(0)->GetSecondVertex(), 2);
}

TEST_F(LettersGraphBuilder, AppendedLetterFollowsTheFartherEnd)
{
    AddRow({0, 13, 26});
    CTextLetter* next = Add(CRect(-13, 0, -3, 20));
    const CPtr<CGraph> chain = MakeGraph(false);
    BObj::CArray<CTextLetter*> path{letters[0].Ptr(), letters[1].Ptr(), letters[2].Ptr()};
    chain->Init(path, false);
    chain->AddEdge(0, 1, 0.5, 0);
    chain->AddEdge(1, 2, 0.5, 0);
    const CPtr<CGraph> longer = CLettersGraphBuilder::AppendLetterToChain(*chain, next);
    ASSERT_EQ(longer->GetVertexCount(), 4);
    EXPECT_EQ(longer->GetLetter(0), letters[2].Ptr());
    EXPECT_EQ(longer->GetLetter(1), letters[1].Ptr());
    EXPECT_EQ(longer->GetLetter(2), letters[0].Ptr());
    EXPECT_EQ(longer->GetLetter(3), next);
    ASSERT_EQ(longer->GetEdgeCount(), 3);
    for(int k = 0; k < 3; k++) {
        EXPECT_EQ(longer->GetEdge(k)->GetFirstVertex(), k);
        EXPECT_EQ(longer->GetEdge(k)->GetSecondVertex(), k + 1);
        EXPECT_EQ(longer->GetEdge(k)->Weight, 1.0);
    }
    EXPECT_FALSE(longer->HasTracker());
    EXPECT_EQ(longer->GetPropertiesCalculator(), nullptr);

    // A chain that is not a simple path, and a one-letter chain with its own letter.
    chain->AddEdge(0, 2, 0.5, 0);
    EXPECT_NE(InternalErrorSource([&] { CLettersGraphBuilder::AppendLetterToChain(*chain, next); }), "");
    BObj::CArray<CTextLetter*> single{next};
    chain->Init(single, false);
    EXPECT_NE(InternalErrorSource([&] { CLettersGraphBuilder::AppendLetterToChain(*chain, next); }), "");
    EXPECT_EQ(CLettersGraphBuilder::AppendLetterToChain(*chain, letters[0].Ptr())->GetVertexCount(), 2);
}

} // namespace
