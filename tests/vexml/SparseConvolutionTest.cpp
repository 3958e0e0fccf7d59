// The engine's sparse convolution on both sides of its choice: filters with
// many stored weights whose shape minimal filtering serves go through the
// dense filter's minimal filtering, the others through the stored weights
// alone. Both against the direct sum in double precision within their
// rounding bounds, at one, three and all threads; outputs of bands of rows
// that end inside an object and cross objects.
#include "TestSupport.h"
#include "support/BlasThreads.h"
#include "vexml/MathEngine.h"
#include "brioobj/System.h"
#include <cblas.h>
#include <cmath>
#include <cstring>

using namespace VexML;
using namespace VexMLTest;

namespace {

struct CSparseCase {
    const char* Name;
    int Objects, Height, Width, Channels, Filters, FilterHeight, FilterWidth, PaddingHeight, PaddingWidth;
    // Weights kept out of a hundred.
    int Kept;
    // Whether the dense filter's minimal filtering computes it: a 3 x 3
    // filter of at least 32 channels and 16 filters over at least 128 tiles
    // of 2 x 2 outputs, with more than a sixth of its weights kept.
    bool MinimalFiltering;
};

const CSparseCase Cases[] = {
    {"3x3 64 -> 32, 30% kept, batch 2", 2, 20, 22, 64, 32, 3, 3, 1, 1, 30, true},
    {"3x3 40 -> 20, 60% kept, no padding", 1, 30, 25, 40, 20, 3, 3, 0, 0, 60, true},
    {"3x3 64 -> 32, 10% kept", 2, 20, 22, 64, 32, 3, 3, 1, 1, 10, false},
    {"3x3 40 -> 20, 12% kept, no padding", 1, 30, 25, 40, 20, 3, 3, 0, 0, 12, false},
    // Too few filters for minimal filtering, however many weights are kept.
    {"3x3 48 -> 8, 50% kept", 1, 24, 26, 48, 8, 3, 3, 1, 1, 50, false},
    // Bands of one output row (128 channels of 300 pixels fill the planes'
    // share of the cache), a window taller than wide.
    {"5x3 128 -> 12 on 300 pixels a row, 30% kept", 1, 9, 300, 128, 12, 5, 3, 2, 1, 30, false},
    // Bands of four rows: the last one of each object shorter.
    {"3x3 96 -> 24, 10% kept, batch 3 of 13 rows", 3, 13, 200, 96, 24, 3, 3, 1, 1, 10, false},
};

CConvReference SettingsOf(const CSparseCase& c)
{
    return CConvReference::Of(c.FilterHeight, c.FilterWidth, 1, 1, c.PaddingHeight, c.PaddingWidth, 1, 1);
}

int WindowOf(const CSparseCase& c)
{
    return c.FilterHeight * c.FilterWidth * c.Channels;
}

// A smooth picture, unevenly lit, with noise, in [-1, 1].
std::vector<float> Picture(const CSparseCase& c, unsigned seed)
{
    const std::vector<float> noise = RandomValues(c.Objects * c.Height * c.Width * c.Channels, seed);
    std::vector<float> input(noise.size());
    std::size_t i = 0;
    for(int b = 0; b < c.Objects; ++b) {
        for(int y = 0; y < c.Height; ++y) {
            for(int x = 0; x < c.Width; ++x) {
                for(int ch = 0; ch < c.Channels; ++ch, ++i) {
                    const float light = 0.4f + 0.5f * static_cast<float>(x) / static_cast<float>(c.Width);
                    input[i] = light * std::sin(0.3f * static_cast<float>(y + b) + 0.1f * static_cast<float>(ch))
                        + 0.1f * noise[i];
                }
            }
        }
    }
    return input;
}

// Weights in [-1, 1], `kept` out of a hundred of them non-zero.
std::vector<float> Weights(const CSparseCase& c, unsigned seed)
{
    std::vector<float> weights = RandomValues(c.Filters * WindowOf(c), seed);
    for(std::size_t i = 0; i < weights.size(); ++i) {
        const unsigned v = (static_cast<unsigned>(i) * 2654435761u + seed) >> 9;
        weights[i] = static_cast<int>(v % 100) < c.Kept ? (weights[i] >= 0 ? 0.05f : -0.05f) + 0.95f * weights[i] : 0.0f;
    }
    return weights;
}

CConvolutionDesc DescOf(const CSparseCase& c)
{
    const CConvReference r = SettingsOf(c);
    CConvolutionDesc desc;
    desc.Input = ImageDesc(c.Objects, c.Height, c.Width, c.Channels);
    desc.Filter = ImageDesc(c.Filters, c.FilterHeight, c.FilterWidth, c.Channels);
    desc.Output = ImageDesc(c.Objects, r.OutputHeight(c.Height), r.OutputWidth(c.Width), c.Filters);
    desc.PaddingHeight = c.PaddingHeight;
    desc.PaddingWidth = c.PaddingWidth;
    return desc;
}

// The stored weights of the dense filter (its non-zero values, row by row).
struct CStoredWeights {
    std::vector<int> Rows;
    std::vector<int> Columns;
    std::vector<float> Values;
};

CStoredWeights StoredOf(const std::vector<float>& weights, int filters, int window)
{
    CStoredWeights stored;
    stored.Rows.push_back(0);
    for(int f = 0; f < filters; ++f) {
        for(int k = 0; k < window; ++k) {
            const float w = weights[static_cast<std::size_t>(f) * window + k];
            if(w != 0.0f) {
                stored.Columns.push_back(k);
                stored.Values.push_back(w);
            }
        }
        stored.Rows.push_back(static_cast<int>(stored.Columns.size()));
    }
    return stored;
}

std::vector<float> SparseConvolve(IMathEngine& engine, const CSparseCase& c, const std::vector<float>& input,
    const CStoredWeights& stored, const std::vector<float>& freeTerms)
{
    const CConvolutionDesc desc = DescOf(c);
    const BObj::CPtr<CDnnBlob> inputBlob = BlobOf(engine, desc.Input, input);
    const BObj::CPtr<CDnnBlob> rows = CDnnBlob::CreateVector(engine, CT_Int, static_cast<int>(stored.Rows.size()));
    rows->CopyFrom(stored.Rows.data());
    const int count = static_cast<int>(stored.Values.size());
    const BObj::CPtr<CDnnBlob> columns = CDnnBlob::CreateVector(engine, CT_Int, count);
    columns->CopyFrom(stored.Columns.data());
    const BObj::CPtr<CDnnBlob> values = BlobOf(engine, ImageDesc(1, 1, 1, count), stored.Values);
    const BObj::CPtr<CDnnBlob> terms = BlobOf(engine, ImageDesc(1, 1, 1, c.Filters), freeTerms);
    const CFloatHandle termData = terms->GetData<float>();
    CSparseMatrixDesc filter;
    filter.ElementCount = count;
    filter.Rows = rows->GetData<int>();
    filter.Columns = columns->GetData<int>();
    filter.Values = values->GetData<float>();
    // Stale values that every output must overwrite.
    const BObj::CPtr<CDnnBlob> output =
        BlobOf(engine, desc.Output, std::vector<float>(static_cast<std::size_t>(desc.Output.BlobSize()), 7.0f));
    engine.BlobSparseConvolution(desc, inputBlob->GetData<float>(), filter, &termData, output->GetData<float>());
    return ValuesOf(*output);
}

std::vector<float> DenseConvolve(IMathEngine& engine, const CSparseCase& c, const std::vector<float>& input,
    const std::vector<float>& weights, const std::vector<float>& freeTerms)
{
    const CConvolutionDesc desc = DescOf(c);
    const BObj::CPtr<CDnnBlob> inputBlob = BlobOf(engine, desc.Input, input);
    const BObj::CPtr<CDnnBlob> filter = BlobOf(engine, desc.Filter, weights);
    const BObj::CPtr<CDnnBlob> terms = BlobOf(engine, ImageDesc(1, 1, 1, c.Filters), freeTerms);
    const CFloatHandle termData = terms->GetData<float>();
    const BObj::CPtr<CDnnBlob> output =
        BlobOf(engine, desc.Output, std::vector<float>(static_cast<std::size_t>(desc.Output.BlobSize()), 7.0f));
    engine.BlobConvolution(desc, inputBlob->GetData<float>(), filter->GetData<float>(), &termData,
        output->GetData<float>());
    return ValuesOf(*output);
}

// Each output summed over the filter's stored weights in the order of
// channel, window row and window column with fused multiply-adds, from zero,
// then the free term added.
std::vector<float> SumsInChannelOrder(const CSparseCase& c, const std::vector<float>& input,
    const std::vector<float>& weights, const std::vector<float>& freeTerms)
{
    const CConvReference r = SettingsOf(c);
    const int oh = r.OutputHeight(c.Height);
    const int ow = r.OutputWidth(c.Width);
    const int window = WindowOf(c);
    std::vector<float> sums;
    for(int b = 0; b < c.Objects; ++b) {
        for(int y = 0; y < oh; ++y) {
            for(int x = 0; x < ow; ++x) {
                for(int f = 0; f < c.Filters; ++f) {
                    float sum = 0.0f;
                    for(int ch = 0; ch < c.Channels; ++ch) {
                        for(int dy = 0; dy < c.FilterHeight; ++dy) {
                            for(int dx = 0; dx < c.FilterWidth; ++dx) {
                                const float w = weights[static_cast<std::size_t>(f) * window
                                    + (dy * c.FilterWidth + dx) * c.Channels + ch];
                                if(w == 0.0f) {
                                    continue;
                                }
                                const int sy = y + dy - c.PaddingHeight;
                                const int sx = x + dx - c.PaddingWidth;
                                const float value = sy < 0 || sy >= c.Height || sx < 0 || sx >= c.Width ? 0.0f
                                    : input[((static_cast<std::size_t>(b) * c.Height + sy) * c.Width + sx) * c.Channels
                                        + ch];
                                sum = std::fma(w, value, sum);
                            }
                        }
                    }
                    sums.push_back(sum + freeTerms[f]);
                }
            }
        }
    }
    return sums;
}

int DifferentBits(const std::vector<float>& expected, const std::vector<float>& actual)
{
    EXPECT_EQ(expected.size(), actual.size());
    int different = 0;
    for(std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
        different += std::memcmp(&expected[i], &actual[i], sizeof(float)) != 0 ? 1 : 0;
    }
    return different;
}

} // namespace

// Inputs and weights are in [-1, 1]. Through the stored weights, an output
// is a sum of at most n products (n the filter's stored weights), each
// multiply-add rounding once with unit 2^-24 on partial sums of at most n in
// magnitude, and one rounding with the free term: within (n + 2) (n + 1)
// 2^-24 of the exact sum. Through minimal filtering, the bound of its own
// tests: (C + 10) 2^-24 x 81 C + 2^-24 x 2 for C channels.
TEST(SparseConvolutionTest, BothWaysMatchTheDirectSumWithinTheirRoundingBounds)
{
    const bool fusedMultiplyAdds = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    const int processors = BObj::GetLogicalProcessorsCount();
    for(const int threads : {1, 3, processors}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const TestSupport::CBlasThreads setting(threads);
        const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
        unsigned seed = 700;
        for(const CSparseCase& c : Cases) {
            SCOPED_TRACE(c.Name);
            const std::vector<float> input = Picture(c, seed++);
            const std::vector<float> weights = Weights(c, seed++);
            const std::vector<float> freeTerms = RandomValues(c.Filters, seed++);
            const CStoredWeights stored = StoredOf(weights, c.Filters, WindowOf(c));
            int most = 0;
            for(int f = 0; f < c.Filters; ++f) {
                most = std::max(most, stored.Rows[static_cast<std::size_t>(f) + 1] - stored.Rows[static_cast<std::size_t>(f)]);
            }
            // The share of kept weights of a case of minimal filtering's
            // shapes is on its side of a sixth.
            if(c.FilterHeight == 3 && c.Filters >= 16) {
                ASSERT_EQ(c.MinimalFiltering, stored.Values.size() * 6 > weights.size());
            }
            const std::vector<float> output = SparseConvolve(*engine, c, input, stored, freeTerms);
            const double unit = std::ldexp(1.0, -24);
            const double bound = c.MinimalFiltering ? (c.Channels + 10) * unit * 81.0 * c.Channels + 2 * unit
                                                    : (most + 2.0) * (most + 1.0) * unit;
            ExpectNear(SettingsOf(c).Compute(input, c.Objects, c.Height, c.Width, c.Channels, weights, c.Filters,
                           freeTerms),
                output, static_cast<float>(bound));
            if(c.MinimalFiltering) {
                // The dense layer's own result on the same weights, bit for bit.
                EXPECT_EQ(0, DifferentBits(DenseConvolve(*engine, c, input, weights, freeTerms), output));
            } else if(fusedMultiplyAdds) {
                EXPECT_EQ(0, DifferentBits(SumsInChannelOrder(c, input, weights, freeTerms), output));
            }
        }
    }
}
