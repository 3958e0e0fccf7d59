// Writes the fuzz targets' seed corpora and dictionaries, and the
// regression inputs of earlier findings, all made with the system's own
// writers (and a few hand-set bytes where a writer cannot make the fault):
//
//   fuzz_seeds <corpus folder> <dictionary folder> <regressions folder>
//
// Each folder gets one subfolder (dictionaries: one <target>.dict file) per
// target. The output is the same on every run.
#include "FuzzPages.h"
#include "support/Base64Text.h"
#include "support/StoredBytes.h"
#include "cnn/BinaryEncoder.h"
#include "cnn/ClassficationTasks.h"
#include "cnn/ClassifierWrapper.h"
#include "cnn/CompressedConvLayers.h"
#include "cnn/FeaturesTransformers.h"
#include "cnn/FeaturesTransformingModel.h"
#include "cnn/SparseConvLayers.h"
#include "cnnservices/ColorImageFiller.h"
#include "cnnservices/SegmentationMetaParameters.h"
#include "cnnservices/StorageBuilder.h"
#include "features/FeaturePoints.h"
#include "features/GaborFilterBank.h"
#include "features/PointDescriptor.h"
#include "lsh/InvertedLshIndexState.h"
#include "lsh/InvertedLshMatchIndexWithBTrees.h"
#include "pagequality/DefectDetectorMetaparams.h"
#include "pagequality/GlareDetectorFeaturesConverter.h"
#include "pagequality/GlareDetectorMetaparams.h"
#include "pagequality/QualityFeaturesEstimator.h"
#include "pagequality/QualityAssessorMetaparameters.h"
#include "pagequality/StampCleaner.h"
#include "pagequality/StampCleanerCnnParams.h"
#include "textdetect/CRAFTTextObject.h"
#include "textdetect/FASTTextObject.h"
#include "retrieval/BinaryDescriptorsHashKeys.h"
#include "retrieval/DescriptorClusterization.h"
#include "retrieval/DescriptorsClustersPattern.h"
#include "retrieval/DescriptorsHashKeys.h"
#include "iddocs/IDDocumentBuilder.h"
#include "classifiers/CnnDistortionTransformer.h"
#include "classifiers/ImageClassifierWithCnnFeaturesTrainer.h"
#include "iddocs/IDReaderLocationProcessor.h"
#include "retrieval/GeometricHashSearchIndex.h"
#include "retrieval/GistisSearchIndex.h"
#include "retrieval/ImageCatalogue.h"
#include "retrieval/IndexFolderManifest.h"
#include "retrieval/TARFDescriptorsHashKeys.h"
#include "iddocs/HeuristicClassifier.h"
#include "iddocs/IDCardsClassifier.h"
#include "iddocs/TarfCardClassification.h"
#include "iddocs/IDReaderResult.h"
#include "iddocs/PassportCropHypothesis.h"
#include "iddocs/MLClassifierData.h"
#include "iddocs/StackedPagesConverter.h"
#include "logos/OfficialDocumentPattern.h"
#include "logos/OfficialDocumentTools.h"
#include "brioobj/ObjectFile.h"
#include "classifiers/LegacyThumbnailImageClassifier.h"
#include "forms/FixedFormsFieldFiltering.h"
#include "forms/FixedFormsVariationsFiltering.h"
#include "logos/LogoPattern.h"
#include "classifiers/ThumbnailImageClassifierPattern.h"
#include "classifiers/ThumbnailParams.h"
#include "image/Algorithm.h"
#include "image/CoordinatesConverter.h"
#include "image/ImageServices.h"
#include "image/Region.h"
#include "vexml/ActivationLayers.h"
#include "vexml/GradientBoost.h"
#include "vexml/Learning.h"
#include "vexml/Linear.h"
#include "vexml/PoolingLayers.h"
#include "vexml/Registry.h"
#include "vexml/Svm.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/MemoryFile.h"
#include <libexif/exif-data.h>
#include "brioobj/SharedFiles.h"
#include "modelstore/PatternsManager.h"
#include <zip.h>
#include <zlib.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using BObj::CPtr;
using BObj::CSize;
using TBytes = std::vector<BObj::BYTE>;
namespace fs = std::filesystem;

// Builds input files for fuzz targets: the generator functions make objects or texts with fixed
// values, store them through archives or other writers into byte vectors and pass these to Seed,
// Regression or Dictionary, which write below the three root folders. main sets the roots before
// the first generator runs. Values come from fixed formulas instead of random numbers. One more
// piece of state is shared: TarfHashKeys leaves its first stored keys in tarfKindZeroKeys and
// IndexFolders reads them, so the former has to run earlier. A writer whose output lacks expected
// bytes ends the program with status 1.
fs::path corpusRoot;
fs::path dictionaryRoot;
fs::path regressionRoot;

// Replaces a file of the same path, so two seeds of one target need different names or the later
// one wins. Files of an earlier run that are no longer written stay in the folder.
void WriteBytes(const fs::path& path, const void* data, std::size_t size)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A failed open leaves the stream in its failed state, and so does the write that follows, so
    // this one test covers both.
    if(!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// The target's name is the subfolder and `name` the file in it. An empty vector gives an empty
// file, which is a valid seed.
void Seed(const char* target, const std::string& name, const TBytes& bytes)
{
    WriteBytes(corpusRoot / target / name, bytes.data(), bytes.size());
}

// The overload for texts writes size() bytes: zero bytes inside the text are kept and no
// terminator is added. A string literal passed as the third argument ends at its first zero byte,
// so callers with embedded zeros build the string with an explicit length.
void Seed(const char* target, const std::string& name, const std::string& text)
{
    WriteBytes(corpusRoot / target / name, text.data(), text.size());
}

// Works as Seed does but below the regressions root, so the inputs that reproduce a finding stay
// apart from the corpus.
void Regression(const char* target, const std::string& name, const TBytes& bytes)
{
    WriteBytes(regressionRoot / target / name, bytes.data(), bytes.size());
}

// Copies one byte per char. A char of a negative value, such as '\xFF' where char is signed,
// converts to the byte 255.
TBytes BytesOf(const std::string& text)
{
    return TBytes(text.begin(), text.end());
}

// A dictionary in the fuzzer's form: one quoted entry a line, bytes outside
// printable ASCII as \xNN.
void Dictionary(const char* target, const std::set<std::string>& entries)
{
    // The set hands over its entries sorted and without duplicates, so the file's order does not
    // depend on the order in which the caller gathered them.
    std::string text;
    for(const std::string& entry : entries) {
        text += '"';
        // The loop variable is unsigned on purpose: with a signed char the byte 0xFF would be
        // passed to snprintf as -1 and formatted with eight hexadecimal digits instead of two.
        for(const unsigned char ch : entry) {
            // The quote and the backslash are printable but have a meaning inside a quoted entry,
            // so they are written as \x22 and \x5C like the unprintable bytes.
            if(ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\') {
                text += static_cast<char>(ch);
            } else {
                // Room for the backslash, the x, two digits and the terminating zero.
                char escaped[5];
                std::snprintf(escaped, sizeof(escaped), "\\x%02X", ch);
                text += escaped;
            }
        }
        text += "\"\n";
    }
    WriteBytes(dictionaryRoot / (std::string(target) + ".dict"), text.data(), text.size());
}

// Gives the values as consecutive 32-bit little-endian numbers, the form the archive's int fields
// are searched for in. Ints({6, 4}) is 06 00 00 00 04 00 00 00.
TBytes Ints(std::initializer_list<int> values)
{
    TBytes bytes;
    for(const int value : values) {
        for(int i = 0; i < 4; ++i) {
            // The conversion to unsigned comes before the shift, so that a negative number gives
            // its two's complement bytes: -4 becomes FC FF FF FF.
            bytes.push_back(static_cast<BObj::BYTE>(static_cast<unsigned>(value) >> (8 * i)));
        }
    }
    return bytes;
}

// Copies the value as it lies in memory, so the literal's type decides the length: RawBytes(0.05)
// has the eight bytes of a double, RawBytes(128.0f) the four of a float and RawBytes(2) the four
// of an int. A pattern of another type than the stored field's would not match it. The type has to
// be trivially copyable for memcpy.
template<class T>
TBytes RawBytes(const T& value)
{
    TBytes bytes(sizeof(value));
    std::memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

// The bytes with occurrence `occurrence` of `pattern` replaced; fails when
// the writer's form no longer holds the pattern.
TBytes Replaced(const TBytes& bytes, const TBytes& pattern, const TBytes& replacement, int occurrence = 0)
{
    auto at = bytes.begin();
    // The search goes on one byte after the last hit, not after its end, so overlapping hits are
    // counted too. Occurrence 0 is the first one; asking for an occurrence that does not exist
    // ends at the error below.
    for(int i = 0;; ++i, ++at) {
        at = std::search(at, bytes.end(), pattern.begin(), pattern.end());
        // Tested ahead of the occurrence, so that the iterator is never advanced beyond the end.
        // Stopping here is what makes a change of a stored form visible: otherwise a regression
        // input would silently be the unchanged seed.
        if(at == bytes.end()) {
            std::fprintf(stderr, "a stored form no longer holds the expected bytes\n");
            std::exit(1);
        }
        if(i == occurrence) {
            break;
        }
    }
    // The result is the part before the hit, the replacement and the part after the pattern. The
    // replacement may have another length than the pattern, but lengths or checksums stored
    // elsewhere in the bytes are not adjusted.
    TBytes changed(bytes.begin(), at);
    changed.insert(changed.end(), replacement.begin(), replacement.end());
    changed.insert(changed.end(), at + static_cast<std::ptrdiff_t>(pattern.size()), bytes.end());
    return changed;
}

// Gives the form that WriteObject makes, which starts with the class name. That is why the forms
// written by hand in other functions start with the name too, either by StoredName or by writing a
// CString to the archive.
TBytes Stored(BObj::IObject* object)
{
    BObj::CMemoryFile file;
    {
        // The archive lives in its own block and ends before the file's buffer is read, so nothing
        // it still holds back can be missing from the copy.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(object);
        archive.Flush();
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// The checked file form of the object (its archive and a trailer with its
// length and CRC-32), as the host writes its pattern and model files.
TBytes Checked(BObj::IObject* object)
{
    BObj::CMemoryFile file;
    BObj::WriteCheckedObject(file, object);
    // The buffer belongs to the memory file, which ends with this function, so the bytes are
    // copied into the result.
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// The 8-bit string form of a name: its length byte (names are short) and its bytes.
std::string StoredName(const std::string& name)
{
    // The length takes a single byte, so the name has to be short enough for it. "Image.Region"
    // has twelve characters and gives 0x0C followed by the name.
    return std::string(1, static_cast<char>(name.size())) + name;
}

// --- Archives of registered classes ---

CPtr<Image::ICoordinatesConvertersCreator> ConvertersCreator()
{
    return BObj::CreateObject<Image::ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
}

// Row by row, the last row being the divisor: 0.05 * x + 1, which runs from 1 to 1.5 over a source
// 10 wide. ArchivesAndConverters looks for the bytes of 0.05 in the stored converter, so this
// value should stay unique within the matrix.
const double Projective[9] = {1, 0, 0, 0, 1, 0, 0.05, 0, 1};

std::vector<std::pair<std::string, TBytes>> ConverterSeeds()
{
    const CPtr<Image::ICoordinatesConvertersCreator> creator = ConvertersCreator();
    // The last row is 0, 0, 1, so the divisor is 1 everywhere and the matrix only scales, turns
    // and shifts.
    const double affine[9] = {0.5, 0.25, 3, -0.25, 0.5, 7, 0, 0, 1};
    const CPtr<Image::ICompoundCoordinatesConverter> compound =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    // The steps have to fit each other, the result size of one being the source size of the next:
    // the window from (4, 4) to (44, 34) is 40 x 30, the affine step takes 40 x 30 to 90 x 70, and
    // the scale step takes 90 x 70 to 45 x 35.
    compound->AppendStep(creator->CreateWindowConverter(CSize(80, 60), BObj::CRect(4, 4, 44, 34)).Ptr());
    compound->AppendStep(creator->CreateProjectiveConverter(CSize(40, 30), CSize(90, 70), affine).Ptr());
    compound->AppendStep(creator->CreateScaleConverter(CSize(90, 70), CSize(45, 35)).Ptr());


    // The order counts for one entry: ArchivesAndConverters takes the projective converter by its
    // index 2. A new entry therefore belongs behind it, or that index has to change as well.
    return {
        {"identity", Stored(creator->CreateIdentityConverter(CSize(64, 48)).Ptr())},
        {"window", Stored(creator->CreateWindowConverter(CSize(64, 48), BObj::CRect(8, 4, 40, 36)).Ptr())},
        {"projective", Stored(creator->CreateProjectiveConverter(CSize(10, 10), CSize(12, 12), Projective).Ptr())},
        {"scale", Stored(creator->CreateScaleConverter(CSize(64, 48), CSize(32, 96)).Ptr())},
        {"compound", Stored(compound.Ptr())},
        {"backward", Stored(creator->CreateBackwardConverter(compound.Ptr()).Ptr())},
        {"null", TBytes{0}},
    };
}

// Every registered class that stores in its default state, by name; the
// names of classes without a stored form go to `formless`.
std::vector<std::pair<std::string, TBytes>> DefaultObjectSeeds(std::vector<std::string>& formless)
{
    // Walks over the class registry, so a class that is registered later gets its seed without a
    // change here. The seeds are returned as pairs of file name and bytes; the caller writes them.
    std::vector<std::pair<std::string, TBytes>> seeds;
    for(const BObj::CUnicodeString& name : BObj::GetRegisteredClassNames()) {
        const std::string utf8 = BObj::Utf16ToUtf8(name.Str());
        try {
            const CPtr<BObj::IObject> object = BObj::DoCreateObject(name);
            // A class whose factory gives no object has nothing to store and counts neither as a
            // seed nor as formless.
            if(object == nullptr) {
                continue;
            }
            // Stored runs to its end before the pair is added, so a class that throws half way
            // through storing leaves no seed behind.
            seeds.emplace_back("default-" + utf8, Stored(object.Ptr()));
        } catch(const BObj::CInternalError&) {
            // An internal error is taken as the sign that the class has no stored form, and its
            // name is kept for a regression input. Another CException just drops the class, with
            // no seed and no entry in the list.
            formless.push_back(utf8);
        } catch(const BObj::CException&) {
        }
    }
    return seeds;
}

// --- Detected objects ---

// A collection of a CRAFT object, a null item and a FAST object.
TBytes DetectedObjectsSeed()
{
    const CPtr<Image::IDetectedObjects> objects = Image::CreateDetectedObjects();
    const BObj::CPoint box[] = {{10, 20}, {50, 20}, {50, 30}, {10, 30}};
    // The inner quadrangle lies two pixels inside the box on every side: 10 becomes 12, 50 becomes
    // 48, 20 becomes 22 and 30 becomes 28. Both lists go round the rectangle in the same
    // direction.
    const BObj::CPoint lines[] = {{12, 22}, {48, 22}, {48, 28}, {12, 28}};
    const Zentrope::Geometry::CPolygon boxQuadrangle(box, 4);
    const Zentrope::Geometry::CPolygon lineQuadrangle(lines, 4);
    objects->Add(Image::CreateCRAFTTextObject(boxQuadrangle, {{10, 25}, {30, 24}, {50, 25}}, 0.75).Ptr());
    // The null stands between two real objects, so a reader that takes a wrong number of bytes for
    // it cannot load the FAST object behind it.
    objects->Add(nullptr);
    objects->Add(Image::CreateFASTTextObject(boxQuadrangle, lineQuadrangle, 0.5).Ptr());
    return Stored(objects.Ptr());
}

void DetectedObjects()
{
    Seed("archive", "detected-objects", DetectedObjectsSeed());
}

// --- Network metaparameters of page assessment ---

// The defect detector's metaparameters with a patch size, ranges and output
// names; the glare detectors' and the stamp cleaner's with other values than
// the defaults, the stamp cleaner's input filler with margins, the network
// quality assessor's sizes and the glare features converter's value.
void AssessmentMetaparams()
{
    // Fields that are not set keep what the constructor gave them. For classes in the registry,
    // DefaultObjectSeeds may have stored the untouched state already, so these seeds are of use
    // through the values that differ from it.
    const CPtr<Image::DefectDetector::CDefectDetectorMetaparams> defect(
        new Image::DefectDetector::CDefectDetectorMetaparams);
    defect->PatchSize = 64;
    defect->RangeB = {0, 100};
    defect->RangeD = {10, 20};
    defect->FirstOutputName = "features";
    defect->ScoresOutputName = "scores";
    Seed("archive", "defect-metaparams", Stored(defect.Ptr()));
    const CPtr<Image::CGlareDetectorMetaparams> glare(new Image::CGlareDetectorMetaparams);
    glare->Threshold = 0.5f;
    glare->CollectorSettings[1] = 3;
    glare->FeatureSwitches[2] = true;
    Seed("archive", "glare-metaparams", Stored(glare.Ptr()));
    const CPtr<Image::CStampCleanerCnnParams> stamp(new Image::CStampCleanerCnnParams);
    stamp->Shrink = 4;
    stamp->OutputChannels = 2;
    // Both offset lists have two entries, and negative numbers are among them so that the sign is
    // part of the stored form.
    stamp->OffsetsX = {-2, 2};
    stamp->OffsetsY = {1, -1};
    Seed("archive", "stamp-cleaner-metaparams", Stored(stamp.Ptr()));
    const CPtr<Image::CStampCleanerBlobFiller> stampFiller(new Image::CStampCleanerBlobFiller);
    stampFiller->TopDelta = 2;
    stampFiller->RightDelta = 3;
    stampFiller->PaddingRed = 255;
    stampFiller->PaddingBlue = 17;
    Seed("archive", "stamp-cleaner-filler", Stored(stampFiller.Ptr()));
    const CPtr<Image::DefectDetector::CQualityAssessorMetaparameters> assessor(new Image::DefectDetector::CQualityAssessorMetaparameters);
    assessor->SizeMultiple = 64;
    assessor->PatchSize = 32;
    Seed("archive", "quality-assessor-metaparams", Stored(assessor.Ptr()));
    const CPtr<Image::CGlareDetectorFeaturesConverterParams> converter(new Image::CGlareDetectorFeaturesConverterParams);
    converter->Value = 7;
    Seed("archive", "glare-converter-params", Stored(converter.Ptr()));
}

// --- Network models ---

std::vector<float> Values(int count, int seed)
{
    // A fixed sequence in place of random numbers. The remainder is 0 to 18, so the values lie in
    // [-1, 1], and they repeat after 19 steps. Values(2, 2) has the remainders 22 % 19 = 3 and 59
    // % 19 = 2, which give about -0.667 and -0.778.
    std::vector<float> values;
    for(int i = 0; i < count; ++i) {
        values.push_back(static_cast<float>((i * 37 + seed * 11) % 19) / 9.0f - 1.0f);
    }
    return values;
}

// A width and height of 0 leave the filler without a size of its own, as ImageModel(0, 0) and
// SettingsModel use it; other values fix the size the image is brought to.
CPtr<Image::Cnn::IColorImageResizeAndNormalizeDataFiller> ColorFiller(int width, int height)
{
    auto filler = BObj::CreateObject<Image::Cnn::IColorImageResizeAndNormalizeDataFiller>(
        Image::Cnn::ColorImageResizeAndNormalizeDataFillerName);
    filler->SetResizeParams(Image::Cnn::CColorImageResizeParams{CSize(width, height)});
    Image::Cnn::CColorNormalizationParams normalization;
    for(int c = 0; c < 3; ++c) {
        // CnnModels finds the filler in the stored model by its two sides followed by this first
        // mean. Changing 128 here means changing the pattern there too.
        normalization.Mean[c] = 128;
        normalization.Scale[c] = 1.0f / 64;
    }
    filler->SetNormalizationParams(normalization);
    return filler;
}

// image (colour filler) -> 3 x 3 convolution (3 -> 2, padding 1) -> ReLU ->
// max pooling -> out, with segmentation metaparameters.
TBytes ImageModel(int fillerWidth, int fillerHeight)
{
    // The sizes for the 6 x 4 filler: the convolution with padding 1 keeps 6 x 4, and the pooling
    // with a 2 x 2 window and stride 2 leaves 3 x 2.
    Image::Cnn::CStorageBuilder builder;
    builder.AddSource("image");
    // The filter needs FilterCount * height * width * channels = 2 * 3 * 3 * 3 = 54 values, and
    // there is one free term for each of the two filters.
    builder.AddConv("conv", "image",
        Image::Cnn::CConvSettings{.FilterCount = 2, .FilterHeight = 3, .FilterWidth = 3, .PaddingHeight = 1,
            .PaddingWidth = 1, .InputChannels = 3},
        Values(54, 1), Values(2, 2));
    CPtr<VexML::CReLULayer> relu(new VexML::CReLULayer(builder.MathEngine()));
    // The layer is named before it is added, because later layers and sinks refer to their input
    // by name: the pooling asks for "relu" and the sink for "pool".
    relu->SetName("relu");
    builder.AddLayer(*relu, "conv");
    CPtr<VexML::CMaxPoolingLayer> pool(new VexML::CMaxPoolingLayer(builder.MathEngine()));
    pool->SetName("pool");
    pool->SetFilterHeight(2);
    pool->SetFilterWidth(2);
    pool->SetStrideHeight(2);
    pool->SetStrideWidth(2);
    builder.AddLayer(*pool, "relu");
    builder.AddSink("out", "pool");
    // The filler is attached to a source by that source's name, so the source has to be in the
    // builder already.
    builder.SetFiller("image", ColorFiller(fillerWidth, fillerHeight).Ptr());
    builder.SetMainSource("image");
    CPtr<Image::Cnn::CSegmentationMetaParameters> meta(new Image::Cnn::CSegmentationMetaParameters);
    meta->SetMaxSize(256);
    meta->SetSizeMultiple(8);
    builder.SetMetaparameters(meta.Ptr());
    // The builder's bytes are the whole model file; the layers and the filler are not needed after
    // this call.
    const std::vector<BObj::BYTE> bytes = builder.SaveToBytes();
    return TBytes(bytes.begin(), bytes.end());
}

// in -> a (ReLU) -> aX (sigmoid) -> fully connected -> out; no filler.
TBytes DataModel()
{
    // The layer names are part of what the seed is for. CnnModels searches the stored bytes for
    // the names "in" and "aX" and replaces them by names of the same length with a zero byte in
    // them, so renaming a layer here breaks that search.
    Image::Cnn::CStorageBuilder builder;
    builder.AddSource("in");
    CPtr<VexML::CReLULayer> a(new VexML::CReLULayer(builder.MathEngine()));
    a->SetName("a");
    builder.AddLayer(*a, "in");
    CPtr<VexML::CSigmoidLayer> aX(new VexML::CSigmoidLayer(builder.MathEngine()));
    aX->SetName("aX");
    builder.AddLayer(*aX, "a");
    // 4 * 8 * 8 * 3 = 768 weights are four outputs of 192 inputs each, so an input fits when it
    // holds 192 values, for example 8 x 8 with three channels. The four free terms belong to the
    // outputs.
    builder.AddFullyConnected("fc", "aX", 4, Values(4 * 8 * 8 * 3, 3), Values(4, 4));
    builder.AddSink("out", "fc");
    const std::vector<BObj::BYTE> bytes = builder.SaveToBytes();
    return TBytes(bytes.begin(), bytes.end());
}

// The filter of the sparse model's convolutions: 2 x 3 x 3 x 3, mostly zeros.
std::vector<float> SparseFilter()
{
    // Two filters of 27 values one after the other. Ten of the 54 values are not zero, six in the
    // first filter and four in the second. CnnModels gathers these ten in the same order to find
    // them in the stored model, so both uses depend on this one list.
    return {0, 0.5f, 0, 0, -0.25f, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0.5f, 0, 0,
        0, 0, 0, 0, 1, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0};
}

// in -> each compressed and sparse convolution (3 x 3, 3 -> 2, padding 1) -> out<n>.
TBytes SparseModel()
{
    Image::Cnn::CStorageBuilder builder;
    builder.AddSource("in");
    VexML::IMathEngine& engine = builder.MathEngine();
    const std::vector<float> filter = SparseFilter();
    // The same numbers are held in two shapes: a sparse matrix with a row for each filter and 27 =
    // 3 * 3 * 3 columns, and below a dense blob, because the layer classes take their filter in
    // one shape or the other.
    const Image::CSparseFloatMatrix matrix(filter.data(), 2, 27);
    const CPtr<VexML::CDnnBlob> filterBlob = VexML::CDnnBlob::Create2DImageBlob(engine, VexML::CT_Float, 1, 2, 3, 3, 3);
    // Reads as many floats as the blob has room for, 2 * 3 * 3 * 3 = 54, which is the length of
    // the list.
    filterBlob->CopyFrom(filter.data());
    const CPtr<VexML::CDnnBlob> freeTerms = VexML::CDnnBlob::CreateVector(engine, VexML::CT_Float, 2);
    freeTerms->CopyFrom(Values(2, 5).data());
    const std::vector<CPtr<VexML::CBaseConvLayer>> layers = {
        new Image::CCnnConvQuantizedLayer<unsigned char>(engine), new Image::CCnnConvQuantizedLayer<unsigned short>(engine),
        new Image::CCnnConvSparseLayer(engine), new Image::CCnnSparseConvLayer(engine),
        new Image::CCnnSparseLayerWithQuantization<unsigned char>(engine),
        new Image::CCnnSparseLayerWithQuantization<unsigned short>(engine)};
    // The index makes the names unique: layer "c0" ends in sink "out0", layer "c1" in "out1" and
    // so on. The layers all hang on the one source, so each is independent of the others.
    for(std::size_t i = 0; i < layers.size(); ++i) {
        VexML::CBaseConvLayer& layer = *layers[i];
        const std::string name = "c" + std::to_string(i);
        layer.SetName(name.c_str());
        layer.SetFilterCount(2);
        layer.SetFilterHeight(3);
        layer.SetFilterWidth(3);
        layer.SetPaddingHeight(1);
        layer.SetPaddingWidth(1);
        layer.SetFreeTermData(freeTerms);
        // The casts pick the classes that take the sparse matrix through a SetMatrix of their own.
        // A class that none of the casts matches gets the dense blob through the base class. A new
        // layer class with its own SetMatrix needs a further branch, or it would end up in the
        // last one.
        if(auto* sparse = dynamic_cast<Image::CCnnSparseConvLayer*>(&layer)) {
            sparse->SetMatrix(&matrix);
        } else if(auto* byte = dynamic_cast<Image::CCnnSparseLayerWithQuantization<unsigned char>*>(&layer)) {
            byte->SetMatrix(&matrix);
        } else if(auto* shortLayer = dynamic_cast<Image::CCnnSparseLayerWithQuantization<unsigned short>*>(&layer)) {
            shortLayer->SetMatrix(&matrix);
        } else {
            layer.SetFilterData(filterBlob);
        }
        // The layer is added when its shape, free terms and filter are complete.
        builder.AddLayer(layer, "in");
        builder.AddSink(("out" + std::to_string(i)).c_str(), name.c_str());
    }
    const std::vector<BObj::BYTE> bytes = builder.SaveToBytes();
    return TBytes(bytes.begin(), bytes.end());
}

// A filler that keeps the image size, read from the network's settings.
TBytes SettingsModel()
{
    Image::Cnn::CStorageBuilder builder;
    builder.AddSource("image");
    // One filter of the default 1 x 1 size over three channels needs three values, one for each
    // channel; the empty list means that no free terms are given.
    builder.AddConv("conv", "image", Image::Cnn::CConvSettings{.FilterCount = 1, .InputChannels = 3},
        {0.25f, 0.5f, 0.25f}, {});
    builder.AddSink("out", "conv");
    // The size is written as text under the source layer's name, while the filler below is made
    // with 0 x 0. This is the difference from ImageModel, where the filler carries the numbers
    // itself.
    builder.Settings().SetNetworkLayerParam("image", "BlobFillerParams", "Width", "16");
    builder.Settings().SetNetworkLayerParam("image", "BlobFillerParams", "Height", "12");
    builder.SetFiller("image", ColorFiller(0, 0).Ptr(), true);
    const std::vector<BObj::BYTE> bytes = builder.SaveToBytes();
    return TBytes(bytes.begin(), bytes.end());
}

// --- Image files ---

CPtr<Image::IImageServices> ImageServices()
{
    return BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
}

// Only the colour kind has three bytes a pixel here; any other kind is written as gray through the
// gray writer, so a further kind would need its own branch.
CPtr<Image::IImage> PatternImage(int kind, int width, int height)
{
    CPtr<Image::IImage> image;
    ImageServices()->CreateImage(image, kind, width, height, 300, 300);
    const int channels = kind == Image::IK_Color ? 3 : 1;
    // A generic lambda, because the colour and the gray writer are different types that share the
    // names GetLine and ReleaseLine.
    auto fill = [&](auto writer) {
        for(int y = 0; y < height; ++y) {
            BObj::BYTE* line = writer->GetLine(y);
            for(int x = 0; x < width * channels; ++x) {
                line[x] = static_cast<BObj::BYTE>(x * 29 + y * 53);
            }
            // Each line is given back before the next one is taken.
            writer->ReleaseLine(y);
        }
    };
    if(kind == Image::IK_Color) {
        fill(BObj::CheckedCast<Image::IRGBImageWriter>(image->GetWriter()));
    } else {
        fill(BObj::CheckedCast<Image::IGrayImageWriter>(image->GetWriter()));
    }
    return image;
}

// The extension, with its dot, selects the file format. The result is copied out of the library's
// array into the byte vector that the seed functions take.
TBytes ImageFile(Image::IImage& image, const char16_t* extension)
{
    BObj::CArray<BObj::BYTE> bytes;
    ImageServices()->SaveImageToMemory(image, extension, bytes);
    return TBytes(bytes.begin(), bytes.end());
}

// PNG stores its numbers with the highest byte first, so the shift runs from 24 down to 0: 13
// becomes 00 00 00 0D.
void AppendBigEndian(TBytes& bytes, unsigned value)
{
    for(int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<BObj::BYTE>(value >> shift));
    }
}

// `size` is the number of bytes to write, 2 or 4 in the headers below, and higher bytes of the
// value are dropped. 24 in two bytes is 18 00.
void AppendLittleEndian(TBytes& bytes, unsigned value, int size)
{
    for(int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<BObj::BYTE>(value >> (8 * i)));
    }
}

void AppendPngChunk(TBytes& png, const char* type, const TBytes& data)
{
    // The length counts the data alone, while the checksum at the end covers the type and the
    // data. Hence the body is put together first and the length is taken from `data`. A chunk has
    // twelve bytes besides its data.
    AppendBigEndian(png, static_cast<unsigned>(data.size()));
    TBytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    AppendBigEndian(png, static_cast<unsigned>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// Signature, header, an empty compressed stream and the end: 65 bytes.
TBytes HugePngHeader(unsigned width, unsigned height)
{
    // The 65 bytes are the signature (8), IHDR (12 + 13), IDAT (12 + 8) and IEND (12). The
    // checksums are right, so a reader gets as far as the sides before anything can stop it.
    TBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    TBytes header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    header.insert(header.end(), {8, 0, 0, 0, 0}); // 8-bit gray, no interlace
    AppendPngChunk(png, "IHDR", header);
    // A complete zlib stream that unpacks to nothing, so a reader that believes the header finds
    // no pixel at all in the data.
    AppendPngChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    AppendPngChunk(png, "IEND", {});
    return png;
}

// The file header and the information header of a 24-bit picture: 54 bytes.
TBytes HugeBmpHeader(unsigned width, unsigned height)
{
    // Fourteen bytes of file header and forty of information header. The file ends where the pixel
    // data would begin, which is why the file size and the data offset are both 54.
    TBytes bmp = {'B', 'M'};
    AppendLittleEndian(bmp, 54, 4); // file size
    AppendLittleEndian(bmp, 0, 4);
    AppendLittleEndian(bmp, 54, 4); // pixel data offset
    AppendLittleEndian(bmp, 40, 4);
    AppendLittleEndian(bmp, width, 4);
    AppendLittleEndian(bmp, height, 4);
    AppendLittleEndian(bmp, 1, 2); // planes
    AppendLittleEndian(bmp, 24, 2); // bits per pixel
    // The remaining six fields of the information header, 24 bytes, are left at zero.
    for(int i = 0; i < 6; ++i) {
        AppendLittleEndian(bmp, 0, 4);
    }
    return bmp;
}

// A little-endian header and one directory of four entries: 62 bytes.
TBytes HugeTiffHeader(unsigned width, unsigned height)
{
    // Eight bytes of header, two for the number of entries, four entries of twelve bytes and four
    // for the offset of the next directory make 62.
    TBytes tiff = {'I', 'I', 42, 0};
    AppendLittleEndian(tiff, 8, 4);
    AppendLittleEndian(tiff, 4, 2);
    // An entry is its tag, its type, a count of 1 and four bytes of value. A short value takes the
    // first two of these four in little-endian order, so writing the number as 32 bits is right
    // for both types used here. The entries below are in ascending order of tag, as the format
    // demands.
    auto entry = [&](unsigned tag, unsigned type, unsigned value) {
        AppendLittleEndian(tiff, tag, 2);
        AppendLittleEndian(tiff, type, 2);
        AppendLittleEndian(tiff, 1, 4);
        AppendLittleEndian(tiff, value, 4);
    };
    entry(256, 4, width); // image width (long)
    entry(257, 4, height); // image length
    entry(262, 3, 1); // black is zero
    entry(273, 4, 8); // strip offset
    // An offset of 0 says that no further directory follows.
    AppendLittleEndian(tiff, 0, 4);
    return tiff;
}

// A JPEG file of the image layer with the frame header's sides replaced.
TBytes HugeJpeg(unsigned width, unsigned height)
{
    TBytes jpeg = ImageFile(*PatternImage(Image::IK_Gray, 8, 8), u".jpg");
    // Starts behind the two bytes of the file's start marker. The limit keeps the highest index
    // used below, i + 8, inside the file.
    for(std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if(jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // Behind the marker come two bytes of length and one of precision, then the height and
            // the width with the high byte first. 30000 is 75 30 and 20000 is 4E 20. The segment
            // keeps its length, so nothing else in the file has to move.
            jpeg[i + 5] = static_cast<BObj::BYTE>(height >> 8);
            jpeg[i + 6] = static_cast<BObj::BYTE>(height);
            jpeg[i + 7] = static_cast<BObj::BYTE>(width >> 8);
            jpeg[i + 8] = static_cast<BObj::BYTE>(width);
            return jpeg;
        }
    }
    // Reached when the image layer writes a file with neither of the two frame markers. Ending
    // here keeps a file with its true sides from passing for a huge one.
    std::fprintf(stderr, "no frame header in the JPEG file\n");
    std::exit(1);
}

// --- Texts, YAML, package indexes and zip packages ---

std::string Compressed(const std::string& bytes)
{
    // compressBound gives the largest length the packed form can have. compress2 takes it as the
    // room in the buffer and replaces it by the length it used, to which the string is then cut.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
        static_cast<uLong>(bytes.size()), 9);
    packed.resize(size);
    return packed;
}

using TestSupport::Base64;

// Puts the byte order mark first and then two bytes for each UTF-16 unit. A character beyond the
// basic plane is two units in the text and needs no special care. The euro sign, 0x20AC, is AC 20
// in little-endian and 20 AC in big-endian order.
std::string Utf16(const std::u16string& text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for(const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// Has the sections the locator reads, including a redirect from a name to itself. "model.cnnmodel"
// and "data.bin" are also the two names that the package index target looks up for every input, so
// the redirects, fallbacks and tags here are reached. PackageIndex replaces the mark %BLOB%.
const char* const IndexText =
    "Description: a model package\n"
    "Redirects:\n"
    "  old.cnnmodel: model.cnnmodel\n"
    "  same.bin: same.bin\n"
    "Fallbacks:\n"
    "  missing.bin: data.bin\n"
    "StringBlobs:\n"
    "  blob.bin: %BLOB%\n"
    "Tags:\n"
    "  fast: [model.cnnmodel, data.bin]\n"
    "  ~slow: [data.bin]\n"
    "Packages:\n"
    "  - sub\n"
    "  - other.zip\n";

std::string PackageIndex()
{
    std::string text = IndexText;
    // The 6 is the length of the mark. Base64 text of packed bytes takes its place, which is the
    // order Compressed and then Base64 of the string blob in Texts as well.
    text.replace(text.find("%BLOB%"), 6, Base64(Compressed("blob bytes, blob bytes, blob bytes")));
    return text;
}

TBytes ZipOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // libzip writes to a path, so the archive takes the way through a temporary file. The process
    // number in the name keeps two runs at the same time from writing into one file.
    const fs::path path = fs::temp_directory_path() / ("ia-fuzz-seed-" + std::to_string(getpid()) + ".zip");
    int error = 0;
    zip* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if(archive == nullptr) {
        std::fprintf(stderr, "cannot make a zip archive\n");
        std::exit(1);
    }
    for(const auto& [name, bytes] : entries) {
        // A name with a slash at its end stands for a folder: "sub/" is added as the folder "sub",
        // and its bytes are ignored. Files inside folders, like "sub/data.bin", need no folder
        // entry before them.
        if(!name.empty() && name.back() == '/') {
            zip_dir_add(archive, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // The entry's bytes are copied to the heap because the source has to stay readable until
        // the archive is closed. The extra byte avoids a request for zero bytes, for which malloc
        // may answer null, when the entry is empty.
        void* copy = std::malloc(bytes.size() + 1);
        std::memcpy(copy, bytes.data(), bytes.size());
        // The last argument hands the copy over to libzip, which frees it with free; it must
        // therefore come from malloc and must not be freed here.
        zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    // The archive is written to disk by the close, so errors of the entries show up here and the
    // file can be read only afterwards.
    if(zip_close(archive) != 0) {
        std::fprintf(stderr, "cannot write a zip archive\n");
        std::exit(1);
    }
    std::ifstream in(path, std::ios::binary);
    TBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    return bytes;
}

// --- Trainable image classifiers ---

// What a storing archive receives from `write`.
template<class TWrite>
TBytes ArchiveBytes(TWrite write)
{
    // Unlike Stored, this adds no class name and no object head: what `write` puts into the
    // archive is the whole result. A caller that needs the name writes it first.
    BObj::CMemoryFile file;
    {
        // The result is taken after this block, as the end of the archive is what guarantees here
        // that the file has all bytes; there is no explicit flush.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        write(archive);
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// The features extractor in its two forms (written by hand: storing needs
// the backbone), a model of the classifier over it with a class map but no
// classic model, distortion parameters of other values than the defaults,
// and the trainer's parameters in both versions.
void TrainableClassifiers()
{
    // One writer for both versions, as they share the class name, the backbone's name and the
    // final small value.
    const auto extractor = [](int version) {
        return ArchiveBytes([&](BObj::CArchive& archive) {
            archive << BObj::CString("Image.Analysis.CnnFeaturesExtractorClass");
            archive.SerializeVersion(version);
            archive << BObj::CUnicodeString(u"Fast ConvNet");
            // Version 1 has four more numbers between the backbone's name and the small value. The
            // chain writes four separate ints; with the archive on its left, << does not shift.
            if(version == 1) {
                archive << 227 << 227 << 303 << 303;
            }
            archive.WriteSmallValue(0);
        });
    };
    Seed("archive", "cnn-features-extractor", extractor(2));
    Seed("archive", "cnn-features-extractor-v1", extractor(1));
    Seed("archive", "cnn-classifier-model", ArchiveBytes([&](BObj::CArchive& archive) {
        archive << BObj::CString("Image.ImageClassifierWithCnnFeaturesModel");
        archive.SerializeVersion(1);
        // The extractor goes into the model as a complete stored object with its own class name
        // and version, so its bytes are copied as they are.
        const TBytes inner = extractor(2);
        archive.Write(inner.data(), static_cast<int>(inner.size()));
        archive << BObj::CString("");
        // The class map: the number of pairs, then the pairs, here 0 to 7 and 1 to 3.
        // CnnClassifierModels writes its maps in the same way.
        archive << 2 << 0 << 7 << 1 << 3;
    }));
    Seed("archive", "cnn-distortion-params", ArchiveBytes([](BObj::CArchive& archive) {
        archive << BObj::CString("Image.Analysis.CnnDistortionImageTransformerParamsClass");
        archive.SerializeVersion(0);
        archive << 0.5 << 0.6 << 8;
    }));
    const CPtr<Image::CImageClassifierModelWithCnnFeaturesTrainerParams> trainerParams(
        new Image::CImageClassifierModelWithCnnFeaturesTrainerParams);
    trainerParams->SetType(Image::CFCT_PreciseScans);
    trainerParams->SetUseRotations(true);
    trainerParams->SetMinSamplesPerClass(3);
    Seed("archive", "cnn-trainer-params", Stored(trainerParams.Ptr()));
    // Version 0 has a string and one byte where version 1 is made by the class itself, so it can
    // be written by hand only.
    Seed("archive", "cnn-trainer-params-v0", ArchiveBytes([](BObj::CArchive& archive) {
        archive << BObj::CString("Image.ImageClassifierWithCnnFeaturesTrainerParams");
        archive.SerializeVersion(0);
        archive << BObj::CUnicodeString(u"compressedmobile") << static_cast<BObj::BYTE>(0);
    }));
}

// --- Identity documents ---

// The heuristic classifier's data (current and version 0), the converter of
// two stacked pages, and reader results (behind the four bytes of the image
// sizes of the id_reader_result target) over it and over one page's window.
void IdentityDocuments()
{
    const CPtr<Image::IDReader::CHeuristicClassifierData> heuristic(
        new Image::IDReader::CHeuristicClassifierData(Image::IDReader::CHeuristicParameters{12.5, 0.1, 0.75, 0.25}));
    Seed("archive", "heuristic-classifier-data", Stored(heuristic.Ptr()));
    // The version byte 0 right behind the class name is the whole object: version 0 is stored
    // without any parameter.
    Seed("archive", "heuristic-classifier-data-v0",
        TestSupport::Joined({BytesOf(StoredName("Image.Analysis.IDReader.HeuristicClassifierData")), TBytes{0}}));

    const CPtr<Image::ICoordinatesConvertersCreator> creator = ConvertersCreator();
    // Both pages map a source of 60 x 40 to a result of 30 x 20, the first by cutting and the
    // second by scaling. These are the sizes the stacked converter is given below, and a page with
    // other sizes would not fit them.
    BObj::CArray<CPtr<Image::ICoordinatesConverter>> pages;
    pages.Add(creator->CreateWindowConverter(CSize(60, 40), BObj::CRect(0, 0, 30, 20)));
    pages.Add(creator->CreateScaleConverter(CSize(60, 40), CSize(30, 20)));
    const CPtr<Image::ICoordinatesConverter> stacked(
        new Image::IDReader::CStackedPagesConverter(pages, CSize(60, 40), CSize(30, 20)));
    Seed("archive", "stacked-pages-converter", Stored(stacked.Ptr()));

    const CPtr<Image::IImageServices> services = ImageServices();
    const auto result = [&](const char* name, Image::ICoordinatesConverter* converter, int status) {
        // The two images are made in the sizes the converter itself names, so image, converter and
        // the size bytes of the seed agree with each other.
        const CSize sourceSize = converter->GetSourceSize();
        const CSize resultSize = converter->GetResultSize();
        CPtr<Image::IImage> source;
        CPtr<Image::IImage> resultImage;
        services->CreateGrayImage(source, sourceSize.cx, sourceSize.cy, 0, Image::ICF_Writable);
        services->CreateGrayImage(resultImage, resultSize.cx, resultSize.cy, 0, Image::ICF_Writable);
        const CPtr<Image::IDReader::CImageInformation> information(
            new Image::IDReader::CImageInformation(source.Ptr(), resultImage.Ptr(), converter));
        BObj::CArray<CPtr<Image::IFieldInformation>> fields;
        fields.Add(CPtr<Image::IFieldInformation>(new Image::IDReader::CFieldInformation(u"Name",
            {CFPoint(2.5, 3.0), CFPoint(20.0, 3.0), CFPoint(20.0, 9.5), CFPoint(2.5, 9.5)}, information.Ptr(), 0.75)));
        // The second field starts at x = -3, left of the image, so that negative coordinates are
        // among the stored corners.
        fields.Add(CPtr<Image::IFieldInformation>(new Image::IDReader::CFieldInformation(u"Date",
            {CFPoint(-3.0, 30.0), CFPoint(50.0, 31.0), CFPoint(50.0, 39.0), CFPoint(-3.0, 38.0)}, information.Ptr(),
            0.5)));
        const Image::IDReader::CResult stored(u"card", information.Ptr(), fields, status);
        BObj::CMemoryFile file;
        {
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            // The result stores itself without a class name, and the seed has its bytes right
            // behind the four size bytes.
            stored.Store(archive);
        }
        // A side is stored less one, so one byte covers 1 to 256. For the window result the source
        // of 60 x 40 and the result of 40 x 30 give the bytes 59, 39, 39 and 29. A larger side
        // would wrap.
        const auto sizeByte = [](int side) { return static_cast<BObj::BYTE>(side - 1); };
        TBytes bytes{sizeByte(sourceSize.cx), sizeByte(sourceSize.cy), sizeByte(resultSize.cx), sizeByte(resultSize.cy)};
        bytes.insert(bytes.end(), file.GetBuffer(), file.GetBuffer() + file.GetLength());
        Seed("id_reader_result", name, bytes);
    };
    result("stacked", stacked.Ptr(), 1);
    result("window", creator->CreateWindowConverter(CSize(60, 40), BObj::CRect(5, 5, 45, 35)).Ptr(), 0);
}

// Spreads of two pages on the fuzz target's 48 x 32 image: both confident,
// both without confidence (the crop's fallback), one page far out and one
// page left empty.
void PassportCropHypotheses()
{
    // Sets the corners in the order of the list, numbering them from 0, so four points have to be
    // given for a complete page.
    const auto page = [](std::initializer_list<BObj::CPoint> corners, double confidence) {
        const auto hypothesis = BObj::CreateObject<Image::ICropHypothesis>(u"Image.CropHypothesis");
        int c = 0;
        for(const BObj::CPoint& corner : corners) {
            hypothesis->SetCorner(c++, corner);
        }
        hypothesis->SetConfidence(confidence);
        return hypothesis;
    };
    // The first page is the same in every spread; only the second page and the confidence, which
    // both pages share, vary.
    const auto spread = [&](double confidence, std::initializer_list<BObj::CPoint> lower) {
        const CPtr<Image::CPassportCropHypothesis> hypothesis(new Image::CPassportCropHypothesis);
        hypothesis->SetPageCrop(0, page({{4, 2}, {44, 3}, {43, 15}, {5, 16}}, confidence).Ptr());
        hypothesis->SetPageCrop(1, page(lower, confidence).Ptr());
        return hypothesis;
    };
    // The first two stay within the 48 x 32 image. The corner (9000, 40000) of the third is beyond
    // the distance of 256 up to which the target cuts pages, so this one is loaded, read and
    // stored without being cut.
    const auto pages = {std::pair{"spread", spread(1.0, {{5, 16}, {43, 15}, {45, 30}, {3, 31}})},
        std::pair{"fallback", spread(0.0, {{0, 16}, {48, 16}, {48, 32}, {0, 32}})},
        std::pair{"far-page", spread(0.5, {{5, 16}, {43, 15}, {9000, 40000}, {3, 31}})}};
    for(const auto& [name, hypothesis] : pages) {
        Seed("passport_crop_hypothesis", name, Stored(hypothesis.Ptr()));
    }
    const CPtr<Image::CPassportCropHypothesis> onePage = spread(1.0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // The second page is set first and taken away again, which leaves a spread that still counts
    // its pages but has no object for one of them. The target meets the null and skips the
    // cutting.
    onePage->SetPageCrop(1, nullptr);
    Seed("passport_crop_hypothesis", "empty-page", Stored(onePage.Ptr()));
    Seed("archive", "passport-crop-hypothesis", Stored(spread(1.0, {{5, 16}, {43, 15}, {45, 30}, {3, 31}}).Ptr()));
    // Strings with zero bytes are made with an explicit length, here and in the other
    // dictionaries, because a plain literal would end at its first zero byte.
    Dictionary("passport_crop_hypothesis", {StoredName("Image.Analysis.PassportCropHypothesis"),
        StoredName("Image.CropHypothesis"), std::string("\xFF\xFF\xFF\xFF", 4), std::string("\x00\x00\x00\x20", 4)});
}

// --- Official documents ---

// A pattern of two SIFT points.
void OfficialDocuments()
{
    const CPtr<Image::COfficialDocumentPatternImpl> pattern(new Image::COfficialDocumentPatternImpl(0, 320, 200));
    BObj::CArray<CFeaturePointWithDescriptor> features;
    for(int i = 0; i < 2; ++i) {
        // Each descriptor is 1 in one place and 0 in the other 127, so both have length 1 and are
        // perpendicular to each other: the two points cannot be taken for one another.
        float values[128] = {};
        values[i] = 1.0f;
        const CPtr<Image::CPointDescriptor> descriptor(new Image::CPointDescriptor);
        descriptor->SetFloat(values, 128);
        CFeaturePointWithDescriptor feature;
        // The points are (10, 20) and (110, 70), both within the pattern's 320 x 200.
        feature.Point.Position = Image::CFloatPoint{10.0 + 100 * i, 20.0 + 50 * i};
        feature.Descriptor = descriptor.Ptr();
        features.Add(feature);
    }
    pattern->SetFeatures(features);
    Seed("archive", "official-document-pattern", Stored(pattern.Ptr()));
    Seed("official_document_pattern", "two-points", Stored(pattern.Ptr()));

    // The page the target searches, as its own pattern: the finder finds it.
    const BObj::CPtr<Image::IImage> page = Fuzz::GrayPage();
    BObj::CArray<CFeaturePointWithDescriptor> own;
    // Takes up to 400 points, the limit the fuzz target sets for its search, from the page that
    // the target draws with the same function. Pattern and page therefore have their features in
    // common, and the search gets past the matching into the later steps.
    Image::ExtractOfficialDocumentFeatures(page.Ptr(), 400, Image::OfficialDocumentSIFTFeatures, own);
    const CPtr<Image::COfficialDocumentPatternImpl> itself(new Image::COfficialDocumentPatternImpl(
        Image::OfficialDocumentSIFTFeatures, Fuzz::PageWidth, Fuzz::PageHeight));
    itself->SetFeatures(own);
    // The host's reader accepts the checked form and the plain one, so the same pattern is stored
    // both ways.
    Seed("official_document_pattern", "the-page-checked", Checked(itself.Ptr()));
    Seed("official_document_pattern", "the-page-plain", Stored(itself.Ptr()));
    Dictionary("official_document_pattern", {StoredName("Image.OfficialDocumentPattern"), std::string("OBJSUM01")});
}

// --- Legacy thumbnail classifier ---

// A training result of two classes (two small gray images and none), in its
// stored form and in the older form of sample lists.
void LegacyTrainingResults()
{
    const CPtr<Image::IImageServices> services = ImageServices();
    CPtr<Image::IImage> image;
    services->CreateGrayImage(image, 4, 4, 0, Image::ICF_Writable);
    BObj::CArray<Image::CClassImages> classes;
    // One image object stands twice in class 7, while class 3 has none; an empty class has to
    // survive the reader as well.
    classes.Add(Image::CClassImages{7, {image, image}});
    classes.Add(Image::CClassImages{3, {}});
    Image::CThumbnailImageTrainingResult pattern(classes);
    BObj::CMemoryFile stored;
    {
        BObj::CArchive archive(stored, BObj::CArchive::Storing);
        pattern.Serialize(archive);
    }
    // The first byte tells the target which of the two forms follows: 0 for the stored form, 1 for
    // the older sample lists below.
    TBytes bytes{0};
    bytes.insert(bytes.end(), stored.GetBuffer(), stored.GetBuffer() + stored.GetLength());
    Seed("legacy_training_result", "two-classes", bytes);
    const CPtr<Image::IRegion> region = BObj::CreateObject<Image::IRegion>(u"Image.Region");
    region->SetRect(BObj::CRect(0, 0, 2, 2));
    BObj::CMemoryFile older;
    {
        BObj::CArchive archive(older, BObj::CArchive::Storing);
        // Three separate ints, written one after the other. The older form has no class behind it
        // that could store it, so its fields are put down by hand in their order.
        archive << 1 << 0 << 1;
        // A sample is an image with the region that belongs to it, both in the archive forms of
        // the image services.
        services->StoreImageToArchive(archive, *image, true);
        services->StoreRegionToArchive(archive, *region);
        archive << 1;
    }
    TBytes legacy{1};
    legacy.insert(legacy.end(), older.GetBuffer(), older.GetBuffer() + older.GetLength());
    Seed("legacy_training_result", "sample-lists", legacy);
}

// --- Fixed forms ---

// The network filters' metaparameters, and field features of a 2 x 1 map.
void FixedForms()
{
    // The object is needed just for the length of this call: the temporary pointer holds it until
    // its bytes are made. Both kinds of metaparameters are stored as constructed.
    Seed("archive", "fixed-forms-variations-metaparams",
        Stored(CPtr<Image::CFixedFormsVariationsMetaparams>(new Image::CFixedFormsVariationsMetaparams).Ptr()));
    Seed("archive", "fixed-forms-metaparams",
        Stored(CPtr<Image::CFixedFormsMetaparams>(new Image::CFixedFormsMetaparams).Ptr()));
    // The two cells have 256 values each, 512 in total. The 32 x 16 image below fits them when a
    // cell is 16 pixels wide and high: two cells across and one down.
    VexML::CFloatVector vector(2 * 256);
    // One value other than zero is enough to have something in the vector; the rest stay 0.
    vector.SetAt(3, 0.5f);
    const CPtr<Image::CFixedFormsFieldFeatures> features(
        new Image::CFixedFormsFieldFeatures(vector, BObj::CSize(32, 16)));
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        // Called on the object directly, so the seed has no class name in front and suits a target
        // that knows the type.
        features->Serialize(archive);
    }
    Seed("field_features", "two-cells", TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength()));
}

// --- The targets ---

void ArchivesAndConverters()
{
    // Filled by DefaultObjectSeeds while the seeds are made, and read near the end of this
    // function for the regression input.
    std::vector<std::string> formless;
    for(const auto& [name, bytes] : DefaultObjectSeeds(formless)) {
        Seed("archive", name, bytes);
    }
    // Kept in a variable because the projective entry is needed again below, beside being written
    // for both targets.
    const std::vector<std::pair<std::string, TBytes>> converters = ConverterSeeds();
    for(const auto& [name, bytes] : converters) {
        Seed("archive", name, bytes);
        Seed("converter", name, bytes);
    }
    Seed("archive", "cnnmodel", ImageModel(6, 4));

    // Object classes and network layers go into one set, because a network model is itself an
    // object in the archives, as the "cnnmodel" seed just above shows, and has layer names inside.
    std::set<std::string> names;
    for(const BObj::CUnicodeString& name : BObj::GetRegisteredClassNames()) {
        names.insert(StoredName(BObj::Utf16ToUtf8(name.Str())));
    }
    for(const std::string& name : VexML::GetRegisteredLayerNames()) {
        names.insert(StoredName(name));
    }
    Dictionary("archive", names);
    Dictionary("converter", {StoredName("Image.CompoundCoordinatesConverter"),
        StoredName("Image.MatrixCoordinatesConverter"), StoredName("Image.BackwardCoordinatesConverter"),
        std::string("\xFF\xFF\xFF\xFF", 4), std::string("\x00\x00\x00\x80", 4), std::string("\xFF\xFF\xFF\x7F", 4)});

    // A registered class that has no stored form, named in an archive.
    if(formless.empty()) {
        std::fprintf(stderr, "no registered class without a stored form\n");
        std::exit(1);
    }
    // Prefers one fixed class, so that the input stays the same when other formless classes are
    // registered, and falls back to the first in the list when this class has got a stored form.
    const auto region = std::find(formless.begin(), formless.end(), "Image.Region");
    Regression("archive", "formless-class", BytesOf(StoredName(region != formless.end() ? *region : formless.front())));
    // A projective matrix whose divisor vanishes at x = 5 of the source.
    const TBytes projective = converters[2].second;
    // Both numbers are doubles of eight bytes, so the exchange moves nothing. With -0.2 the
    // divisor is 1 - 0.2 * x, which is 0 at x = 5, inside the source of width 10.
    const TBytes vanishing = Replaced(projective, RawBytes(0.05), RawBytes(-0.2));
    Regression("archive", "projective-to-infinity", vanishing);
    Regression("converter", "projective-to-infinity", vanishing);
}

void CnnModels()
{
    // The image, data and sparse models are kept in variables, since the regression inputs below
    // are made from exactly these bytes.
    const TBytes image = ImageModel(6, 4);
    Seed("cnnmodel", "image-model", image);
    // With sides of 0 the filler has no size to force on the image, so the network runs on the
    // size the image has.
    Seed("cnnmodel", "image-model-own-size", ImageModel(0, 0));
    const TBytes data = DataModel();
    Seed("cnnmodel", "data-model", data);
    Seed("cnnmodel", "settings-model", SettingsModel());
    const TBytes sparse = SparseModel();
    Seed("cnnmodel", "sparse-layers-model", sparse);

    std::set<std::string> entries;
    for(const std::string& name : VexML::GetRegisteredLayerNames()) {
        entries.insert(StoredName(name));
    }
    for(const BObj::CUnicodeString& name : BObj::GetRegisteredClassNames()) {
        const std::string utf8 = BObj::Utf16ToUtf8(name.Str());
        // The rfind with position 0 tests whether the name starts with the prefix; it does not
        // search the rest of the name.
        if(utf8.rfind("Image.Services.Cnn", 0) == 0) {
            entries.insert(StoredName(utf8));
        }
    }
    entries.insert({"BlobFillerParams", "Width", "Height", std::string("\x00\x20\x00\x00", 4),
        std::string("\x01\x20\x00\x00", 4)});
    Dictionary("cnnmodel", entries);

    // A colour filler asking for 20000 x 20000 (its sides come before the first mean).
    const TBytes fillerSides = Ints({6, 4});
    // The sides alone, two small numbers, might also turn up elsewhere in the model. Together with
    // the first mean they make a pattern of twelve bytes that marks the filler.
    TBytes filler = fillerSides;
    const TBytes mean = RawBytes(128.0f);
    filler.insert(filler.end(), mean.begin(), mean.end());
    // Has the same mean behind the new sides, so that just the sides change. 20000 x 20000 are 400
    // million pixels, asked for by a model of little size.
    TBytes hugeFiller = Ints({20000, 20000});
    hugeFiller.insert(hugeFiller.end(), mean.begin(), mean.end());
    Regression("cnnmodel", "filler-20000x20000", Replaced(image, filler, hugeFiller));
    // Filter 3 x 3, stride 1 x 1, padding 1 x 1, dilation 1 x 1, 2 filters: padding of 12000.
    Regression("cnnmodel", "conv-padding-12000",
        Replaced(image, Ints({3, 3, 1, 1, 1, 1, 1, 1, 2}), Ints({3, 3, 1, 1, 12000, 1, 1, 1, 2})));
    // Names as stored: a length byte, then the bytes.
    const TBytes in = {0x02, 'i', 'n'};
    // Occurrence 0 is the layer's own name; occurrence 1, used next, is the place where the
    // following layer names it as its input. Changing one without the other also leaves the
    // reference without a partner. The length byte stays 2, so the model's layout is unchanged.
    Regression("cnnmodel", "layer-name-starting-with-nul", Replaced(data, in, {0x02, 0x00, 'n'}, 0));
    Regression("cnnmodel", "input-name-starting-with-nul", Replaced(data, in, {0x02, 0x00, 'n'}, 1));
    const TBytes aX = {0x02, 'a', 'X'};
    const TBytes aNul = {0x02, 'a', 0x00};
    // Occurrence 0 is asked for twice: after the first exchange the second place has become the
    // first one. Name and reference are then both changed, and the model has two layers whose
    // names, "a" and "a" with a zero byte, are equal for code that stops at the zero.
    Regression("cnnmodel", "names-a-and-a-nul", Replaced(Replaced(data, aX, aNul, 0), aX, aNul, 0));
    // The sparse filter form (its first holder in the model) with every kept
    // value below the threshold: it loaded, but could not be stored again.
    TBytes keptValues;
    TBytes tinyValues;
    // Leaves out the zeros, as the sparse form keeps the other values one after the other. The
    // pattern is thus ten floats, 40 bytes, and is found only if the layer stores them without
    // gaps and in this order.
    for(const float value : SparseFilter()) {
        if(value != 0) {
            const TBytes kept = RawBytes(value);
            // Brings 1 down to 1e-7 and 0.25 to 2.5e-8. The numbers are tiny but not zero, and
            // their count stays the same as in the stored head.
            const TBytes tiny = RawBytes(value * 1e-7f);
            keptValues.insert(keptValues.end(), kept.begin(), kept.end());
            tinyValues.insert(tinyValues.end(), tiny.begin(), tiny.end());
        }
    }
    Regression("cnnmodel", "sparse-filter-below-threshold", Replaced(sparse, keptValues, tinyValues));
}

// --- Classic models ---

// Points of two features on a fixed grid: class 0 left of x = 0, then, with
// three classes, classes 1 and 2 below and above y = 0.
CPtr<VexML::CMemoryProblem> GridProblem(int classCount)
{
    // Two features, and 8 * 8 = 64 points. With two classes they divide into 32 and 32; with
    // three, the right half divides once more into 16 and 16.
    CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(2, classCount));
    for(int i = 0; i < 8; ++i) {
        for(int j = 0; j < 8; ++j) {
            VexML::CFloatVector point(2);
            // The coordinates run from -0.875 to 0.875 in steps of 0.25. The offset keeps them
            // away from 0, with -0.125 and 0.125 as the nearest, so no point lies on a border
            // between classes.
            point.SetAt(0, static_cast<float>(i) / 4 - 0.875f);
            point.SetAt(1, static_cast<float>(j) / 4 - 0.875f);
            // For i = 4 and j = 3 the point is (0.125, -0.125): right of the border and below the
            // other, hence class 1 for two as well as three classes. Class 2 can appear only when
            // three classes are asked for.
            const int c = point[0] < 0 ? 0 : (classCount == 2 || point[1] < 0 ? 1 : 2);
            problem->Add(point, 1.0, c);
        }
    }
    return problem;
}

// Stores through SerializeModel, which puts the model's registered name before its data. It is a
// template because the learners return pointers of different types. A null pointer is allowed and
// gives the form of a missing model.
template<class T>
TBytes StoredModel(CPtr<T> model)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        VexML::SerializeModel(archive, model);
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

void ClassicModels()
{
    VexML::CSvm::CParams svm;
    Seed("classic_model", "svm-linear", StoredModel(VexML::CSvm(svm).Train(*GridProblem(2))));
    // The parameter object is used again with this one change, so other parameters set before
    // would carry over.
    svm.KernelType = VexML::CSvm::KT_RBF;
    Seed("classic_model", "svm-rbf", StoredModel(VexML::CSvm(svm).Train(*GridProblem(2))));
    VexML::CLinear::CParams linear;
    Seed("classic_model", "linear", StoredModel(VexML::CLinear(linear).Train(*GridProblem(2))));
    // More than two classes: one versus all.
    Seed("classic_model", "one-versus-all", StoredModel(VexML::CLinear(linear).Train(*GridProblem(3))));
    VexML::CGradientBoost::CParams boost;
    // Three rounds of trees of depth 2 keep the files small; the seeds are there for their
    // structure, not for good answers.
    boost.IterationsCount = 3;
    boost.MaxTreeDepth = 2;
    Seed("classic_model", "boosting-2", StoredModel(VexML::CGradientBoost(boost).Train(*GridProblem(2))));
    Seed("classic_model", "boosting-3", StoredModel(VexML::CGradientBoost(boost).Train(*GridProblem(3))));
    VexML::CMemoryRegressionProblem values(2);
    // The regression takes its points from the classification grid, without the classes, and gets
    // its own target values.
    const CPtr<VexML::CMemoryProblem> grid = GridProblem(2);
    for(int i = 0; i < grid->GetVectorCount(); ++i) {
        const VexML::CFloatVectorDesc row = grid->GetMatrix().GetRow(i);
        // The value to learn is x - 2 * y, for example 0.125 + 0.25 = 0.375 at (0.125, -0.125).
        // Unlike a class number it takes both signs.
        values.Add(row, 1.0, row.GetValue(0) - 2 * row.GetValue(1));
    }
    Seed("classic_model", "boosting-regression", StoredModel(VexML::CGradientBoost(boost).TrainRegression(values)));
    // The typed null pointer stands for a classifier without a model, which has a stored form of
    // its own.
    Seed("classic_model", "no-model", StoredModel(CPtr<VexML::IModel>()));

    std::set<std::string> entries;
    for(const std::string& name : VexML::GetRegisteredModelNames()) {
        entries.insert(StoredName(name));
    }
    Dictionary("classic_model", entries);
}

// Models of the classifier on CNN features over the "Fast ConvNet" backbone
// (the extractor's form written by hand, as storing it needs the backbone):
// a linear model of two classes and one versus all of three, each with its
// class map, in the plain form.
void CnnClassifierModels()
{
    // `classic` is a finished model form and is copied in behind the extractor's fields. `map` is
    // a flat list of pairs, class first, so its length has to be even.
    const auto model = [](const TBytes& classic, const std::vector<int>& map) {
        return ArchiveBytes([&](BObj::CArchive& archive) {
            archive << BObj::CString("Image.ImageClassifierWithCnnFeaturesModel");
            archive.SerializeVersion(1);
            // The extractor sits inside the model with its own class name and version: first the
            // outer object's head, then this inner one.
            archive << BObj::CString("Image.Analysis.CnnFeaturesExtractorClass");
            archive.SerializeVersion(2);
            archive << BObj::CUnicodeString(u"Fast ConvNet");
            archive.WriteSmallValue(0);
            archive.Write(classic.data(), static_cast<int>(classic.size()));
            // The count is that of pairs: {0, 7, 1, 3} has four numbers and is written as 2, 0, 7,
            // 1, 3.
            archive << static_cast<int>(map.size() / 2);
            for(const int value : map) {
                archive << value;
            }
        });
    };
    VexML::CLinear::CParams linear;
    Seed("cnn_classifier_model", "linear",
        model(StoredModel(VexML::CLinear(linear).Train(*GridProblem(2))), {0, 7, 1, 3}));
    // Three classes need three pairs in the map, while the linear model above has two.
    Seed("cnn_classifier_model", "one-versus-all",
        model(StoredModel(VexML::CLinear(linear).Train(*GridProblem(3))), {0, 7, 1, 3, 2, 12}));
    Dictionary("cnn_classifier_model", {StoredName("Image.ImageClassifierWithCnnFeaturesModel"),
        StoredName("Image.Analysis.CnnFeaturesExtractorClass"), std::string("OBJSUM01")});
}

// --- Classifier patterns (".icp") ---

// A wrapper's records up to its model: version, description, class count, feature ids.
TBytes WrapperHead(int version, int featureCount)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.SerializeVersion(version);
        BObj::CArray<int> ids;
        for(int i = 0; i < featureCount; ++i) {
            // Gives 10, 13 and 16 for three features: ids that are neither consecutive nor equal
            // to their positions.
            ids.Add(10 + 3 * i);
        }
        // The class count is always 3, to match the description's three meanings, whatever model
        // follows.
        archive << BObj::CUnicodeString(u"letters: 0 letter, 1 not, 2 doubtful") << 3 << ids;
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// The wrapper's own stored form of a wrapper read from its records and a model form.
TBytes ClassifierPattern(const TBytes& modelForm)
{
    // Version 2 with two features, as many as the points of GridProblem have. The model's bytes
    // follow the head directly.
    TBytes records = WrapperHead(2, 2);
    records.insert(records.end(), modelForm.begin(), modelForm.end());
    BObj::CMemoryFile in(records.data(), static_cast<int>(records.size()));
    Image::CClassifierWrapper wrapper;
    {
        BObj::CArchive archive(in, BObj::CArchive::Loading);
        // Loading first means that a model form the wrapper refuses throws here, so no seed of
        // that name gets written.
        wrapper.Serialize(archive);
    }
    BObj::CMemoryFile out;
    {
        BObj::CArchive archive(out, BObj::CArchive::Storing);
        // The seed is what the wrapper writes itself, not the records put together above, so it
        // has the wrapper's current form.
        wrapper.Serialize(archive);
    }
    return TBytes(out.GetBuffer(), out.GetBuffer() + out.GetLength());
}

void ClassifierPatterns()
{
    VexML::CLinear::CParams linear;
    // Used three times: as a model of its own, inside the calibrated model and as the body of the
    // version 1 form.
    const TBytes oneVersusAll = StoredModel(VexML::CLinear(linear).Train(*GridProblem(3)));
    Seed("icp", "one-versus-all", ClassifierPattern(oneVersusAll));
    VexML::CSvm::CParams svm;
    svm.KernelType = VexML::CSvm::KT_RBF;
    svm.Degree = -1;
    Seed("icp", "svm-rbf", ClassifierPattern(StoredModel(VexML::CSvm(svm).Train(*GridProblem(2)))));
    VexML::CGradientBoost::CParams boost;
    boost.IterationsCount = 2;
    boost.MaxTreeDepth = 2;
    Seed("icp", "boosting-3", ClassifierPattern(StoredModel(VexML::CGradientBoost(boost).Train(*GridProblem(3)))));
    // A calibrated model around the linear models, without validation model.
    TBytes calibrated = BytesOf(StoredName("CalibratedClassifierModel"));
    // The calibrated model has the whole form of its inner model behind its own name. The zero
    // byte added next says that there is no validation model.
    calibrated.insert(calibrated.end(), oneVersusAll.begin(), oneVersusAll.end());
    calibrated.push_back(0x00);
    Seed("icp", "calibrated", ClassifierPattern(calibrated));
    // A features transforming model: random Fourier features in front of linear SVMs.
    Image::CFeaturesTransformingTraniningModel pipeline(
        Image::CreateRbfPipeline(1.5f, 0.5f), std::make_unique<VexML::CSvm>(VexML::CSvm::CParams{}));
    // Three classes, so the inner linear machines end up in a one-versus-all model behind the
    // transformer.
    const TBytes transforming = StoredModel(pipeline.Train(*GridProblem(3)));
    Seed("icp", "features-transforming", ClassifierPattern(transforming));
    // A wrapper of three features around a model of two.
    TBytes wider = WrapperHead(2, 3);
    // The head names three features where the model was trained on two. The bytes go out without
    // passing through ClassifierPattern, as the wrapper is to meet the mismatch in the target and
    // not here.
    wider.insert(wider.end(), transforming.begin(), transforming.end());
    Regression("icp", "more-features-than-its-model", wider);
    Seed("icp", "no-model", ClassifierPattern({0x00}));
    // The older form: version 1, the model's name as an external name.
    const std::string name = "VexML.OneVersusAllModel";
    const TBytes storedName = BytesOf(StoredName(name));
    // The older form is made by cutting the name off the current one, by length. This makes sure
    // that the bytes to be cut are really the expected name.
    if(!std::equal(storedName.begin(), storedName.end(), oneVersusAll.begin())) {
        std::fprintf(stderr, "the linear learner no longer makes a one-versus-all model of three classes\n");
        std::exit(1);
    }
    TBytes older = WrapperHead(1, 2);
    // The external name has its length in characters followed by two bytes for each character, the
    // low byte first. For plain ASCII the high byte is 0.
    older.push_back(static_cast<BObj::BYTE>(name.size()));
    for(const char c : name) {
        older.push_back(static_cast<BObj::BYTE>(c));
        older.push_back(0x00);
    }
    // Skips the length byte and the 23 characters of the current form's name; the model's data
    // behind it are the same in both forms.
    older.insert(older.end(), oneVersusAll.begin() + 1 + static_cast<std::ptrdiff_t>(name.size()), oneVersusAll.end());
    Seed("icp", "version-1", older);

    std::set<std::string> entries;
    for(const std::string& model : VexML::GetRegisteredModelNames()) {
        entries.insert(StoredName(model));
    }
    Dictionary("icp", entries);
}

// --- Encoders, features transformers and transforming models ---

// Two classes of 6 features with values in [-100, 100]: large enough for the
// linear learner's L1 penalty (of the weights transformer) to keep weights.
CPtr<VexML::CMemoryProblem> SixFeaturesProblem()
{
    // Six features and two classes, with 200 vectors. One call of Values supplies all 1200
    // numbers.
    CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(6, 2));
    const std::vector<float> values = Values(6 * 200, 3);
    for(int i = 0; i < 200; ++i) {
        VexML::CFloatVector vector(6);
        for(int j = 0; j < 6; ++j) {
            // As 7 * j leaves the remainder j when divided by 6, vector i takes its own six values
            // rotated by i places. Vector 1 reads the places 7, 8, 9, 10, 11 and 6, so each value
            // is used exactly once.
            vector.SetAt(j, 100 * values[static_cast<std::size_t>(i * 6 + (j * 7 + i) % 6)]);
        }
        // The sum of the first three features decides the class, so these carry the information
        // and the other three do not: a selection of features has something to find.
        problem->Add(vector, 1.0, vector[0] + vector[1] + vector[2] > 0 ? 0 : 1);
    }
    return problem;
}

CPtr<Image::IFeaturesTransformer> ChainOf(std::initializer_list<CPtr<Image::IFeaturesTransformer>> parts)
{
    // The chain works in the order of the list, the output of one part being the input of the
    // next.
    BObj::CArray<CPtr<Image::IFeaturesTransformer>> array;
    for(const CPtr<Image::IFeaturesTransformer>& part : parts) {
        array.Add(part);
    }
    return new Image::CSequentalFeaturesTransfromer(array);
}

CPtr<Image::IFeaturesTransformer> ChiSquareOf(float ratio)
{
    // The concrete type is needed to set the ratio, and the interface is returned so that the
    // chains can take it beside other kinds.
    CPtr<Image::CChiSquareFeaturesTransformer> transformer(new Image::CChiSquareFeaturesTransformer);
    transformer->SetKeepRatio(ratio);
    return transformer.Ptr();
}

CPtr<Image::IFeaturesTransformer> RbfOf(float scale, float gamma)
{
    CPtr<Image::CRBFSamplerFeaturesTransformer> transformer(new Image::CRBFSamplerFeaturesTransformer);
    transformer->SetScale(scale);
    transformer->SetGamma(gamma);
    return transformer.Ptr();
}

// The transformers as the model search chains them, untrained.
CPtr<Image::IFeaturesTransformer> ChiSquarePipeline()
{
    // Each call makes new objects. Training changes a transformer, so the trained chain, the
    // untrained one and the learner's must not share parts.
    return ChainOf({new Image::CMinMaxFeaturesTransformer, ChiSquareOf(0.6f), new Image::CPolynomialFeaturesTransformer,
        new Image::CMinMaxFeaturesTransformer, ChiSquareOf(0.35f)});
}

CPtr<Image::IFeaturesTransformer> RbfPipeline()
{
    // The scaling stands on both sides of the random features, because these leave other ranges
    // than the ones they receive.
    return ChainOf({new Image::CMinMaxFeaturesTransformer, RbfOf(1.5f, 0.001f), new Image::CMinMaxFeaturesTransformer});
}

TBytes Selected(BObj::BYTE selector, const TBytes& bytes)
{
    // The selector comes before everything else, as it tells the target which kind of object to
    // read from the remaining bytes.
    TBytes selected{selector};
    selected.insert(selected.end(), bytes.begin(), bytes.end());
    return selected;
}

TBytes UnicodeName(const std::string& ascii)
{
    // The older form of a name: its length in characters in one byte, then two bytes for each.
    // "ab" becomes 02 61 00 62 00. The high byte is always 0, so the name has to be plain ASCII.
    TBytes bytes{static_cast<BObj::BYTE>(ascii.size())};
    for(const char c : ascii) {
        bytes.insert(bytes.end(), {static_cast<BObj::BYTE>(c), 0});
    }
    return bytes;
}

// The target's selector byte: 0 an encoder, 1 a transformer, 2 a classic model.
void EncodersAndTransformers()
{
    // Encoders are stored by their own Serialize, without a class name; the selector 0 already
    // says what they are.
    const auto storedEncoder = [](VexML::CBinaryEncoder& encoder) {
        BObj::CMemoryFile file;
        {
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            encoder.Serialize(archive);
        }
        return Selected(0, TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength()));
    };
    // Takes the positions of the bits that are set; an empty list gives a code without any.
    const auto code = [](std::initializer_list<int> positions) {
        BObj::CDynamicBitSet bits;
        for(const int position : positions) {
            bits.Include(position);
        }
        return bits;
    };
    CPtr<VexML::CBinaryEncoder> camera(new VexML::CBinaryEncoder);
    camera->SetVectorSize(40);
    // 33 lies beyond the first 32 bits, so the code needs more than one word of that size, while
    // the positions stay below the vector size of 40.
    camera->SetCode(u"Canon", code({0, 33}));
    camera->SetCode(u"Scene", code({5}));
    camera->SetCode(u"Nothing", code({}));
    Seed("encoder", "encoder-camera", storedEncoder(*camera));
    CPtr<VexML::CBinaryEncoder> wide(new VexML::CBinaryEncoder);
    wide->SetVectorSize(300);
    // The positions lie around the multiples of 64 and at 299, the last one a vector of 300 has.
    wide->SetCode(u"A", code({1, 64, 127, 128, 299}));
    Seed("encoder", "encoder-wide", storedEncoder(*wide));

    const CPtr<VexML::CMemoryProblem> problem = SixFeaturesProblem();
    const std::pair<std::string, CPtr<Image::IFeaturesTransformer>> transformers[] = {
        {"min-max", new Image::CMinMaxFeaturesTransformer},
        {"binarization", new Image::CFeaturesBinarizationTransformer},
        {"chi-square", ChiSquareOf(0.5f)},
        {"linear-weights", new Image::CLinearClassifierFeaturesTransformer},
        {"polynomial", new Image::CPolynomialFeaturesTransformer},
        {"random-fourier", RbfOf(1.5f, 0.5f)},
        {"chi-square-pipeline", ChiSquarePipeline()},
        {"rbf-pipeline", RbfPipeline()},
    };
    for(const auto& [name, transformer] : transformers) {
        // Training works on the object itself, which is then stored with what it has learned. The
        // six-feature problem is used because its values are large enough for the transformer that
        // keeps features by weight.
        transformer->Train(problem.Ptr());
        Seed("encoder", "transformer-" + name, Selected(1, Stored(transformer.Ptr())));
    }
    // Built anew, as the chain in the list above has been trained by now.
    Seed("encoder", "transformer-untrained-chain", Selected(1, Stored(ChiSquarePipeline().Ptr())));

    const std::string modelName = Image::FeaturesTransformingModelName;
    for(const auto& [name, pipeline] : {std::pair{"chi-square", ChiSquarePipeline()}, std::pair{"rbf", RbfPipeline()}}) {
        Image::CFeaturesTransformingTraniningModel learner(pipeline,
            std::make_unique<VexML::CLinear>(VexML::CLinear::CParams()));
        // The learner trains the pipeline and the linear classifier behind it together and returns
        // one model that has both inside.
        const CPtr<VexML::IModel> model = learner.Train(*problem);
        const TBytes stored = StoredModel(model);
        Seed("encoder", std::string("model-") + name, Selected(2, stored));
        // Version 0 names the inner model in the external-name form.
        const auto& transforming = dynamic_cast<const Image::CFeaturesTransformingModel&>(*model);
        // typeid gives the real class only for a dereferenced object, so the inner model is bound
        // to a reference before its name is looked up.
        const VexML::IModel& innerModel = *transforming.GetInnerModel();
        const std::string inner = VexML::GetModelName(typeid(innerModel));
        // What the current form starts with: the outer name, the version byte 1 and the inner
        // model's 8-bit name. All of it is used as the pattern, so the version byte is changed at
        // this place and not at another 01 in the data.
        const TBytes version1 = BytesOf(StoredName(modelName) + '\x01' + StoredName(inner));
        TBytes version0 = BytesOf(StoredName(modelName) + '\x00');
        const TBytes innerName = UnicodeName(inner);
        version0.insert(version0.end(), innerName.begin(), innerName.end());
        // The data of the inner model behind the name stay as they are; only the version and the
        // way the name is written differ between the two forms.
        Seed("encoder", std::string("model-version-0-") + name, Selected(2, Replaced(stored, version1, version0)));
    }

    std::set<std::string> entries{StoredName(modelName)};
    for(const BObj::CUnicodeString& name : BObj::GetRegisteredClassNames()) {
        const std::string utf8 = BObj::Utf16ToUtf8(name.Str());
        if(utf8.rfind("Image.FT.", 0) == 0) {
            entries.insert(StoredName(utf8));
        }
    }
    for(const std::string& name : VexML::GetRegisteredModelNames()) {
        entries.insert(StoredName(name));
    }
    Dictionary("encoder", entries);
}

void ImageFiles()
{
    // The rows have 21 and 6 bytes, neither a multiple of four, so in the BMP files they are
    // filled up to 24 and 8.
    const CPtr<Image::IImage> color = PatternImage(Image::IK_Color, 7, 5);
    const CPtr<Image::IImage> gray = PatternImage(Image::IK_Gray, 6, 4);
    for(const char16_t* extension : {u".png", u".jpg", u".bmp", u".tif"}) {
        // Takes the dot off, so that the extension can be put behind the seed's own dot.
        const std::string name = BObj::Utf16ToUtf8(extension).substr(1);
        Seed("image_file", "color." + name, ImageFile(*color, extension));
        Seed("image_file", "gray." + name, ImageFile(*gray, extension));
    }
    Dictionary("image_file", {std::string("\x89PNG\r\n\x1A\n", 8), "IHDR", "IDAT", "IEND", "PLTE", "tRNS",
        std::string("\xFF\xD8\xFF", 3), std::string("\xFF\xC0", 2), std::string("\xFF\xC4", 2),
        std::string("\xFF\xDA", 2), std::string("\xFF\xD9", 2), "BM", std::string("II*\x00", 4),
        std::string("MM\x00*", 4), "DICM"});

    // A DICOM file starts with 128 free bytes and the four letters after them. This input ends
    // there, at 132 bytes: it is recognised by its start and has no data set.
    TBytes dicom(128, 0);
    dicom.insert(dicom.end(), {'D', 'I', 'C', 'M'});
    Regression("image_file", "zeros-then-dicm", dicom);
    // These four claim hundreds of millions of pixels and have almost none: 20000 x 30000 are 600
    // million. Each format keeps its sides in its own place, hence four functions.
    Regression("image_file", "jpeg-20000x30000", HugeJpeg(20000, 30000));
    Regression("image_file", "png-20000x20000", HugePngHeader(20000, 20000));
    Regression("image_file", "bmp-30000x20000", HugeBmpHeader(30000, 20000));
    Regression("image_file", "tiff-20000x30000", HugeTiffHeader(20000, 30000));
}

// An EXIF block ("Exif\0\0" first) of (directory, tag, format, value bytes)
// entries in the given byte order, by libexif.
struct CExifSeedTag {
    ExifIfd Ifd;
    int Tag;
    ExifFormat Format;
    // Bytes as they go into the block, already in the block's byte order: ExifSeed copies them
    // without turning numbers round.
    TBytes Value;
};

TBytes ExifSeed(ExifByteOrder order, const std::vector<CExifSeedTag>& tags)
{
    ExifData* exif = exif_data_new();
    // Without this option libexif does not adjust the entries to the specification, so unusual
    // ones are kept as given.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_byte_order(exif, order);
    for(const CExifSeedTag& tag : tags) {
        ExifEntry* entry = exif_entry_new();
        entry->tag = static_cast<ExifTag>(tag.Tag);
        entry->format = tag.Format;
        // Counts values, not bytes: eight bytes of a rational are one component, and "Acme" with
        // its terminator is five. The length of the value has to be a multiple of the format's
        // size.
        entry->components = tag.Value.size() / exif_format_get_size(tag.Format);
        entry->size = static_cast<unsigned>(tag.Value.size());
        // The entry becomes the owner of this memory and frees it when its last reference goes, so
        // it comes from malloc, the allocator libexif uses by default.
        entry->data = static_cast<unsigned char*>(std::malloc(tag.Value.size()));
        std::memcpy(entry->data, tag.Value.data(), tag.Value.size());
        exif_content_add_entry(exif->ifd[tag.Ifd], entry);
        // The directory took a reference of its own when the entry was added. Giving up this one
        // makes the directory the sole owner, and the entry goes with the data at the end.
        exif_entry_unref(entry);
    }
    unsigned char* saved = nullptr;
    unsigned int length = 0;
    // Allocates the block itself, so it is freed below once the bytes are copied.
    exif_data_save_data(exif, &saved, &length);
    TBytes block(saved, saved + length);
    std::free(saved);
    exif_data_unref(exif);
    return block;
}

// Text values in EXIF include their terminating zero, and the component count follows the length
// with it.
TBytes AsciiValue(const std::string& text)
{
    TBytes value(text.begin(), text.end());
    value.push_back(0);
    return value;
}

void ExifBlocks()
{
    // The same camera in both byte orders. The numbers have to be encoded again in each round, as
    // their bytes depend on the order.
    for(const ExifByteOrder order : {EXIF_BYTE_ORDER_INTEL, EXIF_BYTE_ORDER_MOTOROLA}) {
        const std::string suffix = order == EXIF_BYTE_ORDER_INTEL ? "-intel" : "-motorola";
        TBytes rational(8);
        // A fraction of 50 by 10, the value 5, as two 32-bit numbers that make up the eight bytes.
        exif_set_rational(rational.data(), order, ExifRational{50, 10});
        TBytes flash(2);
        exif_set_short(flash.data(), order, 16);
        Seed("exif_features", "camera" + suffix, ExifSeed(order, {
            {EXIF_IFD_0, 271, EXIF_FORMAT_ASCII, AsciiValue("Acme")},
            {EXIF_IFD_0, 272, EXIF_FORMAT_ASCII, AsciiValue("Acme Zoom 5")},
            {EXIF_IFD_0, 41486, EXIF_FORMAT_RATIONAL, rational},
            {EXIF_IFD_EXIF, 37386, EXIF_FORMAT_RATIONAL, rational},
            {EXIF_IFD_EXIF, 37385, EXIF_FORMAT_SHORT, flash},
            {EXIF_IFD_EXIF, 41728, EXIF_FORMAT_UNDEFINED, {3}},
            {EXIF_IFD_EXIF, 41729, EXIF_FORMAT_UNDEFINED, {'1'}},
        }));
    }
    // The bytes E8 and C9 are letters in Latin-1 but, followed by plain letters, no valid UTF-8.
    // The last entry has two bytes where the camera seeds have one for the same tag.
    Seed("exif_features", "latin1-make", ExifSeed(EXIF_BYTE_ORDER_INTEL, {
        {EXIF_IFD_0, 271, EXIF_FORMAT_ASCII, AsciiValue("Lumi\xE8re")},
        {EXIF_IFD_0, 272, EXIF_FORMAT_ASCII, AsciiValue("\xC9lan 2")},
        {EXIF_IFD_EXIF, 41728, EXIF_FORMAT_UNDEFINED, {0x41, 0x42}},
    }));
    Seed("exif_features", "date-only", ExifSeed(EXIF_BYTE_ORDER_INTEL, {
        {EXIF_IFD_0, 306, EXIF_FORMAT_ASCII, AsciiValue("2024:05:01 10:20:30")},
    }));
    // Most two-byte entries come in pairs with their bytes exchanged, so that both byte orders are
    // served.
    Dictionary("exif_features", {std::string("Exif\0\0", 6), std::string("II*\0", 4), std::string("MM\0*", 4),
        std::string("\x69\x87", 2), std::string("\x87\x69", 2), std::string("\x00\xA3", 2),
        std::string("\xA3\x00", 2), std::string("\x0F\x01", 2), std::string("\x10\x01", 2)});
}

// What the store function writes to an archive, behind a target's selector byte.
template<class TStore>
TBytes SelectedStored(BObj::BYTE selector, TStore store)
{
    // Works like Selected but writes the archive itself, for objects that are stored through a
    // function instead of by class name.
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        store(archive);
        archive.Flush();
    }
    TBytes bytes{selector};
    bytes.insert(bytes.end(), file.GetBuffer(), file.GetBuffer() + file.GetLength());
    return bytes;
}

// Images and regions in the image services' archive forms, behind the
// target's selector byte (even: image, packed when a multiple of 4; odd: region).
void ImageArchives()
{
    for(const int kind : {Image::IK_Gray, Image::IK_Color}) {
        const CPtr<Image::IImage> image = PatternImage(kind, 9, 4);
        const std::string name = "kind" + std::to_string(kind);
        // Selector 0 is even and a multiple of 4: a packed image. The raw one below has 2, which
        // is even but no multiple of 4. The flag passed to the store has to agree with the
        // selector.
        Seed("image_archive", name + "-packed", SelectedStored(0, [&](BObj::CArchive& a) {
            ImageServices()->StoreImageToArchive(a, *image, true);
        }));
        Seed("image_archive", name + "-raw", SelectedStored(2, [&](BObj::CArchive& a) {
            ImageServices()->StoreImageToArchive(a, *image, false);
        }));
    }
    const CPtr<Image::IRegion> region = BObj::CreateObject<Image::IRegion>(u"Image.Region");
    // Reaches from (-10, -5) to (3, 4), so the region has rows and columns on both sides of zero.
    region->SetRect(BObj::CRect(-10, -5, 3, 4));
    Seed("image_archive", "region", SelectedStored(1, [&](BObj::CArchive& a) { ImageServices()->StoreRegionToArchive(a, *region); }));
}

// Feature points and descriptors in their archive forms, behind the
// target's selector byte (0 descriptor, 1 point, 2 point with descriptor,
// 3 TARF feature, 4 Gabor filter bank).
void FeatureArchives()
{
    // 61 bytes are 488 bits, of which the descriptor uses 486. The last byte is thus not full,
    // which is the case where a length in bytes and one in bits disagree.
    std::vector<BObj::BYTE> bits(61);
    for(std::size_t i = 0; i < bits.size(); ++i) {
        bits[i] = static_cast<BObj::BYTE>(i * 37 + 11);
    }
    const CPtr<Image::CPointDescriptor> binary(new Image::CPointDescriptor);
    binary->SetBinary(bits.data(), static_cast<int>(bits.size()), 486);
    const std::vector<float> values = {0.5f, -1.25f, 3.0f, 0.0f};
    const CPtr<Image::CPointDescriptor> floats(new Image::CPointDescriptor);
    floats->SetFloat(values.data(), static_cast<int>(values.size()));
    Seed("feature_archive", "binary-descriptor", SelectedStored(0, [&](BObj::CArchive& a) { binary->Serialize(a); }));
    Seed("feature_archive", "float-descriptor", SelectedStored(0, [&](BObj::CArchive& a) { floats->Serialize(a); }));

    CFeaturePoint point;
    point.Position = {12.5, 7.25};
    point.Size = 31;
    point.Angle = 1.5;
    point.Octave = 1;
    point.Response = 0.02;
    point.ClassId = 0x2000003;
    Seed("feature_archive", "point", SelectedStored(1, [&](BObj::CArchive& a) { Image::SerializeFeaturePoint(a, point); }));
    // Left as constructed, so that the default values of a point go through the archive too.
    CFeaturePoint unset;
    Seed("feature_archive", "point-unset", SelectedStored(1, [&](BObj::CArchive& a) { Image::SerializeFeaturePoint(a, unset); }));
    const CFeaturePointWithDescriptor withBinary{point, binary};
    Seed("feature_archive", "point-with-descriptor",
        SelectedStored(2, [&](BObj::CArchive& a) { Image::StoreFeaturePointWithDescriptor(a, withBinary); }));

    CTARFFeature feature;
    feature.CentralPoint = withBinary;
    feature.CentralPointIndex = 4;
    feature.SupportRadius = 22.5;
    // The neighbours mix the kinds on purpose: this one has a float descriptor and a point with
    // default values, the centre and the other neighbour a binary descriptor and set values.
    feature.FirstNeighbour = {unset, floats};
    feature.FirstNeighbourIndex = 9;
    feature.SecondNeighbour = withBinary;
    feature.SecondNeighbourIndex = 2;
    Seed("feature_archive", "tarf-feature", SelectedStored(3, [&](BObj::CArchive& a) { Image::StoreTARFFeature(a, feature); }));

    const CPtr<Image::IGaborFilterBankBuilder> gabor =
        BObj::CreateObject<Image::IGaborFilterBankBuilder>(u"Image.Analysis.GaborFilterBankBuilder");
    const CPtr<Image::IGaborFilterBank> bank = gabor->BuildByFrequencyRange(0.05, 0.4, 2, 2);
    Seed("feature_archive", "gabor-bank", SelectedStored(4, [&](BObj::CArchive& a) { bank->Serialize(a); }));
}

// The on-disk LSH index's state archive: the current form after a sort, one
// of an index without tables, and the older form of the two name lists.
void LshIndexStates()
{
    // The state is stored by the function that the target uses for its second load, so the first
    // two seeds have the current form.
    const auto stored = [](const Image::CInvertedLshIndexState& state) {
        BObj::CMemoryFile file;
        Image::StoreInvertedLshIndexState(file, state);
        return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    };
    // A state as it is after sorting: the tables have the prefix of sorted ones, the flag is set
    // and the count of items is given. The names have to be ones the index accepts, since the
    // target aborts on any other.
    Image::CInvertedLshIndexState sorted;
    for(const char16_t* name : {u"Sorted_InvertedTable_0", u"Sorted_InvertedTable_1"}) {
        sorted.TableNames.Add(name);
    }
    for(const char16_t* name : {u"InvertedIndex_0", u"InvertedIndex_1"}) {
        sorted.IndexNames.Add(name);
    }
    sorted.IsSorted = true;
    sorted.ItemsCount = 250000;
    Seed("lsh_state", "sorted", stored(sorted));
    Seed("lsh_state", "no-tables", stored(Image::CInvertedLshIndexState()));
    TBytes older;
    {
        BObj::CMemoryFile file;
        {
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            // Two lists, each a count followed by its names, and nothing else: no version, no flag
            // and no count of items.
            archive << 1 << BObj::CUnicodeString(u"InvertedTable_0") << 1 << BObj::CUnicodeString(u"InvertedIndex_0");
        }
        older.assign(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    }
    Seed("lsh_state", "older-form", older);
    std::set<std::string> words;
    for(const char* word : {"Sorted_", "Sorted2_", "InvertedTable_", "InvertedIndex_"}) {
        // Spells the word with a zero byte behind each letter, the way it stands in an archive of
        // 16-bit characters. The pieces have no number at the end, so the fuzzer can put any
        // digits behind them.
        std::string units;
        for(const char* c = word; *c != 0; ++c) {
            units += *c;
            units += '\0';
        }
        words.insert(units);
    }
    Dictionary("lsh_state", words);
}

// Visual vocabularies as ".icp" files hold them: binary words of the search
// levels' 512 bits and float words of their 128 values (with a stop list and
// a repeated word), and small ones of 8 bits and 4 values.
void VisualWords()
{
    auto centre = [](bool binary, int size, int seed) {
        const CPtr<Image::CPointDescriptor> descriptor(new Image::CPointDescriptor);
        if(binary) {
            // Rounds up to whole bytes: 512 bits need 64, and 8 bits need 1.
            std::vector<BObj::BYTE> bits(static_cast<std::size_t>((size + 7) / 8));
            for(std::size_t i = 0; i < bits.size(); ++i) {
                bits[i] = static_cast<BObj::BYTE>(i * 29 + static_cast<std::size_t>(seed) * 71);
            }
            descriptor->SetBinary(bits.data(), static_cast<int>(bits.size()), size);
        } else {
            const std::vector<float> values = Values(size, seed);
            descriptor->SetFloat(values.data(), size);
        }
        return descriptor;
    };
    auto pattern = [&](bool binary, int size, int count, int stopListSize) {
        BObj::CArray<Image::CDescriptorsCluster> clusters;
        for(int i = 0; i < count; ++i) {
            // Every third word takes the seed of the first and so repeats it. The division i / 2
            // is one of whole numbers, which gives the pairs 0, 0, 0.25, 0.25 and 0.5 for five
            // words.
            clusters.Add(Image::CDescriptorsCluster{0.25 * (i / 2), centre(binary, size, i % 3 == 2 ? 0 : i)});
        }
        const CPtr<Image::CDescriptorsClustersPattern> made(new Image::CDescriptorsClustersPattern);
        made->SetClusters(clusters);
        made->SetVersion(u"seed.1");
        made->SetDescription(u"seed vocabulary");
        made->SetStopListSize(stopListSize);
        return Stored(made.Ptr());
    };
    // The regression below is made from the first entry, so the vocabulary of 512 bits has to stay
    // in front.
    const std::pair<std::string, TBytes> seeds[] = {
        {"binary-512", pattern(true, 512, 5, 1)},
        {"float-128", pattern(false, 128, 4, 0)},
        {"binary-8", pattern(true, 8, 3, 2)},
        {"float-4", pattern(false, 4, 1, 0)},
    };
    for(const auto& [name, bytes] : seeds) {
        Seed("visual_words", name, bytes);
        Seed("archive", "clusters-" + name, bytes);
    }
    // A finding: the last centre's 512 bits kept in 80 bytes instead of 64.
    TBytes padded = seeds[0].second;
    // A binary centre has its number of bits and then its number of bytes as 32-bit numbers. 512
    // and 64 together mark such a place; find_end takes the last one, which belongs to the last
    // centre.
    TBytes sizes;
    AppendLittleEndian(sizes, 512, 4);
    AppendLittleEndian(sizes, 64, 4);
    const auto last = std::find_end(padded.begin(), padded.end(), sizes.begin(), sizes.end());
    if(last == padded.end()) {
        std::fprintf(stderr, "no binary centre in the vocabulary seed\n");
        std::exit(1);
    }
    // The position of the byte count, four bytes behind the bit count.
    const std::ptrdiff_t count = (last - padded.begin()) + 4;
    // The low byte is enough, as 64 and 80 both fit into it. The sixteen zeros are put in behind
    // the four bytes of the count and the 64 of data, so count and data agree again.
    padded[static_cast<std::size_t>(count)] = 80;
    padded.insert(padded.begin() + count + 4 + 64, 16, 0);
    Regression("visual_words", "centres-padded-differently", padded);
    Dictionary("visual_words", {StoredName("Image.DescriptorsClustersPattern"), std::string("\x00\x02\x00\x00", 4),
        std::string("\x80\x00\x00\x00", 4), std::string("\xFF\xFF\xFF\xFF", 4)});
}

// Descriptor hash keys as index files hold them (selector byte: even for
// binary, odd for float): the visual-words levels' sizes and small ones,
// and a float object in the older version 0.
void HashKeys()
{
    const auto binary = [](int bits, int keyBits, int tables) {
        Image::CBinaryDescriptorsHashKeys hashKeys;
        // Takes the bits of a descriptor, the bits of a key and the number of tables, in the order
        // in which the seed names give them: 512, 48 and 5.
        hashKeys.Initialize(bits, keyBits, tables);
        return SelectedStored(0, [&](BObj::CArchive& a) { hashKeys.Serialize(a); });
    };
    const auto floats = [](int dimension, int keyBits, int tables) {
        Image::CDescriptorsHashKeys hashKeys;
        hashKeys.Initialize(dimension, keyBits, tables);
        return SelectedStored(1, [&](BObj::CArchive& a) { hashKeys.Serialize(a); });
    };
    Seed("hash_keys", "binary-512-48x5", binary(512, 48, 5));
    Seed("hash_keys", "binary-16-4x3", binary(16, 4, 3));
    // A key as wide as the whole descriptor, 64 bits, and a single table. With the float keys of
    // five values below, the key has more bits than the descriptor has values.
    Seed("hash_keys", "binary-64-64x1", binary(64, 64, 1));
    Seed("hash_keys", "float-128-24x5", floats(128, 24, 5));
    Seed("hash_keys", "float-5-64x1", floats(5, 64, 1));
    TBytes older = floats(8, 3, 2);
    // Byte 0 is the target's selector, so the version is byte 1. The other bytes stay as the
    // current version wrote them.
    older[1] = 0x00;
    Seed("hash_keys", "float-version-0", older);
    Dictionary("hash_keys", {std::string("\x05\x00\x00\x00", 4), std::string("\x40\x00\x00\x00", 4),
        std::string("\x00\x02\x00\x00", 4), std::string("\x80\x00\x00\x00", 4),
        std::string("\xFF\xFF\xFF\xFF", 4)});
}

// TARF hash keys as a TARF retrieval index stores them: kind 0 with small
// vocabularies of BRISK and SIFT words (stop lists included), kind 5 with
// two neighbour vocabularies (four tables), and the older version 2 without
// a kind.
// Chunk files of the visual-words generator: a binary and a float set.
void DescriptorChunks()
{
    const auto stored = [](bool binary) {
        Image::CDescriptorsSet set;
        BObj::CArray<CPtr<Image::IPointDescriptor>> descriptors;
        for(int i = 0; i < 3; ++i) {
            const CPtr<Image::CPointDescriptor> d(new Image::CPointDescriptor);
            if(binary) {
                // Names three of the sixteen bytes; the others are zero. 16 bytes are the 128 bits
                // given below.
                const BObj::BYTE bytes[16] = {static_cast<BObj::BYTE>(i * 41 + 3), 7, 9};
                d->SetBinary(bytes, 16, 128);
            } else {
                const float values[4] = {0.5f * i, -1.0f, 2.0f, 0.25f};
                d->SetFloat(values, 4);
            }
            descriptors.Add(CPtr<Image::IPointDescriptor>(d.Ptr()));
        }
        // Puts the three descriptors into the set under the number 7, so one chunk has several
        // descriptors of one source.
        set.Add(7, descriptors);
        BObj::CMemoryFile file;
        {
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            set.Serialize(archive);
        }
        return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    };
    Seed("descriptor_chunks", "binary", stored(true));
    Seed("descriptor_chunks", "float", stored(false));
}

void GeometricHashKeys()
{
    const auto stored = [](Image::CGeometricHashSearchIndex& index) {
        BObj::CMemoryFile out;
        {
            BObj::CArchive archive(out, BObj::CArchive::Storing);
            index.Serialize(archive);
        }
        return TBytes(out.GetBuffer(), out.GetBuffer() + out.GetLength());
    };
    // Images of `points` descriptors of two 8-byte keys each; keys repeat across images.
    const auto descriptors = [](int points, int image) {
        // `points` may be 0, which gives an image without descriptors.
        BObj::CArray<Image::CGeometricHashDescriptor> result;
        for(int d = 0; d < points; ++d) {
            Image::CGeometricHashDescriptor descriptor;
            descriptor.Centre = BObj::CPoint(10 * d, 7 * image);
            for(int k = 0; k < 2; ++k) {
                BObj::CArray<BObj::BYTE> key;
                for(int b = 0; b < 8; ++b) {
                    // The image counts only by its parity, so images 0 and 2 have the same keys
                    // and image 1 others. For d = 1, k = 0 and b = 0 an even image gives 31 & 15 =
                    // 15 and an odd one 32 & 15 = 0.
                    key.Add(static_cast<BObj::BYTE>((d * 31 + k * 7 + b + (image % 2)) & 0x0F));
                }
                descriptor.Keys.Add(key);
            }
            result.Add(descriptor);
        }
        return result;
    };
    // Stored before any call of Initialize; the next index is initialised but has no image. The
    // two are different states for the reader.
    Image::CGeometricHashSearchIndex uninitialised;
    Seed("geometric_hash_keys", "uninitialised", stored(uninitialised));
    Image::CGeometricHashSearchIndex empty;
    empty.Initialize(17);
    Seed("geometric_hash_keys", "empty", stored(empty));
    Image::CGeometricHashSearchIndex three;
    three.Initialize(17);
    // The image numbers 0, 4 and 9 have gaps, and image 4 has no descriptor at all, so neither the
    // numbers nor the counts can be taken from the position.
    three.AddImage(descriptors(3, 0), 0);
    three.AddImage(descriptors(0, 1), 4);
    three.AddImage(descriptors(2, 2), 9);
    Seed("geometric_hash_keys", "three-images", stored(three));
    Image::CGeometricHashSearchIndex many;
    many.Initialize(17);
    for(int image = 0; image < 12; ++image) {
        // Twelve images of five descriptors with just two sets of keys, so a key leads to six
        // images and the lists behind the keys get longer than in the seed before.
        many.AddImage(descriptors(5, image), 100 + image);
    }
    Seed("geometric_hash_keys", "twelve-images", stored(many));
    Dictionary("geometric_hash_keys", {std::string("\x01", 1), std::string("\x11\x00\x00\x00", 4),
        std::string("\x08\x00\x00\x00", 4), std::string("\xff\xff\xff\xff", 4)});
}

// The TARF hash keys of detector kind 0 that a TARF index folder seed holds.
TBytes tarfKindZeroKeys;

void TarfHashKeys()
{
    // Makes the words from their number, so vocabularies of the same shape have the same words.
    // The version text is what tells them apart by name.
    const auto pattern = [](bool binary, int size, int count, int stopListSize, const char16_t* version) {
        BObj::CArray<Image::CDescriptorsCluster> clusters;
        for(int i = 0; i < count; ++i) {
            const CPtr<Image::CPointDescriptor> centre(new Image::CPointDescriptor);
            if(binary) {
                std::vector<BObj::BYTE> bits(static_cast<std::size_t>(size / 8));
                for(std::size_t b = 0; b < bits.size(); ++b) {
                    bits[b] = static_cast<BObj::BYTE>(b * 53 + static_cast<std::size_t>(i) * 97);
                }
                centre->SetBinary(bits.data(), static_cast<int>(bits.size()), size);
            } else {
                const std::vector<float> values = Values(size, i);
                centre->SetFloat(values.data(), size);
            }
            clusters.Add(Image::CDescriptorsCluster{0.5 * i, centre});
        }
        const CPtr<Image::CDescriptorsClustersPattern> made(new Image::CDescriptorsClustersPattern);
        made->SetClusters(clusters);
        made->SetVersion(version);
        made->SetStopListSize(stopListSize);
        return made;
    };
    const auto stored = [](int version, int kind, std::initializer_list<CPtr<Image::CDescriptorsClustersPattern>> neighbours,
                            std::initializer_list<CPtr<Image::CDescriptorsClustersPattern>> central) {
        BObj::CMemoryFile out;
        {
            BObj::CArchive archive(out, BObj::CArchive::Storing);
            archive.SerializeVersion(version);
            // The kind came with version 3. For version 2 the argument is ignored and nothing is
            // written in its place.
            if(version >= 3) {
                archive.WriteSmallValue(kind);
            }
            // Both counts come before the first vocabulary; then follow the neighbours'
            // vocabularies and after them the central ones. Each is stored without its class name.
            archive << static_cast<int>(neighbours.size()) << static_cast<int>(central.size());
            for(const auto& p : neighbours) {
                p->Serialize(archive);
            }
            for(const auto& p : central) {
                p->Serialize(archive);
            }
        }
        return TBytes(out.GetBuffer(), out.GetBuffer() + out.GetLength());
    };
    const auto brisk = pattern(true, 512, 3, 1, u"brisk.seed.1");
    const auto sift = pattern(false, 128, 2, 0, u"sift.seed.1");
    const auto siftAtBrisk = pattern(false, 128, 3, 2, u"sift-at-brisk.seed.1");
    // Kept beyond this function for IndexFolders, which needs the same keys for its TARF folders.
    // The vocabularies have three binary and two float words.
    tarfKindZeroKeys = stored(3, 0, {brisk}, {sift});
    Seed("tarf_hash_keys", "kind-0", tarfKindZeroKeys);
    Seed("tarf_hash_keys", "kind-5-four-tables", stored(3, 5, {siftAtBrisk, sift}, {sift}));
    Seed("tarf_hash_keys", "kind-6", stored(3, 6, {brisk}, {brisk}));
    Seed("tarf_hash_keys", "version-2", stored(2, 0, {brisk}, {sift}));
    Dictionary("tarf_hash_keys", {std::string("\x03", 1), std::string("\x01\x00\x00\x00", 4),
        std::string("\x00\x02\x00\x00", 4), std::string("\x80\x00\x00\x00", 4),
        std::string("\x00\x04\x00\x00", 4), std::string("\x01\x04\x00\x00", 4)});
}

// The GIST index's stored forms: plain and hashed search indexes over a
// vocabulary of three 8-value words (given to the patterns manager through a
// shared-files folder of their own), and a whole folder whose "gist.dat"
// describes images by 8 values (2 filters over 2 x 2 cells at 16 x 16).
void GistisIndexes()
{
    // The vocabulary has to lie in a file, as the patterns manager finds it through the
    // shared-files folder. The process number in the name keeps parallel runs apart.
    const fs::path root = fs::temp_directory_path() / ("ia-fuzz-gistis-" + std::to_string(getpid()));
    fs::create_directories(root / "Image.Patterns");
    {
        BObj::CArray<Image::CDescriptorsCluster> words;
        for(int w = 0; w < 3; ++w) {
            // Eight values a word, the same number as the image descriptors and the values of the
            // bank below have; a vocabulary of another length would not fit them.
            const float values[8] = {0.1f * w, 0.5f, 0.2f, 0.7f - 0.2f * w, 0.3f, 0.4f, 0.1f, 0.9f};
            const CPtr<Image::CPointDescriptor> centre(new Image::CPointDescriptor);
            centre->SetFloat(values, 8);
            words.Add(Image::CDescriptorsCluster{1.0 * w, centre});
        }
        const CPtr<Image::CDescriptorsClustersPattern> pattern(new Image::CDescriptorsClustersPattern);
        pattern->SetClusters(words);
        pattern->SetVersion(u"gistis.seed");
        const fs::path path = root / "Image.Patterns" / "clusters.gistis.2000.1.icp";
        // File and archive end with this block, so the vocabulary is complete on disk before the
        // manager is asked for it.
        BObj::CFile file(BObj::CUnicodeString(BObj::Utf8ToUtf16(path.string())),
            BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(pattern.Ptr());
    }
    setenv(BObj::SharedFilesPathVariable, root.string().c_str(), 1);
    // Makes the manager forget what it has loaded, so that the next request reads from the folder
    // just set. The variable therefore has to be set first.
    Image::ReleaseAnalysisPatternsManager();
    const auto stored = [](const std::function<void(BObj::CArchive&)>& store) {
        BObj::CMemoryFile file;
        {
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            store(archive);
        }
        return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    };
    const auto index = [&](bool hash) {
        Image::CGistisSearchIndex gistis;
        gistis.Initialize(false);
        for(int i = 0; i < 4; ++i) {
            const float values[8] = {0.2f * i, 0.5f, 0.25f, 0.6f, 0.3f + 0.1f * i, 0.4f, 0.1f, 0.8f};
            const CPtr<Image::CPointDescriptor> d(new Image::CPointDescriptor);
            d->SetFloat(values, 8);
            gistis.AddImage(CPtr<Image::IPointDescriptor>(d.Ptr()), 10 + i);
        }
        if(hash) {
            // The plain index is the same one without this step; apart from it both have the same
            // four images.
            gistis.BuildIndex(2, nullptr);
        }
        return stored([&](BObj::CArchive& a) { gistis.Serialize(a); });
    };
    const TBytes plain = index(false);
    const TBytes hashed = index(true);
    Seed("gistis", "search_plain", TestSupport::Joined({{0}, plain}));
    Seed("gistis", "search_hashed", TestSupport::Joined({{0}, hashed}));
    const CPtr<Image::IGaborFilterBankBuilder> builder =
        BObj::CreateObject<Image::IGaborFilterBankBuilder>(u"Image.Analysis.GaborFilterBankBuilder");
    const CPtr<Image::IGaborFilterBank> bank = builder->BuildByFrequencyRange(0.2, 0.8, 1, 2);
    const TBytes gist = stored([&](BObj::CArchive& a) {
        // 2 x 2 cells and a size of 16 x 16. With the bank's two filters this makes 2 * 2 * 2 = 8
        // values for an image, as many as the descriptors in the index have.
        a << 2 << 2 << 16 << 16;
        bank->Serialize(a);
    });
    // The length of the first file in two bytes, the low one first, so that the target can tell
    // where the index begins. The file must be shorter than 65536 bytes.
    const TBytes length{static_cast<BObj::BYTE>(gist.size() & 0xFF), static_cast<BObj::BYTE>(gist.size() >> 8)};
    Seed("gistis", "folder_plain", TestSupport::Joined({{1}, length, gist, plain}));
    Seed("gistis", "folder_hashed", TestSupport::Joined({{1}, length, gist, hashed}));
    // Undoes the setting in the order manager, variable, folder, so that generators running later
    // do not get patterns from a folder that is about to be deleted.
    Image::ReleaseAnalysisPatternsManager();
    unsetenv(BObj::SharedFilesPathVariable);
    fs::remove_all(root);
}

// The catalogue files of a retrieval index folder after the selector (the
// reader's version) and the string-id file's length.
void ImageCatalogues()
{
    // Writes the version in front of whatever `store` adds, since both catalogue files begin with
    // it.
    const auto stored = [](int version, const auto& store) {
        BObj::CMemoryFile file;
        {
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            archive.SerializeVersion(version);
            store(archive);
        }
        return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    };
    // Takes the maps by value, so the caller's maps are the same after each call and can be used
    // again for the next version.
    const auto input = [&](int version, Image::CIndexToStringMap stringIds, Image::CStringToIndicesMap identityImages,
                           Image::CIndexToStringMap imageIdentities) {
        const TBytes stringIdsFile =
            stored(version, [&](BObj::CArchive& a) { Image::SerializeIndexToStringMap(stringIds, a); });
        const TBytes identitiesFile = stored(version, [&](BObj::CArchive& a) {
            // The identities file has two maps that mirror each other: identity to images, then
            // image to identity.
            Image::SerializeStringToIndexMap(identityImages, a);
            Image::SerializeIndexToStringMap(imageIdentities, a);
        });
        // The version and the length of the string-id file, two bytes with the low one first; the
        // rest of the input is then the identities file.
        TBytes bytes{static_cast<BObj::BYTE>(version), static_cast<BObj::BYTE>(stringIdsFile.size()),
                     static_cast<BObj::BYTE>(stringIdsFile.size() >> 8)};
        bytes.insert(bytes.end(), stringIdsFile.begin(), stringIdsFile.end());
        bytes.insert(bytes.end(), identitiesFile.begin(), identitiesFile.end());
        return bytes;
    };
    const BObj::CUnicodeString first(u"65D2AA344B55A12DE26AEAD34F93868480D4C6A1");
    const BObj::CUnicodeString second(u"146BD78E9054EE41B0E6BEE87C07027D49E251EA");
    Image::CIndexToStringMap stringIds;
    Image::CStringToIndicesMap identityImages;
    Image::CIndexToStringMap imageIdentities;
    Seed("image_catalogue", "empty", input(1, stringIds, identityImages, imageIdentities));
    // Not in ascending order, so the order of adding differs from that of the numbers.
    const int indices[] = {5, 2, 9, 4};
    const char16_t* names[] = {u"five", u"two", u"nine.png", u"\u00e9"};
    for(int i = 0; i < 4; ++i) {
        stringIds.Set(indices[i], names[i]);
    }
    // 5 and 9 are duplicates, 2 another image, 4 catalogued without identity.
    for(const auto& [index, identity] : {std::pair{5, first}, std::pair{2, second}, std::pair{9, first}}) {
        // Creates the list of an identity when it first appears and extends it afterwards, so the
        // first identity ends with the images 5 and 9. The reverse map is set in the same step to
        // keep the two in agreement.
        identityImages.GetOrCreateValue(identity).Add(index);
        imageIdentities.Set(index, identity);
    }
    Seed("image_catalogue", "duplicates", input(1, stringIds, identityImages, imageIdentities));
    // The same maps stored with version 0, and the selector byte says the same to the reader.
    Seed("image_catalogue", "version-0", input(0, stringIds, identityImages, imageIdentities));
    Dictionary("image_catalogue", {std::string("\x01", 1), std::string("\x00\x00\x00\x00", 4),
                                   std::string("\xFF\xFF\xFF\xFF", 4), std::string("\x28", 1)});
}

void Texts()
{
    // Has both kinds of line end, letters of two bytes in UTF-8, one of three and one of four, the
    // last of which takes two units in UTF-16.
    const std::u16string text = u"First line\r\nZweite Zeile \u00E4\u00F6\u00FC\nthird \u20AC \U0001F600\n";
    const std::string utf8 = BObj::Utf16ToUtf8(text);
    Seed("text", "utf8", utf8);
    Seed("text", "utf8-bom", "\xEF\xBB\xBF" + utf8);
    Seed("text", "utf16le", Utf16(text, false));
    Seed("text", "utf16be", Utf16(text, true));
    // Three broken sequences: a lead byte followed by a plain character, a three-byte character
    // cut after two and a four-byte one cut after three. The text also has a zero byte, so its
    // length is taken from the array, less the terminator.
    static const char invalid[] = "ok \xC3\x28 \xE2\x82 \xF0\x9F\x98\n\x00zero";
    Seed("text", "invalid-utf8", std::string(invalid, sizeof(invalid) - 1));
    Seed("text", "base64", Base64("base64 text of some bytes"));
    // Packed first and then written as Base64, the form in which PackageIndex puts a string blob
    // into an index.
    Seed("text", "string-blob", Base64(Compressed("the bytes of a string blob, twice: the bytes of a string blob")));
    Dictionary("text", {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "\r\n", "==", "=", "+/", "eJ", "eNo"});
}

void YamlAndPackages()
{
    const std::string index = PackageIndex();
    Seed("yaml", "package-index", index);
    Seed("yaml", "anchors", "base: &b {x: 1, y: [2, 3]}\ncopy: *b\nlist:\n  - !include other.yml\n  - 'quoted'\n"
                            "  - \"esc\\t\"\n  - |\n    block\n    text\n");
    Seed("yaml", "documents", "---\na: 1\n...\n---\n- x\n- y\n---\nscalar\n");
    Seed("yaml", "utf16", Utf16(u"key: value \u00E9\nseq: [1, 2]\n", false));
    Seed("yaml", "flow", "{a: [b, {c: d}], e: ~, f: null, g: 1.5e3, ? complex : value}\n");
    Dictionary("yaml", {"---", "...", ": ", "- ", "&a ", "*a", "!include ", "!!str ", "{", "}", "[", "]", "? ",
        "|", ">", "'", "\"", "#", "%YAML 1.2", "<<: "});

    Seed("package_index", "index", index);
    // Following the redirects from a leads to b and back to a, so the look-up has to end by
    // itself.
    Seed("package_index", "redirect-cycle", "Redirects:\n  a: b\n  b: a\n");
    // The package index target saves its input as "package.index", so this text includes the very
    // file it stands in.
    Seed("package_index", "include", "Tags: !include package.index\n");
    Seed("package_index", "empty", "");
    const std::set<std::string> indexWords = {"Description", "Redirects", "Fallbacks", "StringBlobs", "Tags",
        "Packages", "!include ", ": ", "  - ", "~", "..", "../", "/", "\\", "package.index", "package.zip"};
    Dictionary("package_index", indexWords);

    // The first call supplies the pointer and the second the length. Both temporary vectors live
    // to the end of the statement, and the two calls give the same bytes.
    const std::string model(reinterpret_cast<const char*>(ImageModel(6, 4).data()), ImageModel(6, 4).size());
    // The index lies in the entry "Description", and the entry "model.cnnmodel" is the name the
    // index redirects to. Two folder names differ only in case.
    Seed("zip_package", "package", ZipOf({{"Description", index}, {"model.cnnmodel", model}, {"sub/", ""},
        {"sub/data.bin", "data bytes"}, {"Sub/Upper.TXT", "case"}}));
    // 3000 equal letters pack well, so this entry is one whose packed and plain lengths differ
    // widely.
    Seed("zip_package", "no-index", ZipOf({{"a.bin", std::string(3000, 'a')}, {"b/c.bin", "c"}}));
    Seed("zip_package", "empty", ZipOf({}));
    std::set<std::string> zipWords = indexWords;
    zipWords.insert({std::string("PK\x03\x04", 4), std::string("PK\x01\x02", 4), std::string("PK\x05\x06", 4),
        std::string("PK\x06\x06", 4), std::string("PK\x06\x07", 4)});
    Dictionary("zip_package", zipWords);
}

// --- Identity-document models ---

// A passport spread of two pages whose fields are trained from two samples
// each, and a card without trained fields.
void IDDocumentModels()
{
    using namespace Image::IDReader;
    // Corners go round from the top left. The coordinates used below are parts of the page between
    // 0 and 1.
    const auto rect = [](double left, double top, double right, double bottom) {
        const CFPoint corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        return Zentrope::Geometry::CFPolygon::FromPoints(corners, 4);
    };
    const auto builder = BObj::CreateObject<IDocumentModelBuilder>(u"Image.Analysis.IDReader.DocumentModelBuilder");
    const auto dataPage = builder->AddPage(u"data");
    dataPage->AddField(u"surname", false, false);
    dataPage->AddField(u"address", true, true);
    builder->AddPage(u"visa")->AddField(u"stamp", false, true);
    builder->AddGenerator(u"Image.Analysis.IDReader.FindTextGenerator");
    const CPtr<CDocumentModel> passport = builder->Build(u"passport", DK_PassportSpread);
    const BObj::CArray<Zentrope::Geometry::CFPolygon> surname{rect(0.1, 0.1, 0.5, 0.2), rect(0.12, 0.11, 0.52, 0.21)};
    // 0.88 appears nowhere else among the corners, so the search for its bytes below hits a point
    // of this polygon.
    const BObj::CArray<Zentrope::Geometry::CFPolygon> address{rect(0.1, 0.5, 0.9, 0.8), rect(0.1, 0.52, 0.88, 0.8)};
    // The fields have the numbers 2, 3 and 4 in the order in which they were added, counted
    // through both pages. Each of the first two is trained with its own samples first and the
    // other field's second.
    TrainFieldLocation(surname, address, 2, *passport->GetField(2));
    TrainFieldLocation(address, surname, 2, *passport->GetField(3));
    TrainFieldLocation({rect(0.3, 0.3, 0.7, 0.7)}, {}, 1, *passport->GetField(4));

    const auto cardBuilder = BObj::CreateObject<IDocumentModelBuilder>(u"Image.Analysis.IDReader.DocumentModelBuilder");
    cardBuilder->AddPage(u"front")->AddField(u"number", false, false);
    // The card gets the same generator but no training, so its field has the state that Build
    // leaves.
    cardBuilder->AddGenerator(u"Image.Analysis.IDReader.FindTextGenerator");
    const CPtr<CDocumentModel> card = cardBuilder->Build(u"card", DK_Card);

    // A field polygon point far off the page, which the convex-polygon
    // algorithms of the location features cannot take.
    Regression("id_document_model", "point-off-the-page", Replaced(Stored(passport.Ptr()), RawBytes(0.88), RawBytes(1e200)));
    for(const auto& [name, model] : {std::pair{"passport", passport}, std::pair{"card", card}}) {
        Seed("id_document_model", name, Stored(model.Ptr()));
        Seed("archive", std::string("id-document-") + name, Stored(model.Ptr()));
    }
    Dictionary("id_document_model", {StoredName("Image.Analysis.IDReader.DocumentModel.Internal"),
        StoredName("Image.Analysis.IDReader.PageModel.Internal"), StoredName("Image.Analysis.IDReader.FieldModel.Internal"),
        std::string("\xFF\xFF\xFF\xFF", 4), std::string("\x00\x00\x80\x7F", 4)});
}


// The machine-learning classifier's data: one-versus-all linear and SVM
// models of three classes in the current form and the two older ones (the
// model by external name; version 0 without the class score count), and data
// without a model.
void MLClassifierData()
{
    using Image::IDReader::CMLHypothesesClassifierData;
    // The learners are kept as objects because the one-versus-all training works with a base
    // learner that has to outlive the call.
    VexML::CLinear linear(VexML::CLinear::CParams{});
    VexML::CSvm svm(VexML::CSvm::CParams{});
    const CPtr<VexML::IModel> models[] = {VexML::COneVersusAll(linear).Train(*GridProblem(3)),
        VexML::COneVersusAll(svm).Train(*GridProblem(3))};
    const char* names[] = {"linear", "svm"};
    const std::string className = "Image.Analysis.IDReader.MlHypothesesClassifierData";
    for(int m = 0; m < 2; ++m) {
        const CPtr<CMLHypothesesClassifierData> data(new CMLHypothesesClassifierData);
        data->Model = models[m];
        // The kinds are numbers within the ranges the target checks. The data's constructor values
        // are replaced as a whole, not extended.
        data->LocationFeatureKinds = {0, 1, 2, 3, 4, 5};
        data->GeometryFeatureKinds = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        data->ClassScoreCount = 0;
        Seed("ml_classifier_data", names[m], Stored(data.Ptr()));
        Seed("archive", std::string("ml-classifier-data-") + names[m], Stored(data.Ptr()));
        // The older versions cannot be made by the class, so their fields are written by hand:
        // class name, version, the model's external name, its data and the feature kinds.
        for(const int version : {0, 1}) {
            BObj::CMemoryFile file;
            {
                BObj::CArchive archive(file, BObj::CArchive::Storing);
                archive << BObj::CString(className);
                archive.SerializeVersion(version);
                // A reference to the object, so that typeid below sees the model's real class and
                // not the pointer's type.
                const VexML::IModel& model = *models[m];
                archive.WriteExternalName(BObj::CString(VexML::GetModelName(typeid(model))).CreateUnicodeString());
                models[m]->Serialize(archive);
                // Two lists, each with its count in front: the two kinds 5 and 0, then the single
                // kind 3.
                archive << 2 << 5 << 0 << 1 << 3;
                if(version == 1) {
                    // -1 is the lowest class score count that the target accepts from a loaded
                    // object, so this seed stands at the edge of the range.
                    archive << -1;
                }
            }
            Seed("ml_classifier_data", std::string(names[m]) + "-v" + std::to_string(version),
                TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength()));
        }
    }
    const CPtr<CMLHypothesesClassifierData> empty(new CMLHypothesesClassifierData);
    Seed("ml_classifier_data", "no-model", Stored(empty.Ptr()));
    std::set<std::string> entries{StoredName(className), std::string("\xFF\xFF\xFF\xFF", 4),
        std::string("\x09\x00\x00\x00", 4)};
    for(const std::string& name : VexML::GetRegisteredModelNames()) {
        entries.insert(StoredName(name));
    }
    Dictionary("ml_classifier_data", entries);
}

} // namespace

// --- Logo patterns ---

// A BRISK pattern of two points and a SIFT pattern of one, each with a small
// gray picture; the regressions hold a point count beyond the bytes and one of 0.
void LogoPatterns()
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> picture;
    services->CreateFilledGrayImage(picture, 6, 4, 0, 90);
    // The type decides the descriptor: 0 gives 64 bytes with 512 bits, anything else 128 floats.
    // The descriptor's kind has to fit the feature type set on the pattern.
    const auto pattern = [&](int type, int count) {
        BObj::CArray<CFeaturePointWithDescriptor> points;
        for(int i = 0; i < count; ++i) {
            const CPtr<Image::CPointDescriptor> descriptor(new Image::CPointDescriptor);
            if(type == 0) {
                // The byte differs by the point's number, so the two points of the first pattern
                // have different descriptors.
                const std::vector<BObj::BYTE> bits(64, static_cast<BObj::BYTE>(0x35 + i));
                descriptor->SetBinary(bits.data(), 64, 512);
            } else {
                // 0.0883883 is about 1 divided by the square root of 128, so the 128 equal values
                // form a vector of length 1.
                const std::vector<float> values(128, 0.0883883f);
                descriptor->SetFloat(values.data(), 128);
            }
            CFeaturePoint point;
            point.Position = Image::CFloatPoint{1.5 + i, 2.0};
            point.Size = 7;
            point.Angle = 0.5;
            points.Add({point, descriptor});
        }
        const CPtr<Image::CLogoPattern> made(new Image::CLogoPattern);
        made->SetFeatureType(type);
        made->SetName(u"logo");
        made->SetFeaturePoints(points);
        // The picture is one object that the patterns share; it is made once, before the lambda.
        made->SetImage(picture.Ptr());
        return made;
    };
    const TBytes brisk = Stored(pattern(0, 2).Ptr());
    Seed("logo_pattern", "brisk", brisk);
    Seed("logo_pattern", "sift", Stored(pattern(1, 1).Ptr()));
    Seed("archive", "logo-pattern", brisk);
    // The pattern has two points, and the int 2 is found as four bytes at its first occurrence.
    // The new count has the same size, so the points' data stay in place behind it.
    Regression("logo_pattern", "count-beyond-the-bytes", Replaced(brisk, RawBytes(2), RawBytes(0x7FFFFFFF)));
    Regression("logo_pattern", "no-point", Replaced(brisk, RawBytes(2), RawBytes(0)));
    Dictionary("logo_pattern", {StoredName("Image.Analysis.LogoPattern"), std::string("\xFF\xFF\xFF\xFF", 4)});
}

// --- Quality features estimators (".imodel" files of the quality assessment) ---

// An estimator's own form of a version: thresholds (one before version 1),
// feature indexes, the model (by external name before version 2), settings.
TBytes QualityEstimator(int version, BObj::IObject* model, const char16_t* externalName)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.SerializeVersion(version);
        // Versions 1 and 2 have a list of three thresholds, and version 0 a single number without
        // a count. With three thresholds the target also asks for verdicts.
        if(version >= 1) {
            archive << BObj::CArray<float>{0.8f, 0.5f, 0.2f};
        } else {
            archive << 0.4f;
        }
        // Two features, matching the two that the grid models are trained on. With more indexes
        // than features the model would refuse the vector.
        archive << BObj::CArray<int>{Image::BQF_Perimeter, Image::BQF_TextBlocksRatio};
        if(version == Image::CQualityFeaturesEstimator::CurrentVersion) {
            // SerializeModel takes a pointer variable, as it can also load into one, so the raw
            // pointer is put into one here. It shares the object with the caller.
            CPtr<BObj::IObject> held(model);
            VexML::SerializeModel(archive, held);
        } else {
            // The older versions name the model by the given external name and have its data
            // behind it. The name has to belong to the class of `model`, and a null name is right
            // only for the current version.
            archive.WriteExternalName(externalName);
            model->Serialize(archive);
        }
        archive << 32 << 50 << 60;
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

void QualityEstimators()
{
    VexML::CGradientBoost::CParams boost;
    boost.IterationsCount = 3;
    boost.MaxTreeDepth = 2;
    VexML::CMemoryRegressionProblem values(2);
    const CPtr<VexML::CMemoryProblem> grid = GridProblem(2);
    for(int i = 0; i < grid->GetVectorCount(); ++i) {
        const VexML::CFloatVectorDesc row = grid->GetMatrix().GetRow(i);
        // Learns x - y from the grid's points, which takes both signs.
        values.Add(row, 1.0, row.GetValue(0) - row.GetValue(1));
    }
    const CPtr<VexML::IRegressionModel> regression = VexML::CGradientBoost(boost).TrainRegression(values);
    const CPtr<VexML::IModel> classifier = VexML::CLinear(VexML::CLinear::CParams{}).Train(*grid);
    // The null goes in the place of the external name, which this version does not write.
    Seed("quality_estimator", "page-regression", QualityEstimator(2, regression.Ptr(), nullptr));
    Seed("quality_estimator", "block-classifier", QualityEstimator(2, classifier.Ptr(), nullptr));
    Seed("quality_estimator", "version-1", QualityEstimator(1, classifier.Ptr(), u"VexML.LinearBinaryModel"));
    Seed("quality_estimator", "version-0",
        QualityEstimator(0, regression.Ptr(), u"VexML.GradientBoostRegressionModel"));
}

// The identity-card classifier's centres (of a network of 4 features, behind
// the selector byte 6) and feature samples (selector 1): a sample of one TARF
// feature of the extractor's descriptors and a sample without features.
void IdentityCardClasses()
{
    std::vector<VexML::CClusterCenter> centers;
    for(const float shift : {0.0f, 0.75f}) {
        VexML::CFloatVector mean(4);
        for(int i = 0; i < 4; ++i) {
            // The shift tells the two centres apart: 0, 0.5, 1, 1.5 for the first and -0.75,
            // -0.25, 0.25, 0.75 for the second.
            mean.SetAt(i, 0.5f * static_cast<float>(i) - shift);
        }
        centers.emplace_back(mean);
    }
    Seed("id_cards_classifier", "centers",
        SelectedStored(6, [&](BObj::CArchive& a) { Image::StoreCardClassCenters(a, centers); }));

    const std::vector<float> values(128, 0.125f);
    const CPtr<Image::CPointDescriptor> central(new Image::CPointDescriptor);
    central->SetFloat(values.data(), static_cast<int>(values.size()));
    // 64 equal bytes are the 512 bits of a neighbour's descriptor, while the central point has 128
    // floats. Both neighbours point to the same descriptor object and differ in position and
    // index.
    const std::vector<BObj::BYTE> bits(64, 0xA5);
    const CPtr<Image::CPointDescriptor> neighbour(new Image::CPointDescriptor);
    neighbour->SetBinary(bits.data(), static_cast<int>(bits.size()), 512);
    CTARFFeature feature;
    feature.CentralPoint = {CFeaturePoint{}, central};
    feature.CentralPoint.Point.Position = {120.0, 80.0};
    feature.SupportRadius = 15.0;
    feature.FirstNeighbour = {CFeaturePoint{}, neighbour};
    feature.FirstNeighbour.Point.Position = {110.0, 70.0};
    feature.FirstNeighbourIndex = 1;
    feature.SecondNeighbour = {CFeaturePoint{}, neighbour};
    feature.SecondNeighbour.Point.Position = {130.0, 72.0};
    feature.SecondNeighbourIndex = 2;
    // Version, two samples (one feature, none), both maps, corners, next number.
    const TBytes samples = SelectedStored(1, [&](BObj::CArchive& a) {
        a.SerializeVersion(0);
        a << 2 << 1;
        Image::StoreTARFFeature(a, feature);
        a << 0;
        // Two maps, each with its number of pairs in front. The first takes 0 to 0 and 2 to 1; the
        // second is its reverse, 0 to 0 and 1 to 2. They have to agree with each other.
        a << 2 << 0 << 0 << 2 << 1;
        a << 2 << 0 << 0 << 1 << 2;
        a << 2;
        // Two samples of four corners with two coordinates each, 16 numbers. The first is the
        // upright rectangle from (0, 0) to (99, 59), the second a slightly slanted one.
        for(const int v : {0, 0, 99, 0, 99, 59, 0, 59, 5, 5, 90, 8, 88, 60, 3, 57}) {
            a << v;
        }
        a << 2;
    });
    Seed("id_cards_classifier", "samples", samples);
}

// --- Thumbnail classifiers ---

// Both parameter objects, a pattern of two classes (one of two thumbnails,
// one empty) and the same pattern with a skipped class slot.
void ThumbnailClassifiers()
{
    const CPtr<Image::CThumbnailImageClassificationParams> classification(
        new Image::CThumbnailImageClassificationParams);
    classification->SetAlignmentMode(Image::TAM_FullSize);
    classification->SetUseRotations(true);
    Seed("archive", "thumbnail-classification-params", Stored(classification.Ptr()));
    const CPtr<Image::CThumbnailImageClassifierTrainingParams> training(
        new Image::CThumbnailImageClassifierTrainingParams);
    training->SetThumbnailParams({1, 40, 30, 6});
    training->SetMaxThumbnailsPerClass(3);
    Seed("archive", "thumbnail-training-params", Stored(training.Ptr()));

    // Has the same four parameters as the pattern made below, so that the masks fit the pattern's
    // thumbnails.
    const Image::CThumbnailImageProcessor processor({0, 12, 12, 3});
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    const CPtr<Image::CThumbnailImageClassifierPattern> pattern(
        new Image::CThumbnailImageClassifierPattern(Image::CThumbnailParams{0, 12, 12, 3}));
    auto* filled = new Image::CThumbnailClassEntry;
    // The entry is added first and filled afterwards through the pointer. This works because the
    // list keeps the object itself, and it also takes over its ownership.
    pattern->GetClasses().Add(filled);
    filled->ClassId = 7;
    for(const int value : {0, 180}) {
        CPtr<Image::IImage> gray;
        services->CreateFilledGrayImage(gray, 8, 12, 3, value);
        // A mask is built from the very image it goes with, so the sizes of both agree.
        filled->Thumbnails.Add(new Image::CThumbnailImage(gray.Ptr(), processor.BuildMask(gray.Ptr()).Ptr()));
    }
    auto* empty = new Image::CThumbnailClassEntry;
    pattern->GetClasses().Add(empty);
    // The number is negative and unlike any other in the pattern, which helps the byte search
    // below to find this entry.
    empty->ClassId = -4;
    const TBytes stored = Stored(pattern.Ptr());
    Seed("archive", "thumbnail-classifier-pattern", stored);
    Seed("page_layout_pattern", "two-classes", stored);
    // A pattern of the page the target classifies, with the default
    // thumbnails, in the host's checked form.
    const Image::CThumbnailImageProcessor pageProcessor({});
    const CPtr<Image::CThumbnailImageClassifierPattern> ofPage(
        new Image::CThumbnailImageClassifierPattern(Image::CThumbnailParams{}));
    auto* pageEntry = new Image::CThumbnailClassEntry;
    ofPage->GetClasses().Add(pageEntry);
    pageEntry->ClassId = 3;
    // The thumbnail is made from the page that the target draws for itself, so the classification
    // has a class that really matches.
    pageEntry->Thumbnails.Add(pageProcessor.BuildThumbnail(Fuzz::BlackWhitePage().Ptr()));
    Seed("page_layout_pattern", "the-page-checked", Checked(ofPage.Ptr()));
    Dictionary("page_layout_pattern",
        {StoredName("Image.ThumbnailImageClassifierPattern"), std::string("OBJSUM01"), std::string("\xFF\xFF\xFF\xFF", 4)});
    // The second slot's index 1 stored as 2, ahead of its place.
    const TBytes emptyEntry = TestSupport::Joined({TBytes{1}, Ints({-4, 0})});
    // The pattern takes the slot's index together with the whole entry behind it, 13 bytes, since
    // an index of 1 alone would be found in many places.
    Regression("archive", "thumbnail-classifier-pattern-skipped-slot",
        Replaced(stored, TestSupport::Joined({Ints({1}), emptyEntry}), TestSupport::Joined({Ints({2}), emptyEntry})));
}

// Whole stored index folders as the folder targets read them: the database
// of an on-disk LSH index of two tables (sorted, and unsorted with its SQL
// indexes), a TARF index folder of four catalogued images over such tables,
// and a geometric-hash folder of two images. Every file but the last goes
// after its 4-byte length.
void IndexFolders()
{
    const fs::path root = fs::temp_directory_path() / ("ia-fuzz-folders-" + std::to_string(getpid()));
    // Clears what a stopped run with the same process number may have left, because the folders
    // below are filled on the assumption that they are empty.
    fs::remove_all(root);
    const auto path = [](const fs::path& p) { return BObj::CUnicodeString(BObj::Utf8ToUtf16(p.string())); };
    const auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto files = [&](const fs::path& folder, std::initializer_list<const char*> names) {
        TBytes bytes;
        // Counts down to 0 at the last name. With three names the first two get a length, and the
        // last one runs to the end of the input.
        std::size_t left = names.size();
        for(const char* name : names) {
            const TBytes file = read(folder / name);
            if(--left > 0) {
                // Fixed to 32 bits and written with the low byte first, whatever size_t is on the
                // platform.
                const auto length = static_cast<std::uint32_t>(file.size());
                for(int b = 0; b < 4; ++b) {
                    bytes.push_back(static_cast<BObj::BYTE>(length >> (8 * b)));
                }
            }
            bytes.insert(bytes.end(), file.begin(), file.end());
        }
        return bytes;
    };
    // 40 items of four images, keys shared between items so that tables pair.
    const auto lshFolder = [&](const std::string& name, Image::IInvertedLshMatchIndexParams* params, bool sort) {
        const fs::path folder = root / name;
        fs::create_directories(folder);
        const CPtr<Image::CInvertedLSHMatchIndexWithBTrees> index(new Image::CInvertedLSHMatchIndexWithBTrees);
        // The index writes its files into the folder, so the folder has to exist before.
        index->Create(params, path(folder));
        BObj::CArray<Image::CInvertedLshIndexItem> items;
        for(int i = 0; i < 40; ++i) {
            Image::CInvertedLshIndexItem item;
            // The image number, 1 to 4, lies above bit 32; below it are two numbers at bits 20 and
            // 8. For i = 5 these are image 2, 135 and 105. Up to i = 39 they reach 373 and 275,
            // below the 4096 that twelve bits hold, so the fields do not run into each other.
            item.Id = (static_cast<std::int64_t>(1 + i % 4) << 32) | ((100 + 7 * i) << 20) | ((80 + 5 * i) << 8);
            item.AuxData = i % 5;
            for(int t = 0; t < params->GetTablesCount(); ++t) {
                // Words within every seed vocabulary (of at least three words).
                item.HashKeys.Add(static_cast<std::uint64_t>((i / 4 + t) % 3));
            }
            items.Add(item);
        }
        // The items go in before sorting or indexing, as either step works on the tables as filled
        // by then.
        index->Add(items, nullptr);
        if(sort) {
            index->SortTables(nullptr);
        } else {
            index->BuildIndex(nullptr);
        }
        // The files are read as soon as this returns, so the database has to be closed and written
        // out.
        index->Close();
        return folder;
    };
    const CPtr<Image::IInvertedLshMatchIndexParams> twoTables(new Image::CInvertedLshMatchIndexParams(2, 32, 32));
    const TBytes sortedDatabase = read(lshFolder("sorted", twoTables.Ptr(), true) / "inverted_lsh_index.dat");
    Seed("lsh_index_database", "sorted", TestSupport::Joined({{1}, sortedDatabase}));
    // A header of a newer schema format (the big-endian number at byte 44): no database of ours.
    TBytes newer = sortedDatabase;
    // The number takes the bytes 44 to 47, the highest first, so byte 47 alone makes it 9.
    newer[47] = 9;
    Regression("lsh_index_database", "newer-schema-format", TestSupport::Joined({{1}, newer}));
    Seed("lsh_index_database", "indexed",
         TestSupport::Joined({{0}, read(lshFolder("indexed", twoTables.Ptr(), false) / "inverted_lsh_index.dat")}));
    Dictionary("lsh_index_database", {"SQLite format 3", "CREATE TABLE", "CREATE INDEX", "InvertedTable_0",
                                      "Sorted_InvertedTable_1", "InvertedIndex_0", "hashKey", "aux"});

    CPtr<Image::CTARFDescriptorsHashKeys> keys(new Image::CTARFDescriptorsHashKeys);
    {
        // Uses the keys TarfHashKeys left behind. Without that earlier call the vector would be
        // empty and there would be nothing to load.
        BObj::CMemoryFile in(tarfKindZeroKeys.data(), static_cast<int>(tarfKindZeroKeys.size()));
        BObj::CArchive archive(in, BObj::CArchive::Loading);
        keys->Serialize(archive);
    }
    for(const bool sort : {true, false}) {
        // The parameters come from the loaded keys, so the index has as many tables as the keys
        // produce.
        const fs::path folder = lshFolder(sort ? "tarf-sorted" : "tarf-indexed", keys->GetIndexParams().Ptr(), sort);
        const auto params = BObj::CreateObject<BObj::IObject>(u"Image.Analysis.TARFDetectorParams");
        Image::StoreIndexFile(path(folder / "tarfDetectorParams.dat"), *params);
        WriteBytes(folder / "tarfHashKeys.dat", tarfKindZeroKeys.data(), tarfKindZeroKeys.size());
        Image::CImageCatalogue catalogue;
        // The numbers 1 to 4 are the image numbers in the item ids, so a hit in the tables leads
        // to a catalogued image.
        for(int image = 1; image <= 4; ++image) {
            catalogue.AddImageWithoutIdentity(image, BObj::Sprintf(u"image-%d", image));
        }
        catalogue.Store(path(folder), Image::TarfIndexCatalogueFiles);
        {
            // The extents of images 1 and 2 (version, count, then index, width, height, points).
            BObj::CFile file(path(folder / "imagesExtents.dat"), BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            archive.SerializeVersion(1);
            archive << 2 << 1 << 320 << 240 << 2 << 2 << 200 << 100 << 2;
        }
        // The order of the names is the order in which the target takes the files apart, and the
        // database comes last because it has no length in front.
        Seed("tarf_index_folder", sort ? "sorted" : "indexed",
             files(folder, {"tarfDetectorParams.dat", "tarfHashKeys.dat", "imagesStringIds.dat", "imagesHashesIds.dat",
                            "imagesExtents.dat", "aux_inv.dat", "inverted_lsh_index.dat"}));
        if(sort) {
            // A stored key of words beyond the vocabulary.
            {
                // The database closes at the end of this block, before the files are read again.
                // The change is made after the seed of the same folder has been taken, so the seed
                // does not have it.
                Image::CSQLiteDatabase database(path(folder / "inverted_lsh_index.dat"));
                Image::ExecuteSQLiteCommand(u"UPDATE Sorted_InvertedTable_0 SET hashKey = 1023 WHERE rowid = 1",
                                            database.Handle());
            }
            Regression("tarf_index_folder", "key-beyond-the-vocabulary",
                       files(folder, {"tarfDetectorParams.dat", "tarfHashKeys.dat", "imagesStringIds.dat",
                                      "imagesHashesIds.dat", "imagesExtents.dat", "aux_inv.dat",
                                      "inverted_lsh_index.dat"}));
        }
    }
    {
        // A manifest of the two files the manifest target writes beside it.
        const fs::path folder = root / "manifest";
        fs::create_directories(folder);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the manifest is written.
        std::ofstream(folder / "first.dat", std::ios::binary) << "first file";
        std::ofstream(folder / "second.dat", std::ios::binary) << "the second file";
        Image::WriteIndexManifest(path(folder), u"kind", {u"first.dat", u"second.dat"});
        Seed("index_manifest", "two-files", read(folder / "indexManifest.dat"));
        // Writes over the manifest in the same folder; the first one has been read by then.
        Image::WriteIndexManifest(path(folder), u"other kind", {u"first.dat"});
        Seed("index_manifest", "another-kind", read(folder / "indexManifest.dat"));
        Dictionary("index_manifest", {"first.dat", "second.dat", "kind"});
    }

    const fs::path geometric = root / "geometric";
    fs::create_directories(geometric);
    Image::CGeometricHashSearchIndex search;
    search.Initialize(17);
    for(int image = 0; image < 2; ++image) {
        BObj::CArray<Image::CGeometricHashDescriptor> descriptors;
        for(int d = 0; d < 4; ++d) {
            Image::CGeometricHashDescriptor descriptor;
            descriptor.Centre = BObj::CPoint(10 * d, 7 * image);
            BObj::CArray<BObj::BYTE> key;
            for(int b = 0; b < 8; ++b) {
                // The key does not depend on the image, so both images have the same four keys and
                // differ only in their centres.
                key.Add(static_cast<BObj::BYTE>((d * 31 + b) & 0x0F));
            }
            descriptor.Keys.Add(key);
            descriptors.Add(descriptor);
        }
        search.AddImage(descriptors, image);
    }
    Image::StoreIndexFile(path(geometric / "geometricHashKeys.dat"), search);
    Image::CImageCatalogue catalogue;
    // The numbers 0 and 1 are the ones under which the images were added to the search index.
    catalogue.AddImageWithoutIdentity(0, u"first");
    catalogue.AddImageWithoutIdentity(1, u"second");
    catalogue.Store(path(geometric), Image::GeometricHashIndexCatalogueFiles);
    Seed("geometric_hash_index_folder", "two-images",
         files(geometric, {"geometricHashKeys.dat", "imagesStringIds.dat", "imagesHashesIds.dat"}));
    // Everything needed has been copied into the seeds, so the folders can go.
    fs::remove_all(root);
}

// Train-id markup texts: a page and fields of a two-page model, a one-page
// model without page lines, and lines the reader refuses.
void IDMarkups()
{
    // Pages count byte, then the image's width and height less one (little-endian 16-bit).
    const auto input = [](int pages, int width, int height, const std::string& text) {
        // The sides are stored less one, so that two bytes cover 1 to 65536. 640 is stored as 639,
        // the bytes 7F 02, and 480 as 479, the bytes DF 01.
        TBytes bytes{static_cast<BObj::BYTE>(pages - 1), static_cast<BObj::BYTE>((width - 1) & 0xFF),
                     static_cast<BObj::BYTE>((width - 1) >> 8), static_cast<BObj::BYTE>((height - 1) & 0xFF),
                     static_cast<BObj::BYTE>((height - 1) >> 8)};
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    };
    // The lines have a comment, a name with spaces, an empty line and both kinds of line end, all
    // of which the reader has to cope with in one text.
    Seed("id_markup", "two-pages",
         input(2, 640, 480,
               "# front and back\npage 0 10 10 300 12 298 200 12 198\npage 1 320 10 630 10 630 200 320 200\n"
               "field name 0 20 20 120 40\nfield date of birth 0 20 50 150 70\r\n\nfield number 1 330 20 400 40\n"));
    Seed("id_markup", "one-page-whole-image", input(1, 200, 100, "field name 0 0 0 200 100\n"));
    // A page given with a wrong shape, a field with letters for numbers and a line with an unknown
    // word.
    Seed("id_markup", "refused", input(3, 50, 50, "page 2 0 0 50 0 0 50 50 50\nfield issued 2 a b c d\nword\n"));
    Dictionary("id_markup", {"page ", "field ", "name", "date of birth", "number", "issued", "#", "\r\n", " 0 ", "\t"});
}

// Make-id-model descriptions: a card, a passport spread with every field
// kind, and ones the reader refuses (an unknown generator, a field name
// given twice).
void IDModelDescriptions()
{
    // The first field has no kind and the second has one, so both the default and a given kind are
    // covered.
    Seed("id_model_description", "card",
         std::string("document: Card\nkind: card\ngenerators:\n  - Gen.A\npages:\n  - name: front\n"
                     "    fields:\n      - name: surname\n      - name: number\n        kind: line\n"));
    Seed("id_model_description", "passport",
         std::string("document: Spread\nkind: passport\ngenerators: [Gen.A, Gen.B]\npages:\n"
                     "  - name: left\n    fields:\n      - {name: issued, kind: words}\n"
                     "  - name: right\n    fields:\n      - {name: address, kind: lines}\n"));
    Seed("id_model_description", "refused",
         std::string("document: X\nkind: card\ngenerators: [Gen.C]\npages:\n  - name: p\n    fields:\n"
                     "      - name: a\n      - name: a\n"));
    Dictionary("id_model_description", {"document:", "kind:", "card", "passport", "generators:", "Gen.A", "Gen.B",
                                        "pages:", "name:", "fields:", "line", "lines", "words", "- "});
}

int main(int argc, char** argv)
{
    // A wrong number of arguments ends with status 2 before anything is written; errors while
    // generating end with 1.
    if(argc != 4) {
        std::fprintf(stderr, "usage: %s <corpus folder> <dictionary folder> <regressions folder>\n", argv[0]);
        return 2;
    }
    corpusRoot = argv[1];
    dictionaryRoot = argv[2];
    regressionRoot = argv[3];
    try {
        // The order is free except for one pair: TarfHashKeys has to run before IndexFolders,
        // which reads the keys it keeps.
        ArchivesAndConverters();
        DetectedObjects();
        AssessmentMetaparams();
        CnnModels();
        ClassicModels();
        CnnClassifierModels();
        ClassifierPatterns();
        QualityEstimators();
        EncodersAndTransformers();
        ImageFiles();
        ExifBlocks();
        ImageArchives();
        FeatureArchives();
        LshIndexStates();
        VisualWords();
        HashKeys();
        TarfHashKeys();
        GeometricHashKeys();
        DescriptorChunks();
        ImageCatalogues();
        GistisIndexes();
        IndexFolders();
        IDMarkups();
        IDModelDescriptions();
        IDDocumentModels();
        LogoPatterns();
        Texts();
        YamlAndPackages();
        IdentityDocuments();
        PassportCropHypotheses();
        OfficialDocuments();
        FixedForms();
        LegacyTrainingResults();
        IdentityCardClasses();
        TrainableClassifiers();
        MLClassifierData();
        ThumbnailClassifiers();
    } catch(const std::exception& e) {
        // The files written up to here stay, so after an error the folders may be incomplete.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
