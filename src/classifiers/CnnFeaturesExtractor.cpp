/*
 * Turns an image into a feature vector by running it through a stored backbone network.
 * Initialisation fetches the network by display name and runs it once on a blank input to learn
 * its input and output sizes; all other work needs that done first. PrepareImages then makes
 * either one stretched image or fourteen crops, and runNetwork feeds them in and flattens the
 * output, which the public methods return as a dense or a sparse vector. The wrapper offers the
 * same extractor to hosts that want doubles. An archive holds only the backbone name and crop
 * mode, not the network.
 */
#include "classifiers/CnnFeaturesExtractor.h"
#include "toolset/ImageHelpers.h"
#include "cnn/Runner.h"
#include "features/ImageToGray.h"
#include "modelstore/PatternsManager.h"
#include "toolset/ModuleServices.h"
#include "image/Algorithm.h"
#include "vexml/Dnn.h"
#include "vexml/DnnBlob.h"
#include "vexml/SourceLayer.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <cmath>

namespace Image {

namespace {

struct CBackboneEntry {
    const char16_t* DisplayName;
    CCnnBackboneInput Input;
};

// The row order must follow the TCnnBackbone values, since BackboneDisplayName uses the enum as an
// index. The names are also written to archives and used to fetch the network, so changing one
// stops older archives from loading.
const CBackboneEntry Backbones[CnnBackbonesCount] = {
    {u"Fast ConvNet", {227, 227, 1}},         {u"ResNet 50 compressed", {225, 225, 3}}, {u"ResNet 18", {256, 256, 1}},
    {u"MobileNetV3 ImageNet", {224, 224, 3}}, {u"MobileNetV3 Docs", {224, 224, 3}},
};

constexpr int FourteenCropsCount = 14;
constexpr int CurrentVersion = 2;
constexpr int OldestVersion = 1;

// Gives the side of the image from which crops are cut. CropScale has to make it larger than the
// input side, which InitializeByName asserts.
int enlarged(int side)
{
    return static_cast<int>(std::ceil(static_cast<float>(side) / CCnnFeaturesExtractor::CropScale));
}

// Rounds an odd half up: 5 gives 3, 4 gives 2.
int halfUp(int value)
{
    return static_cast<int>(std::ceil(value * 0.5));
}

} // namespace

BObj::CUnicodeString BackboneDisplayName(TCnnBackbone backbone)
{
    BObjAssert(backbone >= 0 && backbone < CnnBackbonesCount);
    return Backbones[backbone].DisplayName;
}

CCnnBackboneInput BackboneInput(const BObj::CUnicodeString& displayName)
{
    for(const CBackboneEntry& entry : Backbones) {
        if(displayName == entry.DisplayName) {
            return entry.Input;
        }
    }
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

// Keeps the aspect ratio while bringing the shorter side to the enlarged size. With an enlarged
// size of 256 x 256, a 1000 x 500 image becomes 512 x 256 and a 500 x 1000 image 256 x 512. Both
// branches scale the longer side from the enlarged height, which fits the square inputs of the
// table. The product is formed as long long so that large images do not overflow.
BObj::CSize FourteenCropsImageSize(const BObj::CSize& imageSize, const BObj::CSize& enlargedSize)
{
    BObjAssert(imageSize.cx > 0 && imageSize.cy > 0);
    const int base = enlargedSize.cy;
    if(imageSize.cy > imageSize.cx) {
        return BObj::CSize(enlargedSize.cx,
                           static_cast<int>(static_cast<long long>(base) * imageSize.cy / imageSize.cx));
    }
    return BObj::CSize(static_cast<int>(static_cast<long long>(base) * imageSize.cx / imageSize.cy), base);
}

// Gives the four corners, the centre, and the middles of the left and right edges. For a 512 x 256
// image and 224 x 224 crops, dx is 288 and dy is 32, so the centre crop starts at (144, 16). The
// order decides the order in which crops go to the network, so changing it would no longer match
// models trained on the features.
void FourteenCropsPositions(const BObj::CSize& imageSize, const BObj::CSize& cropSize,
                            BObj::CArray<BObj::CPoint>& positions)
{
    const int dx = imageSize.cx - cropSize.cx;
    const int dy = imageSize.cy - cropSize.cy;
    BObjAssert(dx >= 0 && dy >= 0);
    positions.DeleteAll();
    positions.Add(BObj::CPoint(0, 0));
    positions.Add(BObj::CPoint(dx, 0));
    positions.Add(BObj::CPoint(0, dy));
    positions.Add(BObj::CPoint(dx, dy));
    positions.Add(BObj::CPoint(halfUp(dx), halfUp(dy)));
    positions.Add(BObj::CPoint(0, halfUp(dy)));
    positions.Add(BObj::CPoint(dx, halfUp(dy)));
}

VexML::CSparseFloatVector SparseFeaturesOf(const BObj::CArray<double>& features)
{
    VexML::CSparseFloatVector vector;
    for(int i = 0; i < features.Size(); ++i) {
        // The array position becomes the feature index, and the value is narrowed to float.
        vector.SetAt(i, static_cast<float>(features[i]));
    }
    return vector;
}

void CCnnFeaturesExtractor::InitializeByType(TCnnBackbone backbone)
{
    InitializeByName(BackboneDisplayName(backbone));
}

// Works once per object. The storage is set early, so a failure further down also rules out a
// second attempt on the same object.
void CCnnFeaturesExtractor::InitializeByName(const BObj::CUnicodeString& displayName)
{
    BObjAssert(storage == nullptr && !initialized);
    backboneName = displayName;
    storage = GetAnalysisPatternsManager()->GetCnnBackbone<Cnn::IStorage>(displayName);
    BObjAssert(storage != nullptr);
    const CCnnBackboneInput input = BackboneInput(displayName);

    BObj::CArray<BObj::CString> sources;
    BObj::CArray<BObj::CString> sinks;
    storage->GetSourceNames(sources);
    storage->GetSinkNames(sinks);
    BObjAssert(sources.Size() == 1 && sinks.Size() == 1);
    VexML::CSourceLayer* source = storage->GetSourceLayer(sources[0]);
    BObjAssert(source != nullptr);
    const BObj::CPtr<VexML::CDnnBlob> zero = VexML::CDnnBlob::Create2DImageBlob(
        storage->GetMathEngine(), VexML::CT_Float, 1, 1, input.Height, input.Width, input.Channels);
    zero->Fill(0.0f);
    source->SetBlob(zero);
    // The sink has an output blob to measure only after a run, so a zero image is sent through
    // first.
    storage->GetDnn()->RunOnce();

    inputSize = BObj::CSize(source->GetBlob()->GetWidth(), source->GetBlob()->GetHeight());
    inputChannels = source->GetBlob()->GetChannelsCount();
    enlargedSize = BObj::CSize(enlarged(inputSize.cx), enlarged(inputSize.cy));
    BObjAssert(inputSize.cx > 0 && inputSize.cy > 0);
    BObjAssert(enlargedSize.cx > inputSize.cx && enlargedSize.cy > inputSize.cy);
    VexML::CSinkLayer* sink = storage->GetSinkLayer(sinks[0]);
    BObjAssert(sink != nullptr && sink->GetBlob() != nullptr);
    // This is the number of values the network gives for one input image, the unit from which the
    // feature count is computed.
    objectSize = sink->GetBlob()->GetObjectSize();
    computeFeaturesCount();
    // Set last, because the other methods take this flag to mean that all sizes are known.
    initialized = true;
}

int CCnnFeaturesExtractor::GetFeaturesCount() const
{
    BObjAssert(initialized);
    return featuresCount;
}

// Changing the mode changes the length of the feature vector, so a classifier trained in one mode
// does not fit features from the other.
void CCnnFeaturesExtractor::SetCropMode(int mode)
{
    BObjAssert(initialized);
    if(mode != cropMode) {
        cropMode = mode;
        computeFeaturesCount();
    }
}

void CCnnFeaturesExtractor::computeFeaturesCount()
{
    // With an output of 512 values per image, fourteen crops give 7168 features.
    featuresCount = cropMode == CnnFourteenCropsMode ? objectSize * FourteenCropsCount : objectSize;
}

BObj::CPtr<IImage> CCnnFeaturesExtractor::prepareForNetwork(IImage* image, const BObj::CSize& size) const
{
    BObj::CPtr<IImage> converted;
    // The channel count read from the network decides the colour form: three channels need RGB,
    // otherwise the image becomes gray.
    if(inputChannels == 3) {
        ApplyTransformer(converted, image, u"Image.ColorityConversionToRGBTransformer", nullptr, nullptr);
    } else {
        converted = ConvertImageToGray(image);
    }
    const BObj::CPtr<IImageInfo> info = converted->GetInfo();
    BObj::CPtr<IImage> stretched;
    StretchImageToSize(stretched, converted.Ptr(), size, info->GetHorizontalResolution(), info->GetVerticalResolution(),
                       0, nullptr);
    return stretched;
}

void CCnnFeaturesExtractor::PrepareImages(IImage* image, BObj::CArray<BObj::CPtr<IImage>>& images) const
{
    BObjAssert(image != nullptr && initialized);
    images.DeleteAll();
    if(cropMode == CnnWholeImageMode) {
        // The whole image is stretched to the input size without keeping its aspect ratio.
        images.Add(prepareForNetwork(image, inputSize));
        return;
    }
    BObjAssert(cropMode == CnnFourteenCropsMode);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const BObj::CSize size = FourteenCropsImageSize(BObj::CSize(info->GetWidth(), info->GetHeight()), enlargedSize);
    const BObj::CPtr<IImage> prepared = prepareForNetwork(image, size);
    const BObj::CPtr<IMirrorParams> mirrorParams = BObj::CreateObject<IMirrorParams>(u"Image.MirrorParams");
    mirrorParams->SetDirection(0);
    BObj::CPtr<IImage> mirrored;
    ApplyTransformer(mirrored, prepared.Ptr(), u"Image.MirrorTransformer", mirrorParams.Ptr(), nullptr);
    BObj::CArray<BObj::CPoint> positions;
    FourteenCropsPositions(size, inputSize, positions);
    // Each position gives a plain crop followed by one from the mirrored image, so 7 positions
    // make 14 images. The mirror is applied to the whole image before cutting, so the two crops of
    // a pair can show different parts of the scene.
    for(const BObj::CPoint& position : positions) {
        const BObj::CRect rect(position, inputSize);
        images.Add(CutImageRect(prepared.Ptr(), rect, nullptr));
        images.Add(CutImageRect(mirrored.Ptr(), rect, nullptr));
    }
    BObjAssert(images.Size() == FourteenCropsCount);
}

// Runs all prepared images together and copies the whole output into one flat array, so in the
// fourteen crop mode it holds the values of every crop.
void CCnnFeaturesExtractor::runNetwork(IImage* image, TCnnFeatures& values)
{
    BObjAssert(image != nullptr && initialized);
    BObj::CArray<BObj::CPtr<IImage>> images;
    PrepareImages(image, images);
    Cnn::CImageRunner runner(storage.Ptr());
    runner.SetDefaultInputImages(images);
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    BObjAssert(output != nullptr);
    values.SetSize(output->GetDataSize());
    output->CopyTo(values.GetPtr());
}

void CCnnFeaturesExtractor::CalculateFeatures(IImage* image, TCnnFeatures& features)
{
    // The caller's array is replaced only after the run has succeeded.
    TCnnFeatures values;
    runNetwork(image, values);
    features = std::move(values);
}

VexML::CSparseFloatVector CCnnFeaturesExtractor::CalculateSparseFeatures(IImage* image)
{
    TCnnFeatures values;
    runNetwork(image, values);
    VexML::CSparseFloatVector vector;
    for(int i = 0; i < values.Size(); ++i) {
        vector.SetAt(i, values[i]);
    }
    return vector;
}

// Appends three vectors without clearing the array, so a caller can put the features of the
// unrotated image first, as CalculateFeaturesWithRotations does.
void CCnnFeaturesExtractor::CalculateRotatedFeatures(IImage* image, CCnnFeaturesExtractor& extractor,
                                                     BObj::CArray<VexML::CSparseFloatVector>& features)
{
    BObjAssert(image != nullptr);
    for(const int angle : {90, 180, 270}) {
        const BObj::CPtr<IImage> rotated = RotateImage(image, BObj::rational(angle), nullptr, nullptr);
        features.Add(extractor.CalculateSparseFeatures(rotated.Ptr()));
    }
}

void CCnnFeaturesExtractor::Serialize(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        BObjAssert(initialized);
        archive.SerializeVersion(CurrentVersion, OldestVersion);
        archive << backboneName;
        archive.WriteSmallValue(cropMode);
        return;
    }
    // Loading needs a fresh object, since it ends in InitializeByName, which refuses a second
    // initialisation.
    BObjAssert(!initialized && storage == nullptr);
    const int version = archive.SerializeVersion(CurrentVersion, OldestVersion);
    BObj::CUnicodeString name;
    archive >> name;
    if(version == 1) {
        // The sizes the old form kept; the backbone gives them again below.
        int sizes[4] = {};
        // The four numbers are read and dropped only to bring the archive to the crop mode that
        // follows.
        for(int& size : sizes) {
            archive >> size;
        }
    }
    const int mode = archive.ReadSmallValue();
    if(mode != CnnFourteenCropsMode && mode != CnnWholeImageMode) {
        archive.GenerateBadArchive();
    }
    // An unknown name is reported here as a bad archive; without this check it would reach
    // BackboneInput and end as an internal error.
    bool known = false;
    for(const CBackboneEntry& entry : Backbones) {
        known = known || name == entry.DisplayName;
    }
    if(!known) {
        archive.GenerateBadArchive();
    }
    // The mode must be set before initialisation, which computes the feature count from it.
    cropMode = mode;
    InitializeByName(name);
}

CCnnFeaturesExtractorWrapper::CCnnFeaturesExtractorWrapper(const BObj::CPtr<CCnnFeaturesExtractor>& extractor)
    : extractor(extractor)
{
    BObjAssert(extractor != nullptr);
}

int CCnnFeaturesExtractorWrapper::GetFeaturesCount() const
{
    return extractor->GetFeaturesCount();
}

namespace {

// The caller passes the full feature count, so the dense array has that length whatever indexes
// the sparse vector holds.
void toDoubles(const VexML::CSparseFloatVector& vector, int count, BObj::CArray<double>& values)
{
    values.DeleteAll();
    for(int i = 0; i < count; ++i) {
        values.Add(static_cast<double>(vector.GetValue(i)));
    }
}

} // namespace

void CCnnFeaturesExtractorWrapper::CalculateFeatures(IImage* image, BObj::CArray<double>& features)
{
    const VexML::CSparseFloatVector vector = extractor->CalculateSparseFeatures(image);
    toDoubles(vector, extractor->GetFeaturesCount(), features);
}

void CCnnFeaturesExtractorWrapper::CalculateFeaturesWithRotations(IImage* image,
                                                                  BObj::CArray<BObj::CArray<double>>& features)
{
    BObj::CArray<VexML::CSparseFloatVector> vectors;
    vectors.Add(extractor->CalculateSparseFeatures(image));
    CCnnFeaturesExtractor::CalculateRotatedFeatures(image, *extractor, vectors);
    features.SetSize(vectors.Size());
    for(int i = 0; i < vectors.Size(); ++i) {
        toDoubles(vectors[i], extractor->GetFeaturesCount(), features[i]);
    }
}

BOBJ_REGISTER_CLASS(CCnnFeaturesExtractor, CnnFeaturesExtractorClassName);

} // namespace Image
