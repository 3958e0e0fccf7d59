/*
 * Computes the 3x3 matrix that carries the first points projectively onto the second ones, paired
 * by index, first by linear least squares and then, on request, by damped iterations on a robust
 * cost. Both entry points work in coordinates normalised separately for each image, solve 8x8
 * systems with the same elimination, and return to the original coordinates through denormalise.
 * The refinement starts from the matrix it is given, so that must be filled beforehand, for
 * instance by the fit.
 */
#include "features/ProjectiveFit.h"
#include "math/ProjectiveEquations.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Image {

namespace {

// The ninth matrix entry is fixed at 1, which leaves eight unknowns; each pair constrains two
// coordinates, hence the minimum of four pairs.
constexpr int Unknowns = 8;
constexpr int MinPairs = 4;

using TMatrix = std::array<double, 9>;
using TSystem = std::array<std::array<double, Unknowns + 1>, Unknowns>;

// Row-major product; applied to a point, b acts first and a second.
TMatrix multiply(const TMatrix& a, const TMatrix& b)
{
    TMatrix r{};
    for(int i = 0; i < 3; ++i) {
        for(int j = 0; j < 3; ++j) {
            for(int k = 0; k < 3; ++k) {
                r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
            }
        }
    }
    return r;
}

// The similarity that moves the points' centroid to the origin and scales
// their mean distance from it to sqrt(2), and its inverse.
struct CNormalisation {
    double Scale = 1;
    double X = 0;
    double Y = 0;

    // Needs at least one point, since it divides by their count; both callers check the minimum
    // number of pairs first. For the corners (0,0), (4,0), (0,4), (4,4) the centroid is (2,2), the
    // mean distance 2 sqrt(2) and the scale 0.5, so (0,0) becomes (-1,-1).
    explicit CNormalisation(const BObj::CArray<CFeaturePoint>& points)
    {
        for(const CFeaturePoint& p : points) {
            X += p.Position.x;
            Y += p.Position.y;
        }
        X /= points.Size();
        Y /= points.Size();
        double distance = 0;
        for(const CFeaturePoint& p : points) {
            distance += std::hypot(p.Position.x - X, p.Position.y - Y);
        }
        distance /= points.Size();
        // Coinciding points have no spread, so the scale stays 1 instead of dividing by zero.
        Scale = distance > 0 ? std::sqrt(2.0) / distance : 1.0;
    }
    TMatrix Forward() const { return {Scale, 0, -Scale * X, 0, Scale, -Scale * Y, 0, 0, 1}; }
    TMatrix Back() const { return {1 / Scale, 0, X, 0, 1 / Scale, Y, 0, 0, 1}; }
    double NormalX(const CFeaturePoint& p) const { return Scale * (p.Position.x - X); }
    double NormalY(const CFeaturePoint& p) const { return Scale * (p.Position.y - Y); }
};

// Gaussian elimination with partial pivoting of a square system with its
// right-hand side in the last column; false when a pivot is negligible
// against the largest entry.
bool solve(TSystem system, std::array<double, Unknowns>& solution)
{
    double largest = 0;
    for(const auto& row : system) {
        for(int k = 0; k < Unknowns; ++k) {
            largest = std::max(largest, std::fabs(row[static_cast<std::size_t>(k)]));
        }
    }
    // Refuses a matrix of zeros or one with an infinite entry, for which the relative pivot test
    // below would mean nothing.
    if(!(largest > 0) || !std::isfinite(largest)) {
        return false;
    }
    for(std::size_t c = 0; c < Unknowns; ++c) {
        std::size_t pivot = c;
        for(std::size_t r = c + 1; r < Unknowns; ++r) {
            if(std::fabs(system[r][c]) > std::fabs(system[pivot][c])) {
                pivot = r;
            }
        }
        // The limit is relative, so it does not depend on the magnitude of the system: with a
        // largest entry of 100, a pivot of 1e-10 or less counts as singular.
        if(std::fabs(system[pivot][c]) <= 1e-12 * largest) {
            return false;
        }
        std::swap(system[c], system[pivot]);
        for(std::size_t r = c + 1; r < Unknowns; ++r) {
            const double f = system[r][c] / system[c][c];
            // Runs through the right-hand side column as well; the columns before c are already
            // eliminated.
            for(std::size_t k = c; k <= Unknowns; ++k) {
                system[r][k] -= f * system[c][k];
            }
        }
    }
    // Back substitution from the last unknown to the first, as each needs those after it. The
    // decrement inside the test lets the unsigned index run from 7 down to 0 without wrapping.
    for(std::size_t c = Unknowns; c-- > 0;) {
        double value = system[c][Unknowns];
        for(std::size_t k = c + 1; k < Unknowns; ++k) {
            value -= system[c][k] * solution[k];
        }
        solution[c] = value / system[c][c];
    }
    return std::all_of(solution.begin(), solution.end(), [](double v) { return std::isfinite(v); });
}

// The matrix through the normalisations, scaled to a last entry of 1; false
// when that entry vanishes.
bool denormalise(const TMatrix& normal, const CNormalisation& first, const CNormalisation& second, double* matrix)
{
    // Read from the right: first image to its normalised frame, through the fitted matrix, then
    // out to the second image.
    const TMatrix result = multiply(second.Back(), multiply(normal, first.Forward()));
    // The entry vanishes when the first image's origin maps to infinity, which no matrix with a
    // last entry of 1 can express. The negated comparison also refuses NaN.
    if(!(std::fabs(result[8]) > 1e-300)) {
        return false;
    }
    for(std::size_t k = 0; k < 9; ++k) {
        matrix[k] = result[k] / result[8];
    }
    // The output is already written when this fails, so callers pass a scratch array and copy it
    // on success.
    return std::all_of(matrix, matrix + 9, [](double v) { return std::isfinite(v); });
}

struct CNormalPair {
    // X and Y are the normalised first point, U and V the normalised second point it should map
    // to.
    double X, Y, U, V;
};

std::vector<CNormalPair> normalPairs(const BObj::CArray<CFeaturePoint>& first, const BObj::CArray<CFeaturePoint>& second,
                                     const CNormalisation& from, const CNormalisation& to)
{
    std::vector<CNormalPair> pairs;
    pairs.reserve(static_cast<std::size_t>(first.Size()));
    for(int k = 0; k < first.Size(); ++k) {
        pairs.push_back({from.NormalX(first[k]), from.NormalY(first[k]), to.NormalX(second[k]), to.NormalY(second[k])});
    }
    return pairs;
}

// The robust sum over the pairs, residuals of the normalised second image.
double robustCost(const std::vector<CNormalPair>& pairs, const std::array<double, Unknowns>& h, double scale)
{
    double cost = 0;
    for(const CNormalPair& p : pairs) {
        const double w = h[6] * p.X + h[7] * p.Y + 1;
        const double du = (h[0] * p.X + h[1] * p.Y + h[2]) / w - p.U;
        const double dv = (h[3] * p.X + h[4] * p.Y + h[5]) / w - p.V;
        const double r = std::sqrt(du * du + dv * dv);
        // Quadratic up to the scale and linear beyond it, with equal value and slope where they
        // meet, so outliers pull less: at scale 1 a residual of 3 costs 5, not 9.
        cost += r <= scale ? r * r : scale * (2 * r - scale);
    }
    // A vanishing denominator can make the sum infinite or NaN; the huge value then loses the
    // comparison against any finite cost.
    return std::isfinite(cost) ? cost : HUGE_VAL;
}

} // namespace

// Returns false for fewer than four pairs or a degenerate layout, and writes the matrix only on
// success.
bool FitProjectiveMatrix(const BObj::CArray<CFeaturePoint>& first, const BObj::CArray<CFeaturePoint>& second,
                         double* matrix)
{
    BObjAssert(first.Size() == second.Size());
    if(first.Size() < MinPairs) {
        return false;
    }
    const CNormalisation from(first);
    const CNormalisation to(second);
    // The projective equations of the normalised pairs, summed into their
    // normal equations.
    BObj::CArray<CFeaturePoint> normalFirst;
    BObj::CArray<CFeaturePoint> normalSecond;
    for(int k = 0; k < first.Size(); ++k) {
        CFeaturePoint p;
        p.Position = CFloatPoint{from.NormalX(first[k]), from.NormalY(first[k])};
        normalFirst.Add(p);
        p.Position = CFloatPoint{to.NormalX(second[k]), to.NormalY(second[k])};
        normalSecond.Add(p);
    }
    BObj::CArray<CProjectiveEquation> rows;
    BuildProjectiveTransformEquations(normalFirst, normalSecond, rows);
    TSystem normal{};
    for(const CProjectiveEquation& row : rows) {
        for(std::size_t i = 0; i < Unknowns; ++i) {
            // Column 8 gathers the right-hand side, so the sum over the rows yields the 8x9 system
            // that solve expects.
            for(std::size_t j = 0; j <= Unknowns; ++j) {
                normal[i][j] += row[i] * row[j];
            }
        }
    }
    std::array<double, Unknowns> h{};
    if(!solve(normal, h)) {
        return false;
    }
    double result[9] = {};
    if(!denormalise({h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], 1}, from, to, result)) {
        return false;
    }
    std::copy(result, result + 9, matrix);
    return true;
}

void RefineProjectiveMatrix(const BObj::CArray<CFeaturePoint>& first, const BObj::CArray<CFeaturePoint>& second,
                            int iterations, double robustScale, double* matrix)
{
    BObjAssert(first.Size() == second.Size());
    if(first.Size() < MinPairs || iterations <= 0) {
        return;
    }
    const CNormalisation from(first);
    const CNormalisation to(second);
    const std::vector<CNormalPair> pairs = normalPairs(first, second, from, to);
    TMatrix start{};
    std::copy(matrix, matrix + 9, start.begin());
    // The reverse of denormalise: it expresses the given matrix between the two normalised frames.
    const TMatrix normalStart = multiply(to.Forward(), multiply(start, from.Back()));
    if(!(std::fabs(normalStart[8]) > 1e-300)) {
        return;
    }
    std::array<double, Unknowns> h{};
    for(std::size_t k = 0; k < Unknowns; ++k) {
        // The cost and the derivatives assume a ninth entry of 1 in the denominator, so the start
        // is rescaled to it.
        h[k] = normalStart[k] / normalStart[8];
    }
    // The caller's scale is in second-image units while residuals are normalised; 3 units at a
    // normalisation scale of 0.5 become 1.5.
    const double scale = robustScale * to.Scale;
    double cost = robustCost(pairs, h, scale);
    if(cost == HUGE_VAL) {
        return;
    }
    // The damping carries over between iterations, so each one starts from the level that last
    // worked.
    double lambda = 1e-3;
    bool improved = false;
    for(int iteration = 0; iteration < iterations; ++iteration) {
        // The weighted normal equations of the linearised residuals: each
        // pair weighs 1 up to the scale and scale / r beyond it.
        TSystem system{};
        for(const CNormalPair& p : pairs) {
            const double w = h[6] * p.X + h[7] * p.Y + 1;
            const double u = (h[0] * p.X + h[1] * p.Y + h[2]) / w;
            const double v = (h[3] * p.X + h[4] * p.Y + h[5]) / w;
            const double du = u - p.U;
            const double dv = v - p.V;
            const double r = std::sqrt(du * du + dv * dv);
            const double weight = r <= scale ? 1.0 : scale / r;
            // Derivatives of u with respect to the eight entries; the last two are negative
            // because h[6] and h[7] act through the denominator w.
            const std::array<double, Unknowns> ju = {p.X / w, p.Y / w, 1 / w, 0, 0, 0, -u * p.X / w, -u * p.Y / w};
            const std::array<double, Unknowns> jv = {0, 0, 0, p.X / w, p.Y / w, 1 / w, -v * p.X / w, -v * p.Y / w};
            for(std::size_t i = 0; i < Unknowns; ++i) {
                for(std::size_t j = 0; j < Unknowns; ++j) {
                    system[i][j] += weight * (ju[i] * ju[j] + jv[i] * jv[j]);
                }
                // Accumulates the negative gradient, so the solution is a step to be added to h.
                system[i][Unknowns] -= weight * (ju[i] * du + jv[i] * dv);
            }
        }
        bool stepped = false;
        // Raises the damping tenfold until a step lowers the cost; larger damping means a shorter
        // step. An unsolvable system is treated like a rejected step.
        while(lambda < 1e10) {
            TSystem damped = system;
            for(std::size_t i = 0; i < Unknowns; ++i) {
                // Damping in proportion to the diagonal suits unknowns of different magnitude; the
                // floor keeps it effective where a diagonal entry is zero.
                damped[i][i] += lambda * std::max(system[i][i], 1e-12);
            }
            std::array<double, Unknowns> step{};
            if(solve(damped, step)) {
                std::array<double, Unknowns> next = h;
                for(std::size_t k = 0; k < Unknowns; ++k) {
                    next[k] += step[k];
                }
                const double nextCost = robustCost(pairs, next, scale);
                if(nextCost < cost) {
                    const double decrease = cost - nextCost;
                    h = next;
                    cost = nextCost;
                    lambda = std::max(lambda / 10, 1e-12);
                    stepped = true;
                    improved = true;
                    // A negligible gain ends the outer loop through its counter, since the break
                    // below leaves only the damping loop.
                    if(decrease <= 1e-14 * (1 + cost)) {
                        iteration = iterations;
                    }
                    break;
                }
            }
            lambda *= 10;
        }
        // No damping level lowered the cost, and repeating from the same h would change nothing.
        if(!stepped) {
            break;
        }
    }
    // Without an accepted step the caller's matrix stays exactly as given, free of rounding from
    // the trip through the normalised frames.
    if(improved) {
        double result[9] = {};
        if(denormalise({h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], 1}, from, to, result)) {
            std::copy(result, result + 9, matrix);
        }
    }
}

} // namespace Image
