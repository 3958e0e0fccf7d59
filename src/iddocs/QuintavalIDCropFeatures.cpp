/*
 * Measures how the image looks along a straight line and rasterises such lines into regions. The
 * constructor computes the gradient planes once and keeps them, with the probabilities, as
 * row-major byte arrays of one size, so scoring many lines repeats no image work. For each line
 * sampleLine collects per-pixel values and calculateFeatures condenses them into a fixed-length
 * vector. Both the sampling and CreateLineRegion take their end points from roundedChord, but over
 * different rectangles: the component's bounds for sampling, the caller's rectangle for the
 * region.
 */
#include "iddocs/QuintavalIDCropFeatures.h"
#include "iddocs/IDReaderHelpers.h"
#include "features/ImageToGray.h"
#include "geometry/Intersections.h"
#include "geometry/Numeric.h"
#include "math/RasterLineSegmentIterator.h"
#include "toolset/OrientedGradientCalculator.h"
#include "image/ImageServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace {

using Zentrope::Geometry::CFloatLine;

// The chord's ends through the rectangle (right and bottom the last covered
// coordinates), rounded half away from zero.
std::pair<BObj::CPoint, BObj::CPoint> roundedChord(const CFloatLine& line, const CFloatRect& rect)
{
    const Zentrope::Geometry::CFloatSegment chord = Zentrope::Geometry::GetRectChord(line, rect);
    return {BObj::CPoint(Zentrope::Round(chord.first.x), Zentrope::Round(chord.first.y)),
        BObj::CPoint(Zentrope::Round(chord.second.x), Zentrope::Round(chord.second.y))};
}

// Pixel rectangles exclude their right and bottom, while a chord may end on the border it is
// given. For a width of 100 the border becomes 99; with 100 a rounded end could fall one column
// outside the image.
CFloatRect lastCovered(const BObj::CRect& rect)
{
    return CFloatRect(rect.left, rect.top, rect.right - 1, rect.bottom - 1);
}

} // namespace

BObj::CPtr<IRegion> CreateLineRegion(const CFloatLine& line, const BObj::CRect& rect)
{
    const auto [start, end] = roundedChord(line, lastCovered(rect));
    BObj::CArray<BObj::CRect> pixels;
    CRasterLineSegmentIterator walk(start, end);
    // The start pixel is passed over because Next moves before its point is taken: a chord from
    // (0, 5) to (3, 5) yields x = 1, 2 and 3.
    while(!walk.IsAtEndPoint()) {
        const BObj::CPoint& p = walk.Next();
        pixels.Add(BObj::CRect(p.x, p.y, p.x + 1, p.y + 1));
    }
    const BObj::CPtr<IRegion> region = BObj::CreateObject<IRegion>(u"Image.Region");
    region->FillFromRects(pixels.GetPtr(), pixels.Size());
    return region;
}

CQuintavalIDCropFeatures::CQuintavalIDCropFeatures(IImage* workingImage, IImage* probabilityImage)
{
    BObjAssert(workingImage != nullptr && probabilityImage != nullptr);
    BObjAssert(workingImage->GetKind() == IK_Gray && probabilityImage->GetKind() == IK_Gray);
    size = IDReader::GetImageSize(*workingImage);
    BObjAssert(IDReader::GetImageSize(*probabilityImage) == size);
    const BObj::CPtr<IImageServices> services = BObj::CreateObject<IImageServices>(u"Image.ImageServices");
    const int resolution = workingImage->GetInfo()->GetHorizontalResolution();
    BObj::CPtr<IImage> images[3];
    for(BObj::CPtr<IImage>& image : images) {
        services->CreateGrayImage(image, size.cx, size.cy, resolution, ICF_Writable);
    }
    COrientedGradientCalculator().Calculate(workingImage, images[0].Ptr(), images[1].Ptr(), images[2].Ptr());
    ReadGrayPixels(images[0].Ptr(), horizontal);
    ReadGrayPixels(images[1].Ptr(), vertical);
    ReadGrayPixels(images[2].Ptr(), strength);
    ReadGrayPixels(probabilityImage, probability);
}

VexML::CFloatVector CQuintavalIDCropFeatures::GetFeatureVector(const CFloatLine& line, const IRegion& component) const
{
    return calculateFeatures(line, sampleLine(line, component));
}

std::vector<CQuintavalIDCropFeatures::CSample> CQuintavalIDCropFeatures::sampleLine(const CFloatLine& line,
    const IRegion& component) const
{
    // Samples cover the chord of the bounding rectangle, including pixels there that do not belong
    // to the component itself.
    const auto [start, end] = roundedChord(line, lastCovered(component.GetBoundingRect()));
    const Zentrope::Geometry::CFloatVector normal = line.GetNormal();
    const Zentrope::Geometry::CFloatVector direction = line.GetDirection();
    std::vector<CSample> samples;
    CRasterLineSegmentIterator walk(start, end);
    for(BObj::CPoint p = walk.GetCurrentPoint(); !walk.IsFinished(); p = walk.Next()) {
        // The chord of the bounding rectangle lies inside the image.
        BObjAssert(p.x >= 0 && p.y >= 0 && p.x < size.cx && p.y < size.cy);
        // Widening before the multiplication keeps the index from overflowing int on large images.
        // At width 100 the point (7, 3) is element 307.
        const std::size_t at = static_cast<std::size_t>(p.y) * static_cast<std::size_t>(size.cx) + p.x;
        // The gradient bytes are stored around 128, which stands for no gradient, so the
        // subtraction restores the sign.
        const double gx = horizontal[at] - 128.0;
        const double gy = vertical[at] - 128.0;
        CSample sample;
        // Projects the gradient onto the line's normal; the absolute value makes dark-to-light and
        // light-to-dark edges equal, as well as either orientation of the normal. With bytes 192
        // and 128 and the normal (1, 0) the result is 64 / 128 = 0.5.
        sample.Across = std::fabs(gx * normal.x + gy * normal.y) / 128;
        sample.Along = std::fabs(gx * direction.x + gy * direction.y) / 128;
        sample.Strength = strength[at] / 255.0;
        sample.Probability = probability[at] / 255.0;
        samples.push_back(sample);
    }
    BObjAssert(!samples.empty());
    return samples;
}

VexML::CFloatVector CQuintavalIDCropFeatures::calculateFeatures(const CFloatLine& line,
    const std::vector<CSample>& samples)
{
    const double n = static_cast<double>(samples.size());
    double sums[4] = {};
    // No maximum is kept for the probability, so slot 2 is the strength here but the probability
    // in the sums. Starting at 0 is enough because no sample value is negative.
    double maxima[3] = {};
    for(const CSample& s : samples) {
        sums[0] += s.Across;
        sums[1] += s.Along;
        sums[2] += s.Probability;
        sums[3] += s.Strength;
        maxima[0] = std::max(maxima[0], s.Across);
        maxima[1] = std::max(maxima[1], s.Along);
        maxima[2] = std::max(maxima[2], s.Strength);
    }
    const double means[4] = {sums[0] / n, sums[1] / n, sums[2] / n, sums[3] / n};
    double spreads[3] = {};
    for(const CSample& s : samples) {
        spreads[0] += (s.Across - means[0]) * (s.Across - means[0]);
        spreads[1] += (s.Along - means[1]) * (s.Along - means[1]);
        // Around the mean probability, as the trained classifiers expect.
        spreads[2] += (s.Strength - means[2]) * (s.Strength - means[2]);
    }
    // The classifier receives bare numbers, so the position alone identifies a feature; changing
    // the order would require a classifier trained on the new one. The spreads divide by n, not n
    // - 1, so a single sample causes no division by zero.
    const double values[QuintavalLineFeaturesCount] = {means[0], means[1], means[2], means[3], maxima[0], maxima[1],
        maxima[2], line.GetAngleCosine(CFloatLine(0.0, 1.0, 0.0)), std::sqrt(spreads[0] / n),
        std::sqrt(spreads[1] / n), std::sqrt(spreads[2] / n)};
    VexML::CFloatVector features(QuintavalLineFeaturesCount);
    for(int i = 0; i < QuintavalLineFeaturesCount; ++i) {
        features.SetAt(i, static_cast<float>(values[i]));
    }
    return features;
}

} // namespace Image
