// Chain upkeep in a letters graph, chain merging, and the conversions
// between chains, fragments and regions, on rows of rectangle letters.
#include "text/WordChains.h"
#include "toolset/ImageHelpers.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

using BObj::CPtr;
using Image::CTextLetter;
using Image::CTextWordFragment;
using Image::CUndirectedWeightedLettersGraph;
using Zentrope::CHomogeneousPoint2D;
using Zentrope::CSegment2D;

constexpr double Degree = std::numbers::pi / 180.0;

// The caller numbers the letter through index. CompleteTextLetter runs last, once region, stroke
// width and decision are set; a letter that has not been through it makes MakeLettersCoverage
// throw, as a test below shows.
CPtr<CTextLetter> RectLetter(const BObj::CRect& rect, int index)
{
    CPtr<CTextLetter> letter(new CTextLetter(Image::CreateRectRegion(rect), 1));
    letter->StrokeWidth = 2.0;
    letter->StrokeWidthTolerance = 1.0;
    letter->Decision = CTextLetter::Letter;
    letter->Index = index;
    Image::CompleteTextLetter(*letter);
    return letter;
}

// The closest letters of every pair of different words, as open edges
// between the sorted end letters.
CPtr<CUndirectedWeightedLettersGraph> ClosestEndsGraph(const Image::CWordEndMap& endMap)
{
    // The map's keys point to const letters while Init takes mutable pointers, hence the cast;
    // nothing in this function changes a letter.
    BObj::CArray<CTextLetter*> letters;
    for(const auto& entry : endMap) {
        letters.Add(const_cast<CTextLetter*>(entry.Key));
    }
    // Sorting by Index makes the vertex numbers independent of the map's iteration order, because
    // vertex i is then the letter at position i of this array.
    std::sort(letters.begin(), letters.end(), [](const CTextLetter* a, const CTextLetter* b) { return a->Index < b->Index; });
    CPtr<CUndirectedWeightedLettersGraph> graph(new CUndirectedWeightedLettersGraph);
    graph->Init(letters, false);
    for(int i = 0; i < letters.Size(); i++) {
        for(int j = i + 1; j < letters.Size(); j++) {
            const auto* ei = endMap.Lookup(letters[i]);
            const auto* ej = endMap.Lookup(letters[j]);
            // Equal map values mean two ends of the same word, and an edge between those would
            // close the chain into a ring.
            if(*ei == *ej) {
                continue;
            }
            // Keep only the closest pair of letters of the two words.
            double best = DBL_MAX;
            // k runs over the ends of i's word and l over those of j's word. For words 0-1-2 and
            // 3-4-5 spaced 14 apart the candidate pairs measure 42, 70, 14 and 42, so best is 14
            // and belongs to the pair (2, 3).
            for(int k = 0; k < letters.Size(); k++) {
                for(int l = 0; l < letters.Size(); l++) {
                    if(*endMap.Lookup(letters[k]) == *ei && *endMap.Lookup(letters[l]) == *ej) {
                        best = std::min(best, Zentrope::Distance(letters[k]->Centre, letters[l]->Centre));
                    }
                }
            }
            // Exact comparison of doubles works here: the loops above also visited k = i and l =
            // j, so best came from the same calls on the same centres. Pairs that tie for the
            // shortest distance each get an edge.
            if(Zentrope::Distance(letters[i]->Centre, letters[j]->Centre) == best) {
                graph->AddEdge(i, j, 0.0, 0);
            }
        }
    }
    return graph;
}

// Tests add letters first and call graph->Init afterwards, since the graph is built from the array
// as it stands then. The letters, their one-letter fragments and the graph share the one
// calculator.
class WordChains : public ::testing::Test {
protected:
    // Declared before estimator and graph because members are initialised in declaration order and
    // both of their initialisers use it.
    CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator{
        new Image::CTextWordFragmentPropertiesCalculator(nullptr)};
    Image::CWordQualityEstimator estimator{calculator};
    // One-letter fragments by letter pointer; the expected weight of an edge to a free letter is
    // worked out from its entry.
    Image::CLetterFragmentsMap letterFragments;
    // Keeps the letters alive. The array below holds plain pointers to the same objects, so both
    // must grow together.
    BObj::CArray<CPtr<CTextLetter>> owned;
    BObj::CArray<CTextLetter*> letters;
    CPtr<CUndirectedWeightedLettersGraph> graph{new CUndirectedWeightedLettersGraph(calculator)};

    // Letters 10 wide and 20 tall at the given left edges, one fragment each.
    void MakeRow(std::initializer_list<int> lefts, int top = 0)
    {
        for(int left : lefts) {
            AddLetter(BObj::CRect(left, top, left + 10, top + 20));
        }
    }
    void AddLetter(const BObj::CRect& rect)
    {
        // owned.Size() is read before the letter is added, so Index equals the letter's position
        // in both arrays. The tests rely on this when they use one number for letter and vertex.
        owned.Add(RectLetter(rect, owned.Size()));
        letters.Add(owned[owned.Size() - 1].Ptr());
        CPtr<CTextWordFragment> single;
        Image::MakeOneLetterFragment(single, owned[owned.Size() - 1]);
        // The fragment's properties are computed before it goes into the map, so quality estimates
        // can use it as it is.
        calculator->CalculateProperties(single);
        letterFragments.Set(letters[letters.Size() - 1], single);
    }
    // Accepts the edge (a, b) as the greedy assembly does.
    Image::CWeightedGraphEdge* Accept(int a, int b)
    {
        // An edge the test has already added is reused and keeps its weight; otherwise a new one
        // of weight 1.0 is made.
        Image::CWeightedGraphEdge* edge = graph->FindEdge(a, b);
        if(edge == nullptr) {
            edge = graph->AddEdge(a, b, 1.0, 0);
        }
        // Edge state 2 means accepted, and vertex state 3 means the letter belongs to a chain.
        edge->State = 2;
        graph->SetVertexState(a, 3);
        graph->SetVertexState(b, 3);
        // The states alone do not merge the tracked fragments. Without this call ReweightChainEnd
        // would throw, as ReweightNeedsATrackedChainAndKnownLetters checks.
        graph->JoinFragments(a, b);
        return edge;
    }
    Image::CChainScoring Scoring() const { return Image::CChainScoring{estimator, letterFragments}; }
};

TEST_F(WordChains, NextChainVertex)
{
    MakeRow({0, 14, 28, 42});
    graph->Init(letters, true);
    Accept(0, 1);
    Accept(1, 2);
    graph->AddEdge(2, 3, 0.5, 0);
    // The first vertex is where the walk came from, the second where it stands. The same middle
    // vertex 1 therefore leads to 2 or to 0, depending on the side it was entered from.
    EXPECT_EQ(Image::GetNextChainVertex(*graph, 0, 1), 2);
    EXPECT_EQ(Image::GetNextChainVertex(*graph, 2, 1), 0);
    // Vertex 2 does have an edge on to 3, but it is open. Only accepted edges continue a chain, so
    // 2 is an end and the answer is -1.
    EXPECT_EQ(Image::GetNextChainVertex(*graph, 1, 2), -1);
    EXPECT_EQ(Image::GetNextChainVertex(*graph, 1, 0), -1);
    // Not joined to p, no accepted edge, three accepted edges.
    EXPECT_THROW(Image::GetNextChainVertex(*graph, 3, 0), BObj::CInternalError);
    EXPECT_THROW(Image::GetNextChainVertex(*graph, 2, 3), BObj::CInternalError);
    // Gives vertex 1 accepted edges to 0, 2 and 3, so the step after 0 would be ambiguous.
    graph->AddEdge(1, 3, 0.5, 2);
    EXPECT_THROW(Image::GetNextChainVertex(*graph, 0, 1), BObj::CInternalError);
}

TEST_F(WordChains, JoinClosesInnerLetterAndReweightsTheEnds)
{
    // Chain 0-1, free letter 2 then 3, chain 4-5.
    MakeRow({0, 14, 28, 42, 56, 70});
    graph->Init(letters, true);
    Accept(0, 1);
    Accept(4, 5);
    // Letter 1 becomes an inner letter once 2 joins it. Its remaining edges must close whether
    // they were open (state 0) or set aside (state 1).
    Image::CWeightedGraphEdge* inner = graph->AddEdge(1, 3, 0.9, 0);
    Image::CWeightedGraphEdge* setAside = graph->AddEdge(1, 4, 0.9, 1);
    Image::CWeightedGraphEdge* toFree = graph->AddEdge(2, 3, 0.9, 0);
    Image::CWeightedGraphEdge* toChain = graph->AddEdge(2, 4, 0.9, 1);
    // Harmless until 2 joins the chain; then both of its ends lie in 0-1-2 and accepting it would
    // make a ring.
    Image::CWeightedGraphEdge* withinChain = graph->AddEdge(0, 2, 0.9, 0);
    Accept(1, 2);
    // Accept comes first, because the new weights are worked out from the tracked chain that
    // already holds letter 2. The empty list names no letters to test for blocking, which the next
    // test covers.
    Image::UpdateAfterJoin(*graph, 1, 2, {}, Scoring());

    EXPECT_EQ(inner->State, 3);
    EXPECT_EQ(inner->Weight, 0.0);
    EXPECT_EQ(setAside->State, 3);
    const CPtr<CTextWordFragment> chain = graph->GetTrackedFragment(2);
    // Reweighting leaves the state alone: the open edge stays 0 here, and the one set aside stays
    // 1 below.
    EXPECT_EQ(toFree->State, 0);
    EXPECT_EQ(toFree->Weight,
              static_cast<double>(estimator.EstimateLetterAttachQuality(*chain, *letters[2], *letterFragments.Get(letters[3]))));
    EXPECT_GT(toFree->Weight, 0.5);
    EXPECT_EQ(toChain->State, 1);
    // Letter 4 already belongs to chain 4-5, so the weight rates joining two fragments, not
    // attaching a single letter as for letter 3.
    EXPECT_EQ(toChain->Weight, static_cast<double>(estimator.EstimateFragmentJoinQuality(
                                   *chain, *letters[2], *graph->GetTrackedFragment(4), *letters[4])));
    // Seen from the far end 0: the edge back into its own chain is closed.
    EXPECT_EQ(withinChain->State, 3);
    EXPECT_EQ(withinChain->Weight, 0.0);
    EXPECT_EQ(graph->FindEdge(1, 2)->State, 2);
}

TEST_F(WordChains, JoinBlocksLettersBetweenTheJoinedPair)
{
    // a and b 40 apart; a small letter halfway, 3 below their line; one halfway but 30 below; one beyond b.
    MakeRow({0, 40});
    // Its centre lies near (21, 13), while the joined letters have theirs near (5, 10) and (45,
    // 10).
    AddLetter(BObj::CRect(18, 6, 24, 20));
    AddLetter(BObj::CRect(18, 35, 24, 50));
    AddLetter(BObj::CRect(60, 0, 70, 20));
    graph->Init(letters, true);
    // Touches neither joined letter, so its closing shows that blocking a letter closes its edges
    // to others as well.
    Image::CWeightedGraphEdge* betweenEdge = graph->AddEdge(2, 4, 0.7, 0);
    graph->AddEdge(0, 2, 0.7, 0);
    graph->AddEdge(1, 3, 0.7, 0);
    graph->AddEdge(1, 4, 0.7, 0);
    Accept(0, 1);
    // The list only proposes letters; their position decides. Letters 3 and 4 are listed too and
    // keep state 0.
    Image::UpdateAfterJoin(*graph, 0, 1, {2, 3, 4}, Scoring());
    EXPECT_EQ(graph->GetVertexState(2), 2);
    EXPECT_EQ(betweenEdge->State, 3);
    EXPECT_EQ(graph->GetVertexState(3), 0);
    EXPECT_EQ(graph->GetVertexState(4), 0);
}

TEST_F(WordChains, ReweightNeedsATrackedChainAndKnownLetters)
{
    MakeRow({0, 14, 28});
    graph->Init(letters, true);
    // Added directly in state 2 instead of through Accept, which leaves the tracker with two
    // separate fragments.
    graph->AddEdge(0, 1, 1.0, 2);
    graph->AddEdge(1, 2, 0.5, 0);
    // Accepted but never joined in the tracker.
    EXPECT_THROW(Image::ReweightChainEnd(*graph, 0, 1, Scoring()), BObj::CInternalError);
    graph->JoinFragments(0, 1);
    // With the chain now tracked, the throw must come from the empty map, which has no fragment
    // for letter 2 at the open edge 1-2.
    Image::CLetterFragmentsMap none;
    EXPECT_THROW(Image::ReweightChainEnd(*graph, 0, 1, Image::CChainScoring{estimator, none}), BObj::CInternalError);
}

TEST_F(WordChains, WordRecordsOfChains)
{
    MakeRow({0, 14, 28});
    graph->Init(letters, false);
    // The edges are added out of order and left open. The record still runs from letter 0 to
    // letter 2, so it follows how the letters are linked and not the edges' order or state.
    graph->AddEdge(1, 2, 1.0, 0);
    graph->AddEdge(0, 1, 1.0, 0);
    const CPtr<Image::CTextWordFragmentExt> record = Image::MakeWordRecord(*graph, *calculator);
    EXPECT_EQ(record->Fragment->Letters.Size(), 3);
    EXPECT_TRUE(record->Fragment->ArePropertiesComputed);
    EXPECT_EQ(record->FirstEnd, letters[0]);
    EXPECT_EQ(record->SecondEnd, letters[2]);
    // A closed ring is not a chain.
    graph->AddEdge(0, 2, 1.0, 0);
    EXPECT_THROW(Image::MakeWordRecord(*graph, *calculator), BObj::CInternalError);

    CUndirectedWeightedLettersGraph single(calculator);
    single.Init({letters[2]}, false);
    const CPtr<Image::CTextWordFragmentExt> one = Image::MakeWordRecord(single, *calculator);
    EXPECT_EQ(one->FirstEnd, letters[2]);
    EXPECT_EQ(one->SecondEnd, letters[2]);

    CUndirectedWeightedLettersGraph pair(calculator);
    pair.Init({letters[0], letters[1]}, false);
    pair.AddEdge(0, 1, 1.0, 0);
    const CPtr<Image::CTextWordFragmentExt> two = Image::MakeWordRecord(pair, *calculator);
    // The two letters say where the records meet: end 1 of the first and end 2 of the second. The
    // ends not used up by the join become the ends of the merged record.
    const CPtr<Image::CTextWordFragmentExt> merged = Image::MergeWordRecords(*two, *one, letters[1], letters[2], *calculator);
    EXPECT_EQ(merged->Fragment->Letters.Size(), 3);
    EXPECT_EQ(merged->FirstEnd, letters[0]);
    // The letter of a one-letter record stays an end.
    EXPECT_EQ(merged->SecondEnd, letters[2]);
    // Letter 2 is not an end of the record 0-1, so it cannot be the joining letter there. The next
    // line would put letter 2 into one word twice.
    EXPECT_THROW(Image::MergeWordRecords(*two, *one, letters[2], letters[2], *calculator), BObj::CInternalError);
    EXPECT_THROW(Image::MergeWordRecords(*one, *one, letters[2], letters[2], *calculator), BObj::CInternalError);
}

TEST_F(WordChains, MergeChainsJoinsNeighbouringChainsOnALine)
{
    // Chains 0-1-2 and 3-4-5 on one row, a single letter 6 after them, and a far chain 7-8.
    MakeRow({0, 14, 28, 42, 56, 70, 84, 400, 414});
    graph->Init(letters, true);
    for(auto [a, b] : {std::pair{0, 1}, {1, 2}, {3, 4}, {4, 5}, {7, 8}}) {
        Accept(a, b);
    }
    BObj::CArray<CPtr<CUndirectedWeightedLettersGraph>> chains;
    graph->SplitIntoComponents(chains, false);
    // The lone letter 6 counts as a component of its own, next to 0-1-2, 3-4-5 and 7-8.
    ASSERT_EQ(chains.Size(), 4);
    // The callback proposes edges between word ends and the merge decides which to take. Accepted
    // ones are written back to the graph, which had no edge 2-3 or 5-6 before.
    Image::MergeChains(*graph, chains, ClosestEndsGraph, estimator, *calculator);
    ASSERT_NE(graph->FindEdge(2, 3), nullptr);
    EXPECT_EQ(graph->FindEdge(2, 3)->State, 2);
    ASSERT_NE(graph->FindEdge(5, 6), nullptr);
    EXPECT_EQ(graph->FindEdge(5, 6)->State, 2);
    // ClosestEndsGraph does propose this pair, but the letters are 316 apart and the merge turns
    // it down.
    EXPECT_EQ(graph->FindEdge(6, 7), nullptr);
}

TEST_F(WordChains, SetAsideSingleLettersStayOut)
{
    MakeRow({0, 14, 28, 42});
    graph->Init(letters, true);
    Accept(0, 1);
    Accept(1, 2);
    // The three runs differ only in this vertex state: 1 (set aside) and 2 (blocked) keep the
    // letter out, 0 lets it join. The chains are split just once, so it is the graph's current
    // state that counts.
    graph->SetVertexState(3, 1);
    BObj::CArray<CPtr<CUndirectedWeightedLettersGraph>> chains;
    graph->SplitIntoComponents(chains, false);
    Image::MergeChains(*graph, chains, ClosestEndsGraph, estimator, *calculator);
    EXPECT_EQ(graph->FindEdge(2, 3), nullptr);
    graph->SetVertexState(3, 2);
    Image::MergeChains(*graph, chains, ClosestEndsGraph, estimator, *calculator);
    EXPECT_EQ(graph->FindEdge(2, 3), nullptr);
    graph->SetVertexState(3, 0);
    Image::MergeChains(*graph, chains, ClosestEndsGraph, estimator, *calculator);
    ASSERT_NE(graph->FindEdge(2, 3), nullptr);
}

TEST_F(WordChains, CoverageHoldsTheLettersPixelsInImageCoordinates)
{
    AddLetter(BObj::CRect(3, 4, 13, 24));
    const CPtr<Image::IRegion> rect = Image::MakeLettersCoverage(letters);
    // A rectangle is its own hull, so the coverage equals the region exactly, including its offset
    // of (3, 4).
    EXPECT_TRUE(rect->IsEqual(*letters[0]->Region));
    // An L: its hull also fills the corner between the two bars, and nothing beyond the bars' extent.
    const BObj::CRect bars[2] = {BObj::CRect(20, 0, 23, 12), BObj::CRect(20, 9, 32, 12)};
    CPtr<Image::IRegion> shape = Image::CreateRegion();
    shape->FillFromRects(bars, 2);
    owned.Add(CPtr<CTextLetter>(new CTextLetter(shape, 1)));
    Image::CompleteTextLetter(*owned[1]);
    letters.Add(owned[1].Ptr());
    const CPtr<Image::IRegion> both = Image::MakeLettersCoverage(letters);
    EXPECT_TRUE(both->Contains(*letters[0]->Region));
    EXPECT_TRUE(both->Contains(*shape));
    // The hull's slanted side runs roughly along x - y = 23, from the top of the upright bar to
    // the right end of the flat one. (25, 7) gives 18 and lies inside though neither bar holds it;
    // (30, 2) gives 28 and lies outside.
    EXPECT_TRUE(both->ContainsPoint(BObj::CPoint(25, 7)));
    EXPECT_FALSE(both->ContainsPoint(BObj::CPoint(30, 2)));
    EXPECT_EQ(both->GetBoundingRect(), BObj::CRect(3, 0, 32, 24));

    // This letter has not been through CompleteTextLetter, which the coverage requires.
    CPtr<CTextLetter> raw(new CTextLetter(Image::CreateRectRegion(BObj::CRect(0, 0, 2, 2)), 1));
    letters.Add(raw.Ptr());
    EXPECT_THROW(Image::MakeLettersCoverage(letters), BObj::CInternalError);
}

TEST(WordRegions, FrameRectangleAndQuadrangle)
{
    // A frame turned by 90°: frame x runs down the image.
    const Zentrope::CRigidTransform2D frame(1.0, 0.0, CFPoint(10, 10));
    const CPtr<Image::IRegion> region = Image::MakeFrameRectRegion(frame, CFloatRect(0, -2.4, 5, 2.4));
    // InverseTransform leads from the frame to the image. The corner is rounded to the nearest
    // pixel, which must still belong to the region.
    const CFPoint corner = frame.InverseTransform(CFPoint(5, 2.4));
    EXPECT_TRUE(region->ContainsPoint(BObj::CPoint(static_cast<int>(std::lround(corner.x)),
                                                   static_cast<int>(std::lround(corner.y)))));
    // Frame x from 0 to 5 covers 6 pixels, both ends included; y from -2.4 to 2.4 covers the 5
    // pixels from -2 to 2.
    EXPECT_EQ(region->GetArea(), 6 * 5);

    CTextWordFragment fragment;
    ASSERT_EQ(fragment.BoundingQuadrangle.Size(), 4);
    fragment.BoundingQuadrangle[0] = CFPoint(0.5, 0.5);
    fragment.BoundingQuadrangle[1] = CFPoint(4.4, 0.5);
    fragment.BoundingQuadrangle[2] = CFPoint(4.4, 2.5);
    fragment.BoundingQuadrangle[3] = CFPoint(0.5, 2.5);
    // Corners round to the nearest pixel with halves going up: 0.5 to 1, 4.4 to 4, 2.5 to 3. The
    // far pixels 4 and 3 are included, so the exclusive right and bottom edges are 5 and 4.
    EXPECT_EQ(Image::MakeQuadrangleRegion(fragment)->GetBoundingRect(), BObj::CRect(1, 1, 5, 4));
}

TEST(WordConcatenation, FlagsOrderAndAliasing)
{
    BObj::CArray<CPtr<CTextWordFragment>> first{new CTextWordFragment, new CTextWordFragment};
    BObj::CArray<CPtr<CTextWordFragment>> second{new CTextWordFragment};
    // Set to the opposite of what is expected, so the 0 checked below must have been written by
    // the call.
    second[0]->IsFirstPass = 1;
    // Starts with a word of its own; a size of 3 afterwards shows that old content is replaced,
    // not extended.
    BObj::CArray<CPtr<CTextWordFragment>> out{new CTextWordFragment};
    Image::ConcatenateWords(first, second, out);
    ASSERT_EQ(out.Size(), 3);
    // The output shares the word objects with the inputs, so the flags set by the call also show
    // in first and second.
    EXPECT_EQ(out[0], first[0]);
    EXPECT_EQ(out[2], second[0]);
    EXPECT_EQ(out[1]->IsFirstPass, 1);
    EXPECT_EQ(out[2]->IsFirstPass, 0);
    // The output may be an input: nothing of it is lost.
    const CPtr<CTextWordFragment> kept = first[1];
    // Clearing the output before reading the inputs would lose both words of first here.
    Image::ConcatenateWords(first, second, first);
    ASSERT_EQ(first.Size(), 3);
    EXPECT_EQ(first[1], kept);
    EXPECT_EQ(first[2], second[0]);
}

TEST(WordSegments, ConsistencyWithTheCandidatePoint)
{
    const CSegment2D segment(CFPoint(10, 10), CFPoint(20, 10));
    const Zentrope::CLine2D line(segment);
    double cost = -1.0;
    EXPECT_TRUE(Image::IsSegmentConsistent(segment, line, CHomogeneousPoint2D(CFPoint(100, 10)), cost));
    EXPECT_NEAR(cost, 0.0, 1e-18);
    // A point at infinity along x: the segment is parallel to that direction.
    EXPECT_TRUE(Image::IsSegmentConsistent(segment, line, CHomogeneousPoint2D(1, 0, 0, false), cost));
    // 10° off is within 15°, 20° is not; the cost is the first end's squared distance.
    const auto seenAt = [](double degrees) {
        // The point lies 100 from the segment's midpoint (15, 10), so the line from the midpoint
        // to it makes exactly the given angle with the segment.
        return CHomogeneousPoint2D(CFPoint(15 + 100 * std::cos(degrees * Degree), 10 + 100 * std::sin(degrees * Degree)));
    };
    EXPECT_TRUE(Image::IsSegmentConsistent(segment, line, seenAt(10), cost));
    // Each end is 5 from the midpoint, so at 10° it lies 5 · sin 10° ≈ 0.87 off the line, which
    // gives a cost of about 0.75.
    EXPECT_NEAR(cost, std::pow(5 * std::sin(10 * Degree), 2), 1e-9);
    EXPECT_FALSE(Image::IsSegmentConsistent(segment, line, seenAt(20), cost));
    cost = -1.0;
    // The candidate is the segment's own end. It is refused and cost keeps the -1 set just before.
    EXPECT_FALSE(Image::IsSegmentConsistent(segment, line, CHomogeneousPoint2D(CFPoint(20, 10)), cost));
    EXPECT_EQ(cost, -1.0);
}

TEST(WordSegments, AcceptanceOfADirection)
{
    const BObj::CRect image(0, 0, 640, 480);
    const CFPoint q(-100, 240);
    const auto inliersAt = [&q](std::initializer_list<double> degrees) {
        BObj::CArray<CSegment2D> segments;
        for(double d : degrees) {
            // Midpoints lie on a circle of radius 300 around q, so seen from q they appear at
            // exactly the given angles.
            const CFPoint m(q.x + 300 * std::cos(d * Degree), q.y + 300 * std::sin(d * Degree));
            segments.Add(CSegment2D(CFPoint(m.x - 5, m.y), CFPoint(m.x + 5, m.y)));
        }
        return segments;
    };
    const CHomogeneousPoint2D atInfinity(1, 0, 0, false);
    // Two inliers fail against a count of 5 but pass against 4: they must make up at least half of
    // it.
    EXPECT_FALSE(Image::AcceptLineDirection(inliersAt({10, 20}), 5, atInfinity, image));
    EXPECT_TRUE(Image::AcceptLineDirection(inliersAt({10, 20}), 4, atInfinity, image));
    // Even with a count of 0 a single inlier is not enough.
    EXPECT_FALSE(Image::AcceptLineDirection(inliersAt({10}), 0, atInfinity, image));
    // (0, 0) lies in the image and is refused; one pixel further left is outside and accepted.
    EXPECT_FALSE(Image::AcceptLineDirection(inliersAt({10, 20}), 0, CHomogeneousPoint2D(CFPoint(0, 0)), image));
    EXPECT_TRUE(Image::AcceptLineDirection(inliersAt({10, 20}), 0, CHomogeneousPoint2D(CFPoint(-1, 0)), image));
    const CHomogeneousPoint2D finite(q);
    // For a finite point the spread of the angles is limited: 10° to 39° spans 29° and passes, 10°
    // to 41° spans 31° and fails.
    EXPECT_TRUE(Image::AcceptLineDirection(inliersAt({10, 20, 35, 39}), 0, finite, image));
    EXPECT_FALSE(Image::AcceptLineDirection(inliersAt({10, 41}), 0, finite, image));
    // Midpoints left of a point right of the image: their angles lie on both sides of ±180°.
    EXPECT_TRUE(Image::AcceptLineDirection(inliersAt({170, -170}), 0, CHomogeneousPoint2D(CFPoint(700, 240)), image));
}

} // namespace
