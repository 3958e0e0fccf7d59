// The upkeep of letter chains while the words builder grows them in a
// weighted letters graph, the merging of neighbouring chains into longer
// words, and the small conversions between chains, fragments and regions
// that the builder needs around them. Vertex states: 0 free, 1 set aside,
// 2 blocked, 3 in a chain; edge states: 0 open, 1 set aside, 2 accepted,
// 3 closed. Broken preconditions are internal errors.
//
// Letter hull polygons are kept in doubled pixel coordinates; the letters
// coverage fills each hull in those coordinates and halves the result by
// sampling (a pixel belongs to it when its centre lies in or on the hull),
// so it holds every pixel of each letter's region, in image coordinates,
// and nothing outside the letters' hulls.
#pragma once
#include "text/UndirectedWeightedLettersGraph.h"
#include "text/WordQualityEstimator.h"
#include "geometry/Line2D.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Map.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <cstdint>
#include <functional>

namespace Image {

// Letter pointers as hash keys: the low 32 bits of the address.
struct CLetterPointerHash {
    static int HashKey(const CTextLetter* letter)
    {
        return static_cast<int>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(letter)));
    }
    static bool IsEqual(const CTextLetter* a, const CTextLetter* b) { return a == b; }
};

// The one-letter fragment of every letter, with its properties.
using CLetterFragmentsMap = BObj::CMap<const CTextLetter*, BObj::CPtr<CTextWordFragment>, CLetterPointerHash>;

// A chain of letters as one fragment with computed properties and its two
// end letters (the same letter for a one-letter chain). The fragment keeps
// the letters alive; the ends are not counted.
class CTextWordFragmentExt : public BObj::IObject {
public:
    BObj::CPtr<CTextWordFragment> Fragment;
    CTextLetter* FirstEnd = nullptr;
    CTextLetter* SecondEnd = nullptr;
};

// End letter -> the chain it ends.
using CWordEndMap = BObj::CMap<const CTextLetter*, BObj::CPtr<CTextWordFragmentExt>, CLetterPointerHash>;

// Every listed edge of v that is not accepted gets state 3 and weight 0.
void CloseVertexEdges(CUndirectedWeightedLettersGraph& graph, int v);
// The vertex that continues the chain beyond v away from p (p and v joined
// by an accepted edge), or -1 when v ends the chain.
int GetNextChainVertex(const CUndirectedWeightedLettersGraph& graph, int p, int v);

// The scores with which chain ends are re-weighted.
struct CChainScoring {
    const CWordQualityEstimator& Estimator;
    const CLetterFragmentsMap& LetterFragments;
};

// Re-weights the open edges at the end of the chain reached from b away
// from a: towards a free letter with the attach quality, towards another
// chain with the join quality; an edge within the chain is closed. The
// graph must have a tracker that holds the chain.
void ReweightChainEnd(CUndirectedWeightedLettersGraph& graph, int a, int b, const CChainScoring& scoring);
// After the edge (a, b) was accepted and both put in state 3: closes the
// edges of a vertex that became inner, re-weights both chain ends and
// blocks the listed other neighbours of a and b (in order) that lie
// between the two letters, within the larger radius of their line.
void UpdateAfterJoin(CUndirectedWeightedLettersGraph& graph, int a, int b, const BObj::CArray<int>& otherNeighbours,
                     const CChainScoring& scoring);

// A fragment of all the graph's letters in vertex order, properties computed.
BObj::CPtr<CTextWordFragment> MakeFragmentFromGraph(const CUndirectedWeightedLettersGraph& graph,
                                                    CTextWordFragmentPropertiesCalculator& calculator);
// The record of a chain graph (one simple path of listed edges).
BObj::CPtr<CTextWordFragmentExt> MakeWordRecord(const CUndirectedWeightedLettersGraph& chain,
                                                CTextWordFragmentPropertiesCalculator& calculator);
// The chain of the first record followed by the second, joined at the
// first's end a and the second's end b; the new ends are the two others.
BObj::CPtr<CTextWordFragmentExt> MergeWordRecords(const CTextWordFragmentExt& first,
                                                  const CTextWordFragmentExt& second, const CTextLetter* a,
                                                  const CTextLetter* b,
                                                  CTextWordFragmentPropertiesCalculator& calculator);

// Makes the contact graph of the chain ends: the end letters as vertices and
// an open edge between the closest letters of every pair of neighbouring words.
using CContactGraphMaker =
    std::function<BObj::CPtr<CUndirectedWeightedLettersGraph>(const CWordEndMap& endMap)>;
// Merges the chains of graph (its components `chains`, single letters kept)
// greedily by their merge quality while it is at least 0.5, and adds the
// joining edges to graph as accepted edges.
void MergeChains(CUndirectedWeightedLettersGraph& graph,
                 const BObj::CArray<BObj::CPtr<CUndirectedWeightedLettersGraph>>& chains,
                 const CContactGraphMaker& makeContactGraph, const CWordQualityEstimator& estimator,
                 CTextWordFragmentPropertiesCalculator& calculator);

// The union of the completed letters' hulls, in image coordinates.
BObj::CPtr<IRegion> MakeLettersCoverage(const BObj::CArray<CTextLetter*>& letters);
// The rectangle of frame coordinates, corners mapped to the image and rounded.
BObj::CPtr<IRegion> MakeFrameRectRegion(const Zentrope::CRigidTransform2D& frame, const CFloatRect& rect);
// The fragment's bounding quadrangle, corners rounded.
BObj::CPtr<IRegion> MakeQuadrangleRegion(const CTextWordFragment& fragment);

// out := first's fragments (first-pass flag 1) followed by second's (flag
// 0); out may be one of the inputs.
void ConcatenateWords(const BObj::CArray<BObj::CPtr<CTextWordFragment>>& first,
                      const BObj::CArray<BObj::CPtr<CTextWordFragment>>& second,
                      BObj::CArray<BObj::CPtr<CTextWordFragment>>& out);

// The word segment on its line runs towards the point (within 15°); `cost`
// := the squared distance of its first end from the line through the point
// and its midpoint. False without a cost for a point on an end.
bool IsSegmentConsistent(const Zentrope::CSegment2D& segment, const Zentrope::CLine2D& line,
                         const Zentrope::CHomogeneousPoint2D& point, double& cost);
// At least two inliers, at most twice as many outliers, the point outside
// the image, and, for a finite point, the inliers' midpoints seen from it
// within 30°.
bool AcceptLineDirection(const BObj::CArray<Zentrope::CSegment2D>& inliers, int outlierCount,
                         const Zentrope::CHomogeneousPoint2D& point, const BObj::CRect& imageRect);

} // namespace Image
