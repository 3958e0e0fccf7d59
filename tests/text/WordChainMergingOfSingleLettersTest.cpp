// Word assembly hands single letters to the chain merging step too: a
// letter without a graph edge that the merge joins to its neighbouring chain
// ends up in that word even where attaching stray letters would not take it.
#include "text/WordChainAssembler.h"
#include "WordsBuilderFixture.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

using BObj::CPtr;
using BObj::CRect;
using Image::CTextWordFragment;

class WordChainMergingOfSingleLetters : public TextTests::CWordsBuilderFixture {};

// Letters 10 × 20 every 14 pixels on one row; 0-1-2 joined by edges of 0.9,
// letter 3 has no edge. Letter 3 lies inside the other polarity's coverage,
// so attaching stray letters skips it: only the merge step can join it, as
// it joins any single letter next to a chain's end on its line.
TEST_F(WordChainMergingOfSingleLetters, LetterWithoutEdgesJoinsTheChainNextToIt)
{
    AddRow({0, 14, 28, 42});
    CPtr<CGraph> graph = MakeGraph(false);
    graph->AddEdge(0, 1, 0.9, 0);
    graph->AddEdge(1, 2, 0.9, 0);
    const CPtr<Image::IRegion> otherPass = Image::CreateRectRegion(CRect(40, -5, 60, 25));
    const Image::CWordChainAssembler assembler(graphBuilder, CRect(-1000, -1000, 1000, 1000));
    BObj::CArray<CPtr<CTextWordFragment>> accepted;
    BObj::CArray<CPtr<CTextWordFragment>> weak;
    assembler.AssembleWords(*graph, *grid, true, *otherPass, accepted, weak);
    ASSERT_EQ(accepted.Size(), 1);
    std::vector<int> letters = IndexesOf(accepted)[0];
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(letters, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(weak.IsEmpty());
}

} // namespace
