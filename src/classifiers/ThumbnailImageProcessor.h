// Thumbnails and their processor. A thumbnail is a small gray image (darkness,
// as every gray image of the image layer) made from a black-and-white page,
// with a mask region over its inked part. The processor makes thumbnails of
// one geometry, turns them, matches two of them (the shift of the best
// cross-correlation, found through an FFT to a fraction of a pixel, then the
// overlap of the masks and the correlation of the gray values at that shift,
// turned into one score), and averages clusters of them. It caches per
// thumbnail the reduced image and the spectra, and the FFT objects per size;
// a cached thumbnail is held by the cache so that its address stays its own
// (thumbnails given to the matching are therefore reference-counted objects
// made with new).
#pragma once
#include "classifiers/ThumbnailInterfaces.h"
#include "math/FFT.h"
#include "image/Region.h"
#include "brioobj/Rational.h"
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace BObj {
class CArchive;
}

namespace Image {

// The most pixels a thumbnail holds: the matching sums its gray values in
// 32-bit integers (2^31 / 255).
inline constexpr long long MaxThumbnailPixels = 8'421'504;

class CThumbnailImage : public virtual BObj::IObject {
public:
    CThumbnailImage() = default;
    // Both must be given: a gray image and a region in its coordinates.
    CThumbnailImage(IImage* image, IRegion* mask);

    const BObj::CPtr<IImage>& GetImage() const { return image; }
    const BObj::CPtr<IRegion>& GetMask() const { return mask; }

    // Version 1: the image in the image services' archive form (packed),
    // then the mask in their region form. A loaded image that is not gray or
    // holds more than MaxThumbnailPixels, and a mask reaching outside the
    // image, are refused with ERR_BAD_ARCHIVE.
    void Serialize(BObj::CArchive& archive) override;

private:
    BObj::CPtr<IImage> image;
    BObj::CPtr<IRegion> mask;
};

// A matrix stored row by row (row y from index y * width).
template<class T>
struct C2DMatrix {
    BObj::CArray<T> Elements;
    BObj::CSize Size;

    // New elements are zero.
    void SetSize(const BObj::CSize& newSize)
    {
        Size = newSize;
        Elements.SetSize(newSize.cx * newSize.cy);
    }
    T& At(int x, int y) { return Elements[y * Size.cx + x]; }
    const T& At(int x, int y) const { return Elements[y * Size.cx + x]; }
};

using CComplex = CFFTComplex<float>;

// What a match measures: the score in [0, 1], the shift (query pixel (x, y)
// is pattern pixel (x + dx, y + dy)), the correlation of the gray values over
// the common mask and the masks' intersection over union, both in [0, 1].
struct CThumbnailMatch {
    double Score = 0;
    BObj::CPoint Shift;
    double Correlation = 0;
    double Overlap = 0;
};

// A member of a cluster: member pixel (x, y) is pixel (x + Offset.x,
// y + Offset.y) of the cluster's representative.
struct CClusterMember {
    BObj::CPtr<CThumbnailImage> Thumbnail;
    BObj::CPoint Offset;
};

class CThumbnailImageProcessor : public virtual BObj::IObject {
public:
    static constexpr double ReductionFactor = 4.0 / 9.0;
    // Larger thumbnails are aligned on reduced copies in TAM_Reduced.
    static constexpr int MaxUnreducedSide = 40;

    // An invalid record is an internal error.
    explicit CThumbnailImageProcessor(const CThumbnailParams& params);

    const CThumbnailParams& GetParams() const { return params; }

    // A black-and-white image (internal error otherwise) to its thumbnail.
    BObj::CPtr<CThumbnailImage> BuildThumbnail(IImage* image) const;
    // Turned by 90, 180 or 270 degrees (internal error otherwise); not cached.
    BObj::CPtr<CThumbnailImage> RotateThumbnail(const CThumbnailImage& thumbnail, const BObj::rational& angle) const;
    // The darkest pixels that carry 95 percent of the image's ink, closed
    // by one pixel of net growth.
    BObj::CPtr<IRegion> BuildMask(IImage* grayImage) const;

    // Both thumbnails are registered in the caches unless mode is TAM_None.
    CThumbnailMatch MatchThumbnails(CThumbnailImage& pattern, CThumbnailImage& query, int alignmentMode);
    // The average of two or more members placed by their offsets.
    BObj::CPtr<CThumbnailImage> MergeThumbnails(const BObj::CArray<CClusterMember>& cluster) const;

    void ForgetThumbnail(const CThumbnailImage& thumbnail) noexcept;
    void ClearCaches();
    // Whether anything of the thumbnail is cached.
    bool IsCached(const CThumbnailImage& thumbnail) const { return registry.contains(&thumbnail); }
    int GetCachedThumbnailCount() const { return static_cast<int>(registry.size()); }

    // The steps of a match, in the current alignment mode.
    BObj::CPoint FindShift(CThumbnailImage& pattern, CThumbnailImage& query);
    // (correlation, overlap) at the shift.
    std::pair<double, double> CompareAligned(const CThumbnailImage& pattern, const CThumbnailImage& query,
                                             const BObj::CPoint& shift) const;
    BObj::CPtr<IImage> GetReducedImage(CThumbnailImage& thumbnail);
    BObj::CPtr<IImage> ReduceImage(IImage* grayImage) const;

private:
    using CSpectrumKey = std::tuple<const CThumbnailImage*, int, int>;

    const CThumbnailParams params;
    int alignmentMode = TAM_None;
    std::map<const CThumbnailImage*, BObj::CPtr<CThumbnailImage>> registry;
    std::map<const CThumbnailImage*, BObj::CPtr<IImage>> reducedImages;
    std::map<CSpectrumKey, C2DMatrix<CComplex>> spectra;
    std::map<std::pair<int, int>, BObj::CPtr<IFFTTwoDim<float>>> transforms;

    void registerThumbnail(CThumbnailImage& thumbnail);
    IFFTTwoDim<float>& getTransform(const BObj::CSize& size);
    const C2DMatrix<CComplex>& getSpectrum(CThumbnailImage& thumbnail, IImage* image, const BObj::CSize& size,
                                           IFFTTwoDim<float>& transform);
};

// Free steps of the matching, on plain values.

// The score of the two features: the product of two logistic steps of slope 8.
double ThumbnailMatchScore(double overlap, double correlation);
// The zero margin of one side: min(max(3n/4, 1), P(n + max(n/3, 1)) - n),
// P the smallest power of two not below its argument.
int ThumbnailPadding(int side);
// P(side + padding).
int ThumbnailFFTSize(int side, int padding);
// The image's pixels in the top-left corner of a zero matrix of the size;
// a gray image that fits (internal error otherwise).
C2DMatrix<float> FillPaddedMatrix(IImage* grayImage, const BObj::CSize& size);
// The best value of the circular surface within +-pad of the origin (the
// first in scan order among equals), refined by a quadratic fit when it is
// not on the window's border.
std::pair<double, double> FindCorrelationPeak(const C2DMatrix<float>& surface, int padX, int padY);
// The maximum of z = a i^2 + 2b ij + c j^2 + d i + e j + f: false when the
// stationary point is not a maximum or the form is degenerate.
bool FindQuadraticMaximum(double a, double b, double c, double d, double e, double& x0, double& y0);

} // namespace Image
