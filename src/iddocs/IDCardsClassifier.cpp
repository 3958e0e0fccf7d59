/*
 * Assigns an image to an identity document class by combining a neural network's feature vector
 * with stored feature samples. The network gives each image a vector, each class has a center in
 * that space, and the nearest centers become the candidates for matching against the samples; a
 * center alone decides only when matching finds nothing. A class index is a position in the
 * centers and is also passed to the samples, so both must be kept in step. The network is loaded
 * on first need, and its feature size sets the length of all vectors.
 */
#include "iddocs/IDCardsClassifier.h"
#include "modelstore/PatternsManager.h"
#include "cnn/Runner.h"
#include "cnnservices/KeyValueMetaparams.h"
#include "brioobj/Registration.h"
#include "brioobj/Trace.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace Image {

BOBJ_ERROR(ERR_ID_CARDS_BAD_FEATURES_SIZE, u"The network '%1' gives no usable feature vector size ('%2')");
BOBJ_ERROR(ERR_ID_CARDS_BAD_NETWORK_OUTPUT, u"The network '%1' gives %2 float features instead of %3");
BOBJ_ERROR(ERR_ID_CARD_CLASS_NOT_FOUND, u"There is no identity card class %1 among the %2 classes");

BOBJ_REGISTER_CLASS(CIdentityDocumentsClassifier, u"Image.Analysis.IDCardsClassifier");

namespace {

// Limits how many classes are handed to sample matching for one image.
constexpr int MaxCandidateClasses = 5;
constexpr VexML::TDistanceFunc CenterDistance = VexML::DF_Cosine;

// The metaparameter as a positive base-10 integer.
int readFeaturesSize(const Cnn::IStorage& network)
{
    // Metaparameters that are absent or of another type give an empty text, which ends in the same
    // error as a malformed number.
    const auto* metaparams = dynamic_cast<const Cnn::IKeyValueMetaparams*>(network.GetMetaparameters());
    const BObj::CUnicodeString text =
        metaparams != nullptr ? metaparams->GetValue(IDCardsClassifierFeaturesSizeKey) : BObj::CUnicodeString();
    const BObj::CString bytes = text.CreateString();
    const char* begin = bytes.Ptr();
    const char* end = begin + std::strlen(begin);
    int size = 0;
    const auto [stop, error] = std::from_chars(begin, end, size);
    // The whole text must be one number of at least 1: "128" passes, while "128x" stops early,
    // "-5" and "0" are too small, and a number too large for an int sets the error code.
    if(begin == end || error != std::errc() || stop != end || size < 1) {
        BObj::GenerateCheck(ERR_ID_CARDS_BAD_FEATURES_SIZE, IDCardsClassifierModelName, text);
    }
    return size;
}

void storeVector(BObj::CArchive& archive, const VexML::CFloatVector& vector)
{
    archive.WriteSmallValue(vector.Size());
    for(int i = 0; i < vector.Size(); ++i) {
        // Widening a float to double loses nothing, so loadVector gets the same value back when it
        // narrows it.
        archive << static_cast<double>(vector[i]);
    }
}

// A vector of the features size whose values fit a float (infinities and
// NaN are taken as they are).
VexML::CFloatVector loadVector(BObj::CArchive& archive, int featuresSize)
{
    const int size = archive.ReadSmallValue();
    if(size != featuresSize) {
        archive.GenerateBadArchive();
    }
    VexML::CFloatVector vector(size);
    for(int i = 0; i < size; ++i) {
        double value = 0.0;
        archive >> value;
        // Converting a finite double beyond the float range has no defined result, so it is
        // refused before the cast below.
        if(std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
            archive.GenerateBadArchive();
        }
        vector.SetAt(i, static_cast<float>(value));
    }
    return vector;
}

} // namespace

// The order of the fields is the stored format: version, count, then mean, dispersion, norm and
// weight for each center. LoadCardClassCenters reads exactly this order, so the two have to change
// together.
void StoreCardClassCenters(BObj::CArchive& archive, const std::vector<VexML::CClusterCenter>& centers)
{
    archive.SerializeVersion(0);
    archive << static_cast<int>(centers.size());
    for(const VexML::CClusterCenter& center : centers) {
        storeVector(archive, center.Mean);
        storeVector(archive, center.Disp);
        archive << center.Norm << center.Weight;
    }
}

std::vector<VexML::CClusterCenter> LoadCardClassCenters(BObj::CArchive& archive, int featuresSize)
{
    archive.SerializeVersion(0);
    int count = 0;
    archive >> count;
    // Zero is a valid count and gives an empty list; a negative one marks a bad archive.
    if(count < 0) {
        archive.GenerateBadArchive();
    }
    std::vector<VexML::CClusterCenter> centers;
    for(int i = 0; i < count; ++i) {
        VexML::CClusterCenter center;
        center.Mean = loadVector(archive, featuresSize);
        center.Disp = loadVector(archive, featuresSize);
        archive >> center.Norm >> center.Weight;
        centers.push_back(std::move(center));
    }
    return centers;
}

void CIdentityDocumentsClassifier::loadNetwork()
{
    if(network != nullptr) {
        return;
    }
    const BObj::CPtr<Cnn::IStorage> storage =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(IDCardsClassifierModelName);
    BObjAssert(storage != nullptr);
    featuresSize = readFeaturesSize(*storage);
    // Set last, because a non-null network tells later calls that the feature size is ready too.
    // If reading the size raises an error, the member stays null and the next call tries again.
    network = storage;
}

void CIdentityDocumentsClassifier::SerializeCenters(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        StoreCardClassCenters(archive, centers);
    } else {
        // Loading needs the network first, since the stored vectors are checked against its
        // feature size. Storing does not need it.
        loadNetwork();
        centers = LoadCardClassCenters(archive, featuresSize);
    }
}

void CIdentityDocumentsClassifier::SerializeFeatureSamples(BObj::CArchive& archive)
{
    featureSamples.Serialize(archive);
}

VexML::CFloatVector CIdentityDocumentsClassifier::calculateFeatures(IImage* image) const
{
    BObjAssert(image != nullptr && network != nullptr);
    Cnn::CImageRunner runner(network.Ptr());
    runner.SetDefaultInputImage(image);
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    BObjAssert(output != nullptr);
    // Checked before the copy, because the buffer below has room for exactly featuresSize floats.
    if(output->GetDataType() != VexML::CT_Float || output->GetDataSize() != featuresSize) {
        BObj::GenerateCheck(ERR_ID_CARDS_BAD_NETWORK_OUTPUT, IDCardsClassifierModelName,
                            BObj::Sprintf(u"%d", output->GetDataSize()), BObj::Sprintf(u"%d", featuresSize));
    }
    std::vector<float> values(static_cast<std::size_t>(featuresSize));
    output->CopyTo(values.data());
    return VexML::CFloatVector(featuresSize, VexML::CFloatVectorDesc{featuresSize, nullptr, values.data()});
}

std::vector<VexML::CFloatVector>
CIdentityDocumentsClassifier::calculateSamplesFeatures(const BObj::CArray<CIdentityDocumentSample>& samples) const
{
    // Looks through all samples before the first network run, so a missing image at the end of the
    // list costs no calculation.
    for(int i = 0; i < samples.Size(); ++i) {
        if(samples[i].Image == nullptr) {
            BObj::GenerateCheck(ERR_ID_CARD_SAMPLE_WITHOUT_IMAGE, BObj::Sprintf(u"%d", i));
        }
    }
    std::vector<VexML::CFloatVector> vectors;
    for(const CIdentityDocumentSample& sample : samples) {
        vectors.push_back(calculateFeatures(sample.Image.Ptr()));
    }
    return vectors;
}

VexML::CFloatVector CIdentityDocumentsClassifier::mean(const std::vector<VexML::CFloatVector>& vectors) const
{
    BObjAssert(!vectors.empty());
    // Sums in double and narrows once at the end, which keeps rounding errors small over many
    // vectors.
    std::vector<double> sums(static_cast<std::size_t>(featuresSize), 0.0);
    for(const VexML::CFloatVector& vector : vectors) {
        for(int i = 0; i < featuresSize; ++i) {
            sums[static_cast<std::size_t>(i)] += vector[i];
        }
    }
    const double factor = 1.0 / static_cast<double>(vectors.size());
    VexML::CFloatVector result(featuresSize);
    for(int i = 0; i < featuresSize; ++i) {
        result.SetAt(i, static_cast<float>(sums[static_cast<std::size_t>(i)] * factor));
    }
    return result;
}

// Distances of 0.3, 0.1 and 0.1 with a threshold of 0.2 give center 1: the strict comparison keeps
// the first of equals. With a threshold of 0.05 the result is -1, as it is when there are no
// centers. A distance equal to the threshold still counts as close.
int CIdentityDocumentsClassifier::findCloseCenter(const VexML::CFloatVector& features) const
{
    int nearest = -1;
    double best = std::numeric_limits<double>::max();
    for(int i = 0; i < static_cast<int>(centers.size()); ++i) {
        const double distance = VexML::CalcDistance(centers[static_cast<std::size_t>(i)], features, CenterDistance);
        if(distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest >= 0 && distanceThreshold >= best ? nearest : -1;
}

// Orders class indices by distance without applying the threshold, so even distant classes can
// become candidates. Distances of 0.4, 0.1 and 0.3 give 1, 2, 0; equal distances keep the lower
// index first. With no centers the list is empty.
BObj::CArray<int> CIdentityDocumentsClassifier::findNearestClasses(const VexML::CFloatVector& features) const
{
    std::vector<double> distances;
    for(const VexML::CClusterCenter& center : centers) {
        distances.push_back(VexML::CalcDistance(center, features, CenterDistance));
    }
    std::vector<int> order(centers.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return distances[static_cast<std::size_t>(a)] < distances[static_cast<std::size_t>(b)];
    });
    BObj::CArray<int> nearest;
    for(std::size_t i = 0; i < order.size() && i < static_cast<std::size_t>(MaxCandidateClasses); ++i) {
        nearest.Add(order[i]);
    }
    return nearest;
}

// Returns the index the samples went to, which is not always a new one: if their mean lies close
// enough to an existing center, they join that class and move its center.
int CIdentityDocumentsClassifier::AddClass(const BObj::CArray<CIdentityDocumentSample>& samples)
{
    if(samples.IsEmpty()) {
        BObj::GenerateCheck(ERR_ID_CARD_NO_SAMPLES);
    }
    loadNetwork();
    std::vector<VexML::CFloatVector> vectors = calculateSamplesFeatures(samples);
    const VexML::CFloatVector samplesMean = mean(vectors);
    const int close = findCloseCenter(samplesMean);
    const int classIndex = close >= 0 ? close : static_cast<int>(centers.size());
    // Comes before the centers change, so an error raised here leaves them as they were.
    featureSamples.AddSamples(samples, classIndex);
    if(close >= 0) {
        // The old mean joins as one more vector, whatever number of samples it stands for. An old
        // component of 1.0 with new ones of 0.4 and 0.6 becomes 2.0 / 3, about 0.67.
        vectors.push_back(centers[static_cast<std::size_t>(close)].Mean);
        centers[static_cast<std::size_t>(close)] = VexML::CClusterCenter(mean(vectors));
    } else {
        centers.emplace_back(samplesMean);
    }
    return classIndex;
}

void CIdentityDocumentsClassifier::AddSamplesToClass(const BObj::CArray<CIdentityDocumentSample>& samples,
                                                     int classIndex, bool moveCentre)
{
    if(classIndex < 0 || classIndex >= static_cast<int>(centers.size())) {
        BObj::GenerateCheck(ERR_ID_CARD_CLASS_NOT_FOUND, BObj::Sprintf(u"%d", classIndex),
                            BObj::Sprintf(u"%d", static_cast<int>(centers.size())));
    }
    if(samples.IsEmpty()) {
        BObj::GenerateCheck(ERR_ID_CARD_NO_SAMPLES);
    }
    // Leaves the center alone, so neither the network nor the feature vectors are needed.
    if(!moveCentre) {
        featureSamples.AddSamples(samples, classIndex);
        return;
    }
    loadNetwork();
    std::vector<VexML::CFloatVector> vectors = calculateSamplesFeatures(samples);
    vectors.push_back(centers[static_cast<std::size_t>(classIndex)].Mean);
    // Built in full before anything is stored: a failure in the network or in the averaging leaves
    // both the samples and the centers unchanged.
    VexML::CClusterCenter moved(mean(vectors));
    featureSamples.AddSamples(samples, classIndex);
    centers[static_cast<std::size_t>(classIndex)] = std::move(moved);
}

CIdentityDocumentClassification CIdentityDocumentsClassifier::Classify(IImage* image)
{
    BObjAssert(image != nullptr);
    loadNetwork();
    const VexML::CFloatVector features = calculateFeatures(image);
    CIdentityDocumentClassification result = featureSamples.Classify(image, findNearestClasses(features));
    // Without a match the nearest center decides, now subject to the threshold, so the class may
    // be -1.
    if(!result.FoundByMatching) {
        result.Class = findCloseCenter(features);
    }
    return result;
}

} // namespace Image
