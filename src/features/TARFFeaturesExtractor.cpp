/*
 * Turns an image into TARF features in one pass: gray planes are prepared, neighbour and central
 * points are detected, triples are built from them, and the points of those triples are described
 * and assembled into features. The extractor objects carry state between these steps, since the
 * image given to one for detection is also the one it later describes on, so the order of the
 * steps matters. Sizes from different detectors are comparable only after multiplying by the
 * detector's support radius factor, hence the rescaling between them. Work is done in plane
 * coordinates, and positions are moved back to the given image at the very end.
 */
#include "features/TARFFeaturesExtractor.h"
#include "features/BRISKFeaturesExtractor.h"
#include "features/DetectorParams.h"
#include "features/ImageToGray.h"
#include "features/TARFTriples.h"
#include "regions/GradientByPixelCalculator.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include "image/RunLine.h"
#include "image/Services.h"
#include "image/SurfFeatures.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace Image {

namespace {

// Used for the canvas and for the work rectangle alike; the two must agree or the border filter
// and the final shift would be off.
constexpr int Padding = 100;
constexpr int PaddedResolution = 300;
constexpr int BorderMargin = 5;
constexpr double CentralSigma = 1.2;
constexpr double NeighbourSigma = 0.8;

// The gray image padded by `Padding` pixels on every side; the margin is
// filled from the nearest image pixels.
BObj::CPtr<IImage> paddedGray(IImage* gray)
{
    const BObj::CPtr<IImageInfo> info = gray->GetInfo();
    const int w = info->GetWidth();
    const int h = info->GetHeight();
    const BObj::CPtr<IImageServices> services = BObj::CreateObject<IImageServices>(u"Image.ImageServices");
    const BObj::CPtr<IImageTransformationServices> transformations =
        BObj::CreateObject<IImageTransformationServices>(u"Image.ImageTransformationServices");
    BObj::CPtr<IImage> canvas;
    // A 200 x 300 image gives a 400 x 500 canvas, on which pixel (x, y) lies at (x + 100, y +
    // 100). The mask has the same size, so its runs use canvas coordinates.
    services->CreateGrayImage(canvas, w + 2 * Padding, h + 2 * Padding, PaddedResolution, ICF_Writable);
    BObj::CPtr<IImage> mask;
    services->CreateBlackWhiteImage(mask, w + 2 * Padding, h + 2 * Padding, PaddedResolution);
    const auto reader = BObj::CheckedCast<IGrayImageReader>(gray->GetReader());
    const auto writer = BObj::CheckedCast<IGrayImageWriter>(canvas->GetWriter());
    const auto maskWriter = BObj::CheckedCast<IRLEImageWriter>(mask->GetWriter());
    for(int y = 0; y < h; ++y) {
        // Gray lines hold one byte per pixel, so the width is also the byte count.
        std::memcpy(writer->GetLine(y + Padding) + Padding, reader->GetLine(y), static_cast<std::size_t>(w));
        reader->ReleaseLine(y);
        writer->ReleaseLine(y + Padding);
        DWORD* words = maskWriter->GetLine(y + Padding);
        // One run covers the columns just copied, from 100 to w + 100, and marks them as the
        // pixels to keep. The line end passed below lies past the terminator, which counts as part
        // of the line.
        words[0] = MakeRunWord(Padding, w + Padding);
        words[1] = RLETerminator;
        maskWriter->SetLineEnd(y + Padding, words + 2);
        maskWriter->ReleaseLine(y + Padding);
    }
    BObj::CPtr<IImage> filled;
    transformations->FillOutsideMask(filled, *canvas, *mask, 1, 1, 1);
    return filled;
}

BObj::CPtr<IImage> smoothed(IImage* image, double sigma)
{
    BObj::CPtr<IImage> result;
    SmoothImageByGauss(result, image, sigma, nullptr);
    return result;
}

// Keeps the points whose rounded position lies at least 5 pixels inside the rectangle.
void keepInside(BObj::CArray<CFeaturePoint>& points, const BObj::CRect& rect)
{
    BObj::CArray<CFeaturePoint> kept;
    for(const CFeaturePoint& p : points) {
        // Rounding comes before the test: with the left side at 100, x = 104.5 rounds to 105 and
        // is kept, while 104.4 is dropped. For a rectangle from 100 to 300 the columns kept are
        // 105 to 294.
        const long x = std::lround(p.Position.x);
        const long y = std::lround(p.Position.y);
        if(x >= rect.left + BorderMargin && x < rect.right - BorderMargin && y >= rect.top + BorderMargin &&
            y < rect.bottom - BorderMargin) {
            kept.Add(p);
        }
    }
    points = std::move(kept);
}

// Converts sizes from one extractor's units to another's when `factor` is the old support radius
// factor divided by the new one, which leaves the radius unchanged: size 4 at factor 10 becomes
// size 8 at factor 5, a radius of 40 both times.
void scaleSizes(BObj::CArray<CFeaturePoint>& points, double factor)
{
    for(CFeaturePoint& p : points) {
        p.Size *= factor;
    }
}

// Up to three tries, each `detect(try)` giving the points kept inside the
// work rectangle; stops at the first try with more than the target.
BObj::CArray<CFeaturePoint> detectWithRetries(int target,
    const std::function<void(int attempt, BObj::CArray<CFeaturePoint>& points)>& detect)
{
    // The same array goes to each try, so `detect` has to replace its contents, not add to them.
    // With a target of 800, exactly 800 points lead to another try and 801 end the search. The
    // third try's points are returned however few they are.
    BObj::CArray<CFeaturePoint> points;
    for(int attempt = 0; attempt < 3; ++attempt) {
        detect(attempt, points);
        if(points.Size() > target) {
            break;
        }
    }
    return points;
}

// Works on a copy because ComputeDescriptors may shorten or change the list. The extractor must
// already have been given its image; the assertion keeps point i paired with descriptor i.
CDescribedPoints describe(IFeaturesExtractor& extractor, const BObj::CArray<CFeaturePoint>& points)
{
    CDescribedPoints described;
    described.Points = points;
    extractor.ComputeDescriptors(nullptr, described.Points, described.Descriptors);
    BObjAssert(described.Points.Size() == described.Descriptors.Size());
    return described;
}

} // namespace

// The extractors live as long as the object and are reused by later calls, while planes, work
// rectangle and support factors are set anew during Extract. Those are members, not locals, so two
// Extract calls must not overlap on one object.
class CTARFFeaturesExtractor : public ITARFFeaturesExtractor {
public:
    CTARFFeaturesExtractor()
        : brisk(BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.BRISKFeaturesExtractor")),
          sift(BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.SIFTFeaturesExtractor")),
          akaze(BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.AKAZEFeaturesExtractor"))
    {
        // The triples describe a tenth or so of the neighbour points found.
        auto* briskExtractor = dynamic_cast<CBRISKFeaturesExtractor*>(brisk.Ptr());
        // The switch for describing on detection belongs to the concrete BRISK class, not to
        // IFeaturesExtractor, hence the cast.
        BObjAssert(briskExtractor != nullptr);
        briskExtractor->SetDescribeOnDetection(false);
    }

    void SetImage(IImage* newImage) override { image = newImage; }

    // Null parameters fail before `features` is touched; a missing image or a bad kind fails after
    // it was emptied, so the caller's old features are gone by then.
    void Extract(ITARFDetectorParams* newParams, BObj::CArray<CTARFFeature>& features) override
    {
        BObjAssert(newParams != nullptr);
        params = newParams;
        features.DeleteAll();
        BObjAssert(image != nullptr);
        preparePlanes();
        const BObj::CPtr<IImageInfo> centralInfo = centralPlane->GetInfo();
        const BObj::CPtr<IImageInfo> neighbourInfo = neighbourPlane->GetInfo();
        // Triples combine points of both planes in one coordinate system, which holds only if the
        // planes are the same size.
        BObjAssert(centralInfo->GetWidth() == neighbourInfo->GetWidth() &&
                   centralInfo->GetHeight() == neighbourInfo->GetHeight());
        const int kind = params->GetDetectorKind();
        BObjAssert(kind >= 0 && kind <= 6);
        createSurfObjects(kind);
        // The margin takes 5 pixels from each side: a width of 10 leaves no column, a width of 11
        // leaves one. The rectangle is that of the unpadded image, so padding doesn't rescue a
        // tiny image.
        if(workRect.Width() <= 2 * BorderMargin || workRect.Height() <= 2 * BorderMargin) {
            return; // no point can lie far enough inside
        }
        // The neighbour detection goes first: it gives the BRISK helper the
        // neighbour plane that kind 6 filters its central points on.
        const BObj::CArray<CFeaturePoint> neighbours = detectNeighbourPoints();
        const BObj::CArray<CFeaturePoint> central = detectCentralPoints(kind);

        CTARFTripleSettings settings;
        // Both support factors were set by the two detections above, so the settings can't be
        // filled in earlier.
        settings.Geometry = TARFNeighbourGeometry(kind);
        settings.CentralSupportFactor = centralSupportFactor;
        settings.NeighbourSupportFactor = neighbourSupportFactor;
        settings.MaxNeighboursCount = params->GetMaxNeighboursCount();
        settings.MaxPairsCount = params->GetMaxPointsCount();
        std::vector<CTARFTriple> triples;
        BuildTARFTriples(central, neighbours, centralInfo->GetWidth(), centralInfo->GetHeight(), settings, triples);
        buildFeatures(kind, triples, features);
        // Comes last because the points are described at their positions on the planes; shifting
        // them sooner would describe the wrong places.
        shiftToImage(features);
    }

private:
    BObj::CPtr<IImage> image;
    BObj::CPtr<IImage> centralPlane;
    BObj::CPtr<IImage> neighbourPlane;
    // Where the given image lies on the planes: its corner is (100, 100) with padding and (0, 0)
    // without.
    BObj::CRect workRect;
    BObj::CPtr<ITARFDetectorParams> params;
    double neighbourSupportFactor = 0;
    // Applies to the central points as the detect functions return them; for kinds 3, 4 and 6 that
    // is the SURF extractor's factor.
    double centralSupportFactor = 0;
    BObj::CPtr<IFeaturesExtractor> brisk;
    BObj::CPtr<IFeaturesExtractor> sift;
    BObj::CPtr<IFeaturesExtractor> akaze;
    BObj::CPtr<IFeaturesExtractor> surfExtractor;
    BObj::CPtr<IFeaturesExtractor> surfDetector;

    void preparePlanes()
    {
        BObj::CPtr<IImage> gray = ConvertImageToGray(image.Ptr());
        // Read before `gray` may be replaced by the padded image: the work rectangle needs the
        // unpadded size.
        const BObj::CPtr<IImageInfo> info = gray->GetInfo();
        if(params->GetPadImageBorders()) {
            gray = paddedGray(gray.Ptr());
            workRect = BObj::CRect(Padding, Padding, info->GetWidth() + Padding, info->GetHeight() + Padding);
        } else {
            workRect = BObj::CRect(0, 0, info->GetWidth(), info->GetHeight());
        }
        // Without smoothing this plane is the gray image itself, not a copy. The central plane
        // below is smoothed from `gray` too, so the two blurs don't add up.
        neighbourPlane = params->GetSmoothNeighbourPlane() ? smoothed(gray.Ptr(), NeighbourSigma) : gray;
        centralPlane = smoothed(gray.Ptr(), CentralSigma);
    }

    // Creates the SURF objects on first need, so the other kinds run without them. Kind 4 needs
    // both: the detector finds the points and the extractor describes them.
    void createSurfObjects(int kind)
    {
        if((kind == 3 || kind == 4 || kind == 6) && surfExtractor == nullptr) {
            surfExtractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Experimental.SURFFeaturesExtractor");
        }
        if(kind == 4 && surfDetector == nullptr) {
            surfDetector = BObj::CreateObject<IFeaturesExtractor>(u"Image.Experimental.SURFFeaturesDetector");
        }
    }

    BObj::CArray<CFeaturePoint> detectCentralPoints(int kind)
    {
        const int count = params->GetCentralPointsCount();
        // The number a try must exceed, for example 800 for a count of 1000. It lies below the
        // count because a list limited to `count` points could never exceed the count itself.
        const int target = static_cast<int>(std::lround(0.8 * count));
        switch(kind) {
        case 0:
        case 5:
            return detectSift(count, target);
        case 1:
        case 2:
            return detectAkaze(kind, count, target);
        // Kinds 3, 4 and 6, since Extract has already rejected anything outside 0 to 6.
        default:
            return detectSurf(kind, count, target);
        }
    }

    BObj::CArray<CFeaturePoint> detectSift(int count, int target)
    {
        static constexpr double Thresholds[] = {0.04, 0.025, 0.01};
        // Set once for all tries, and still in place when describeCentral and, for kind 5,
        // describeNeighbours use this extractor.
        sift->SetImage(centralPlane.Ptr(), nullptr);
        const auto siftParams = BObj::CreateObject<ISIFTDetectorParams>(u"Image.Analysis.SIFTDetectorParams");
        siftParams->SetMaxPointsCount(count);
        BObj::CArray<CFeaturePoint> points = detectWithRetries(target, [&](int attempt, auto& found) {
            siftParams->SetContrastThreshold(Thresholds[attempt]);
            sift->DetectFeaturePoints(siftParams.Ptr(), found);
            keepInside(found, workRect);
        });
        centralSupportFactor = sift->GetSupportRadiusFactor();
        return points;
    }

    BObj::CArray<CFeaturePoint> detectAkaze(int kind, int count, int target)
    {
        static constexpr double Thresholds[] = {0.001, 0.0005, 0.0002};
        BObj::CArray<CFeaturePoint> points = detectWithRetries(target, [&](int attempt, auto& found) {
            // AKAZE gets its parameters along with the image, and DetectFeaturePoints is passed
            // null, so a new threshold means setting the image again. The descriptor kind of the
            // last try also applies to the later description, which passes no parameters either.
            const auto akazeParams = BObj::CreateObject<IAKAZEDetectorParams>(u"Image.Analysis.AKAZEDetectorParams");
            akazeParams->SetDescriptorKind(kind == 1 ? 1 : 0);
            akazeParams->SetThreshold(Thresholds[attempt]);
            akaze->SetImage(centralPlane.Ptr(), akazeParams.Ptr());
            akaze->DetectFeaturePoints(nullptr, found);
            keepInside(found, workRect);
        });
        // No maximum count was set in the AKAZE parameters, so the limit is applied here: of 1300
        // points with a count of 1000, the 1000 with the strongest response stay. The stable sort
        // keeps points of equal response in detection order, which makes the cut repeatable. A
        // shorter list keeps its order.
        if(points.Size() > count) {
            std::stable_sort(points.begin(), points.end(),
                [](const CFeaturePoint& a, const CFeaturePoint& b) { return a.Response > b.Response; });
            points.DeleteAt(count, points.Size() - count);
        }
        centralSupportFactor = akaze->GetSupportRadiusFactor();
        return points;
    }

    BObj::CArray<CFeaturePoint> detectSurf(int kind, int count, int target)
    {
        static constexpr double Thresholds[] = {0.004, 0.003, 0.002};
        // The detector object of kind 4 is driven with thresholds a hundred times smaller than the
        // extractor's.
        static constexpr double DetectorThresholds[] = {0.00004, 0.00003, 0.00002};
        const auto surfParams = BObj::CreateObject<ISURFDetectorParams>(u"Image.Experimental.SURFDetectorParams");
        surfParams->SetMaxPointsCount(count);
        // Needed for kind 4 as well, although another object detects there: describeCentral uses
        // this one.
        surfExtractor->SetImage(centralPlane.Ptr(), nullptr);
        IFeaturesExtractor& detector = kind == 4 ? *surfDetector : *surfExtractor;
        if(kind == 4) {
            surfDetector->SetImage(centralPlane.Ptr(), nullptr);
        }
        CBRISKFeaturesExtractor* briskFilter = nullptr;
        if(kind == 6) {
            briskFilter = dynamic_cast<CBRISKFeaturesExtractor*>(brisk.Ptr());
            BObjAssert(briskFilter != nullptr);
        }
        const double surfFactor = surfExtractor->GetSupportRadiusFactor();
        BObj::CArray<CFeaturePoint> points = detectWithRetries(target, [&](int attempt, auto& found) {
            surfParams->SetThreshold(kind == 4 ? DetectorThresholds[attempt] : Thresholds[attempt]);
            detector.DetectFeaturePoints(surfParams.Ptr(), found);
            keepInside(found, workRect);
            // Done within the try, so the count compared with the target is that of the points
            // left after the BRISK filter.
            if(briskFilter != nullptr) {
                orientByBrisk(*briskFilter, surfFactor, found);
            }
        });
        // Brings the detector's sizes to the extractor's units, so that one factor serves all
        // three SURF kinds and the extractor describes the intended area.
        if(kind == 4) {
            scaleSizes(points, surfDetector->GetSupportRadiusFactor() / surfFactor);
        }
        centralSupportFactor = surfFactor;
        return points;
    }

    // Kind 6: SURF points oriented by BRISK on the neighbour plane, which the
    // neighbour detection of this call left in the BRISK helper.
    void orientByBrisk(CBRISKFeaturesExtractor& filter, double surfFactor, BObj::CArray<CFeaturePoint>& points)
    {
        // The filter expects sizes in BRISK units, so they are converted before it and back after
        // it. With factors 12 for SURF and 6 for BRISK, size 5 goes in as 10 and comes out as 5
        // again if the filter leaves it alone.
        const double briskFactor = brisk->GetSupportRadiusFactor();
        scaleSizes(points, surfFactor / briskFactor);
        BObj::CArray<CFeaturePoint> oriented;
        filter.FilterPoints(points, oriented);
        points = std::move(oriented);
        scaleSizes(points, briskFactor / surfFactor);
    }

    BObj::CArray<CFeaturePoint> detectNeighbourPoints()
    {
        // This image stays in the BRISK helper for describeNeighbours and for the central points
        // of kind 6, so nothing may give the helper another one before the features are built.
        brisk->SetImage(neighbourPlane.Ptr(), nullptr);
        const auto briskParams = BObj::CreateObject<IBriskDetectorParams>(u"Image.Analysis.BRISKDetectorParams");
        briskParams->SetMaxPointsCount(-1);
        briskParams->SetMaxDetectedPointsCount(-1);
        briskParams->SetOversampling(false);
        briskParams->SetThreshold(5);
        BObj::CArray<CFeaturePoint> points;
        brisk->DetectFeaturePoints(briskParams.Ptr(), points);
        keepInside(points, workRect);
        neighbourSupportFactor = brisk->GetSupportRadiusFactor();
        return points;
    }

    void buildFeatures(int kind, const std::vector<CTARFTriple>& triples, BObj::CArray<CTARFFeature>& features)
    {
        BObj::CArray<CFeaturePoint> central;
        BObj::CArray<CFeaturePoint> neighbours;
        // Only points that ended up in a triple are described, which spares the cost of
        // descriptors for the rest.
        CollectTARFPoints(triples, central, neighbours);
        const CDescribedPoints describedCentral = describeCentral(kind, central);
        const CDescribedPoints describedNeighbours = describeNeighbours(kind, neighbours);
        AssembleTARFFeatures(triples, describedCentral, describedNeighbours, centralSupportFactor, features);
    }

    CDescribedPoints describeCentral(int kind, const BObj::CArray<CFeaturePoint>& points)
    {
        switch(kind) {
        case 0:
        case 5:
            return describe(*sift, points);
        case 1:
        case 2:
            return describe(*akaze, points);
        case 3:
        case 4:
            return describe(*surfExtractor, points);
        default: {
            // Kind 6: BRISK still holds the neighbour plane, so these central points are described
            // there and not on the central plane. The sizes go back to SURF units afterwards
            // because centralSupportFactor is the SURF factor.
            const double ratio = surfExtractor->GetSupportRadiusFactor() / brisk->GetSupportRadiusFactor();
            BObj::CArray<CFeaturePoint> scaled = points;
            scaleSizes(scaled, ratio);
            CDescribedPoints described = describe(*brisk, scaled);
            scaleSizes(described.Points, 1 / ratio);
            return described;
        }
        }
    }

    CDescribedPoints describeNeighbours(int kind, const BObj::CArray<CFeaturePoint>& points)
    {
        // For kind 5 this run serves to find out which points BRISK keeps; its descriptors are
        // then dropped in favour of SIFT's, which are computed on the central plane that
        // detectSift set.
        CDescribedPoints described = describe(*brisk, points);
        if(kind != 5) {
            return described;
        }
        // SIFT descriptors of the points BRISK keeps, at SIFT's scale.
        const double ratio = brisk->GetSupportRadiusFactor() / sift->GetSupportRadiusFactor();
        BObj::CArray<CFeaturePoint> kept = described.Points;
        for(CFeaturePoint& p : kept) {
            p.Size *= ratio;
            // Uses the size already converted above: size 7 gives log2(2.19) = 1.13, so octave 1,
            // and size 13 gives octave 2. Sizes below 3.2 have a negative logarithm and are held
            // at octave 0.
            p.Octave = static_cast<int>(std::floor(std::max(0.0, std::log2(p.Size / 3.2))));
        }
        CDescribedPoints siftDescribed = describe(*sift, kept);
        scaleSizes(siftDescribed.Points, 1 / ratio);
        return siftDescribed;
    }

    // Undoes the padding offset in place, for instance (130, 250) becomes (30, 150). Sizes need no
    // change, as padding doesn't scale the image.
    void shiftToImage(BObj::CArray<CTARFFeature>& features) const
    {
        if(workRect.left == 0 && workRect.top == 0) {
            return;
        }
        for(CTARFFeature& f : features) {
            for(CFeaturePointWithDescriptor* p : {&f.CentralPoint, &f.FirstNeighbour, &f.SecondNeighbour}) {
                p->Point.Position.x -= workRect.left;
                p->Point.Position.y -= workRect.top;
            }
        }
    }
};

BOBJ_REGISTER_CLASS(CTARFFeaturesExtractor, u"Image.Analysis.TARFFeaturesExtractor");

} // namespace Image
