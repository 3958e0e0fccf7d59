// The transforms against the copies of their previous forms: same layouts and
// scaling, and results within float rounding of the transform's size, measured
// against the norm of the previous result.
#include "math/FFTBluestein.h"
#include "math/FFTCooleyTukey.h"
#include "math/FFTTwoDimensional.h"
#include "PreviousMathKernels.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>

using namespace Image;
using Complex = CFFTComplex<float>;

namespace {

// A few float roundings per stage: log2 of the size times a small factor.
double Tolerance(int size)
{
    return 4e-7 * (std::log2(static_cast<double>(size)) + 4);
}

// Both results of `count` floats: the difference has a norm within the
// tolerance of the previous result's norm.
::testing::AssertionResult Close(const float* actual, const float* previous, std::size_t count, int size)
{
    double difference = 0;
    double norm = 0;
    for(std::size_t i = 0; i < count; i++) {
        if(!std::isfinite(actual[i])) {
            return ::testing::AssertionFailure() << "value " << i << " is not finite";
        }
        difference += (static_cast<double>(actual[i]) - previous[i]) * (static_cast<double>(actual[i]) - previous[i]);
        norm += static_cast<double>(previous[i]) * previous[i];
    }
    const double relative = std::sqrt(difference) / std::max(std::sqrt(norm), 1e-30);
    if(relative > Tolerance(size)) {
        return ::testing::AssertionFailure() << "relative difference " << relative;
    }
    return ::testing::AssertionSuccess();
}

// Random values with room before them, so that inputs start misaligned and
// can be read with larger or negative steps.
std::vector<float> RandomFloats(std::size_t count, std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-1, 1);
    std::vector<float> x(count);
    for(float& v : x) {
        v = value(random);
    }
    return x;
}

struct CStepCase {
    int elementStep; // in elements of the input type
    int offset; // in floats: odd offsets misalign complex inputs
};

const CStepCase StepCases[] = {{1, 0}, {1, 1}, {2, 0}, {3, 1}, {-1, 0}};

// Every operation of two one-dimensional transforms of the same size, on the
// same inputs read with every step case.
void CompareOneDim(IFFTOneDim<float>& actual, IFFTOneDim<float>& previous, bool realSupport, std::mt19937& random)
{
    const int n = actual.GetSize();
    const int half = n / 2 + 1;
    for(const CStepCase& step : StepCases) {
        SCOPED_TRACE(::testing::Message() << "size " << n << " step " << step.elementStep << " offset " << step.offset);
        const std::size_t span = static_cast<std::size_t>(std::abs(step.elementStep)) * 2 * n + 8;
        const std::vector<float> values = RandomFloats(span, random);
        // The first input element: at the end of the span for negative steps.
        const float* start = values.data() + step.offset;
        if(step.elementStep < 0) {
            start = values.data() + span - 4;
        }
        const auto* complexStart = reinterpret_cast<const Complex*>(start - (step.elementStep < 0 ? 2 : 0));
        const int complexStep = static_cast<int>(sizeof(Complex)) * step.elementStep;

        std::vector<Complex> ours(n);
        std::vector<Complex> theirs(n);
        actual.FFTStrided(complexStart, complexStep, ours.data());
        previous.FFTStrided(complexStart, complexStep, theirs.data());
        EXPECT_TRUE(Close(&ours[0].Re, &theirs[0].Re, 2 * n, n)) << "forward";
        actual.InverseFFTStrided(complexStart, complexStep, ours.data());
        previous.InverseFFTStrided(complexStart, complexStep, theirs.data());
        EXPECT_TRUE(Close(&ours[0].Re, &theirs[0].Re, 2 * n, n)) << "inverse";
        if(!realSupport) {
            continue;
        }
        const int realStep = static_cast<int>(sizeof(float)) * step.elementStep;
        actual.RealFFTStrided(start, realStep, ours.data());
        previous.RealFFTStrided(start, realStep, theirs.data());
        EXPECT_TRUE(Close(&ours[0].Re, &theirs[0].Re, 2 * half, n)) << "real forward";
        std::vector<float> oursReal(n);
        std::vector<float> theirsReal(n);
        actual.InverseRealFFTStrided(complexStart, complexStep, oursReal.data());
        previous.InverseRealFFTStrided(complexStart, complexStep, theirsReal.data());
        EXPECT_TRUE(Close(oursReal.data(), theirsReal.data(), n, n)) << "real inverse";
    }
}

} // namespace

TEST(FFTPreviousComparisonTest, RadixTwoMatchesForEverySize)
{
    std::mt19937 random(5);
    for(int n = 2; n <= 16384; n *= 2) {
        const bool realSupport = n >= 4;
        const BObj::CPtr<CFFTCooleyTukey<float>> actual(new CFFTCooleyTukey<float>(n, !realSupport));
        const BObj::CPtr<Previous::CFFTCooleyTukey<float>> previous(
            new Previous::CFFTCooleyTukey<float>(n, !realSupport));
        CompareOneDim(*actual, *previous, realSupport, random);
    }
}

TEST(FFTPreviousComparisonTest, BluesteinMatchesForPrimeOddAndEvenSizes)
{
    std::mt19937 random(6);
    for(const int n : {3, 5, 6, 7, 12, 17, 31, 100, 127, 257, 1000, 1001, 3000}) {
        const BObj::CPtr<CFFTBluestein<float>> actual(new CFFTBluestein<float>(n, false));
        const BObj::CPtr<Previous::CFFTBluestein<float>> previous(new Previous::CFFTBluestein<float>(n, false));
        CompareOneDim(*actual, *previous, true, random);
    }
}

// Every operation of the two-dimensional transform, with rows longer than
// their values and misaligned starts.
TEST(FFTPreviousComparisonTest, TwoDimensionalMatchesForEveryOperation)
{
    std::mt19937 random(7);
    const int sizes[][2] = {{4, 4}, {3, 5}, {8, 6}, {6, 8}, {16, 16}, {32, 4}, {5, 64}, {100, 20}, {128, 128}, {256, 64}};
    for(const auto& size : sizes) {
        const int w = size[0];
        const int h = size[1];
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        const BObj::CPtr<CFFTTwoDimensional<float>> actual(new CFFTTwoDimensional<float>(w, h));
        const BObj::CPtr<Previous::CFFTTwoDimensional<float>> previous(new Previous::CFFTTwoDimensional<float>(w, h));
        const int rowFloats = 2 * w + 6;
        const int complexStep = static_cast<int>(sizeof(float)) * rowFloats;
        const std::vector<float> values = RandomFloats(static_cast<std::size_t>(rowFloats) * h + 2, random);
        // One float in: complex values start misaligned.
        const auto* source = reinterpret_cast<const Complex*>(values.data() + 1);
        const std::size_t count = static_cast<std::size_t>(rowFloats) * h / 2 + 1;
        std::vector<Complex> ours(count);
        std::vector<Complex> theirs(count);
        // The values of the first rows of both results, without the gaps between rows.
        const auto rowValues = [](const float* data, int rows, int rowLength, int stride) {
            std::vector<float> packed;
            for(int y = 0; y < rows; y++) {
                const float* row = data + static_cast<std::size_t>(y) * stride;
                packed.insert(packed.end(), row, row + rowLength);
            }
            return packed;
        };
        const auto compareRows = [&](const char* what, int rows) {
            const std::vector<float> a = rowValues(&ours[0].Re, rows, 2 * w, rowFloats);
            const std::vector<float> b = rowValues(&theirs[0].Re, rows, 2 * w, rowFloats);
            EXPECT_TRUE(Close(a.data(), b.data(), a.size(), w * h)) << what;
        };
        actual->FFT(source, complexStep, ours.data(), complexStep);
        previous->FFT(source, complexStep, theirs.data(), complexStep);
        compareRows("forward", h);
        actual->InverseFFT(source, complexStep, ours.data(), complexStep);
        previous->InverseFFT(source, complexStep, theirs.data(), complexStep);
        compareRows("inverse", h);

        const float* realSource = values.data() + 1;
        const int realStep = static_cast<int>(sizeof(float)) * (w + 3);
        actual->RealFFTHalf(realSource, realStep, ours.data(), complexStep);
        previous->RealFFTHalf(realSource, realStep, theirs.data(), complexStep);
        compareRows("real half", h / 2 + 1);
        actual->RealFFT(realSource, realStep, ours.data(), complexStep);
        previous->RealFFT(realSource, realStep, theirs.data(), complexStep);
        compareRows("real full", h);

        std::vector<float> oursReal(static_cast<std::size_t>(w + 3) * h);
        std::vector<float> theirsReal(oursReal.size());
        actual->InverseRealFFTHalf(source, complexStep, oursReal.data(), realStep);
        previous->InverseRealFFTHalf(source, complexStep, theirsReal.data(), realStep);
        const std::vector<float> a = rowValues(oursReal.data(), h, w, w + 3);
        const std::vector<float> b = rowValues(theirsReal.data(), h, w, w + 3);
        EXPECT_TRUE(Close(a.data(), b.data(), a.size(), w * h)) << "real inverse";
    }
}
