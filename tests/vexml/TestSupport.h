// Helpers of the ML layer's tests: filled blobs, reference computations and
// error matchers.
#pragma once
#include "support/ErrorChecks.h"
#include "vexml/DnnBlob.h"
#include "brioobj/Errors.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace VexMLTest {

// Values in [-1, 1) from a fixed sequence.
inline std::vector<float> RandomValues(int count, unsigned seed)
{
    std::vector<float> values(static_cast<std::size_t>(count));
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same sequence on every platform
    // with a 32-bit unsigned. The multiplication sets neighbouring seeds far apart.
    unsigned state = seed * 2654435761u + 1;
    for(float& value : values) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits of the state fit a float exactly. Divided by 2^24 they lie in [0, 1),
        // then are stretched to [-1, 1): 2^23 gives 0.5 and so 0, and the largest, 2^24 - 1, gives
        // 1 - 2^-23.
        value = static_cast<float>(state >> 8) / static_cast<float>(1 << 24) * 2.0f - 1.0f;
    }
    return values;
}

inline BObj::CPtr<VexML::CDnnBlob> BlobOf(VexML::IMathEngine& engine, const VexML::CBlobDesc& desc,
    const std::vector<float>& values)
{
    BObj::CPtr<VexML::CDnnBlob> blob = VexML::CDnnBlob::CreateBlob(engine, VexML::CT_Float, desc);
    // CopyFrom takes a pointer without a length, so the caller must pass one value for each
    // element of the description.
    EXPECT_EQ(static_cast<int>(values.size()), blob->GetDataSize());
    blob->CopyFrom(values.data());
    return blob;
}

inline std::vector<float> ValuesOf(const VexML::CDnnBlob& blob)
{
    // The vector gets its full size first because CopyTo writes through a bare pointer.
    std::vector<float> values(static_cast<std::size_t>(blob.GetDataSize()));
    blob.CopyTo(values.data());
    return values;
}

// Objects go to the batch width. The same shape describes filters, with the filter count as the
// number of objects.
inline VexML::CBlobDesc ImageDesc(int objects, int height, int width, int channels)
{
    VexML::CBlobDesc desc(VexML::CT_Float);
    desc.SetDimSize(VexML::BD_BatchWidth, objects);
    desc.SetDimSize(VexML::BD_Height, height);
    desc.SetDimSize(VexML::BD_Width, width);
    desc.SetDimSize(VexML::BD_Channels, channels);
    return desc;
}

using TestSupport::CheckErrorId;
using TestSupport::InternalErrorSource;

// The direct convolution: output(y, x, f) = free[f] + sum over the window.
struct CConvReference {
    int FilterHeight = 1;
    int FilterWidth = 1;
    int StrideHeight = 1;
    int StrideWidth = 1;
    int PaddingHeight = 0;
    int PaddingWidth = 0;
    int DilationHeight = 1;
    int DilationWidth = 1;

    // Filter, stride, padding and dilation, height first in each pair.
    static CConvReference Of(int fh, int fw, int sh, int sw, int ph, int pw, int dh, int dw)
    {
        CConvReference r;
        r.FilterHeight = fh;
        r.FilterWidth = fw;
        r.StrideHeight = sh;
        r.StrideWidth = sw;
        r.PaddingHeight = ph;
        r.PaddingWidth = pw;
        r.DilationHeight = dh;
        r.DilationWidth = dw;
        return r;
    }

    // Counts the window positions along the height. Height 6, filter 3, stride 2 and no padding
    // give (6 - 3) / 2 + 1 = 2. The padded input must be at least as long as the dilated span,
    // because the division truncates towards zero and would not yield 0 for a slightly shorter
    // one.
    int OutputHeight(int height) const
    {
        return (height + 2 * PaddingHeight - ((FilterHeight - 1) * DilationHeight + 1)) / StrideHeight + 1;
    }
    int OutputWidth(int width) const
    {
        return (width + 2 * PaddingWidth - ((FilterWidth - 1) * DilationWidth + 1)) / StrideWidth + 1;
    }

    // Channels vary fastest in the input and the filter, and the filter index varies fastest in
    // the output. An empty freeTerms stands for zero terms.
    std::vector<float> Compute(const std::vector<float>& input, int objects, int height, int width, int channels,
        const std::vector<float>& filter, int filterCount, const std::vector<float>& freeTerms) const
    {
        const int oh = OutputHeight(height);
        const int ow = OutputWidth(width);
        // The cast comes first so that the whole product is computed in size_t; the index
        // expressions below do the same.
        std::vector<float> output(static_cast<std::size_t>(objects) * oh * ow * filterCount);
        for(int b = 0; b < objects; ++b) {
            for(int y = 0; y < oh; ++y) {
                for(int x = 0; x < ow; ++x) {
                    for(int f = 0; f < filterCount; ++f) {
                        double sum = freeTerms.empty() ? 0.0 : freeTerms[f];
                        for(int dy = 0; dy < FilterHeight; ++dy) {
                            for(int dx = 0; dx < FilterWidth; ++dx) {
                                // Maps a filter cell to its input row: with padding 1, output row
                                // 0 and filter row 0 fall on row -1.
                                const int sy = y * StrideHeight - PaddingHeight + dy * DilationHeight;
                                const int sx = x * StrideWidth - PaddingWidth + dx * DilationWidth;
                                // Cells in the padding count as zeros, so they are skipped rather
                                // than read.
                                if(sy < 0 || sy >= height || sx < 0 || sx >= width) {
                                    continue;
                                }
                                for(int c = 0; c < channels; ++c) {
                                    const float w = filter[((static_cast<std::size_t>(f) * FilterHeight + dy) * FilterWidth + dx)
                                        * channels + c];
                                    const float v = input[((static_cast<std::size_t>(b) * height + sy) * width + sx) * channels + c];
                                    // The product of two floats is exact in double, so rounding
                                    // comes from the additions and from the final conversion to
                                    // float.
                                    sum += static_cast<double>(w) * v;
                                }
                            }
                        }
                        output[((static_cast<std::size_t>(b) * oh + y) * ow + x) * filterCount + f] = static_cast<float>(sum);
                    }
                }
            }
        }
        return output;
    }
};

inline void ExpectNear(const std::vector<float>& expected, const std::vector<float>& actual, float tolerance)
{
    // Different sizes end the helper before the loop indexes both vectors. ASSERT returns from
    // this function only, so the calling test goes on after a mismatch.
    ASSERT_EQ(expected.size(), actual.size());
    for(std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_NEAR(expected[i], actual[i], tolerance) << "at " << i;
    }
}

} // namespace VexMLTest
