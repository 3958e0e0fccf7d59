// The matching of two thumbnails: members of the thumbnail processor and the
// free steps they use.
#include "classifiers/ThumbnailImageProcessor.h"
#include "features/ImageToGray.h"
#include "geometry/Numeric.h"
#include "regions/GradientByPixelCalculator.h"
#include "toolset/ModuleServices.h"
#include "image/RunLine.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Image {

namespace {

// 1 / (1 + e^u), cut to 0 and 1 beyond |u| = 30.
double logisticStep(double u)
{
    if(u > 30) {
        return 0;
    }
    if(u < -30) {
        return 1;
    }
    return 1 / (1 + std::exp(u));
}

// The smallest power of two not below n (1 for n <= 1).
int powerOfTwoAtLeast(int n)
{
    int power = 1;
    while(power < n) {
        power *= 2;
    }
    return power;
}

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return {info->GetWidth(), info->GetHeight()};
}

// The element of the circular surface at a signed offset from the origin.
float circularAt(const C2DMatrix<float>& surface, int dx, int dy)
{
    return surface.At(dx < 0 ? dx + surface.Size.cx : dx, dy < 0 ? dy + surface.Size.cy : dy);
}

} // namespace

double ThumbnailMatchScore(double overlap, double correlation)
{
    const double s1 = logisticStep(-8 * (0.274 * overlap + 0.962 * correlation - 0.777));
    const double s2 = logisticStep(-8 * (0.987 * overlap - 0.157 * correlation - 0.2));
    return s1 * s2;
}

int ThumbnailPadding(int side)
{
    return std::min(std::max(3 * side / 4, 1), powerOfTwoAtLeast(side + std::max(side / 3, 1)) - side);
}

int ThumbnailFFTSize(int side, int padding)
{
    return powerOfTwoAtLeast(side + padding);
}

C2DMatrix<float> FillPaddedMatrix(IImage* grayImage, const BObj::CSize& size)
{
    BObjAssert(grayImage != nullptr && grayImage->GetKind() == IK_Gray);
    const BObj::CSize imageSize = sizeOf(grayImage);
    BObjAssert(imageSize.cx <= size.cx && imageSize.cy <= size.cy);
    std::vector<BYTE> pixels;
    ReadGrayPixels(grayImage, pixels);
    C2DMatrix<float> matrix;
    matrix.SetSize(size);
    for(int y = 0; y < imageSize.cy; ++y) {
        for(int x = 0; x < imageSize.cx; ++x) {
            matrix.At(x, y) = pixels[static_cast<size_t>(y) * imageSize.cx + x];
        }
    }
    return matrix;
}

bool FindQuadraticMaximum(double a, double b, double c, double d, double e, double& x0, double& y0)
{
    const double det = a * c - b * b;
    if(std::fabs(det) < DBL_EPSILON) {
        return false;
    }
    x0 = (b * e - c * d) / (2 * det);
    y0 = (b * d - a * e) / (2 * det);
    const double root = std::sqrt((2 * a - 2 * c) * (2 * a - 2 * c) + 4 * (2 * b) * (2 * b));
    const double larger = (2 * a + 2 * c + root) / 2;
    return larger < 0;
}

std::pair<double, double> FindCorrelationPeak(const C2DMatrix<float>& surface, int padX, int padY)
{
    BObjAssert(padX < surface.Size.cx && padY < surface.Size.cy);
    double best = -DBL_MAX;
    int bx = 0;
    int by = 0;
    for(int dx = -padX; dx <= padX; ++dx) {
        for(int dy = -padY; dy <= padY; ++dy) {
            const double value = circularAt(surface, dx, dy);
            if(value > best) {
                best = value;
                bx = dx;
                by = dy;
            }
        }
    }
    if(bx == -padX || bx == padX || by == -padY || by == padY) {
        return {bx, by};
    }
    double m[6] = {};
    for(int i = -1; i <= 1; ++i) {
        for(int j = -1; j <= 1; ++j) {
            const double z = circularAt(surface, bx + i, by + j);
            m[0] += i * i * z;
            m[1] += 2 * i * j * z;
            m[2] += j * j * z;
            m[3] += i * z;
            m[4] += j * z;
            m[5] += z;
        }
    }
    const double a = m[0] / 2 - m[5] / 3;
    const double b = m[1] / 16;
    const double c = m[2] / 2 - m[5] / 3;
    double x0 = 0;
    double y0 = 0;
    if(FindQuadraticMaximum(a, b, c, m[3] / 6, m[4] / 6, x0, y0) && std::fabs(x0) < 1 && std::fabs(y0) < 1) {
        return {bx + x0, by + y0};
    }
    return {bx, by};
}

CThumbnailMatch CThumbnailImageProcessor::MatchThumbnails(CThumbnailImage& pattern, CThumbnailImage& query, int mode)
{
    alignmentMode = mode;
    CThumbnailMatch match;
    if(mode != TAM_None) {
        match.Shift = FindShift(pattern, query);
    }
    std::tie(match.Correlation, match.Overlap) = CompareAligned(pattern, query, match.Shift);
    match.Score = ThumbnailMatchScore(match.Overlap, match.Correlation);
    return match;
}

BObj::CPoint CThumbnailImageProcessor::FindShift(CThumbnailImage& pattern, CThumbnailImage& query)
{
    BObj::CPtr<IImage> a = pattern.GetImage();
    BObj::CPtr<IImage> b = query.GetImage();
    const BObj::CSize sizeA = sizeOf(a.Ptr());
    const BObj::CSize sizeB = sizeOf(b.Ptr());
    const int largest = std::max({sizeA.cx, sizeA.cy, sizeB.cx, sizeB.cy});
    const bool reduced = alignmentMode == TAM_Reduced && largest > MaxUnreducedSide;
    if(reduced) {
        a = GetReducedImage(pattern);
        b = GetReducedImage(query);
    }
    const BObj::CSize workA = sizeOf(a.Ptr());
    const BObj::CSize workB = sizeOf(b.Ptr());
    const int width = std::max(workA.cx, workB.cx);
    const int height = std::max(workA.cy, workB.cy);
    const int padX = ThumbnailPadding(width);
    const int padY = ThumbnailPadding(height);
    const BObj::CSize fftSize(ThumbnailFFTSize(width, padX), ThumbnailFFTSize(height, padY));
    IFFTTwoDim<float>& transform = getTransform(fftSize);
    const BObj::CSize halfSize(fftSize.cx, fftSize.cy / 2 + 1);
    const C2DMatrix<CComplex>& spectrumA = getSpectrum(pattern, a.Ptr(), fftSize, transform);
    const C2DMatrix<CComplex>& spectrumB = getSpectrum(query, b.Ptr(), fftSize, transform);
    BObjAssert(spectrumA.Size == halfSize && spectrumB.Size == halfSize);

    C2DMatrix<CComplex> crossPower;
    crossPower.SetSize(halfSize);
    for(int i = 0; i < crossPower.Elements.Size(); ++i) {
        const CComplex& p = spectrumA.Elements[i];
        const CComplex& q = spectrumB.Elements[i];
        crossPower.Elements[i] = {p.Re * q.Re + p.Im * q.Im, p.Im * q.Re - p.Re * q.Im};
    }
    C2DMatrix<float> surface;
    surface.SetSize(fftSize);
    transform.InverseRealFFTHalf(crossPower.Elements.GetPtr(), fftSize.cx * 8, surface.Elements.GetPtr(),
                                 fftSize.cx * 4);
    const auto [px, py] = FindCorrelationPeak(surface, padX, padY);
    if(reduced) {
        return {Zentrope::Round(px / ReductionFactor), Zentrope::Round(py / ReductionFactor)};
    }
    return {Zentrope::Round(px), Zentrope::Round(py)};
}

IFFTTwoDim<float>& CThumbnailImageProcessor::getTransform(const BObj::CSize& size)
{
    BObj::CPtr<IFFTTwoDim<float>>& transform = transforms[{size.cx, size.cy}];
    if(transform == nullptr) {
        transform = CreateTwoDimensionalFFT(size.cx, size.cy, FFT2D_UseLibraryBackend);
    }
    return *transform;
}

const C2DMatrix<CComplex>& CThumbnailImageProcessor::getSpectrum(CThumbnailImage& thumbnail, IImage* image,
                                                                 const BObj::CSize& size, IFFTTwoDim<float>& transform)
{
    registerThumbnail(thumbnail);
    const CSpectrumKey key(&thumbnail, size.cx, size.cy);
    const auto found = spectra.find(key);
    if(found != spectra.end()) {
        return found->second;
    }
    const C2DMatrix<float> padded = FillPaddedMatrix(image, size);
    C2DMatrix<CComplex> spectrum;
    spectrum.SetSize({size.cx, size.cy / 2 + 1});
    transform.RealFFTHalf(padded.Elements.GetPtr(), size.cx * 4, spectrum.Elements.GetPtr(), size.cx * 8);
    return spectra.emplace(key, std::move(spectrum)).first->second;
}

BObj::CPtr<IImage> CThumbnailImageProcessor::GetReducedImage(CThumbnailImage& thumbnail)
{
    registerThumbnail(thumbnail);
    BObj::CPtr<IImage>& reduced = reducedImages[&thumbnail];
    if(reduced == nullptr) {
        reduced = ReduceImage(thumbnail.GetImage().Ptr());
    }
    return reduced;
}

BObj::CPtr<IImage> CThumbnailImageProcessor::ReduceImage(IImage* grayImage) const
{
    BObjAssert(grayImage != nullptr);
    const BObj::CSize size = sizeOf(grayImage);
    const BObj::CSize reducedSize(std::max(1, Zentrope::Round(size.cx * ReductionFactor)),
                                  std::max(1, Zentrope::Round(size.cy * ReductionFactor)));
    // Thumbnails reduced to a box scale their two resolutions apart (168 and
    // 170 dpi for a 160 x 120 page at 300 dpi): the horizontal one labels the
    // reduced image, whose pixels it does not change.
    const int resolution =
        std::max(1, Zentrope::Round(grayImage->GetInfo()->GetHorizontalResolution() * ReductionFactor));
    BObjAssert(grayImage->GetKind() == IK_Gray);
    BObj::CPtr<IImage> smoothed;
    SmoothImageByGauss(smoothed, grayImage, 0.5 / ReductionFactor, nullptr);
    BObj::CPtr<IImage> reduced;
    StretchImageToSize(reduced, smoothed.Ptr(), reducedSize, resolution, resolution, 0, nullptr);
    return reduced;
}

std::pair<double, double> CThumbnailImageProcessor::CompareAligned(const CThumbnailImage& pattern,
                                                                   const CThumbnailImage& query,
                                                                   const BObj::CPoint& shift) const
{
    const int offAx = std::max(-shift.x, 0);
    const int offBx = std::max(shift.x, 0);
    const int offAy = std::max(-shift.y, 0);
    const int offBy = std::max(shift.y, 0);
    const BObj::CPtr<IRegion> united = pattern.GetMask()->Clone();
    united->Shift(-shift.x, -shift.y);
    united->Unite(*query.GetMask());
    united->Shift(offBx, offBy);
    const BObj::CPtr<IRegion> common = pattern.GetMask()->Clone();
    common->Shift(-shift.x, -shift.y);
    common->Intersect(*query.GetMask());
    common->Shift(offBx, offBy);

    const BObj::CSize sizeA = sizeOf(pattern.GetImage().Ptr());
    const BObj::CSize sizeB = sizeOf(query.GetImage().Ptr());
    std::vector<BYTE> pixelsA;
    std::vector<BYTE> pixelsB;
    ReadGrayPixels(pattern.GetImage().Ptr(), pixelsA);
    ReadGrayPixels(query.GetImage().Ptr(), pixelsB);
    double saa = 0;
    double sbb = 0;
    double sab = 0;
    const int rows = std::max(sizeA.cy + offAy, sizeB.cy + offBy);
    for(int y = 0; y < rows; ++y) {
        const int ya = y - offAy;
        const int yb = y - offBy;
        if(ya < 0 || ya >= sizeA.cy || yb < 0 || yb >= sizeB.cy) {
            continue;
        }
        for(const DWORD* run = common->GetLine(y); *run != RLETerminator; ++run) {
            for(int x = RunStart(*run); x < RunEnd(*run); ++x) {
                const int xa = x - offAx;
                const int xb = x - offBx;
                if(xa < 0 || xa >= sizeA.cx || xb < 0 || xb >= sizeB.cx) {
                    continue;
                }
                const double pa = pixelsA[static_cast<size_t>(ya) * sizeA.cx + xa];
                const double pb = pixelsB[static_cast<size_t>(yb) * sizeB.cx + xb];
                saa += pa * pa;
                sbb += pb * pb;
                sab += pa * pb;
            }
        }
    }
    const int commonArea = common->GetArea();
    const int unitedArea = united->GetArea();
    const double correlation = commonArea >= 1 && saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
    const double overlap = unitedArea > 0 ? static_cast<double>(commonArea) / unitedArea : 0;
    return {correlation, overlap};
}

} // namespace Image
