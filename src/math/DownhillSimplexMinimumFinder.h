// The downhill simplex method (Nelder and Mead) for a function of a few real
// variables, without derivatives. The cost function type provides
// `int GetDimension() const` and `double GetValue(const BObj::CArray<double>&) const`.
// Coefficients: reflection 1, expansion 2, contraction and shrink 0.5.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

namespace Image {

// A corner of the simplex with its cost kept beside it, so a step never evaluates an unmoved
// vertex again. The two fields must change together.
struct CSimplexVertex {
    BObj::CArray<double> Point;
    double Value = DBL_MAX;
};

template<class TCostFunction>
class CDownhillSimplexMinimumFinder {
public:
    // The function is not owned and must outlive the finder; a dimension
    // below 2 is an internal error.
    explicit CDownhillSimplexMinimumFinder(const TCostFunction& function);

    // Starts from one point per vertex (dimension + 1 points of the
    // dimension's length, internal error otherwise) and steps until the
    // simplex is smaller than the tolerance (true) or the steps run out
    // (false). Either way `best` gets the best vertex's point.
    bool FindMinimum(const BObj::CArray<BObj::CArray<double>>& startPoints, int maxIterations, double tolerance,
                     BObj::CArray<double>& best);

    // The steps the last minimisation made.
    int GetIterationsCount() const { return iterations; }
    // The value at the point the last minimisation returned.
    double GetBestValue() const { return bestValue; }

private:
    const TCostFunction* function;
    int dimension;
    // One more than the dimension: a triangle in the plane, a tetrahedron in space.
    int vertexCount;
    int iterations = 0;
    double bestValue = DBL_MAX;
    BObj::CArray<CSimplexVertex> vertices;

    void makeStep();
    double simplexSize() const;
    void takeBest(BObj::CArray<double>& best);
    // The mean of the vertices, leaving out `skipped` (-1: none).
    BObj::CArray<double> mean(int skipped) const;
    // a·p + b·q per coordinate.
    BObj::CArray<double> combine(double a, const BObj::CArray<double>& p, double b,
                                 const BObj::CArray<double>& q) const;
    void setVertex(int index, BObj::CArray<double> point, double value);
};

template<class TCostFunction>
CDownhillSimplexMinimumFinder<TCostFunction>::CDownhillSimplexMinimumFinder(const TCostFunction& costFunction)
    : function(&costFunction), dimension(costFunction.GetDimension()), vertexCount(dimension + 1)
{
    BObjAssert(dimension >= 2);
}

// The size is tested only after a step, so even a tiny starting simplex makes one step when
// maxIterations is at least 1. With maxIterations 0 the best starting point is returned with
// false. The comparison is strict, so a tolerance of 0 is never met.
template<class TCostFunction>
bool CDownhillSimplexMinimumFinder<TCostFunction>::FindMinimum(const BObj::CArray<BObj::CArray<double>>& startPoints,
                                                               int maxIterations, double tolerance,
                                                               BObj::CArray<double>& best)
{
    BObjAssert(startPoints.Size() == vertexCount);
    vertices.DeleteAll();
    vertices.SetSize(vertexCount);
    for(int i = 0; i < vertexCount; ++i) {
        BObjAssert(startPoints[i].Size() == dimension);
        vertices[i].Point = startPoints[i];
        vertices[i].Value = function->GetValue(vertices[i].Point);
    }
    for(int it = 1; it <= maxIterations; ++it) {
        makeStep();
        if(tolerance > simplexSize()) {
            iterations = it;
            takeBest(best);
            return true;
        }
    }
    iterations = maxIterations;
    takeBest(best);
    return false;
}

// Replaces the worst vertex by a better point on the line through it and the centre of the others,
// or shrinks the whole simplex when no such point is found. A step costs two evaluations at most,
// plus one per dimension if it shrinks.
template<class TCostFunction>
void CDownhillSimplexMinimumFinder<TCostFunction>::makeStep()
{
    const int count = vertices.Size();
    BObjAssert(count >= 3);
    constexpr double infinity = std::numeric_limits<double>::infinity();
    int worst = -1;
    int second = -1;
    int bestIndex = -1;
    double largest = -infinity;
    double secondLargest = -infinity;
    double smallest = infinity;
    // One pass ranks the vertices: values 3, 5, 4 give worst 1, second 2 and best 0. Ties move
    // worst and second to later indices while the best stays at the earliest, so three equal
    // values give worst 2, second 1, best 0 and the three roles stay distinct. At least one value
    // must be finite, or no best is found.
    for(int i = 0; i < count; ++i) {
        const double value = vertices[i].Value;
        if(value >= largest) {
            second = worst;
            secondLargest = largest;
            worst = i;
            largest = value;
        } else if(value >= secondLargest) {
            second = i;
            secondLargest = value;
        }
        if(value < smallest) {
            bestIndex = i;
            smallest = value;
        }
    }
    BObjAssert(worst >= 0 && second >= 0 && bestIndex >= 0);
    BObjAssert(worst != second && second != bestIndex);

    const BObj::CArray<double> centre = mean(worst);
    // This is centre + (centre - worst). In one coordinate, with centre 1 and worst 3, the
    // reflection lands at -1 and the expansion below, centre + 2 (centre - worst), at -3.
    BObj::CArray<double> reflected = combine(2.0, centre, -1.0, vertices[worst].Point);
    const double reflectedValue = function->GetValue(reflected);
    const double bestValueNow = vertices[bestIndex].Value;
    if(bestValueNow > reflectedValue) {
        BObj::CArray<double> expanded = combine(3.0, centre, -2.0, vertices[worst].Point);
        const double expandedValue = function->GetValue(expanded);
        // The longer step is kept only if it improves on the reflection; on a tie the reflection
        // wins.
        if(reflectedValue > expandedValue) {
            setVertex(worst, std::move(expanded), expandedValue);
        } else {
            setVertex(worst, std::move(reflected), reflectedValue);
        }
        return;
    }
    // A middling result is accepted as it is: once it beats the second worst, the replaced vertex
    // is no longer the worst, and the next step moves a different one.
    if(reflectedValue > bestValueNow && vertices[second].Value > reflectedValue) {
        setVertex(worst, std::move(reflected), reflectedValue);
        return;
    }
    // Storing the reflection first decides the side of the contraction, which reads the worst
    // vertex again. With centre 1 and worst 3 it tries 0 if the reflection at -1 was better,
    // otherwise 2. The test after it also compares against the updated value.
    if(vertices[worst].Value > reflectedValue) {
        setVertex(worst, std::move(reflected), reflectedValue);
    }
    BObj::CArray<double> contracted = combine(0.5, centre, 0.5, vertices[worst].Point);
    const double contractedValue = function->GetValue(contracted);
    if(vertices[worst].Value > contractedValue) {
        setVertex(worst, std::move(contracted), contractedValue);
        return;
    }
    // Shrink: every other vertex moves halfway to the best one. The best vertex keeps its point
    // and value, so the lowest value found is not lost, although the moved vertices may get higher
    // values than before.
    const BObj::CArray<double> bestPoint = vertices[bestIndex].Point;
    for(int i = 0; i < count; ++i) {
        if(i != bestIndex) {
            BObj::CArray<double> moved = combine(0.5, bestPoint, 0.5, vertices[i].Point);
            const double value = function->GetValue(moved);
            setVertex(i, std::move(moved), value);
        }
    }
}

// The largest Euclidean distance from a vertex to the mean of all vertices. For (0,0), (3,0),
// (0,3) the mean is (1,1) and the size is sqrt(5), about 2.24.
template<class TCostFunction>
double CDownhillSimplexMinimumFinder<TCostFunction>::simplexSize() const
{
    const BObj::CArray<double> centre = mean(-1);
    double size = 0.0;
    for(const CSimplexVertex& vertex : vertices) {
        double squared = 0.0;
        for(int k = 0; k < dimension; ++k) {
            const double d = vertex.Point[k] - centre[k];
            squared += d * d;
        }
        size = std::max(size, std::sqrt(squared));
    }
    return size;
}

// Searches again because the vertices are not kept sorted and the last step may have changed the
// best one. Ties go to the lowest index. The point and bestValue are set together, so the getter
// matches the returned point.
template<class TCostFunction>
void CDownhillSimplexMinimumFinder<TCostFunction>::takeBest(BObj::CArray<double>& best)
{
    BObjAssert(!vertices.IsEmpty());
    int bestIndex = 0;
    for(int i = 1; i < vertices.Size(); ++i) {
        if(vertices[i].Value < vertices[bestIndex].Value) {
            bestIndex = i;
        }
    }
    best = vertices[bestIndex].Point;
    bestValue = vertices[bestIndex].Value;
}

template<class TCostFunction>
BObj::CArray<double> CDownhillSimplexMinimumFinder<TCostFunction>::mean(int skipped) const
{
    BObj::CArray<double> centre;
    centre.Add(0.0, dimension);
    int used = 0;
    for(int i = 0; i < vertices.Size(); ++i) {
        if(i == skipped) {
            continue;
        }
        for(int k = 0; k < dimension; ++k) {
            centre[k] += vertices[i].Point[k];
        }
        ++used;
    }
    for(double& value : centre) {
        // The divisor is the number of vertices summed: the dimension when one is skipped, one
        // more when none is.
        value /= used;
    }
    return centre;
}

// The callers' coefficients add up to 1, so the result lies on the line through p and q.
template<class TCostFunction>
BObj::CArray<double> CDownhillSimplexMinimumFinder<TCostFunction>::combine(double a, const BObj::CArray<double>& p,
                                                                           double b,
                                                                           const BObj::CArray<double>& q) const
{
    BObj::CArray<double> result;
    result.SetSize(dimension);
    for(int k = 0; k < dimension; ++k) {
        result[k] = a * p[k] + b * q[k];
    }
    return result;
}

// Takes the point by value so that callers can move a finished array in; a moved array must not be
// read afterwards.
template<class TCostFunction>
void CDownhillSimplexMinimumFinder<TCostFunction>::setVertex(int index, BObj::CArray<double> point, double value)
{
    vertices[index].Point = std::move(point);
    vertices[index].Value = value;
}

} // namespace Image
