/*
 * Implements the concrete feature maps: min-max scaling, thresholding, selection of the
 * best-scored features, polynomial products, random Fourier features and a chain of transformers.
 * Train derives the map's data and reports the input and output counts to the base class, whose
 * trained state rules out a second training without Reset. Transform then works from that data
 * without changing it. Serialize reads into locals and takes them over after the checks, so a
 * refused archive leaves the object as it was. The chain feeds the output of one part to the next,
 * in training and transforming alike.
 */
#include "cnn/FeaturesTransformers.h"
#include "toolset/ModuleServices.h"
#include "vexml/Learning.h"
#include "vexml/Random.h"
#include "vexml/StoredLimits.h"
#include "brioobj/Registration.h"
#include "brioobj/Sort.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Image {

namespace {

constexpr float MaxFloat = std::numeric_limits<float>::max();

// A double as the nearest float, infinite beyond the float range.
float narrowToFloat(double value)
{
    // Casting a double outside the float range is undefined behaviour in C++, hence the explicit
    // infinities. NaN fails both comparisons and passes through the last cast as NaN.
    if(value > MaxFloat) {
        return std::numeric_limits<float>::infinity();
    }
    if(value < -static_cast<double>(MaxFloat)) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

// A count computed in single precision, truncated: 0 unless it lies in [0, MaxFeaturesCount].
int truncatedCount(float value)
{
    // NaN, negative and too large values give 0, which the callers' demand for at least one output
    // then turns into an error. 10 features at ratio 0.25 give 2.5 and so 2.
    return value >= 0 && value <= static_cast<float>(MaxFeaturesCount) ? static_cast<int>(value) : 0;
}

// The sparse form of dense values (zeros not stored).
VexML::CSparseFloatVector sparseOf(const std::vector<float>& dense)
{
    return VexML::CSparseFloatVector(VexML::CFloatVectorDesc{static_cast<int>(dense.size()), nullptr, dense.data()});
}

// Loading: a stored array count in [0, MaxFeaturesCount] of items that the
// rest of the stream can hold.
int readStoredCount(BObj::CArchive& archive, int minimumItemBytes)
{
    int count = 0;
    archive >> count;
    VexML::CheckStoredValue(archive, count, 0, MaxFeaturesCount);
    archive.CheckStoredCount(count, minimumItemBytes);
    return count;
}

} // namespace

// Min-max scaling.

void CMinMaxFeaturesTransformer::Train(const VexML::IProblem* problem)
{
    const int count = BeginTraining(problem);
    const int vectors = problem->GetVectorCount();
    // A problem of no vectors gives no range.
    FeaturesTransformerAssert(vectors > 0);
    // The range starts inverted, so the first value of a feature replaces both ends. The second
    // array counts the vectors that hold the feature explicitly, for the zero correction after the
    // loop.
    std::vector<CRange> found(static_cast<std::size_t>(count), CRange{MaxFloat, -MaxFloat});
    std::vector<int> stored(static_cast<std::size_t>(count), 0);
    const VexML::CSparseFloatMatrixDesc matrix = problem->GetMatrix();
    for(int i = 0; i < vectors; ++i) {
        const VexML::CFloatVectorDesc row = matrix.GetRow(i);
        for(int k = 0; k < row.Size; ++k) {
            const int feature = row.Indexes[k];
            FeaturesTransformerAssert(feature >= 0 && feature < count);
            CRange& range = found[static_cast<std::size_t>(feature)];
            // The argument order matters for NaN: std::min and std::max return their first
            // argument when the comparison is false, so a NaN value leaves the range as it is.
            range.Minimum = std::min(range.Minimum, row.Values[k]);
            range.Maximum = std::max(range.Maximum, row.Values[k]);
            ++stored[static_cast<std::size_t>(feature)];
        }
    }
    // A vector that does not store a feature has the value 0 there.
    for(int j = 0; j < count; ++j) {
        // If two of 3 vectors store the values 2 and 5, the count 2 is below 3 and the range
        // becomes 0 to 5; had the third stored 4, it would stay 2 to 5.
        if(stored[static_cast<std::size_t>(j)] < vectors) {
            CRange& range = found[static_cast<std::size_t>(j)];
            range.Minimum = std::min(range.Minimum, 0.0f);
            range.Maximum = std::max(range.Maximum, 0.0f);
        }
    }
    ranges.DeleteAll();
    for(const CRange& range : found) {
        ranges.Add(range);
    }
    FinishTraining(count, count);
}

void CMinMaxFeaturesTransformer::Reset()
{
    ranges.DeleteAll();
    ResetBase();
}

VexML::CSparseFloatVector CMinMaxFeaturesTransformer::Transform(const VexML::CSparseFloatVector& vector) const
{
    CheckTrained();
    VexML::CSparseFloatVector result;
    for(int j = 0; j < ranges.Size(); ++j) {
        const CRange& range = ranges[j];
        // Visits all trained features, since a zero that is not stored must be scaled too: with
        // the range 2 to 5 it becomes -2 / (3 + epsilon). Epsilon keeps the divisor from being
        // zero when a feature had a single value in training.
        result.SetAt(j, (vector.GetValue(j) - range.Minimum) / (range.Maximum - range.Minimum + epsilon));
    }
    const VexML::CFloatVectorDesc desc = vector.GetDesc();
    for(int k = 0; k < desc.Size; ++k) {
        if(desc.Indexes[k] >= ranges.Size()) {
            result.SetAt(desc.Indexes[k], desc.Values[k]);
        }
    }
    return result;
}

void CMinMaxFeaturesTransformer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBasePart loaded;
    SerializeBase(archive, loaded);
    if(archive.IsStoring()) {
        archive << ranges.Size();
        for(const CRange& range : ranges) {
            // Maximum goes before Minimum, the reverse of the order in which Train's initialiser
            // fills the struct; loading has to read them in this same order.
            archive << range.Maximum << range.Minimum;
        }
        return;
    }
    const int count = readStoredCount(archive, 2 * sizeof(float));
    // Transform scales feature j by range j, so a trained object needs exactly one range per
    // input; an untrained one must store none.
    if(count != (loaded.IsTrained ? loaded.InputFeaturesCount : 0)
        || loaded.OutputFeaturesCount != loaded.InputFeaturesCount) {
        archive.GenerateBadArchive();
    }
    BObj::CArray<CRange> read;
    read.SetSize(count);
    for(CRange& range : read) {
        archive >> range.Maximum >> range.Minimum;
    }
    read.MoveTo(ranges);
    TakeBase(loaded);
}

// Binarization.

void CFeaturesBinarizationTransformer::Train(const VexML::IProblem* problem)
{
    const int count = BeginTraining(problem);
    FinishTraining(count, count);
}

VexML::CSparseFloatVector CFeaturesBinarizationTransformer::Transform(const VexML::CSparseFloatVector& vector) const
{
    const VexML::CFloatVectorDesc desc = vector.GetDesc();
    VexML::CSparseFloatVector result;
    for(int k = 0; k < desc.Size; ++k) {
        // The comparison is strict, so a value equal to the threshold gives 0. Elements the input
        // does not store are not visited.
        result.SetAt(desc.Indexes[k], desc.Values[k] > threshold ? 1.0f : 0.0f);
    }
    return result;
}

void CFeaturesBinarizationTransformer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBasePart loaded;
    SerializeBase(archive, loaded);
    if(archive.IsStoring()) {
        archive << threshold;
        return;
    }
    float readThreshold = 0;
    archive >> readThreshold;
    if(loaded.OutputFeaturesCount != loaded.InputFeaturesCount) {
        archive.GenerateBadArchive();
    }
    threshold = readThreshold;
    TakeBase(loaded);
}

// Selection by scores.

void CSelectingFeaturesTransformer::SetKeepRatio(float ratio)
{
    FeaturesTransformerAssert(!IsTrained() && ratio > 0 && ratio <= 1);
    keepRatio = ratio;
}

void CSelectingFeaturesTransformer::Reset()
{
    selectedFeatures.DeleteAll();
    ResetBase();
}

VexML::CSparseFloatVector CSelectingFeaturesTransformer::Transform(const VexML::CSparseFloatVector& vector) const
{
    CheckTrained();
    VexML::CSparseFloatVector result;
    for(int k = 0; k < OutputFeaturesCount(); ++k) {
        // Output k is the feature ranked k-th, not the k-th in input order; the entries of the
        // ranking past the output count are the dropped features.
        result.SetAt(k, vector.GetValue(selectedFeatures[k]));
    }
    return result;
}

void CSelectingFeaturesTransformer::SelectByScores(const BObj::CArray<double>& scores)
{
    // NaN compares false with everything, which would break the strict ordering a sort needs, so
    // it ranks as minus infinity.
    const auto key = [&](int index) {
        const double score = scores[index];
        return std::isnan(score) ? -std::numeric_limits<double>::infinity() : score;
    };
    Zentrope::CreateIndexArray(scores.Size(), selectedFeatures);
    // Descending by score, ties by the lower index, so the result does not depend on the sort
    // being stable: scores 0.5, NaN, 2, 0.5 give 2, 0, 3, 1. All features are ranked; the output
    // count set by Train decides how many are used.
    BObj::QuickSort(selectedFeatures, [&](int a, int b) { return key(a) > key(b) || (key(a) == key(b) && a < b); });
}

void CSelectingFeaturesTransformer::SerializeSelection(BObj::CArchive& archive, const CBasePart& loaded)
{
    if(archive.IsStoring()) {
        archive << keepRatio << selectedFeatures;
        return;
    }
    float readRatio = 0;
    archive >> readRatio;
    const int count = readStoredCount(archive, sizeof(int));
    BObj::CArray<int> read;
    read.SetSize(count);
    for(int& feature : read) {
        archive >> feature;
    }
    // The stored array is the full ranking, so its length must equal the input count, and the
    // output count may not exceed it, or Transform would read past its end. Writing the ratio test
    // as a negated conjunction also refuses NaN.
    if(!(readRatio > 0 && readRatio <= 1) || count != (loaded.IsTrained ? loaded.InputFeaturesCount : 0)
        || loaded.OutputFeaturesCount > count) {
        archive.GenerateBadArchive();
    }
    for(const int feature : read) {
        if(feature < 0 || feature >= count) {
            archive.GenerateBadArchive();
        }
    }
    keepRatio = readRatio;
    read.MoveTo(selectedFeatures);
    TakeBase(loaded);
}

void CChiSquareFeaturesTransformer::Train(const VexML::IProblem* problem)
{
    const int count = BeginTraining(problem);
    BObj::CArray<double> scores;
    VexML::CalcFeaturesChiSquare(*problem, scores);
    FeaturesTransformerAssert(scores.Size() == count);
    SelectByScores(scores);
    // Above 2^24 a float cannot hold every integer: 16777219 becomes 16777220, which at ratio 1
    // would exceed the feature count without std::min. A product below 1, such as 3 * 0.25,
    // truncates to 0, and FinishTraining raises an internal error.
    FinishTraining(count, std::min(count, truncatedCount(static_cast<float>(count) * GetKeepRatio())));
}

void CChiSquareFeaturesTransformer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBasePart loaded;
    SerializeBase(archive, loaded);
    SerializeSelection(archive, loaded);
}

CLinearClassifierFeaturesTransformer::CLinearClassifierFeaturesTransformer()
{
    linearParams.Function = VexML::CLinear::EF_LogReg;
    linearParams.MaxIterations = 1000;
    linearParams.ErrorWeight = 1.0;
    linearParams.SigmoidA = 0.0;
    linearParams.SigmoidB = 0.0;
    linearParams.Tolerance = -1.0;
    linearParams.NormalizeError = false;
    linearParams.L1Coeff = 1000.0f;
    linearParams.ThreadCount = 1;
    linearParams.MulticlassMode = VexML::MM_OneVsAll;
}

void CLinearClassifierFeaturesTransformer::Train(const VexML::IProblem* problem)
{
    const int count = BeginTraining(problem);
    VexML::CLinear linear(linearParams);
    const BObj::CPtr<VexML::IModel> model = linear.Train(*problem);
    // Only a binary linear model offers the single plane that the scores come from; for another
    // kind of model the cast gives null and training fails.
    const auto* binary = dynamic_cast<const VexML::ILinearBinaryModel*>(model.Ptr());
    FeaturesTransformerAssert(binary != nullptr);
    const VexML::CFloatVector plane = binary->GetPlane();
    // The plane has one element beyond the features, the free term; the loop below stops before
    // it, since it belongs to no feature.
    FeaturesTransformerAssert(plane.Size() == count + 1);
    BObj::CArray<double> weights;
    int aboveThreshold = 0;
    for(int j = 0; j < count; ++j) {
        const float weight = std::fabs(plane[j]);
        weights.Add(weight);
        aboveThreshold += weight >= weightThreshold ? 1 : 0;
    }
    SelectByScores(weights);
    const int kept = truncatedCount(std::round(static_cast<float>(count) * GetKeepRatio()));
    // Sorting put the weights at or above the threshold first, so cutting at the smallest of the
    // three numbers is enough. With 10 features at ratio 0.25, std::round gives 3: four weights
    // above the threshold keep 3, two keep 2, and none leads to an internal error in
    // FinishTraining.
    FinishTraining(count, std::min({aboveThreshold, kept, count}));
}

void CLinearClassifierFeaturesTransformer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBasePart loaded;
    SerializeBase(archive, loaded);
    // Starts as the current value because archive.Serialize writes it when storing and overwrites
    // it when loading. The member is set after SerializeSelection, once the rest has been
    // accepted.
    float readThreshold = weightThreshold;
    archive.Serialize(readThreshold);
    SerializeSelection(archive, loaded);
    weightThreshold = readThreshold;
}

// Polynomial features.

namespace {

long long polynomialCount(long long inputs)
{
    // The inputs themselves plus the products of unordered pairs, squares included: n + n(n + 1) /
    // 2, for 3 inputs 3 + 6 = 9. The product n(n + 3) is always even, so the division is exact.
    return inputs * (inputs + 3) / 2;
}

} // namespace

void CPolynomialFeaturesTransformer::Train(const VexML::IProblem* problem)
{
    const int count = BeginTraining(problem);
    // Computed in long long because the count grows with the square. The limit of 2^26 outputs
    // admits at most 11583 inputs (67100319 outputs); 11584 would give 67111904.
    const long long outputs = polynomialCount(count);
    FeaturesTransformerAssert(outputs <= MaxFeaturesCount);
    FinishTraining(count, static_cast<int>(outputs));
}

VexML::CSparseFloatVector CPolynomialFeaturesTransformer::Transform(const VexML::CSparseFloatVector& vector) const
{
    CheckTrained();
    // The dense copy below has one slot per trained feature, so an index past them must be refused
    // first.
    CheckInputIndexes(vector);
    const int count = InputFeaturesCount();
    const VexML::CFloatVector x(count, vector.GetDesc());
    std::vector<float> result(static_cast<std::size_t>(OutputFeaturesCount()));
    std::size_t position = 0;
    for(int j = 0; j < count; ++j) {
        result[position++] = x[j];
    }
    for(int i = 0; i < count; ++i) {
        for(int j = i; j < count; ++j) {
            // Starting j at i takes each pair once. The input (2, 3) gives 2, 3, then 4, 6, 9,
            // which fills the 2 * 5 / 2 = 5 outputs exactly.
            result[position++] = x[j] * x[i];
        }
    }
    return sparseOf(result);
}

void CPolynomialFeaturesTransformer::Serialize(BObj::CArchive& archive)
{
    // This form begins with a plain integer, not a version record.
    int version = 0;
    archive.Serialize(version);
    if(version != 0) {
        archive.GenerateBadArchive();
    }
    CBasePart loaded;
    SerializeBase(archive, loaded);
    if(archive.IsLoading()) {
        if(loaded.IsTrained && polynomialCount(loaded.InputFeaturesCount) != loaded.OutputFeaturesCount) {
            archive.GenerateBadArchive();
        }
        TakeBase(loaded);
    }
}

// Random Fourier features.

void CRBFSamplerFeaturesTransformer::SetScale(float value)
{
    FeaturesTransformerAssert(!IsTrained());
    scale = value;
}

void CRBFSamplerFeaturesTransformer::SetGamma(float value)
{
    FeaturesTransformerAssert(!IsTrained());
    gamma = value;
}

void CRBFSamplerFeaturesTransformer::Train(const VexML::IProblem* problem)
{
    const int count = BeginTraining(problem);
    const int outputs = truncatedCount(static_cast<float>(count) * scale);
    FeaturesTransformerAssert(outputs >= 1);
    // A fixed seed makes the draws repeatable for the same feature count, scale and gamma.
    // Directions and then offsets come from one generator, so changing the order or number of
    // draws changes the features that training yields.
    VexML::CRandom random(Seed);
    // Normal directions of variance 2 * gamma make the inner products of transformed vectors
    // approximate the kernel exp(-gamma * |x - y|^2).
    const double deviation = std::sqrt(2.0 * gamma);
    BObj::CArray<VexML::CFloatVector> drawn;
    drawn.SetSize(outputs);
    for(VexML::CFloatVector& direction : drawn) {
        direction = VexML::CFloatVector(count);
        for(int i = 0; i < count; ++i) {
            direction.SetAt(i, narrowToFloat(random.Normal(0.0, 1.0) * deviation));
        }
    }
    VexML::CFloatVector drawnOffsets(outputs);
    for(int k = 0; k < outputs; ++k) {
        drawnOffsets.SetAt(k, static_cast<float>(random.Uniform(0.0, 6.283185307179586)));
    }
    drawn.MoveTo(directions);
    offsets = std::move(drawnOffsets);
    FinishTraining(count, outputs);
}

void CRBFSamplerFeaturesTransformer::Reset()
{
    directions.DeleteAll();
    ResetBase();
}

VexML::CSparseFloatVector CRBFSamplerFeaturesTransformer::Transform(const VexML::CSparseFloatVector& vector) const
{
    CheckTrained();
    // The indexes subscript the directions below, which hold one element per trained feature.
    CheckInputIndexes(vector);
    const VexML::CFloatVectorDesc x = vector.GetDesc();
    const int outputs = OutputFeaturesCount();
    const float factor = std::sqrt(2.0f / static_cast<float>(outputs));
    std::vector<float> result(static_cast<std::size_t>(outputs));
    for(int k = 0; k < outputs; ++k) {
        const VexML::CFloatVector& direction = directions[k];
        double sum = 0;
        for(int e = 0; e < x.Size; ++e) {
            sum += static_cast<double>(x.Values[e]) * direction[x.Indexes[e]];
        }
        const float z = narrowToFloat(sum) + offsets[k];
        // The factor sqrt(2 / outputs) averages over the directions: 8 outputs give 0.5, so the
        // cosine terms lie between -0.5 and 0.5.
        result[static_cast<std::size_t>(k)] = std::cos(z) * factor;
    }
    return sparseOf(result);
}

void CRBFSamplerFeaturesTransformer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBasePart loaded;
    SerializeBase(archive, loaded);
    if(archive.IsStoring()) {
        archive << scale << gamma << directions.Size();
        for(VexML::CFloatVector& direction : directions) {
            SerializeFloatVector(archive, direction);
        }
        SerializeFloatVector(archive, offsets);
        return;
    }
    float readScale = 0;
    float readGamma = 0;
    archive >> readScale >> readGamma;
    const int count = readStoredCount(archive, 1);
    if(count != (loaded.IsTrained ? loaded.OutputFeaturesCount : 0)) {
        archive.GenerateBadArchive();
    }
    BObj::CArray<VexML::CFloatVector> read;
    read.SetSize(count);
    for(VexML::CFloatVector& direction : read) {
        SerializeFloatVector(archive, direction);
        if(direction.Size() != loaded.InputFeaturesCount) {
            archive.GenerateBadArchive();
        }
    }
    VexML::CFloatVector readOffsets;
    SerializeFloatVector(archive, readOffsets);
    // Tested for a trained object only: Reset keeps the offsets, so an untrained one may store
    // some.
    if(loaded.IsTrained && readOffsets.Size() != count) {
        archive.GenerateBadArchive();
    }
    scale = readScale;
    gamma = readGamma;
    read.MoveTo(directions);
    offsets = std::move(readOffsets);
    TakeBase(loaded);
}

// The chain.

CSequentalFeaturesTransfromer::CSequentalFeaturesTransfromer(
    const BObj::CArray<BObj::CPtr<IFeaturesTransformer>>& parts)
{
    FeaturesTransformerAssert(!parts.IsEmpty());
    for(const BObj::CPtr<IFeaturesTransformer>& part : parts) {
        FeaturesTransformerAssert(part != nullptr);
        // The chain shares the parts with the caller rather than copying them; training or
        // resetting the chain changes the caller's objects too.
        transformers.Add(part);
    }
}

void CSequentalFeaturesTransfromer::Train(const VexML::IProblem* problem)
{
    FeaturesTransformerAssert(!transformers.IsEmpty());
    const int count = BeginTraining(problem);
    BObj::CPtr<VexML::IProblem> transformed;
    const VexML::IProblem* current = problem;
    try {
        for(const BObj::CPtr<IFeaturesTransformer>& part : transformers) {
            part->Train(current);
            // The assignment releases the previous intermediate problem after TransformProblem has
            // read it, so current must be moved on before it is used again.
            transformed = part->TransformProblem(current);
            FeaturesTransformerAssert(transformed != nullptr);
            current = transformed.Ptr();
        }
    } catch(...) {
        // The parts trained so far would refuse the next training.
        for(const BObj::CPtr<IFeaturesTransformer>& part : transformers) {
            // The loop also covers parts that were not reached, so that the whole chain ends up
            // untrained.
            part->Reset();
        }
        throw;
    }
    FinishTraining(count, current->GetFeatureCount());
}

void CSequentalFeaturesTransfromer::Reset()
{
    for(const BObj::CPtr<IFeaturesTransformer>& part : transformers) {
        part->Reset();
    }
    ResetBase();
}

VexML::CSparseFloatVector CSequentalFeaturesTransfromer::Transform(const VexML::CSparseFloatVector& vector) const
{
    CheckTrained();
    VexML::CSparseFloatVector result = vector;
    for(const BObj::CPtr<IFeaturesTransformer>& part : transformers) {
        result = part->Transform(result);
    }
    return result;
}

namespace {

// Loading: a trained chain's parts are trained and their counts link from
// the chain's input to its output; an untrained chain's parts are untrained.
void checkChain(BObj::CArchive& archive, const BObj::CArray<CBaseFeaturesTransformer*>& parts, bool isTrained,
    int inputCount, int outputCount)
{
    if(isTrained && parts.IsEmpty()) {
        archive.GenerateBadArchive();
    }
    // In a chain of parts 3 to 9 and 9 to 4, this runs through 3, 9 and 4 and must end at the
    // chain's output count. For an untrained chain only the flags are compared.
    int expected = inputCount;
    for(const CBaseFeaturesTransformer* part : parts) {
        if(part->IsTrained() != isTrained || (isTrained && part->InputFeaturesCount() != expected)) {
            archive.GenerateBadArchive();
        }
        expected = part->OutputFeaturesCount();
    }
    if(isTrained && expected != outputCount) {
        archive.GenerateBadArchive();
    }
}

} // namespace

void CSequentalFeaturesTransfromer::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CBasePart loaded;
    SerializeBase(archive, loaded);
    if(archive.IsStoring()) {
        archive << transformers.Size();
        for(const BObj::CPtr<IFeaturesTransformer>& part : transformers) {
            archive.WriteObject(part.Ptr());
        }
        return;
    }
    const int count = readStoredCount(archive, 1);
    BObj::CArray<BObj::CPtr<IFeaturesTransformer>> read;
    BObj::CArray<CBaseFeaturesTransformer*> parts;
    for(int i = 0; i < count; ++i) {
        const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
        // The cast asks for the base class, not just the interface, because checkChain reads the
        // counts from it; a null object gives null and is refused as well.
        auto* part = dynamic_cast<CBaseFeaturesTransformer*>(object.Ptr());
        if(part == nullptr) {
            archive.GenerateBadArchive();
        }
        // The first array takes shared ownership before the local object pointer goes out of
        // scope; the second holds plain pointers that rely on it to keep the parts alive.
        read.Add(part);
        parts.Add(part);
    }
    checkChain(archive, parts, loaded.IsTrained, loaded.InputFeaturesCount, loaded.OutputFeaturesCount);
    read.MoveTo(transformers);
    TakeBase(loaded);
}

BOBJ_REGISTER_CLASS(CMinMaxFeaturesTransformer, MinMaxFeaturesTransformerName);
BOBJ_REGISTER_CLASS(CFeaturesBinarizationTransformer, FeaturesBinarizationTransformerName);
BOBJ_REGISTER_CLASS(CChiSquareFeaturesTransformer, ChiSquareFeaturesTransformerName);
BOBJ_REGISTER_CLASS(CLinearClassifierFeaturesTransformer, LinearClassifierFeaturesTransformerName);
BOBJ_REGISTER_CLASS(CPolynomialFeaturesTransformer, PolynomialFeaturesTransformerName);
BOBJ_REGISTER_CLASS(CRBFSamplerFeaturesTransformer, RBFSamplerFeaturesTransformerName);
BOBJ_REGISTER_CLASS(CSequentalFeaturesTransfromer, SequentalFeaturesTransfromerName);

} // namespace Image
