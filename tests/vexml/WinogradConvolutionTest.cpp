// The engine's 3 x 3 convolutions of unit strides over many channels and
// filters (computed by minimal filtering on processors with AVX2 and FMA)
// against the direct sum in double precision: odd and even sides, one-row
// and one-pixel outputs, uneven padding, channel and filter counts that are
// no whole number of vectors, blocks of tiles that cross objects, and one,
// three and all threads.
#include "TestSupport.h"
#include "support/BlasThreads.h"
#include "vexml/MathEngine.h"
#include "brioobj/System.h"
#include <cblas.h>
#include <algorithm>
#include <cmath>

using namespace VexML;
using namespace VexMLTest;

namespace {

struct CWinogradCase {
    const char* Name;
    int Objects, Height, Width, Channels, Filters, PaddingHeight, PaddingWidth;
    bool WithFreeTerms;
};

// Each case but the last has at least 128 tiles of 2 x 2 outputs.
const CWinogradCase Cases[] = {
    {"odd sides, padding 1", 1, 23, 25, 32, 16, 1, 1, true},
    {"even sides, no padding, 40 channels, 20 filters", 2, 20, 24, 40, 20, 0, 0, false},
    {"uneven padding, 33 channels, 17 filters, batch 3", 3, 15, 14, 33, 17, 1, 0, true},
    {"one output row", 1, 1, 255, 32, 16, 1, 1, true},
    {"one output column, no padding", 2, 130, 3, 48, 24, 0, 0, true},
    // Blocks of tiles that end inside an object.
    {"batch 4 of 13 x 9, blocks across objects", 4, 13, 9, 32, 16, 1, 1, true},
    // Many blocks of tiles for the threads to share.
    {"40 x 37, 64 -> 64", 1, 40, 37, 64, 64, 1, 1, true},
    {"96 channels, 48 filters, padding 2", 1, 24, 17, 96, 48, 2, 2, false},
    // Too few tiles to transform the filters for: the shifted rows.
    {"one pixel", 1, 1, 1, 64, 32, 1, 1, true},
};

CConvReference SettingsOf(const CWinogradCase& c)
{
    return CConvReference::Of(3, 3, 1, 1, c.PaddingHeight, c.PaddingWidth, 1, 1);
}

std::vector<float> Convolve(IMathEngine& engine, const CWinogradCase& c, const std::vector<float>& input,
    const std::vector<float>& filter, const std::vector<float>& freeTerms)
{
    const CConvReference r = SettingsOf(c);
    CConvolutionDesc desc;
    desc.Input = ImageDesc(c.Objects, c.Height, c.Width, c.Channels);
    desc.Filter = ImageDesc(c.Filters, 3, 3, c.Channels);
    desc.Output = ImageDesc(c.Objects, r.OutputHeight(c.Height), r.OutputWidth(c.Width), c.Filters);
    desc.PaddingHeight = c.PaddingHeight;
    desc.PaddingWidth = c.PaddingWidth;
    const BObj::CPtr<CDnnBlob> inputBlob = BlobOf(engine, desc.Input, input);
    const BObj::CPtr<CDnnBlob> filterBlob = BlobOf(engine, desc.Filter, filter);
    const BObj::CPtr<CDnnBlob> freeTermBlob =
        c.WithFreeTerms ? BlobOf(engine, ImageDesc(1, 1, 1, c.Filters), freeTerms) : nullptr;
    const CFloatHandle freeTermData = freeTermBlob != nullptr ? freeTermBlob->GetData<float>() : CFloatHandle();
    // Stale values that every output must overwrite.
    const BObj::CPtr<CDnnBlob> output =
        BlobOf(engine, desc.Output, std::vector<float>(static_cast<std::size_t>(desc.Output.BlobSize()), 7.0f));
    engine.BlobConvolution(desc, inputBlob->GetData<float>(), filterBlob->GetData<float>(),
        freeTermBlob != nullptr ? &freeTermData : nullptr, output->GetData<float>());
    return ValuesOf(*output);
}

// Integers in [-range, range].
std::vector<float> SmallIntegers(int count, unsigned seed, int range)
{
    std::vector<float> values = RandomValues(count, seed);
    for(float& value : values) {
        value = std::round(value * static_cast<float>(range));
    }
    return values;
}

} // namespace

// With inputs and weights in [-1, 1], a transformed patch value is a sum of
// four inputs (at most 4), a transformed weight a sum of nine weights with
// factors 1/4, 1/2 or 1 (at most 2.25), so each of the 16 channel sums is at
// most 9 C in magnitude and an output, a signed sum of nine of them, gathers
// at most 81 C of magnitudes. Each value passes through at most C + 10
// roundings of unit 2^-24 (the C multiply-adds of its channel sum, two in each
// transform, three in the output sums and one with the free term), so the
// output is within (C + 10) 2^-24 x 81 C (plus 2^-24 for the free term) of
// the exact sum.
TEST(WinogradConvolutionTest, MatchesDirectSumWithinTheRoundingBound)
{
    const int processors = BObj::GetLogicalProcessorsCount();
    for(const int threads : {1, 3, processors}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const TestSupport::CBlasThreads setting(threads);
        const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
        unsigned seed = 500;
        for(const CWinogradCase& c : Cases) {
            SCOPED_TRACE(c.Name);
            const std::vector<float> input = RandomValues(c.Objects * c.Height * c.Width * c.Channels, seed++);
            const std::vector<float> filter = RandomValues(c.Filters * 9 * c.Channels, seed++);
            const std::vector<float> freeTerms = c.WithFreeTerms ? RandomValues(c.Filters, seed++) : std::vector<float>();
            const double unit = std::ldexp(1.0, -24);
            const float tolerance = static_cast<float>((c.Channels + 10) * unit * 81.0 * c.Channels + 2 * unit);
            ExpectNear(SettingsOf(c).Compute(input, c.Objects, c.Height, c.Width, c.Channels, filter, c.Filters,
                           freeTerms),
                Convolve(*engine, c, input, filter, freeTerms), tolerance);
        }
    }
}

// Integers in [-8, 8]: transformed patch values are integers of at most 32,
// transformed weights quarters of at most 18, so every product is a quarter
// of at most 576, every channel sum (64 channels at most) one of at most
// 2^16 and every partial sum of an output one below 2^19: quarters below
// 2^21 are exact in float, so the outputs are the exact sums.
TEST(WinogradConvolutionTest, IntegerValuesGiveTheExactSums)
{
    const int processors = BObj::GetLogicalProcessorsCount();
    for(const int threads : {1, processors}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const TestSupport::CBlasThreads setting(threads);
        const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
        unsigned seed = 900;
        for(const CWinogradCase& c : Cases) {
            if(c.Channels > 64) {
                continue;
            }
            SCOPED_TRACE(c.Name);
            const std::vector<float> input = SmallIntegers(c.Objects * c.Height * c.Width * c.Channels, seed++, 8);
            const std::vector<float> filter = SmallIntegers(c.Filters * 9 * c.Channels, seed++, 8);
            const std::vector<float> freeTerms =
                c.WithFreeTerms ? SmallIntegers(c.Filters, seed++, 8) : std::vector<float>();
            const std::vector<float> expected =
                SettingsOf(c).Compute(input, c.Objects, c.Height, c.Width, c.Channels, filter, c.Filters, freeTerms);
            const std::vector<float> actual = Convolve(*engine, c, input, filter, freeTerms);
            ASSERT_EQ(expected.size(), actual.size());
            for(std::size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(expected[i], actual[i]) << "at " << i;
            }
        }
    }
}
