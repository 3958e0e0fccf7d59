// "Image.GaborFilteringTransformer", "Image.GradientMagnitudeCalculator",
// "Image.BrightnessEqualizationTransformer",
// "Image.BrightnessContrastCorrectionTransformer" and
// "Image.ScaleDownTwiceTransformer" with their parameter objects.
#include "Converters.h"
#include "SettingChecks.h"
#include "TransformerSupport.h"
#include "image/ToneFilters.h"
#include "brioobj/Registration.h"
#include <opencv2/imgproc.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

namespace Image::Detail {

namespace {

bool wavelengthAllowed(double value)
{
    return value > 0 && value <= 1e6;
}

bool orientationAllowed(double value)
{
    return std::isfinite(value);
}

bool sigmaAllowed(double value)
{
    return value > 0 && value <= 100;
}

bool aspectRatioAllowed(double value)
{
    return value >= 0.25 && value <= 4;
}

class CGaborFilteringParams : public IGaborFilteringParams {
public:
    double GetWavelength() const override { return wavelength; }
    void SetWavelength(double value) override
    {
        CheckSetting(wavelengthAllowed(value), u"Wavelength", value, u"above 0, at most 1e6");
        wavelength = value;
    }
    double GetOrientation() const override { return orientation; }
    void SetOrientation(double value) override
    {
        CheckSetting(orientationAllowed(value), u"Orientation", value, u"finite");
        orientation = value;
    }
    double GetSigma() const override { return sigma; }
    void SetSigma(double value) override
    {
        CheckSetting(sigmaAllowed(value), u"Sigma", value, u"above 0, at most 100");
        sigma = value;
    }
    double GetAspectRatio() const override { return aspectRatio; }
    void SetAspectRatio(double value) override
    {
        CheckSetting(aspectRatioAllowed(value), u"AspectRatio", value, u"0.25 to 4");
        aspectRatio = value;
    }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        SerializeSetting(archive, wavelength, wavelengthAllowed);
        SerializeSetting(archive, orientation, orientationAllowed);
        SerializeSetting(archive, sigma, sigmaAllowed);
        SerializeSetting(archive, aspectRatio, aspectRatioAllowed);
    }

private:
    double wavelength = 8;
    double orientation = 0;
    double sigma = 4;
    double aspectRatio = 1;
};

// A Gabor kernel of the settings and phase, less its mean, of absolute sum 1.
cv::Mat gaborKernel(const IGaborFilteringParams& gabor, double phase)
{
    const double sigma = gabor.GetSigma();
    const double ratio = gabor.GetAspectRatio();
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma * std::max(1.0, 1.0 / ratio))));
    cv::Mat kernel = cv::getGaborKernel(cv::Size(2 * radius + 1, 2 * radius + 1), sigma, gabor.GetOrientation(),
        gabor.GetWavelength(), ratio, phase, CV_64F);
    kernel -= cv::mean(kernel)[0];
    const double sum = cv::norm(kernel, cv::NORM_L1);
    if(sum > 0) {
        kernel /= sum;
    }
    return kernel;
}

// The size of the discrete Fourier transforms of OpenCV's frequency-domain
// correlation of a whole image with a kernel when the image fits one block
// of it; an empty size when it takes several blocks (a block is about 4.5
// kernels wide, at least 256 values with the kernel, and its transform of
// an optimal size).
cv::Size singleBlockTransformSize(const cv::Size& image, const cv::Size& kernel)
{
    const auto side = [](int length, int kernelLength) {
        const int block = std::min(std::max(cvRound(kernelLength * 4.5), 256 - kernelLength + 1), length);
        return cv::getOptimalDFTSize(block + kernelLength - 1);
    };
    const cv::Size transform(std::max(side(image.width, kernel.width), 2), side(image.height, kernel.height));
    if(transform.width - kernel.width + 1 < image.width || transform.height - kernel.height + 1 < image.height) {
        return cv::Size();
    }
    return transform;
}

// The transform of a kernel placed at the top left of zeros of the size.
cv::Mat kernelSpectrum(const cv::Mat& kernel, const cv::Size& transform)
{
    cv::Mat spectrum(transform, CV_64F, cv::Scalar(0));
    kernel.copyTo(spectrum(cv::Rect(0, 0, kernel.cols, kernel.rows)));
    cv::dft(spectrum, spectrum, 0, kernel.rows);
    return spectrum;
}

// The even and odd kernels of the settings, and their transforms for one
// transform size (empty until asked for).
struct CGaborKernels {
    cv::Mat Even;
    cv::Mat Odd;
    cv::Size Transform;
    cv::Mat EvenSpectrum;
    cv::Mat OddSpectrum;
};

// The bytes of the kernels and transforms kept for the process at most:
// those of a bank of filters applied image after image, each filter with its
// own settings, and a kernel of a long wavelength costs tens of thousands
// of cosines and exponentials, its transform as much as filtering an image.
constexpr std::size_t KeptKernelBytes = std::size_t{64} << 20;

std::size_t bytesOf(const CGaborKernels& kernels)
{
    return (kernels.Even.total() + kernels.Odd.total() + kernels.EvenSpectrum.total() + kernels.OddSpectrum.total())
        * sizeof(double);
}

// The kernels of the settings, with their transforms where `transform` is
// not empty; the most recently used are kept (KeptKernelBytes).
CGaborKernels gaborKernels(const IGaborFilteringParams& gabor, const cv::Size& transform)
{
    struct CKept {
        std::vector<double> Settings;
        CGaborKernels Kernels;
        std::size_t Bytes;
    };
    static std::mutex guard;
    static std::list<CKept> kept;
    static std::size_t keptBytes = 0;
    const std::vector<double> settings = {gabor.GetSigma(), gabor.GetAspectRatio(), gabor.GetOrientation(),
        gabor.GetWavelength()};
    CGaborKernels kernels;
    {
        const std::lock_guard<std::mutex> lock(guard);
        for(auto it = kept.begin(); it != kept.end(); ++it) {
            if(it->Settings != settings) {
                continue;
            }
            if(transform.empty() || it->Kernels.Transform == transform) {
                kept.splice(kept.begin(), kept, it);
                return kept.front().Kernels;
            }
            kernels.Even = it->Kernels.Even;
            kernels.Odd = it->Kernels.Odd;
        }
    }
    if(kernels.Even.empty()) {
        kernels.Even = gaborKernel(gabor, 0);
        kernels.Odd = gaborKernel(gabor, CV_PI / 2);
    }
    if(!transform.empty()) {
        kernels.Transform = transform;
        kernels.EvenSpectrum = kernelSpectrum(kernels.Even, transform);
        kernels.OddSpectrum = kernelSpectrum(kernels.Odd, transform);
    }
    const std::size_t bytes = bytesOf(kernels);
    const std::lock_guard<std::mutex> lock(guard);
    kept.push_front(CKept{settings, kernels, bytes});
    keptBytes += bytes;
    while(keptBytes > KeptKernelBytes && !kept.empty()) {
        keptBytes -= kept.back().Bytes;
        kept.pop_back();
    }
    return kernels;
}

// The correlations of the image with the even and odd kernels, borders
// replicated, as OpenCV's filter2D gives them. Where filter2D correlates in
// the frequency domain in one block, the same transforms are made here,
// the image's shared by both kernels and the kernels' kept.
void gaborResponses(const cv::Mat& darkness, const IGaborFilteringParams& gabor, cv::Mat& even, cv::Mat& odd)
{
    const double reach = 3 * gabor.GetSigma() * std::max(1.0, 1.0 / gabor.GetAspectRatio());
    const int radius = std::max(1, static_cast<int>(std::ceil(reach)));
    const cv::Size kernelSize(2 * radius + 1, 2 * radius + 1);
    // filter2D goes to the frequency domain for kernels of 50 values and more.
    const cv::Size transform =
        kernelSize.area() >= 50 ? singleBlockTransformSize(darkness.size(), kernelSize) : cv::Size();
    const CGaborKernels kernels = gaborKernels(gabor, transform);
    if(transform.empty()) {
        cv::filter2D(darkness, even, CV_64F, kernels.Even, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        cv::filter2D(darkness, odd, CV_64F, kernels.Odd, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        return;
    }
    const int anchorX = kernelSize.width / 2;
    const int anchorY = kernelSize.height / 2;
    cv::Mat image(transform, CV_64F, cv::Scalar(0));
    const cv::Rect padded(0, 0, darkness.cols + kernelSize.width - 1, darkness.rows + kernelSize.height - 1);
    cv::Mat border = image(padded);
    cv::copyMakeBorder(darkness, border, anchorY, kernelSize.height - 1 - anchorY, anchorX,
        kernelSize.width - 1 - anchorX, cv::BORDER_REPLICATE);
    cv::dft(image, image, 0, padded.height);
    const auto correlate = [&](const cv::Mat& spectrum, cv::Mat& response) {
        cv::Mat product;
        cv::mulSpectrums(image, spectrum, product, 0, true);
        cv::dft(product, product, cv::DFT_INVERSE + cv::DFT_SCALE, darkness.rows);
        response = product(cv::Rect(0, 0, darkness.cols, darkness.rows));
    };
    correlate(kernels.EvenSpectrum, even);
    correlate(kernels.OddSpectrum, odd);
}

class CGaborFilteringTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        RequireTone(info);
        const IGaborFilteringParams* gabor = ParamsAs<IGaborFilteringParams>(params, true);
        cv::Mat darkness;
        ViewAsGray(*source).convertTo(darkness, CV_64F);
        cv::Mat even;
        cv::Mat odd;
        gaborResponses(darkness, *gabor, even, odd);
        cv::Mat amplitude;
        cv::magnitude(even, odd, amplitude);
        cv::Mat response;
        amplitude.convertTo(response, CV_8U);
        FinishUnmoved(result, response, IK_Gray, info, callback);
    }
};

// The terms of Sobel's 3 x 3 derivatives one line contributes, borders
// replicated: the difference I(x + 1) - I(x - 1) and the smoothing
// I(x - 1) + 2 I(x) + I(x + 1).
void sobelLineTerms(const BYTE* line, int width, short* difference, short* smoothing)
{
    if(width == 1) {
        difference[0] = 0;
        smoothing[0] = static_cast<short>(4 * line[0]);
        return;
    }
    difference[0] = static_cast<short>(line[1] - line[0]);
    smoothing[0] = static_cast<short>(3 * line[0] + line[1]);
    for(int x = 1; x < width - 1; ++x) {
        difference[x] = static_cast<short>(line[x + 1] - line[x - 1]);
        smoothing[x] = static_cast<short>(line[x - 1] + 2 * line[x] + line[x + 1]);
    }
    difference[width - 1] = static_cast<short>(line[width - 1] - line[width - 2]);
    smoothing[width - 1] = static_cast<short>(line[width - 2] + 3 * line[width - 1]);
}

// The magnitude of one pixel's derivatives, a quarter of it rounded to the
// nearest (ties to even) and saturated. The derivatives are integers below
// 2^10, so their squares and sum are exact in single precision and the
// square root is the correctly rounded one of OpenCV's magnitude.
BYTE quarterMagnitude(int dx, int dy)
{
    const float magnitude = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    return static_cast<BYTE>(std::min(255L, std::lrint(magnitude * 0.25F)));
}

// One result line from the terms of the lines above, at and below it.
void gradientLine(const short* differenceAbove, const short* difference, const short* differenceBelow,
    const short* smoothingAbove, const short* smoothingBelow, int width, BYTE* result)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128 quarter = _mm_set1_ps(0.25F);
    for(; x + 8 <= width; x += 8) {
        const auto load = [x](const short* terms) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms + x));
        };
        const __m128i centre = load(difference);
        const __m128i dx = _mm_add_epi16(_mm_add_epi16(load(differenceAbove), load(differenceBelow)),
            _mm_add_epi16(centre, centre));
        const __m128i dy = _mm_sub_epi16(load(smoothingBelow), load(smoothingAbove));
        const __m128i low = _mm_unpacklo_epi16(dx, dy);
        const __m128i high = _mm_unpackhi_epi16(dx, dy);
        const auto scaled = [&quarter](__m128i pairs) {
            const __m128 squares = _mm_cvtepi32_ps(_mm_madd_epi16(pairs, pairs));
            return _mm_cvtps_epi32(_mm_mul_ps(_mm_sqrt_ps(squares), quarter));
        };
        const __m128i words = _mm_packs_epi32(scaled(low), scaled(high));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(result + x), _mm_packus_epi16(words, words));
    }
#endif
    for(; x < width; ++x) {
        result[x] = quarterMagnitude(differenceAbove[x] + 2 * difference[x] + differenceBelow[x],
            smoothingBelow[x] - smoothingAbove[x]);
    }
}

// A quarter of the magnitude of Sobel's 3 x 3 derivatives (borders
// replicated), rounded and saturated: OpenCV's Sobel, magnitude and
// conversion with a scale of 0.25, computed line by line in integers without
// the three floating-point planes.
void quarterGradientMagnitude(const cv::Mat& darkness, cv::Mat& result)
{
    const int width = darkness.cols;
    const int height = darkness.rows;
    if(width == 0 || height == 0) {
        return;
    }
    // The terms of three consecutive lines, line y in slot y % 3.
    std::vector<short> terms(static_cast<std::size_t>(6) * width);
    const auto differenceOf = [&](int y) { return terms.data() + static_cast<std::size_t>(y % 3) * 2 * width; };
    const auto smoothingOf = [&](int y) { return differenceOf(y) + width; };
    sobelLineTerms(darkness.ptr<BYTE>(0), width, differenceOf(0), smoothingOf(0));
    for(int y = 0; y < height; ++y) {
        if(y + 1 < height) {
            sobelLineTerms(darkness.ptr<BYTE>(y + 1), width, differenceOf(y + 1), smoothingOf(y + 1));
        }
        const int above = std::max(y - 1, 0);
        const int below = std::min(y + 1, height - 1);
        gradientLine(differenceOf(above), differenceOf(y), differenceOf(below), smoothingOf(above), smoothingOf(below),
            width, result.ptr<BYTE>(y));
    }
}

class CGradientMagnitudeCalculator : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* /*params*/, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        RequireTone(info);
        const cv::Mat darkness = ViewAsGray(*source);
        BObj::CPtr<IImage> made;
        cv::Mat magnitudes =
            NewImagePixels(made, IK_Gray, info.Size.cx, info.Size.cy, info.XResolution, info.YResolution);
        quarterGradientMagnitude(darkness, magnitudes);
        Finish(result, made, callback, CreateIdentityConverter(info.Size));
    }
};

bool equalizationLevelAllowed(int level)
{
    return level >= 0 && level <= 10;
}

class CBrightnessEqualizationParams : public IBrightnessEqualizationParams {
public:
    int GetLevel() const override { return level; }
    void SetLevel(int value) override
    {
        CheckSetting(equalizationLevelAllowed(value), u"Level", value, u"0 to 10");
        level = value;
    }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        SerializeSetting(archive, level, equalizationLevelAllowed);
    }

private:
    int level = 3;
};

// Colour pixels hold brightness; gray ones darkness.
cv::Mat brightnessOf(const cv::Mat& pixels, int kind)
{
    return kind == IK_Color ? pixels : cv::Mat(255 - pixels);
}

// The mean of every square cell of the side (the last cells of a row or a
// column may be cut short), and the mean of the whole.
cv::Mat cellMeans(const cv::Mat& luminance, int cell, double& mean)
{
    const int columns = (luminance.cols + cell - 1) / cell;
    const int rows = (luminance.rows + cell - 1) / cell;
    cv::Mat sums(rows, columns, CV_64F, cv::Scalar(0));
    for(int y = 0; y < luminance.rows; ++y) {
        const BYTE* line = luminance.ptr<BYTE>(y);
        double* cellSums = sums.ptr<double>(y / cell);
        for(int column = 0; column < columns; ++column) {
            const int end = std::min(luminance.cols, (column + 1) * cell);
            int sum = 0;
            for(int x = column * cell; x < end; ++x) {
                sum += line[x];
            }
            cellSums[column] += sum;
        }
    }
    mean = cv::sum(sums)[0] / (static_cast<double>(luminance.cols) * luminance.rows);
    cv::Mat means(rows, columns, CV_32F);
    for(int row = 0; row < rows; ++row) {
        const int height = std::min(luminance.rows, (row + 1) * cell) - row * cell;
        for(int column = 0; column < columns; ++column) {
            const int width = std::min(luminance.cols, (column + 1) * cell) - column * cell;
            means.at<float>(row, column) = static_cast<float>(sums.at<double>(row, column) / (width * height));
        }
    }
    return means;
}

// The brightness spread back from the cells' means, and the image's mean.
cv::Mat localMeans(const cv::Mat& brightness, int level, double& mean)
{
    cv::Mat luminance;
    if(brightness.channels() == 3) {
        cv::cvtColor(brightness, luminance, cv::COLOR_BGR2GRAY);
    } else {
        luminance = brightness;
    }
    const int longer = std::max(luminance.cols, luminance.rows);
    const cv::Mat cells = cellMeans(luminance, (longer + (1 << level) - 1) >> level, mean);
    cv::Mat local;
    cv::resize(cells, local, luminance.size(), 0, 0, cv::INTER_LINEAR);
    return local;
}

cv::Mat equalized(const cv::Mat& brightness, int level)
{
    double mean = 0;
    const cv::Mat local = localMeans(brightness, level, mean);
    const int channels = brightness.channels();
    cv::Mat result(brightness.size(), brightness.type());
    for(int y = 0; y < brightness.rows; ++y) {
        const BYTE* in = brightness.ptr<BYTE>(y);
        const float* near = local.ptr<float>(y);
        BYTE* out = result.ptr<BYTE>(y);
        for(int x = 0; x < brightness.cols; ++x) {
            const double factor = std::min(4.0, mean / std::max(1.0f, near[x]));
            for(int c = 0; c < channels; ++c) {
                out[x * channels + c] = cv::saturate_cast<BYTE>(in[x * channels + c] * factor);
            }
        }
    }
    return result;
}

class CBrightnessEqualizationTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        RequireTone(info);
        const IBrightnessEqualizationParams* equalization = ParamsAs<IBrightnessEqualizationParams>(params, true);
        const cv::Mat brightness = brightnessOf(ReadPixels(*source), info.Kind);
        FinishUnmoved(result, brightnessOf(equalized(brightness, equalization->GetLevel()), info.Kind), info.Kind,
            info, callback);
    }
};

bool correctionAllowed(int value)
{
    return value >= -100 && value <= 100;
}

class CBrightnessContrastCorrectionParams : public IBrightnessContrastCorrectionParams {
public:
    int GetBrightness() const override { return values[0]; }
    void SetBrightness(int value) override { set(0, u"Brightness", value); }
    int GetContrast() const override { return values[1]; }
    void SetContrast(int value) override { set(1, u"Contrast", value); }
    int GetGamma() const override { return values[2]; }
    void SetGamma(int value) override { set(2, u"Gamma", value); }
    int GetShadows() const override { return values[3]; }
    void SetShadows(int value) override { set(3, u"Shadows", value); }
    int GetHighlights() const override { return values[4]; }
    void SetHighlights(int value) override { set(4, u"Highlights", value); }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        for(int& value : values) {
            SerializeSetting(archive, value, correctionAllowed);
        }
    }

private:
    int values[5] = {0, 0, 0, 0, 0};

    void set(int index, const char16_t* name, int value)
    {
        CheckSetting(correctionAllowed(value), name, value, u"-100 to 100");
        values[index] = value;
    }
};

// The tone curve of the settings over the 256 brightness levels.
cv::Mat toneCurve(const IBrightnessContrastCorrectionParams& correction)
{
    const double exponent = std::exp2(-correction.GetGamma() / 100.0);
    cv::Mat curve(1, 256, CV_8U);
    for(int level = 0; level < 256; ++level) {
        double b = std::pow(level / 255.0, exponent);
        b += correction.GetShadows() / 200.0 * std::max(0.0, 1 - 2 * b);
        b += correction.GetHighlights() / 200.0 * std::max(0.0, 2 * b - 1);
        b = (b - 0.5) * (1 + correction.GetContrast() / 100.0) + 0.5;
        b += correction.GetBrightness() / 200.0;
        curve.at<BYTE>(level) = static_cast<BYTE>(std::clamp(std::lround(255 * b), 0L, 255L));
    }
    return curve;
}

class CBrightnessContrastCorrectionTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        RequireTone(info);
        const auto* correction = ParamsAs<IBrightnessContrastCorrectionParams>(params, true);
        cv::Mat corrected;
        cv::LUT(brightnessOf(ReadPixels(*source), info.Kind), toneCurve(*correction), corrected);
        FinishUnmoved(result, brightnessOf(corrected, info.Kind), info.Kind, info, callback);
    }
};

bool blackThresholdAllowed(int threshold)
{
    return threshold >= 1 && threshold <= 4;
}

class CScaleDownTwiceParams : public IScaleDownTwiceParams {
public:
    int GetBlackThreshold() const override { return blackThreshold; }
    void SetBlackThreshold(int value) override
    {
        CheckSetting(blackThresholdAllowed(value), u"BlackThreshold", value, u"1 to 4");
        blackThreshold = value;
    }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        SerializeSetting(archive, blackThreshold, blackThresholdAllowed);
    }

private:
    int blackThreshold = 2;
};

class CScaleDownTwiceTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        const CScaleDownTwiceParams defaults;
        const IScaleDownTwiceParams* halving = ParamsAs<IScaleDownTwiceParams>(params, false);
        if(halving == nullptr) {
            halving = &defaults;
        }
        const BObj::CSize size((info.Size.cx + 1) / 2, (info.Size.cy + 1) / 2);
        const auto half = [](int resolution) { return (resolution + 1) / 2; };
        const BObj::CPtr<ICoordinatesConverter> converter =
            CreateMatrixConverter(info.Size, size, CMatrix3::Scale(0.5, 0.5));
        if(info.Kind != IK_BlackWhite && 2 * size.cx == info.Size.cx && 2 * size.cy == info.Size.cy) {
            // Even sizes: the source's lines are halved straight into the result's.
            BObj::CPtr<IImage> made;
            cv::Mat halved = NewImagePixels(made, info.Kind, size.cx, size.cy, half(info.XResolution),
                half(info.YResolution));
            const BYTE* const target = halved.data;
            cv::resize(ViewPixels(*source), halved, halved.size(), 0, 0, cv::INTER_AREA);
            BObjAssert(halved.data == target);
            Finish(result, made, callback, converter);
            return;
        }
        cv::Mat padded = ReadPixels(*source);
        if(2 * size.cx != info.Size.cx || 2 * size.cy != info.Size.cy) {
            cv::copyMakeBorder(cv::Mat(padded), padded, 0, 2 * size.cy - info.Size.cy, 0, 2 * size.cx - info.Size.cx,
                cv::BORDER_REPLICATE);
        }
        cv::Mat halved;
        if(info.Kind == IK_BlackWhite) {
            // Four times a block's mean of the 0/1 mask is its black count.
            cv::Mat black;
            padded.convertTo(black, CV_32F, 1.0 / 255);
            cv::Mat means;
            cv::resize(black, means, cv::Size(size.cx, size.cy), 0, 0, cv::INTER_AREA);
            cv::compare(means * 4, halving->GetBlackThreshold() - 0.5, halved, cv::CMP_GT);
        } else {
            cv::resize(padded, halved, cv::Size(size.cx, size.cy), 0, 0, cv::INTER_AREA);
        }
        Finish(result, MakeImage(halved, info.Kind, half(info.XResolution), half(info.YResolution)), callback,
            converter);
    }
};

} // namespace

BOBJ_REGISTER_CLASS(CGaborFilteringParams, u"Image.GaborFilteringParams");
BOBJ_REGISTER_CLASS(CGaborFilteringTransformer, u"Image.GaborFilteringTransformer");
BOBJ_REGISTER_CLASS(CGradientMagnitudeCalculator, u"Image.GradientMagnitudeCalculator");
BOBJ_REGISTER_CLASS(CBrightnessEqualizationParams, u"Image.BrightnessEqualizationParams");
BOBJ_REGISTER_CLASS(CBrightnessEqualizationTransformer, u"Image.BrightnessEqualizationTransformer");
BOBJ_REGISTER_CLASS(CBrightnessContrastCorrectionParams, u"Image.BrightnessContrastCorrectionParams");
BOBJ_REGISTER_CLASS(CBrightnessContrastCorrectionTransformer, u"Image.BrightnessContrastCorrectionTransformer");
BOBJ_REGISTER_CLASS(CScaleDownTwiceParams, u"Image.ScaleDownTwiceParams");
BOBJ_REGISTER_CLASS(CScaleDownTwiceTransformer, u"Image.ScaleDownTwiceTransformer");

} // namespace Image::Detail
