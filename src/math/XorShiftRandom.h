// A 64-bit xorshift generator of uniform integers and doubles, for
// reproducible random choices. The owner seeds it and keeps it on its thread.
#pragma once
#include "brioobj/Errors.h"
#include <climits>

namespace Image {

class CXorShiftRandom {
public:
    // Zero is the fixed point of the xorshift step, from which no draw would
    // ever end: a zero seed is an internal error.
    explicit CXorShiftRandom(BObj::UINT64 seed) : state(seed) { BObjAssert(seed != 0); }

    BObj::UINT64 GetState() const { return state; }

    // Uniform in [min, max]; requires min <= max and max - min + 1 <= INT_MAX.
    int NextInt(int min, int max)
    {
        const BObj::INT64 range = static_cast<BObj::INT64>(max) - min + 1;
        BObjAssert(min <= max && range <= INT_MAX);
        const BObj::UINT64 bucket = ~BObj::UINT64(0) / static_cast<BObj::UINT64>(range);
        BObj::UINT64 r = 0;
        do {
            advance();
            r = (state - 1) / bucket;
        } while(static_cast<BObj::INT64>(static_cast<int>(static_cast<BObj::DWORD>(r))) >= range);
        return static_cast<int>(static_cast<BObj::INT64>(r) + min);
    }

    // Uniform in [min, max]; max itself can come out, by rounding.
    double NextDouble(double min, double max)
    {
        advance();
        return (static_cast<double>(state - 1) * (max - min)) * 5.421010862427522e-20 + min;
    }

private:
    BObj::UINT64 state;

    void advance()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
    }
};

} // namespace Image
