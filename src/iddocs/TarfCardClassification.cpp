/*
 * Recognises which learned card class a picture shows and where its corners lie. Training pictures
 * are scaled to a common pixel area, described by TARF features and by corners in the scaled
 * picture, and kept in one vector whose positions serve as sample numbers. A query is scaled the
 * same way and searched in a temporary index that holds the candidate classes' samples under those
 * numbers; the best match's corners then go through the planar model and back through the query's
 * scaling. Archives spell the numbers out as two maps, which must agree before loading replaces
 * the vector.
 */
#include "iddocs/TarfCardClassification.h"
#include "iddocs/IDReaderHelpers.h"
#include "retrieval/ImageRetrievalIndexBasedOnTarfs.h"
#include "retrieval/TarfIndexItems.h"
#include "features/PlanarModel.h"
#include "features/StretchImage.h"
#include "geometry/Numeric.h"
#include "textdetect/CRAFTDetector.h"
#include "brioobj/Factory.h"
#include "brioobj/Trace.h"
#include <cmath>
#include <map>
#include <utility>

namespace Image {

BOBJ_ERROR(ERR_ID_CARD_NO_SAMPLES, u"No sample images were given for the identity card class");
BOBJ_ERROR(ERR_ID_CARD_SAMPLE_WITHOUT_IMAGE, u"The identity card sample %1 has no image");
BOBJ_ERROR(ERR_ID_CARD_CLASS_WITHOUT_MATCHING_SAMPLES,
           u"The identity card class %1 has no samples for feature matching");

namespace {

constexpr int MaxPointsCount = 3000;
// Applied to areas in both directions, so images between about 544500 and 784080 pixels keep their
// size.
constexpr double ResizeTolerance = 1.2;

// The descriptors of detector kind 0, the kind of the TARF retrieval index:
// SIFT centres of 128 values, BRISK neighbours of 512 bits in 64 bytes.
constexpr int CentralValuesCount = 128;
constexpr int NeighbourBitsCount = 512;
constexpr int NeighbourBytesCount = 64;
// The TARF index's point ids hold centroid coordinates of 0..4095 and up to
// 256 features of one image at the same rounded centroid.
constexpr long MaxCentroidCoordinate = 4095;
constexpr int MaxFeaturesAtCentroid = 256;

bool isFinite(const CFeaturePoint& point)
{
    return std::isfinite(point.Position.x) && std::isfinite(point.Position.y);
}

bool isCentralDescriptor(const IPointDescriptor* descriptor)
{
    return descriptor != nullptr && !descriptor->IsBinary() && descriptor->GetFloatsCount() == CentralValuesCount;
}

// Both the stated bit count and the real byte length are checked, so a descriptor that states 512
// bits but carries fewer bytes is refused.
bool isNeighbourDescriptor(const IPointDescriptor* descriptor)
{
    return descriptor != nullptr && descriptor->IsBinary() && descriptor->GetBitsCount() == NeighbourBitsCount &&
           descriptor->GetBinaryData().Size() == NeighbourBytesCount;
}

// Whether the TARF retrieval index can file the features of one image.
bool areIndexable(const BObj::CArray<CTARFFeature>& features)
{
    std::map<std::pair<long, long>, int> atCentroid;
    for(const CTARFFeature& f : features) {
        if(!isFinite(f.CentralPoint.Point) || !isFinite(f.FirstNeighbour.Point) || !isFinite(f.SecondNeighbour.Point) ||
           !isCentralDescriptor(f.CentralPoint.Descriptor.Ptr()) ||
           !isNeighbourDescriptor(f.FirstNeighbour.Descriptor.Ptr()) ||
           !isNeighbourDescriptor(f.SecondNeighbour.Descriptor.Ptr())) {
            return false;
        }
        const double x =
            (f.CentralPoint.Point.Position.x + f.FirstNeighbour.Point.Position.x + f.SecondNeighbour.Point.Position.x) /
            3.0;
        const double y =
            (f.CentralPoint.Point.Position.y + f.FirstNeighbour.Point.Position.y + f.SecondNeighbour.Point.Position.y) /
            3.0;
        // The open bounds are those of rounding into 0..4095: 4095.4 becomes 4095 and passes,
        // 4095.5 would become 4096 and is refused. Finite but huge positions whose sum overflows
        // to infinity fail here too, before the centroid is used as integers.
        if(!(x > -0.5 && y > -0.5 && x < MaxCentroidCoordinate + 0.5 && y < MaxCentroidCoordinate + 0.5)) {
            return false;
        }
        const CTarfCentroid centroid = TarfFeatureCentroid(f);
        // The count is raised before the test: the 256th feature at one centroid passes, the 257th
        // refuses the whole image.
        if(++atCentroid[{centroid.X, centroid.Y}] > MaxFeaturesAtCentroid) {
            return false;
        }
    }
    return true;
}

int readCount(BObj::CArchive& archive)
{
    int count = 0;
    archive >> count;
    if(count < 0) {
        archive.GenerateBadArchive();
    }
    return count;
}

// The condition is evaluated before the call, so a caller that indexes an array inside it has to
// put the range tests first and rely on short-circuit evaluation.
void checkStored(BObj::CArchive& archive, bool condition)
{
    if(!condition) {
        archive.GenerateBadArchive();
    }
}

} // namespace

BObj::CPtr<IImage> ScaleToCardWorkingArea(IImage* image, ICompoundCoordinatesConverter* converter)
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const double area = static_cast<double>(info->GetWidth()) * info->GetHeight();
    const double r = area / CardWorkingArea;
    const double q = CardWorkingArea / area;
    // r and q are ratios of areas while StretchImage takes a factor for the sides, hence the
    // square roots. An image of 1980 x 1320 has 2613600 pixels, so r is 4 and the factor 0.5,
    // which gives 990 x 660, exactly 653400 pixels.
    if(r > ResizeTolerance) {
        return StretchImage(image, 1.0 / std::sqrt(r), 0, converter);
    }
    if(q > ResizeTolerance) {
        return StretchImage(image, std::sqrt(q), 0, converter);
    }
    // The unscaled path appends a step as well, so callers can send points through the converter
    // without asking which branch was taken.
    if(converter != nullptr) {
        IDReader::AppendIdentityStep(*converter, IDReader::GetImageSize(*image));
    }
    return BObj::CPtr<IImage>(image);
}

CIdentityDocumentsTARFClassifier::CIdentityDocumentsTARFClassifier()
    : detectorParams(BObj::CreateObject<ITARFDetectorParams>(u"Image.Analysis.TARFDetectorParams")),
      extractor(BObj::CreateObject<ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor"))
{
    BObjAssert(detectorParams != nullptr && extractor != nullptr);
    detectorParams->SetMaxPointsCount(MaxPointsCount);
}

// Brings the features and the corners into the same scaled coordinates, because the model found by
// Classify relates scaled images. The caller sets the class. Though const, the method gives the
// shared extractor a new image on each call.
CIdentityDocumentsTARFClassifier::CSample CIdentityDocumentsTARFClassifier::describe(IImage* image,
                                                                                     const CCardCorners& corners) const
{
    const BObj::CPtr<ICompoundCoordinatesConverter> converter = CreateCompoundCoordinatesConverter();
    const BObj::CPtr<IImage> working = ScaleToCardWorkingArea(image, converter.Ptr());
    CSample sample;
    extractor->SetImage(working.Ptr());
    extractor->Extract(detectorParams.Ptr(), sample.Features);
    for(std::size_t i = 0; i < corners.size(); ++i) {
        sample.Corners[i] = corners[i];
        converter->ConvertPoint(&sample.Corners[i], true);
    }
    return sample;
}

void CIdentityDocumentsTARFClassifier::AddSamples(const BObj::CArray<CIdentityDocumentSample>& newSamples,
                                                  int classIndex)
{
    if(newSamples.IsEmpty()) {
        BObj::GenerateCheck(ERR_ID_CARD_NO_SAMPLES);
    }
    for(int i = 0; i < newSamples.Size(); ++i) {
        if(newSamples[i].UseForFeatureMatching && newSamples[i].Image == nullptr) {
            BObj::GenerateCheck(ERR_ID_CARD_SAMPLE_WITHOUT_IMAGE, BObj::Sprintf(u"%d", i));
        }
    }
    // Described first, so that a failure leaves the store as it was.
    std::vector<CSample> described;
    for(const CIdentityDocumentSample& sample : newSamples) {
        if(sample.UseForFeatureMatching) {
            described.push_back(describe(sample.Image.Ptr(), sample.Corners));
            described.back().Class = classIndex;
        }
    }
    // A sample's position is its number, so new ones go to the end and the earlier numbers stay
    // valid. If no sample was flagged, nothing is added here, and the class may stay unknown to
    // Classify.
    for(CSample& sample : described) {
        samples.push_back(std::move(sample));
    }
}

CIdentityDocumentClassification CIdentityDocumentsTARFClassifier::Classify(IImage* image,
                                                                           const BObj::CArray<int>& candidates) const
{
    BObjAssert(image != nullptr);
    CIdentityDocumentClassification result;
    // An empty store ends the search before the candidates are looked at, so a class without
    // samples is no error in this case.
    if(samples.empty()) {
        return result;
    }
    CImageRetrievalIndexBasedOnTarfs index;
    index.Create(CImageRetrievalIndexBasedOnTarfs::InMemoryFolderName);
    // Guards against a class listed twice: with candidates 2 and 2, its samples are filed on the
    // first pass and skipped on the second.
    std::vector<bool> indexed(samples.size(), false);
    for(const int candidate : candidates) {
        bool found = false;
        for(std::size_t number = 0; number < samples.size(); ++number) {
            if(samples[number].Class != candidate) {
                continue;
            }
            found = true;
            if(!indexed[number]) {
                // The sample number doubles as the image index, so a match leads straight back to
                // its sample without another table.
                index.AddImageFeatures(static_cast<int>(number), BObj::CUnicodeString(), samples[number].Features);
                indexed[number] = true;
            }
        }
        if(!found) {
            BObj::GenerateCheck(ERR_ID_CARD_CLASS_WITHOUT_MATCHING_SAMPLES, BObj::Sprintf(u"%d", candidate));
        }
    }
    const BObj::CPtr<ICompoundCoordinatesConverter> converter = CreateCompoundCoordinatesConverter();
    const BObj::CPtr<IImage> working = ScaleToCardWorkingArea(image, converter.Ptr());
    std::array<double, 4> model{1.0, 0.0, 0.0, 0.0};
    BObj::CArray<CSimilarImage> matches;
    index.FindSimilarImages(working.Ptr(), matches, model);
    if(matches.IsEmpty()) {
        return result;
    }
    // The matches are not assumed to be sorted; the strict comparison keeps the first of equal
    // scores.
    const CSimilarImage* best = &matches[0];
    for(const CSimilarImage& match : matches) {
        if(match.Score > best->Score) {
            best = &match;
        }
    }
    BObjAssert(best->ImageIndex >= 0 && best->ImageIndex < static_cast<int>(samples.size()));
    const CSample& sample = samples[static_cast<std::size_t>(best->ImageIndex)];
    result.Class = sample.Class;
    result.FoundByMatching = true;
    const CPlanarModel planarModel(model.data());
    for(std::size_t i = 0; i < sample.Corners.size(); ++i) {
        // The model takes the corner from the sample's scaled image to the query's scaled image,
        // and the converter takes it on to the query's own pixels. Rounding waits until the end:
        // with a query shrunk to half, an error made before the way back would double.
        CFPoint corner = planarModel.Project(CFPoint(sample.Corners[i]));
        converter->ConvertFloatPointBack(corner.x, corner.y);
        result.Corners[i] = BObj::CPoint(Zentrope::Round(corner.x), Zentrope::Round(corner.y));
    }
    return result;
}

void CIdentityDocumentsTARFClassifier::Serialize(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        store(archive);
    } else {
        load(archive);
    }
}

void CIdentityDocumentsTARFClassifier::store(BObj::CArchive& archive) const
{
    archive.SerializeVersion(0);
    const int count = static_cast<int>(samples.size());
    archive << count;
    for(const CSample& sample : samples) {
        archive << sample.Features.Size();
        for(const CTARFFeature& feature : sample.Features) {
            StoreTARFFeature(archive, feature);
        }
    }
    // Class to samples, then sample to class, in sample order.
    archive << count;
    // For two samples of classes 5 and 3 this loop writes 5 0 3 1 and the next one 0 5 1 3. load
    // reads the sections in this same order.
    for(int number = 0; number < count; ++number) {
        archive << samples[static_cast<std::size_t>(number)].Class << number;
    }
    archive << count;
    for(int number = 0; number < count; ++number) {
        archive << number << samples[static_cast<std::size_t>(number)].Class;
    }
    archive << count;
    for(const CSample& sample : samples) {
        for(const BObj::CPoint& corner : sample.Corners) {
            archive << static_cast<int>(corner.x) << static_cast<int>(corner.y);
        }
    }
    // The next free sample number, equal to the count because numbers are positions in the vector.
    archive << count;
}

// Both maps must give every sample number of 0..count-1 one class, the same
// in both, and every sample its features and corners.
void CIdentityDocumentsTARFClassifier::load(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    std::vector<CSample> loaded;
    const int count = readCount(archive);
    for(int number = 0; number < count; ++number) {
        CSample sample;
        const int featuresCount = readCount(archive);
        for(int i = 0; i < featuresCount; ++i) {
            CTARFFeature feature;
            LoadTARFFeature(archive, feature);
            sample.Features.Add(feature);
        }
        // Features the index cannot file are refused here, because Classify hands stored features
        // to the index without a check of its own.
        checkStored(archive, areIndexable(sample.Features));
        loaded.push_back(std::move(sample));
    }
    // count entries, all within 0..count-1 and none repeated, must cover every number. With count
    // 3, the numbers 0, 2, 0 fail on the third entry.
    std::vector<bool> seen(loaded.size(), false);
    checkStored(archive, readCount(archive) == count);
    for(int i = 0; i < count; ++i) {
        int classIndex = 0;
        int number = 0;
        archive >> classIndex >> number;
        checkStored(archive,
                    classIndex >= 0 && number >= 0 && number < count && !seen[static_cast<std::size_t>(number)]);
        seen[static_cast<std::size_t>(number)] = true;
        loaded[static_cast<std::size_t>(number)].Class = classIndex;
    }
    seen.assign(loaded.size(), false);
    checkStored(archive, readCount(archive) == count);
    for(int i = 0; i < count; ++i) {
        int number = 0;
        int classIndex = 0;
        archive >> number >> classIndex;
        // The class compared with was set from the first map, so that loop has to be finished; the
        // range tests stand before the two lookups they protect.
        checkStored(archive, number >= 0 && number < count && !seen[static_cast<std::size_t>(number)] &&
                                 loaded[static_cast<std::size_t>(number)].Class == classIndex);
        seen[static_cast<std::size_t>(number)] = true;
    }
    checkStored(archive, readCount(archive) == count);
    for(CSample& sample : loaded) {
        for(BObj::CPoint& corner : sample.Corners) {
            int x = 0;
            int y = 0;
            archive >> x >> y;
            corner = BObj::CPoint(x, y);
        }
    }
    int nextNumber = 0;
    archive >> nextNumber;
    checkStored(archive, nextNumber == count);
    // The member is touched only here, after the last check, so an error raised earlier leaves the
    // old samples in place.
    samples = std::move(loaded);
}

} // namespace Image
