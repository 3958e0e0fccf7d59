// The geometric-hash descriptor calculator,
// "Image.Analysis.GeometricHashDescriptorCalculator": the layout of a point
// set (word centroids of a page) described point by point. Every point with
// enough neighbours gets one byte string per M-subset of its N nearest
// neighbours; each byte string is a row of 4-bit codes of quantised
// invariants of the k-tuples of the subset (kind 0: a ratio of triangle
// areas of five points, unchanged by any linear map and shift; kind 1: the
// angle at the point between two neighbours weighted by their distance
// ratio, unchanged by scaling, turning and shifting). Two images of one page
// thus give equal byte strings at corresponding points while the neighbours
// and their order stay the same.
//
// Neighbours: the points in the square [x - r, x + r) x [y - r, y + r) for r
// = 10, 20, ..., 100 steps, the first square holding more than N points; of
// them the N nearest after the point itself, nearest first, equally distant
// ones by y, then x. A point without N others in the largest square, or any
// point when N is not below the number of points, gets no descriptor.
//
// The object has no archive form.
#pragma once
#include "math/KDTree.h"
#include "math/XorShiftRandom.h"
#include "image/Features.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Rect.h"

namespace Image {

struct CGeometricHashParams {
    // 0: area ratio of five points; 1: angle and distance ratio of two points and the centre.
    int Kind = 1;
    // N, the nearest neighbours of a point that take part.
    int NeighboursCount = 7;
    // M <= N, the size of the neighbour subsets; at least the tuple size (5 or 2).
    int SubsetSize = 6;
    // The radius unit of the neighbour search in the points' units; at least 1.
    int Step = 1;
};

struct CGeometricHashDescriptor {
    BObj::CPoint Centre;
    // C(N, M) byte strings of C(M, k) codes each, two codes a byte, the first
    // of a pair in the low four bits; an odd count leaves the last high four bits 0.
    BObj::CArray<BObj::CArray<BObj::BYTE>> Keys;
};

// Broken parameters (kind, sizes, step, subset counts beyond the int range)
// are internal errors.
class IGeometricHashDescriptorCalculator : public virtual BObj::IObject {
public:
    // Replaces the points (their positions rounded half away from zero; a
    // position that is not a finite number is an internal error, one beyond
    // the int range is clamped to it) and rebuilds the tree.
    virtual void SetPoints(const BObj::CArray<CFeaturePoint>& points) = 0;
    // Appends one descriptor per point that has enough neighbours, in the
    // points' order; returns the number of points.
    virtual int CalculateDescriptors(const CGeometricHashParams& params,
        BObj::CArray<CGeometricHashDescriptor>& descriptors) = 0;
};

class CGeometricHashDescriptorCalculator : public IGeometricHashDescriptorCalculator {
public:
    static constexpr int Levels = 16;
    // The seed of the tree's generator, carried on from one build to the next.
    static constexpr BObj::UINT64 TreeSeed = 42;

    void SetPoints(const BObj::CArray<CFeaturePoint>& points) override;
    int CalculateDescriptors(const CGeometricHashParams& params,
        BObj::CArray<CGeometricHashDescriptor>& descriptors) override;

private:
    BObj::CArray<BObj::CPoint> points;
    CKDTree<BObj::CPoint> tree;
    CXorShiftRandom random{TreeSeed};

    bool findNeighbours(const BObj::CPoint& centre, const CGeometricHashParams& params,
        BObj::CArray<BObj::CPoint>& neighbours) const;
};

// The quantisation level of a value floor(Levels * v / range): truncated to
// 32 bits (a value outside that range, or not a number, as the lowest int),
// its low byte read as a signed 8-bit number, capped at Levels - 1.
int GeometricHashLevel(double scaledValue);
// The 4-bit code of a level: bit b set when the level has no bit outside b
// (0 gives 0xF, 1, 2, 4 and 8 their own bit, every other level 0).
BObj::BYTE GeometricHashCode(int level);

} // namespace Image
