// Distances of the geometry family: exact squared distances of integer
// objects and squared distances of double objects.
#pragma once
#include "brioobj/Types.h"

namespace Zentrope::Geometry {

// A squared distance held as the exact fraction numerator / denominator; it
// stands for the distance sqrt(numerator / denominator). Distances between
// integer points have denominator 1, a point-to-line distance has
// (a·x + b·y + c)² over a² + b². The denominator is never 0.
class CDistance {
public:
    CDistance() noexcept = default;
    // A zero denominator is an internal error.
    CDistance(BObj::UINT64 numerator, BObj::UINT64 denominator = 1);

    BObj::UINT64 GetNumerator() const noexcept { return numerator; }
    BObj::UINT64 GetDenominator() const noexcept { return denominator; }

    // Exact by cross-multiplication when both products fit in 64 bits,
    // otherwise by the square roots in doubles.
    bool operator<(const CDistance& other) const noexcept;
    bool operator==(const CDistance& other) const noexcept;

    // The distance sqrt(numerator / denominator).
    explicit operator double() const noexcept;

private:
    BObj::UINT64 numerator = 0;
    BObj::UINT64 denominator = 1;
};

// The first when it is not less than the second, else the second.
inline const CDistance& Max(const CDistance& a, const CDistance& b) noexcept
{
    return a < b ? b : a;
}

// A squared distance of double objects.
class CFloatDistance {
public:
    CFloatDistance() noexcept = default;
    explicit CFloatDistance(double squaredDistance) noexcept : squared(squaredDistance) {}

    double GetSquared() const noexcept { return squared; }
    bool operator<(const CFloatDistance& other) const noexcept { return squared < other.squared; }
    // The distance is below d: squared < d·d.
    bool IsLessThan(double d) const noexcept { return squared < d * d; }

private:
    double squared = 0.0;
};

} // namespace Zentrope::Geometry
