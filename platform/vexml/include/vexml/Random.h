// CRandom: a seeded generator of pseudo-random numbers. The same seed gives
// the same sequence on every machine.
#pragma once
#include "vexml/Export.h"
#include <cstdint>

namespace VexML {

class VEXML_EXPORT CRandom {
public:
    explicit CRandom(unsigned int seed = 0xBADF00D);

    void Reset(unsigned int seed);
    // The next 32 random bits.
    unsigned int Next();
    // Uniform in [min, max).
    double Uniform(double min, double max);
    // Uniform in [min, max]; internal error when max < min.
    int UniformInt(int min, int max);
    // Normal with the given mean and standard deviation.
    double Normal(double mean, double sigma);

private:
    std::uint64_t state[2];
    bool hasSpareNormal = false;
    double spareNormal = 0;
};

} // namespace VexML
