// Processor features, Hamming distance and squared L2 distance: every form
// against the plain reference.
#include "math/CpuFeatures.h"
#include "math/HammingDistance.h"
#include "math/SquaredL2Distance.h"
#include "PreviousMathKernels.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace Image;
using BObj::BYTE;

namespace {

// A zero mask gives false, which is why the loops below test needed != 0 before asking.
bool Has(BObj::DWORD feature)
{
    return (GetCpuFeatureFlags() & feature) != 0;
}

// One entry per implementation, so that the same checks run over them all. needed is the feature
// bit a form depends on, and 0 means it runs without a check. The dispatching function is listed
// too, so whatever it selects is held to the same counts.
struct CHammingForm {
    const char* name;
    int (*count)(const BYTE*, const BYTE*, int);
    BObj::DWORD needed;
};

const CHammingForm HammingForms[] = {
    {"popcnt", &HammingDistanceForms::Popcnt, CF_POPCNT},
    {"ssse3", &HammingDistanceForms::Ssse3, CF_SSSE3},
    {"sse2", &HammingDistanceForms::Sse2, 0},
    {"plain", &HammingDistanceForms::Plain, 0},
    {"dispatch", &CalculateHammingDistance, 0},
};

// Slow reference that looks at one bit at a time and shares nothing with the forms it judges. Both
// vectors must hold at least length bytes.
int BitByBit(const std::vector<BYTE>& a, const std::vector<BYTE>& b, int length)
{
    int count = 0;
    for(int i = 0; i < length; i++) {
        for(int bit = 0; bit < 8; bit++) {
            count += ((a[i] ^ b[i]) >> bit) & 1;
        }
    }
    return count;
}

} // namespace

TEST(CpuFeaturesTest, FlagsComeFromTheFeatureWordReadOnce)
{
    const BObj::DWORD word = GetCpuFeatureFlags();
    EXPECT_EQ(word, ReadCpuFeatureFlags());
    EXPECT_EQ(word & ~0x3FFu, 0u) << "only bits 0..9 are defined";
    // The shift brings the feature bit down to 0 or 1 for the comparison; masking in place would
    // give 64 for bit 6, which is not equal to true.
    EXPECT_EQ(HasSse41, (word >> 6) & 1);
    EXPECT_EQ(HasSsse3, (word >> 4) & 1);
    EXPECT_EQ(HasPopcnt, (word >> 5) & 1);
#if defined(__x86_64__)
    // Every x86-64 processor has these.
    EXPECT_TRUE(Has(CF_MMX) && Has(CF_SSE) && Has(CF_SSE2));
    // The builtin returns an int whose nonzero value need not be 1, so it is turned into a bool
    // before the comparison.
    EXPECT_EQ(Has(CF_AVX2), static_cast<bool>(__builtin_cpu_supports("avx2")));
    EXPECT_EQ(Has(CF_POPCNT), static_cast<bool>(__builtin_cpu_supports("popcnt")));
    EXPECT_EQ(Has(CF_SSE41), static_cast<bool>(__builtin_cpu_supports("sse4.1")));
#endif
}

TEST(HammingDistanceTest, EveryFormCountsEveryByteOfEveryLength)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> byte(0, 255);
    // Unaligned starts: the strings begin one byte into their buffers.
    std::vector<BYTE> a(1 + 300);
    std::vector<BYTE> b(1 + 300);
    for(int length = 0; length <= 300; length++) {
        // The bytes before the start and after length are random as well, so a form that counted
        // them would very likely give a wrong sum.
        for(int i = 0; i <= 300; i++) {
            a[i] = static_cast<BYTE>(byte(random));
            b[i] = static_cast<BYTE>(byte(random));
        }
        // BitByBit indexes from 0, so it gets copies without the first byte, while the forms get
        // the unaligned addresses.
        std::vector<BYTE> a1(a.begin() + 1, a.end());
        std::vector<BYTE> b1(b.begin() + 1, b.end());
        const int expected = BitByBit(a1, b1, length);
        for(const CHammingForm& form : HammingForms) {
            // Running a form on a processor without its instructions would end the whole test
            // process with an illegal instruction.
            if(form.needed != 0 && !Has(form.needed)) {
                continue;
            }
            ASSERT_EQ(form.count(a.data() + 1, b.data() + 1, length), expected) << form.name << " length " << length;
        }
    }
}

TEST(HammingDistanceTest, KnownStrings)
{
    std::vector<BYTE> zeros(32, 0);
    std::vector<BYTE> ones(32, 0xFF);
    std::vector<BYTE> oneBit(32, 0);
    // The differing bit sits in the last of the 32 bytes, so a form that stops early returns 0
    // instead of 1.
    oneBit[31] = 0x10;
    for(const CHammingForm& form : HammingForms) {
        if(form.needed != 0 && !Has(form.needed)) {
            continue;
        }
        SCOPED_TRACE(form.name);
        EXPECT_EQ(form.count(zeros.data(), ones.data(), 16), 128);
        EXPECT_EQ(form.count(ones.data(), ones.data(), 32), 0);
        EXPECT_EQ(form.count(zeros.data(), oneBit.data(), 32), 1);
        EXPECT_EQ(form.count(zeros.data(), ones.data(), -16), 0);
    }
}

TEST(SquaredL2DistanceTest, EveryFormEqualsThePlainReference)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-100, 100);
    for(int length = 0; length <= 131; length++) {
        std::vector<float> a(length + 1);
        std::vector<float> b(length + 1);
        for(int i = 0; i <= length; i++) {
            a[i] = value(random);
            b[i] = value(random);
        }
        // Unaligned loads: start one float in.
        const float expected = CalculateSquaredL2DistancePlain(a.data() + 1, b.data() + 1, length);
        double exact = 0;
        for(int i = 1; i <= length; i++) {
            // The difference is taken in float and only then widened. The square of a float is
            // exact in double, so this sum is nearly free of the rounding that a float
            // accumulation adds.
            exact += static_cast<double>(a[i] - b[i]) * (a[i] - b[i]);
        }
        ASSERT_NEAR(expected, exact, 1e-5 * exact + 1e-6) << length;
        // This asks for equality, not nearness. Floating-point addition is not associative, so a
        // form that grouped its terms differently from the plain one could fail here.
        ASSERT_EQ(CalculateSquaredL2DistanceSse(a.data() + 1, b.data() + 1, length), expected) << length;
        ASSERT_EQ(CalculateSquaredL2Distance(a.data() + 1, b.data() + 1, length), expected) << length;
        if(HasSse41) {
            ASSERT_EQ(CalculateSquaredL2DistanceSse41(a.data() + 1, b.data() + 1, length), expected) << length;
        }
    }
}

TEST(SquaredL2DistanceTest, ShortAndEmptyVectors)
{
    const float a[7] = {1, 2, 3, 4, 5, 6, 7};
    const float b[7] = {0, 0, 0, 0, 0, 0, 0};
    // One group of four (30) and three single elements (25 + 36 + 49).
    EXPECT_EQ(CalculateSquaredL2Distance(a, b, 7), 140.0f);
    EXPECT_EQ(CalculateSquaredL2Distance(a, b, 0), 0.0f);
    EXPECT_EQ(CalculateSquaredL2Distance(a, b, -3), 0.0f);
}

namespace {

BObj::DWORD Bits(float value)
{
    // Bit patterns are stricter than ==, which treats 0.0 and -0.0 as equal, and they also let two
    // identical NaNs match, which == never does. memcpy reads the representation without breaking
    // the aliasing rules.
    BObj::DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Values of one kind for the bit-identity comparison: the kinds reach the
// wide-range, zero, subnormal, overflowing and non-finite cases.
enum class TL2Values { Uniform, Descriptor, WideRange, Equal, Subnormal, Huge, NonFinite };

void FillL2(std::mt19937& random, TL2Values kind, std::vector<float>& a, std::vector<float>& b)
{
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-60, 60);
    // a must not be empty, or size() - 1 would wrap to a huge index, and b must be at least as
    // long as a. The caller allocates length + offset + 1 elements, which is 1 even for length 0
    // at offset 0.
    std::uniform_int_distribution<std::size_t> anyIndex(0, a.size() - 1);
    for(std::size_t i = 0; i < a.size(); i++) {
        switch(kind) {
        case TL2Values::Uniform:
            a[i] = 100 * unit(random);
            b[i] = 100 * unit(random);
            break;
        case TL2Values::Descriptor:
            a[i] = std::abs(unit(random));
            // About a quarter of the elements are equal, which mixes exact zeros into the sum.
            b[i] = random() % 4 == 0 ? a[i] : std::abs(unit(random));
            break;
        case TL2Values::WideRange:
            // A difference can reach 2^61 and its square 2^122, still below the float limit of
            // 2^128, next to terms that are vanishingly small.
            a[i] = std::ldexp(unit(random), exponent(random));
            b[i] = std::ldexp(unit(random), exponent(random));
            break;
        case TL2Values::Equal:
            a[i] = unit(random);
            b[i] = random() % 16 == 0 ? unit(random) : a[i];
            break;
        case TL2Values::Subnormal:
            // The smallest normal float is 2^-126, so these values are subnormal and their squares
            // underflow to 0. About one b in eight is of ordinary size, which mixes both kinds.
            a[i] = std::ldexp(unit(random), -140);
            b[i] = random() % 8 == 0 ? unit(random) : std::ldexp(unit(random), -145);
            break;
        case TL2Values::Huge:
            // A difference can reach 2e19, whose square 4e38 exceeds the float maximum of about
            // 3.4e38, so terms or sums may become infinite.
            a[i] = 1e19f * unit(random);
            b[i] = 1e19f * unit(random);
            break;
        case TL2Values::NonFinite:
            a[i] = unit(random);
            b[i] = unit(random);
            break;
        }
    }
    if(kind == TL2Values::NonFinite) {
        const float special[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
        // Set after the loop so that a single element is non-finite. The index is drawn from the
        // whole buffer, so it can also fall outside the compared part, and the sum then stays
        // finite.
        a[anyIndex(random)] = special[random() % 4];
    }
}

} // namespace

// The forms give the bits of the forms they replaced, for lengths with and
// without a remainder of the vector width, from pointers at every float offset.
TEST(SquaredL2DistanceTest, BitIdenticalToThePreviousForms)
{
    std::mt19937 random(23);
    const TL2Values kinds[] = {TL2Values::Uniform, TL2Values::Descriptor, TL2Values::WideRange, TL2Values::Equal,
        TL2Values::Subnormal, TL2Values::Huge, TL2Values::NonFinite};
    std::vector<int> lengths = {0, 1, 2, 3, 4, 5, 7, 8, 31, 32, 33, 64, 127, 128, 129, 255, 256, 1000, 4099};
    for(int i = 0; i < 40; i++) {
        lengths.push_back(static_cast<int>(random() % 300));
    }
    for(const TL2Values kind : kinds) {
        for(const int length : lengths) {
            // Offsets 0 to 7 move the start by up to 28 bytes, which covers each float position
            // within a 32-byte block.
            const int offset = static_cast<int>(random() % 8);
            std::vector<float> a(length + offset + 1);
            std::vector<float> b(length + offset + 1);
            FillL2(random, kind, a, b);
            const float* p = a.data() + offset;
            const float* q = b.data() + offset;
            const auto message = [&] {
                return ::testing::Message() << "kind " << static_cast<int>(kind) << " length " << length
                                            << " offset " << offset;
            };
            const float plain = Previous::CalculateSquaredL2DistancePlain(p, q, length);
            const float sse = Previous::CalculateSquaredL2DistanceSse(p, q, length);
            ASSERT_EQ(Bits(CalculateSquaredL2DistancePlain(p, q, length)), Bits(plain)) << message();
            ASSERT_EQ(Bits(CalculateSquaredL2DistanceSse(p, q, length)), Bits(sse)) << message();
            // The dispatching function has to give the SSE4.1 result where HasSse41 is set and the
            // SSE result otherwise.
            float dispatched = sse;
            if(HasSse41) {
                dispatched = Previous::CalculateSquaredL2DistanceSse41(p, q, length);
                ASSERT_EQ(Bits(CalculateSquaredL2DistanceSse41(p, q, length)), Bits(dispatched)) << message();
            }
            ASSERT_EQ(Bits(CalculateSquaredL2Distance(p, q, length)), Bits(dispatched)) << message();
        }
    }
}

// Sums whose one-by-one accumulation rounds: a huge first group and small
// ones after it, where an exact reordering would not hold.
TEST(SquaredL2DistanceTest, RoundingAccumulationKeepsItsOrder)
{
    std::vector<float> a(128, 1.0f);
    const std::vector<float> b(128, 0.0f);
    a[0] = 1e9f;
    for(int i = 4; i < 128; i += 4) {
        // i = 4 gives about 1.0000004, some three float steps above 1, so the small terms differ
        // in their last bits.
        a[i] = 1.0f + static_cast<float>(i) * 1e-7f;
    }
    const float expected = Previous::CalculateSquaredL2DistanceSse(a.data(), b.data(), 128);
    EXPECT_EQ(Bits(CalculateSquaredL2DistanceSse(a.data(), b.data(), 128)), Bits(expected));
    EXPECT_EQ(Bits(CalculateSquaredL2Distance(a.data(), b.data(), 128)),
        Bits(HasSse41 ? Previous::CalculateSquaredL2DistanceSse41(a.data(), b.data(), 128) : expected));
}
