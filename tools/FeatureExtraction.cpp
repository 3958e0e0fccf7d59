#include "FeatureExtraction.h"
#include "HostObjects.h"
#include "image/Algorithm.h"
#include "brioobj/MemoryBudget.h"
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Host {

namespace {

// The matching distances are those of the descriptors' own measures: the
// Euclidean distance of SIFT's vectors (of length about 512) and of KAZE's
// unit vectors, the Hamming distance of the binary ones (about an eighth
// of their bits: a binary point is matched with each of its neighbours within
// the distance, so a looser one brings many false matches); the matcher's
// ratio and mutual checks do the rest.
const CExtractorKind Kinds[] = {
    {"fast", u"Image.Analysis.FASTFeaturesDetector", nullptr, u"Image.Analysis.FASTDetectorParams", 0,
     &Image::FastMemory},
    {"akaze", u"Image.Analysis.AKAZEFeaturesExtractor", u"Image.Analysis.AKAZEDetectorParams", nullptr, 60,
     &Image::AkazeMemory},
    {"kaze", u"Image.Analysis.KAZEFeaturesExtractor", u"Image.Analysis.AKAZEDetectorParams", nullptr, 0.6,
     &Image::KazeMemory},
    {"orb", u"Image.Analysis.ORBFeaturesExtractor", nullptr, u"Image.Analysis.ORBDetectorParams", 32,
     &Image::OrbMemory},
    {"sift", u"Image.Analysis.SIFTFeaturesExtractor", nullptr, u"Image.Analysis.SIFTDetectorParams", 300,
     &Image::SiftMemory},
    {"brisk", u"Image.Analysis.BRISKFeaturesExtractor", nullptr, u"Image.Analysis.BRISKDetectorParams", 64,
     &Image::BriskMemory},
};

// The program, the image and the kind's extraction on an image of its size.
BObj::CMemoryCost ExtractionCost(const CExtractorKind& kind, const Image::IImage& image)
{
    const BObj::CMemoryCost& extraction = kind.Memory->Cost;
    return BObj::CMemoryCost{extraction.BytesPerPixel + PixelBytes(image), extraction.FixedBytes + ProgramBytes};
}

BObj::CUnicodeString JobText(const CExtractorKind& kind, const BObj::CSize& size)
{
    return Image::ExtractorJobText(*kind.Memory, size.cx, size.cy);
}

bool HasDescriptors(const CExtractorKind& kind)
{
    return kind.MatchingDistance > 0;
}

// The kind's extractor, given the image, and the points it detects there.
BObj::CPtr<Image::IFeaturesExtractor> Detect(const CExtractorKind& kind, Image::IImage* image,
                                             BObj::CArray<CFeaturePoint>& points)
{
    const auto extractor = Create<Image::IFeaturesExtractor>(kind.Extractor);
    BObj::CPtr<BObj::IObject> imageParams;
    if(kind.ImageParams != nullptr) {
        imageParams = Create<BObj::IObject>(kind.ImageParams);
    }
    BObj::CPtr<Image::IFeaturesDetectorParams> detectorParams;
    if(kind.DetectorParams != nullptr) {
        detectorParams = Create<Image::IFeaturesDetectorParams>(kind.DetectorParams);
    }
    extractor->SetImage(image, imageParams.Ptr());
    extractor->DetectFeaturePoints(detectorParams.Ptr(), points);
    return extractor;
}

} // namespace

const CExtractorKind& FindExtractorKind(const std::string& name)
{
    for(const CExtractorKind& kind : Kinds) {
        if(name == kind.Name) {
            return kind;
        }
    }
    std::string known;
    for(const std::string& kind : ExtractorKindNames(false)) {
        known += (known.empty() ? "" : ", ") + kind;
    }
    throw std::runtime_error("unknown kind '" + name + "'; the kinds are " + known);
}

void CheckExtractionMemory(const CExtractorKind& kind, const Image::IImage& image)
{
    const BObj::CSize size = SizeOf(image);
    BObj::CheckMemoryBudget(JobText(kind, size), ExtractionCost(kind, image).Estimate(size.cx, size.cy));
}

BObj::CPtr<Image::IImage> FitExtractionMemory(const CExtractorKind& kind, Image::IImage& image)
{
    const BObj::CSize size = SizeOf(image);
    const BObj::CMemoryCost cost = ExtractionCost(kind, image);
    const double scale = cost.LargestScaleWithin(BObj::GetMemoryBudget(), size.cx, size.cy);
    if(scale >= 1.0) {
        return BObj::CPtr<Image::IImage>(&image);
    }
    // The reduction reads the image into a copy of its own and writes the
    // reduced pixels twice, beside the image.
    const double pixelBytes = PixelBytes(image);
    const BObj::CMemoryCost reduction{pixelBytes * (2.0 + 2.0 * scale * scale), ProgramBytes};
    const std::size_t reductionBytes = reduction.Estimate(size.cx, size.cy);
    const BObj::CSize reduced(static_cast<int>(std::floor(size.cx * scale)),
                              static_cast<int>(std::floor(size.cy * scale)));
    if(reduced.cx < 1 || reduced.cy < 1 || reductionBytes > BObj::GetMemoryBudget()) {
        // Nothing fits: the need of the image as it is.
        BObj::CheckMemoryBudget(JobText(kind, size), std::max(cost.Estimate(size.cx, size.cy), reductionBytes));
    }
    const auto params = Create<Image::IStretchParams>(u"Image.StretchParams");
    params->SetNewSize(reduced, 0, 0);
    params->SetMode(0);
    BObj::CPtr<Image::IImage> result;
    Create<Image::IImageTransformer>(u"Image.StretchTransformer")->Transform(result, &image, params.Ptr(), nullptr);
    return result;
}

std::vector<std::string> ExtractorKindNames(bool describedOnly)
{
    std::vector<std::string> names;
    for(const CExtractorKind& kind : Kinds) {
        if(!describedOnly || HasDescriptors(kind)) {
            names.emplace_back(kind.Name);
        }
    }
    return names;
}

BObj::CArray<CFeaturePoint> DetectFeaturePoints(const CExtractorKind& kind, Image::IImage* image)
{
    BObj::CArray<CFeaturePoint> points;
    Detect(kind, image, points);
    return points;
}

BObj::CArray<CFeaturePointWithDescriptor> ExtractDescribedPoints(const CExtractorKind& kind, Image::IImage* image)
{
    if(!HasDescriptors(kind)) {
        throw std::runtime_error(std::string("the points of the kind '") + kind.Name + "' have no descriptors");
    }
    BObj::CArray<CFeaturePoint> points;
    const BObj::CPtr<Image::IFeaturesExtractor> extractor = Detect(kind, image, points);
    BObj::CArray<BObj::CPtr<Image::IPointDescriptor>> descriptors;
    if(!points.IsEmpty()) {
        extractor->ComputeDescriptors(nullptr, points, descriptors);
    }
    BObj::CArray<CFeaturePointWithDescriptor> described;
    for(int i = 0; i < points.Size() && i < descriptors.Size(); ++i) {
        described.Add(CFeaturePointWithDescriptor{points[i], descriptors[i]});
    }
    return described;
}

} // namespace Host
