// Fourier transforms against a plain double-precision DFT.
#include "math/FFT.h"
#include "math/FFTBluestein.h"
#include "math/FFTCooleyTukey.h"
#include "math/FFTLibraryTwoDimensional.h"
#include "math/FFTTwoDimensional.h"
#include "brioobj/Errors.h"
#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace Image;
using Complex = CFFTComplex<float>;
using Reference = std::complex<double>;

namespace {

// Sums the definition directly, n products for each of n bins, which is slow but has no stages or
// tables to share an error with the transforms under test. The forward direction has the negative
// exponent and no scaling; the inverse is divided by n, so the two undo each other.
std::vector<Reference> Dft(const std::vector<Reference>& x, bool inverse)
{
    const int n = static_cast<int>(x.size());
    std::vector<Reference> result(n);
    const double sign = inverse ? 1.0 : -1.0;
    for(int k = 0; k < n; k++) {
        Reference sum = 0;
        for(int j = 0; j < n; j++) {
            // The exponent repeats every n steps, so j * k is reduced first and the angle stays
            // below one turn, where it loses no precision. For n = 8, j = 5, k = 7 the product 35
            // becomes 3, an angle of 3/8 turn. The long long keeps the product from overflowing.
            sum += x[j] * std::polar(1.0, sign * 2 * M_PI * static_cast<double>((static_cast<long long>(j) * k) % n) / n);
        }
        result[k] = inverse ? sum / static_cast<double>(n) : sum;
    }
    return result;
}

// Row-major H x W.
std::vector<Reference> Dft2D(const std::vector<Reference>& x, int w, int h, bool inverse)
{
    std::vector<Reference> result(x.size());
    const double sign = inverse ? 1.0 : -1.0;
    for(int v = 0; v < h; v++) {
        for(int u = 0; u < w; u++) {
            Reference sum = 0;
            for(int y = 0; y < h; y++) {
                for(int x0 = 0; x0 < w; x0++) {
                    // Both phases are fractions of a turn, each reduced by its own side. The
                    // column index u is the horizontal frequency and the row index v the vertical
                    // one, the layout the two-dimensional tests expect.
                    const double phase = static_cast<double>(u * x0 % w) / w + static_cast<double>(v * y % h) / h;
                    sum += x[y * w + x0] * std::polar(1.0, sign * 2 * M_PI * phase);
                }
            }
            result[v * w + u] = inverse ? sum / static_cast<double>(w * h) : sum;
        }
    }
    return result;
}

std::vector<Complex> RandomComplex(int n, unsigned seed)
{
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1, 1);
    std::vector<Complex> x(n);
    for(Complex& c : x) {
        // Braces evaluate their elements from left to right, so the real part takes the first
        // number drawn.
        c = {value(random), value(random)};
    }
    return x;
}

std::vector<float> RandomReal(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1, 1);
    std::vector<float> x(n);
    for(float& v : x) {
        v = value(random);
    }
    return x;
}

std::vector<Reference> ToReference(const std::vector<Complex>& x)
{
    std::vector<Reference> r;
    for(const Complex& c : x) {
        r.emplace_back(c.Re, c.Im);
    }
    return r;
}

std::vector<Reference> ToReference(const std::vector<float>& x)
{
    // Each float becomes a complex number with a zero imaginary part.
    return std::vector<Reference>(x.begin(), x.end());
}

// Float results are compared relative to the size of the data.
void ExpectNear(const Complex* actual, const Reference* expected, int count, double tolerance, const char* what)
{
    // A failed ASSERT leaves only this function, at the first wrong bin; the calling test goes on
    // with its next check.
    for(int i = 0; i < count; i++) {
        ASSERT_NEAR(actual[i].Re, expected[i].real(), tolerance) << what << " bin " << i;
        ASSERT_NEAR(actual[i].Im, expected[i].imag(), tolerance) << what << " bin " << i;
    }
}

// Picks the class by size, since Bluestein's transform refuses powers of two and the radix-two one
// refuses everything else. A sub-transform is built without the real operations, so pass false
// where RealFFT or its inverse is called.
BObj::CPtr<IFFTOneDim<float>> MakeTransform(int n, bool isSubTransform)
{
    if(FFTDetail::IsPowerOfTwo(n)) {
        return BObj::CPtr<IFFTOneDim<float>>(new CFFTCooleyTukey<float>(n, isSubTransform));
    }
    return BObj::CPtr<IFFTOneDim<float>>(new CFFTBluestein<float>(n, isSubTransform));
}

double Tolerance(int n)
{
    // An unscaled bin sums n values, so its error may grow with n: 0.00128 is allowed for n = 64.
    // Callers divide by n again for inverse results, which are scaled.
    return 2e-5 * n;
}

} // namespace

TEST(FFTOneDimTest, ComplexTransformsAgreeWithDftForEveryLength)
{
    // Starts at 2 because a transform of one element is refused. The range runs through both
    // classes, powers of two and the lengths between them.
    for(int n = 2; n <= 64; n++) {
        SCOPED_TRACE(n);
        // Sub-transforms have no real support but the same complex paths.
        const auto fft = MakeTransform(n, true);
        ASSERT_EQ(fft->GetSize(), n);
        const std::vector<Complex> x = RandomComplex(n, n);
        std::vector<Complex> out(n);
        fft->FFT(x.data(), out.data());
        ExpectNear(out.data(), Dft(ToReference(x), false).data(), n, Tolerance(n), "forward");
        fft->InverseFFT(x.data(), out.data());
        ExpectNear(out.data(), Dft(ToReference(x), true).data(), n, Tolerance(n) / n, "inverse");
    }
}

TEST(FFTOneDimTest, RealTransformsAgreeWithDftAndRoundTrip)
{
    // Starts at 3, since a radix-two transform of size 2 cannot have real support.
    for(int n = 3; n <= 64; n++) {
        SCOPED_TRACE(n);
        const auto fft = MakeTransform(n, false);
        const std::vector<float> x = RandomReal(n, 100 + n);
        // Real input gives conjugate pairs of bins, so the first n / 2 + 1 determine the rest: 5
        // bins for n = 8, 4 for n = 7.
        const int bins = n / 2 + 1;
        // One element more than the half spectrum holds a marker, which must still be there after
        // the transform.
        std::vector<Complex> half(bins + 1, Complex{77, 77});
        fft->RealFFT(x.data(), half.data());
        ExpectNear(half.data(), Dft(ToReference(x), false).data(), bins, Tolerance(n), "real forward");
        // Bin 0 is a plain sum of real values. The imaginary part must be exactly zero, not just
        // small, and the same goes for the middle bin of an even length, whose factors are +1 and
        // -1.
        EXPECT_EQ(half[0].Im, 0.0f);
        if(n % 2 == 0) {
            EXPECT_EQ(half[n / 2].Im, 0.0f);
        }
        EXPECT_EQ(half[bins].Re, 77.0f) << "wrote beyond the half spectrum";

        std::vector<float> back(n + 1, 77.0f);
        // The inverse gets the spectrum just computed, so together the two calls must give back
        // the input, including the division by n.
        fft->InverseRealFFT(half.data(), back.data());
        for(int i = 0; i < n; i++) {
            ASSERT_NEAR(back[i], x[i], 1e-5) << i;
        }
        EXPECT_EQ(back[n], 77.0f);
    }
}

TEST(FFTOneDimTest, StridedInputsReadEveryStepAndInverseRealUsesOnlyTheHalf)
{
    // One power of two, one other even length and one odd length, to reach the separate paths for
    // real input.
    for(int n : {8, 12, 15}) {
        SCOPED_TRACE(n);
        const auto fft = MakeTransform(n, false);
        const std::vector<Complex> x = RandomComplex(n, 7);
        // The gaps hold a million, so reading even one of them in place of a value would swamp the
        // result.
        std::vector<Complex> spread(2 * n, Complex{1e6f, 1e6f});
        for(int i = 0; i < n; i++) {
            spread[2 * i] = x[i];
        }
        std::vector<Complex> out(n);
        // Steps are in bytes: 16 is two complex values of two floats each, matching the index 2 *
        // i above. The output is packed.
        fft->FFTStrided(spread.data(), 16, out.data());
        ExpectNear(out.data(), Dft(ToReference(x), false).data(), n, Tolerance(n), "strided forward");
        fft->InverseFFTStrided(spread.data(), 16, out.data());
        ExpectNear(out.data(), Dft(ToReference(x), true).data(), n, Tolerance(n) / n, "strided inverse");

        const std::vector<float> r = RandomReal(n, 8);
        std::vector<float> spreadReal(3 * n, 1e6f);
        for(int i = 0; i < n; i++) {
            spreadReal[3 * i] = r[i];
        }
        std::vector<Complex> half(n / 2 + 1);
        // Here 12 bytes are three floats, matching the index 3 * i.
        fft->RealFFTStrided(spreadReal.data(), 12, half.data());
        ExpectNear(half.data(), Dft(ToReference(r), false).data(), n / 2 + 1, Tolerance(n), "strided real");

        // Has room for the n / 2 + 1 bins and the gaps only; the upper half of the spectrum is not
        // supplied, so the inverse has to do without it.
        std::vector<Complex> spreadHalf(2 * (n / 2 + 1), Complex{1e6f, 1e6f});
        for(int i = 0; i <= n / 2; i++) {
            spreadHalf[2 * i] = half[i];
        }
        std::vector<float> back(n);
        fft->InverseRealFFTStrided(spreadHalf.data(), 16, back.data());
        for(int i = 0; i < n; i++) {
            ASSERT_NEAR(back[i], r[i], 1e-5);
        }
    }
}

// The convolution passes: the forward transform left in bit-reversed order,
// and the unscaled inverse from it back to n times the input.
TEST(FFTOneDimTest, ConvolutionPassesKeepTheBitReversedOrder)
{
    // Powers of two only, as bit reversal needs an index with a whole number of bits.
    for(int n = 2; n <= 4096; n *= 2) {
        const BObj::CPtr<CFFTCooleyTukey<float>> fft(new CFFTCooleyTukey<float>(n, true));
        const std::vector<Complex> x = RandomComplex(n, 17);
        std::vector<Complex> spectrum(n);
        fft->FFT(x.data(), spectrum.data());
        // Both passes work in place, so they get a copy and x stays available for the final
        // comparison.
        std::vector<Complex> data = x;
        fft->ForwardToReversed(data.data());
        std::vector<Reference> expected(n);
        for(int i = 0; i < n; i++) {
            // Slot i of the reversed result holds the bin whose index has the bits of i mirrored.
            // For n = 8, slot 1 (001) holds bin 4 (100).
            expected[i] = {spectrum[fft->ReversedIndex(i)].Re, spectrum[fft->ReversedIndex(i)].Im};
        }
        ExpectNear(data.data(), expected.data(), n, 1e-5 * n, "forward");
        fft->InverseFromReversedUnscaled(data.data());
        for(int i = 0; i < n; i++) {
            // The inverse pass leaves out the division by n, so the input comes back n times too
            // large. A caller has to put that factor in somewhere, for example into the spectrum
            // it multiplies by.
            expected[i] = Reference(x[i].Re, x[i].Im) * static_cast<double>(n);
        }
        ExpectNear(data.data(), expected.data(), n, 1e-5 * n, "inverse");
    }
}

TEST(FFTOneDimTest, RealTransformOfConstantHasOnlyBinZero)
{
    for(int n : {4, 16, 9, 10}) {
        const auto fft = MakeTransform(n, false);
        const std::vector<float> x(n, 0.5f);
        std::vector<Complex> half(n / 2 + 1);
        fft->RealFFT(x.data(), half.data());
        // All n terms are 0.5, so bin 0 is n / 2: 8 for n = 16. In the other bins the factors go
        // round whole turns and cancel.
        EXPECT_FLOAT_EQ(half[0].Re, 0.5f * n);
        EXPECT_EQ(half[0].Im, 0.0f);
        for(int k = 1; k <= n / 2; k++) {
            EXPECT_NEAR(half[k].Re, 0, 1e-5);
            EXPECT_NEAR(half[k].Im, 0, 1e-5);
        }
    }
}

TEST(FFTOneDimTest, BrokenPreconditionsAreInternalErrors)
{
    // Six is not a power of two; one and zero are below the smallest size.
    EXPECT_THROW(CFFTCooleyTukey<float>(6, true), BObj::CInternalError);
    EXPECT_THROW(CFFTCooleyTukey<float>(1, true), BObj::CInternalError);
    EXPECT_THROW(CFFTCooleyTukey<float>(0, true), BObj::CInternalError);
    // Real support needs the half-size sub-transform, which cannot be of size 1.
    EXPECT_THROW(CFFTCooleyTukey<float>(2, false), BObj::CInternalError);
    EXPECT_THROW(CFFTBluestein<float>(1, false), BObj::CInternalError);
    // Sixteen is a power of two, which belongs to the radix-two class.
    EXPECT_THROW(CFFTBluestein<float>(16, false), BObj::CInternalError);

    // Sized for the transform of 8, with its 5 bins, and large enough for the one of 6, which has
    // 4.
    std::vector<float> real(8);
    std::vector<Complex> half(5);
    CFFTCooleyTukey<float> radixSub(8, true);
    // Construction as a sub-transform succeeds; the refusal comes with the first real operation.
    EXPECT_THROW(radixSub.RealFFT(real.data(), half.data()), BObj::CInternalError);
    EXPECT_THROW(radixSub.InverseRealFFT(half.data(), real.data()), BObj::CInternalError);
    CFFTBluestein<float> bluesteinSub(6, true);
    EXPECT_THROW(bluesteinSub.RealFFT(real.data(), half.data()), BObj::CInternalError);
}

namespace {

// A W x H array with rows `pad` elements longer than needed, the padding set
// to a sentinel that must survive.
template<class T>
struct CPaddedArray {
    int width;
    int height;
    // Counted in elements, unlike Step, which is in bytes.
    int pad;
    std::vector<T> values;

    CPaddedArray(int w, int h, int p, T fill) : width(w), height(h), pad(p), values((w + p) * h, fill) {}
    // The distance between row starts in bytes, as the transforms take it. Complex rows of 8
    // values with 3 of padding give 8 * 11 = 88.
    int Step() const { return static_cast<int>(sizeof(T)) * (width + pad); }
    T* Row(int y) { return values.data() + y * (width + pad); }
    T& At(int x, int y) { return Row(y)[x]; }
};

struct CTwoDimCase {
    int width;
    int height;
    bool libraryBacked;
};

BObj::CPtr<IFFTTwoDim<float>> MakeTwoDim(const CTwoDimCase& c)
{
    // Only bit 0 of the flags selects the library, so the two values 0 and 1 cover both families.
    return CreateTwoDimensionalFFT(c.width, c.height, c.libraryBacked ? 1 : 0);
}

// Sizes come as powers of two, other even sides and odd sides. Sides of one appear only with the
// library, because the own transform refuses a side that small.
const CTwoDimCase TwoDimCases[] = {
    {8, 8, false}, {16, 4, false}, {8, 6, false}, {12, 10, false}, {5, 7, false}, {3, 4, false},
    {8, 8, true}, {16, 4, true}, {8, 6, true}, {12, 10, true}, {5, 7, true}, {1, 4, true}, {6, 1, true},
};

// Inputs lie between -1 and 1 and the largest case has 120 values, so no bin can come near -999
// and a surviving marker is not mistaken for a result.
const Complex Sentinel = {-999, -999};

} // namespace

TEST(FFTTwoDimTest, ComplexTransformsAgreeWithDft)
{
    for(const CTwoDimCase& c : TwoDimCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.libraryBacked ? " library" : " own"));
        const auto fft = MakeTwoDim(c);
        ASSERT_EQ(fft->GetWidth(), c.width);
        ASSERT_EQ(fft->GetHeight(), c.height);
        // The seed depends on the sizes alone, so the own and the library transform of equal size
        // get the same input.
        const std::vector<Complex> x = RandomComplex(c.width * c.height, c.width * 31 + c.height);
        const double tolerance = Tolerance(c.width * c.height);
        for(int pad : {0, 3}) {
            // The padding of the source holds the marker too, so a transform that ignores the step
            // and reads on into it gives wrong bins.
            CPaddedArray<Complex> source(c.width, c.height, pad, Sentinel);
            for(int y = 0; y < c.height; y++) {
                for(int i = 0; i < c.width; i++) {
                    source.At(i, y) = x[y * c.width + i];
                }
            }
            for(bool inverse : {false, true}) {
                CPaddedArray<Complex> out(c.width, c.height, pad, Sentinel);
                if(inverse) {
                    fft->InverseFFT(source.Row(0), source.Step(), out.Row(0), out.Step());
                } else {
                    fft->FFT(source.Row(0), source.Step(), out.Row(0), out.Step());
                }
                const auto expected = Dft2D(ToReference(x), c.width, c.height, inverse);
                for(int y = 0; y < c.height; y++) {
                    // Compared row by row, as the padded output and the packed reference have
                    // different row lengths. Only the inverse is divided by the number of values,
                    // and its tolerance shrinks with it.
                    ExpectNear(out.Row(y), expected.data() + y * c.width, c.width,
                        inverse ? tolerance / (c.width * c.height) : tolerance, inverse ? "inverse" : "forward");
                    // Padding belongs to the caller and must not be overwritten; with a pad of 0
                    // this loop does nothing.
                    for(int i = c.width; i < c.width + pad; i++) {
                        ASSERT_EQ(out.At(i, y).Re, Sentinel.Re);
                    }
                }
            }
        }
    }
}

TEST(FFTTwoDimTest, RealTransformsGiveTheSpectrumAndHalfRoundTrips)
{
    for(const CTwoDimCase& c : TwoDimCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.libraryBacked ? " library" : " own"));
        const auto fft = MakeTwoDim(c);
        const std::vector<float> x = RandomReal(c.width * c.height, c.width * 7 + c.height);
        const auto expected = Dft2D(ToReference(x), c.width, c.height, false);
        const double tolerance = Tolerance(c.width * c.height);
        for(int pad : {0, 2}) {
            CPaddedArray<float> source(c.width, c.height, pad, 1e6f);
            for(int y = 0; y < c.height; y++) {
                for(int i = 0; i < c.width; i++) {
                    source.At(i, y) = x[y * c.width + i];
                }
            }
            // The half spectrum: exactly rows 0..H/2.
            const int halfRows = c.height / 2 + 1;
            // The half is taken over rows, so each row keeps the full width. The array has one row
            // more than the image, which leaves a row to check even for height 1, where the half
            // spectrum is already the whole.
            CPaddedArray<Complex> half(c.width, c.height + 1, pad, Sentinel);
            fft->RealFFTHalf(source.Row(0), source.Step(), half.Row(0), half.Step());
            for(int y = 0; y < halfRows; y++) {
                ExpectNear(half.Row(y), expected.data() + y * c.width, c.width, tolerance, "half");
            }
            for(int y = halfRows; y < c.height + 1; y++) {
                // For height 7 the transform writes rows 0 to 3, and rows 4 to 7 must keep their
                // marker.
                ASSERT_EQ(half.At(0, y).Re, Sentinel.Re) << "row " << y << " written";
            }

            CPaddedArray<Complex> full(c.width, c.height, pad, Sentinel);
            // The full form also fills the rows below the half, which the symmetry of a real
            // spectrum determines.
            fft->RealFFT(source.Row(0), source.Step(), full.Row(0), full.Step());
            for(int y = 0; y < c.height; y++) {
                ExpectNear(full.Row(y), expected.data() + y * c.width, c.width, tolerance, "full");
            }

            for(bool fromHalf : {true, false}) {
                CPaddedArray<float> back(c.width, c.height, pad, 1e6f);
                if(fromHalf) {
                    // Reads the same array that RealFFTHalf filled, whose rows past the half still
                    // hold markers; using them would spoil the round trip.
                    fft->InverseRealFFTHalf(half.Row(0), half.Step(), back.Row(0), back.Step());
                } else {
                    fft->InverseRealFFT(full.Row(0), full.Step(), back.Row(0), back.Step());
                }
                for(int y = 0; y < c.height; y++) {
                    for(int i = 0; i < c.width; i++) {
                        ASSERT_NEAR(back.At(i, y), x[y * c.width + i], 1e-5) << i << "," << y;
                    }
                    // The real output has its own padding value, which must survive as well.
                    for(int i = c.width; i < c.width + pad; i++) {
                        ASSERT_EQ(back.At(i, y), 1e6f);
                    }
                }
            }
        }
    }
}

TEST(FFTTwoDimTest, FactoryPicksTheClassByFlagAndSizes)
{
    // A side of 6 is not a power of two, so the library's general DFT class is chosen; 8 x 8 goes
    // to its FFT class. The temporary pointer lives to the end of the whole expression, so the
    // cast sees a live object.
    EXPECT_NE(dynamic_cast<CDFTTwoDimensionalViaIPP*>(CreateTwoDimensionalFFT(8, 6, 1).Ptr()), nullptr);
    EXPECT_NE(dynamic_cast<CFFTTwoDimensionalViaIPP*>(CreateTwoDimensionalFFT(8, 8, 1).Ptr()), nullptr);
    EXPECT_NE(dynamic_cast<CFFTTwoDimensional<float>*>(CreateTwoDimensionalFFT(8, 8, 0).Ptr()), nullptr);
    // Other flag bits are ignored.
    EXPECT_NE(dynamic_cast<CFFTTwoDimensional<float>*>(CreateTwoDimensionalFFT(8, 8, 6).Ptr()), nullptr);
    // Flag 3 has bit 0 set and selects the library, while 6 above is binary 110 and does not.
    EXPECT_NE(dynamic_cast<CFFTTwoDimensionalViaIPP*>(CreateTwoDimensionalFFT(8, 8, 3).Ptr()), nullptr);
    // The returned pointer must be the only owner, so that the transform is destroyed when it
    // goes.
    EXPECT_EQ(CreateTwoDimensionalFFT(8, 8, 1)->RefCount(), 1);
}

TEST(FFTTwoDimTest, BrokenPreconditionsAreInternalErrors)
{
    EXPECT_THROW(CreateTwoDimensionalFFT(2, 8, 0), BObj::CInternalError);
    EXPECT_THROW(CreateTwoDimensionalFFT(8, 1, 0), BObj::CInternalError);
    // Each library class takes only its own kind of size: the first needs powers of two, the
    // second refuses them.
    EXPECT_THROW(CFFTTwoDimensionalViaIPP(8, 6), BObj::CInternalError);
    EXPECT_THROW(CDFTTwoDimensionalViaIPP(8, 8), BObj::CInternalError);

    for(int flags : {0, 1}) {
        const auto fft = CreateTwoDimensionalFFT(8, 4, flags);
        std::vector<Complex> complexValues(8 * 4);
        std::vector<float> realValues(8 * 4);
        // A complex row of 8 values needs 64 bytes, so a step of 56 would make rows overlap. These
        // calls shorten one step at a time, the source here and the destination in the next.
        EXPECT_THROW(fft->FFT(complexValues.data(), 8 * 7, complexValues.data(), 8 * 8), BObj::CInternalError);
        EXPECT_THROW(fft->InverseFFT(complexValues.data(), 8 * 8, complexValues.data(), 8 * 7), BObj::CInternalError);
        // A real row needs 32 bytes, and 28 is one float short; the complex step stays valid.
        EXPECT_THROW(fft->RealFFTHalf(realValues.data(), 4 * 7, complexValues.data(), 8 * 8), BObj::CInternalError);
        EXPECT_THROW(fft->InverseRealFFTHalf(complexValues.data(), 8 * 8, realValues.data(), 4 * 7),
            BObj::CInternalError);
    }
}
