#include "vexml/Random.h"
#include "brioobj/Errors.h"
#include <cmath>
#include <numbers>

namespace VexML {

namespace {

// Spreads a seed over 64 bits (the finaliser of a well-known mixing step).
std::uint64_t mix(std::uint64_t& x)
{
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

} // namespace

CRandom::CRandom(unsigned int seed)
{
    Reset(seed);
}

void CRandom::Reset(unsigned int seed)
{
    std::uint64_t x = seed;
    state[0] = mix(x);
    state[1] = mix(x);
    if(state[0] == 0 && state[1] == 0) {
        state[1] = 1;
    }
    hasSpareNormal = false;
    spareNormal = 0;
}

// A 128-bit xor-shift-rotate generator; the high 32 bits of each step.
unsigned int CRandom::Next()
{
    const std::uint64_t s0 = state[0];
    std::uint64_t s1 = state[1];
    const std::uint64_t result = s0 + s1;
    s1 ^= s0;
    state[0] = rotl(s0, 24) ^ s1 ^ (s1 << 16);
    state[1] = rotl(s1, 37);
    return static_cast<unsigned int>(result >> 32);
}

double CRandom::Uniform(double min, double max)
{
    // 53 random bits as a fraction in [0, 1).
    const std::uint64_t high = Next();
    const std::uint64_t low = Next();
    const double unit = static_cast<double>(((high << 32) | low) >> 11) / 9007199254740992.0;
    return min + (max - min) * unit;
}

int CRandom::UniformInt(int min, int max)
{
    BObjAssert(min <= max);
    const std::uint64_t range = static_cast<std::uint64_t>(static_cast<long long>(max) - min) + 1;
    const std::uint64_t value = ((static_cast<std::uint64_t>(Next()) << 32) | Next()) % range;
    return static_cast<int>(static_cast<long long>(min) + static_cast<long long>(value));
}

// The polar form of the Box-Muller transform; the second value of a pair is
// kept for the next call.
double CRandom::Normal(double mean, double sigma)
{
    if(hasSpareNormal) {
        hasSpareNormal = false;
        return mean + sigma * spareNormal;
    }
    double u = 0;
    double v = 0;
    double s = 0;
    do {
        u = Uniform(-1, 1);
        v = Uniform(-1, 1);
        s = u * u + v * v;
    } while(s >= 1 || s == 0);
    const double factor = std::sqrt(-2 * std::log(s) / s);
    spareNormal = v * factor;
    hasSpareNormal = true;
    return mean + sigma * u * factor;
}

} // namespace VexML
