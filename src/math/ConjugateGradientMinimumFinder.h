// Nonlinear conjugate gradients (Polak-Ribiere directions with restarts to
// steepest descent) for a smooth function of a few real variables, with a
// numeric gradient (central differences, step 1e-4) and a line search that
// brackets a minimum by halving and doubling the step and narrows it by
// golden sections. The function type provides
// `int GetDimension() const` and `double GetValue(const BObj::CArray<double>&) const`.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>

namespace Image {

template<class TFunction>
class CConjugateGradientMinimumFinder {
public:
    // The function is not owned and must outlive the finder. The dimension
    // must be at least 1 and the function's own; the iteration limits at
    // least 1 and the tolerance above 0 (internal errors otherwise). The line
    // search stops at intervals of 5 times the tolerance.
    CConjugateGradientMinimumFinder(const TFunction& function, int dimension, int maxIterations, double tolerance,
        int maxLineIterations);

    // Minimises from the start point (of the dimension's length) until the
    // squared gradient norm falls below the threshold (> 0): true; false
    // when the iterations run out or a steepest-descent line search fails.
    // Either way GetPoint holds the best point reached.
    bool FindMinimum(const BObj::CArray<double>& start, double gradientThreshold);

    const BObj::CArray<double>& GetPoint() const { return x; }
    // The steps the last search made.
    int GetIterationsCount() const { return iterations; }

private:
    static constexpr double GradientStep = 0.0001;
    static constexpr double FirstStep = 0.05;
    static constexpr double GoldenRatio = 0.381966011250105;

    const TFunction* function;
    int dimension;
    int maxIterations;
    int maxLineIterations;
    double lineTolerance;
    int restartCounter = 0;
    BObj::CArray<double> x;
    BObj::CArray<double> gradient;
    double gradientNorm = 0;
    BObj::CArray<double> direction;
    BObj::CArray<double> unitDirection;
    BObj::CArray<double> previousGradient;
    double previousGradientNorm = 0;
    BObj::CArray<double> previousDirection;
    double lastStep = -1.0;
    mutable BObj::CArray<double> trial;
    int iterations = 0;

    void computeGradient();
    double valueAlong(double step) const;
    bool bracket(bool smallStepExit, double& a, double& b) const;
    bool lineSearch(bool smallStepExit);
    static double dot(const BObj::CArray<double>& p, const BObj::CArray<double>& q);
};

template<class TFunction>
CConjugateGradientMinimumFinder<TFunction>::CConjugateGradientMinimumFinder(const TFunction& f, int n,
    int iterationsLimit, double tolerance, int lineIterationsLimit) :
    function(&f),
    dimension(n),
    maxIterations(iterationsLimit),
    maxLineIterations(lineIterationsLimit),
    lineTolerance(5 * tolerance)
{
    BObjAssert(n >= 1);
    BObjAssert(n == f.GetDimension());
    BObjAssert(iterationsLimit >= 1);
    BObjAssert(lineIterationsLimit >= 1);
    BObjAssert(tolerance > 0);
    for(BObj::CArray<double>* vector :
        {&gradient, &direction, &unitDirection, &previousGradient, &previousDirection, &trial}) {
        vector->SetSize(n);
        std::fill(vector->begin(), vector->end(), 0.0);
    }
}

template<class TFunction>
double CConjugateGradientMinimumFinder<TFunction>::dot(const BObj::CArray<double>& p, const BObj::CArray<double>& q)
{
    double sum = 0;
    for(int i = 0; i < p.Size(); ++i) {
        sum += p[i] * q[i];
    }
    return sum;
}

template<class TFunction>
void CConjugateGradientMinimumFinder<TFunction>::computeGradient()
{
    BObj::CArray<double> shifted;
    x.CopyTo(shifted);
    for(int i = 0; i < dimension; ++i) {
        shifted[i] = x[i] + GradientStep;
        const double forward = function->GetValue(shifted);
        shifted[i] = x[i] - GradientStep;
        const double backward = function->GetValue(shifted);
        shifted[i] = x[i];
        gradient[i] = (forward - backward) / (2 * GradientStep);
    }
    gradientNorm = dot(gradient, gradient);
}

template<class TFunction>
double CConjugateGradientMinimumFinder<TFunction>::valueAlong(double step) const
{
    for(int i = 0; i < dimension; ++i) {
        trial[i] = x[i] + step * unitDirection[i];
    }
    return function->GetValue(trial);
}

// An interval [a, b] of steps holding a minimum along the unit direction.
template<class TFunction>
bool CConjugateGradientMinimumFinder<TFunction>::bracket(bool smallStepExit, double& a, double& b) const
{
    double t = std::max(lastStep, FirstStep);
    a = 0;
    const double valueAtStart = valueAlong(0);
    bool lower = false;
    double valueAtT = valueAtStart;
    for(int i = 0; i < maxLineIterations; ++i) {
        valueAtT = valueAlong(t);
        if(valueAtT < valueAtStart) {
            lower = true;
            break;
        }
        if(t < lineTolerance) {
            if(!smallStepExit) {
                return false;
            }
            b = t;
            return true;
        }
        t /= 2;
    }
    if(!lower) {
        return false;
    }
    double s = t;
    double valueAtS = valueAtT;
    t = 2 * s;
    for(int i = 0; i < maxLineIterations; ++i) {
        const double value = valueAlong(t);
        if(value > valueAtS) {
            b = t;
            return true;
        }
        if(value < valueAtS) {
            a = s;
        }
        s = t;
        t = 2 * s;
        valueAtS = value;
    }
    return false;
}

template<class TFunction>
bool CConjugateGradientMinimumFinder<TFunction>::lineSearch(bool smallStepExit)
{
    const double length = std::sqrt(dot(direction, direction));
    if(length == 0) {
        return false;
    }
    for(int i = 0; i < dimension; ++i) {
        unitDirection[i] = direction[i] / length;
    }
    double a = 0;
    double b = 0;
    if(!bracket(smallStepExit, a, b)) {
        return false;
    }
    double c = a + GoldenRatio * (b - a);
    double e = b - (c - a);
    double valueAtC = valueAlong(c);
    double valueAtE = valueAlong(e);
    for(int i = 0; i < maxLineIterations && std::abs(b - a) > lineTolerance; ++i) {
        if(valueAtE > valueAtC) {
            b = e;
            e = c;
            valueAtE = valueAtC;
            c = a + GoldenRatio * (b - a);
            valueAtC = valueAlong(c);
        } else {
            a = c;
            c = e;
            valueAtC = valueAtE;
            e = b - GoldenRatio * (b - a);
            valueAtE = valueAlong(e);
        }
    }
    if(std::abs(b - a) > lineTolerance) {
        return false;
    }
    const double step = valueAtE > valueAtC ? c : e;
    lastStep = step;
    for(int i = 0; i < dimension; ++i) {
        x[i] += step * unitDirection[i];
    }
    return true;
}

template<class TFunction>
bool CConjugateGradientMinimumFinder<TFunction>::FindMinimum(const BObj::CArray<double>& start,
    double gradientThreshold)
{
    BObjAssert(start.Size() == dimension);
    BObjAssert(gradientThreshold > 0);
    start.CopyTo(x);
    BObjAssert(x.Size() == dimension);
    restartCounter = 0;
    previousGradientNorm = 0;
    for(int k = 0; k < maxIterations; ++k) {
        computeGradient();
        if(gradientNorm < gradientThreshold) {
            iterations = k + 1;
            return true;
        }
        bool restart = k == 0 || ++restartCounter > dimension;
        if(!restart) {
            BObjAssert(previousGradientNorm > 0);
            const double beta = (gradientNorm - dot(gradient, previousGradient)) / previousGradientNorm;
            if(beta <= 0) {
                restart = true;
            } else {
                for(int i = 0; i < dimension; ++i) {
                    direction[i] = beta * previousDirection[i] - gradient[i];
                }
                restart = !lineSearch(false);
            }
        }
        if(restart) {
            restartCounter = 0;
            for(int i = 0; i < dimension; ++i) {
                direction[i] = -gradient[i];
            }
            if(!lineSearch(true)) {
                iterations = k + 1;
                return false;
            }
        }
        gradient.CopyTo(previousGradient);
        previousGradientNorm = gradientNorm;
        direction.CopyTo(previousDirection);
    }
    iterations = maxIterations;
    return false;
}

} // namespace Image
