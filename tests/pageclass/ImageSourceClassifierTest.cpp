// The image source classifier: the judges' decisions, the network's inputs,
// the cascade as the debug operations steer it, and whole runs with the
// small models of SourceTestModels.h on rendered pages, synthetic photos and
// camera files.
#include "ExifTestFiles.h"
#include "SourceTestModels.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "pageclass/ImageSourceClassifier.h"
#include "features/ImageToGray.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using BObj::CPtr;
using Image::CImageSourceClassificationResult;
using Image::IImage;
using Image::TImageSource;
using SourceTest::CModelFolder;

constexpr TImageSource Photo = TImageSource::Photo;
constexpr TImageSource Scan = TImageSource::Scan;
constexpr TImageSource Digital = TImageSource::Digital;
constexpr TImageSource Undefined = TImageSource::Undefined;
// A verdict of the digital step that the cascade turns into Scan, see CascadeRunsTheJudgesInTurn.
constexpr TImageSource Unconfirmed = Image::UnconfirmedDigital;

void ExpectResult(const CImageSourceClassificationResult& result, TImageSource source, float confidence,
                  bool isExifBased)
{
    // Compared as int so that a mismatch is printed as plain numbers; the enumeration is scoped
    // and does not convert by itself.
    EXPECT_EQ(static_cast<int>(result.Source), static_cast<int>(source));
    EXPECT_FLOAT_EQ(result.Confidence, confidence);
    EXPECT_EQ(result.IsExifBased, isExifBased);
}

// The preferred class is set apart from the probabilities, so a test can pair class 2 with a
// distribution whose largest value is at class 1.
VexML::CClassificationResult ModelAnswer(int preferred, std::vector<double> probabilities)
{
    VexML::CClassificationResult result;
    result.PreferredClass = preferred;
    for(const double probability : probabilities) {
        result.Probabilities.Add(VexML::CClassificationProbability(probability));
    }
    return result;
}

CPtr<Image::CImageSourceClassifier> CreateClassifier()
{
    const auto created = BObj::CreateObject<Image::IImageSourceClassifier>(Image::ImageSourceClassifierClassName);
    // The factory returns the interface, while the tests of single steps call members of the class
    // itself, such as CreateCnnInputImages.
    const auto classifier = dynamic_cast<Image::CImageSourceClassifier*>(created.Ptr());
    EXPECT_NE(classifier, nullptr);
    // The returned pointer takes its own reference before created goes out of scope and drops the
    // one it holds.
    return classifier;
}

TEST(ImageSourceClassifier, SourceNames)
{
    EXPECT_STREQ(Image::ImageSourceName(Photo), "Photo");
    EXPECT_STREQ(Image::ImageSourceName(Scan), "Scan");
    EXPECT_STREQ(Image::ImageSourceName(Digital), "Digital");
    EXPECT_STREQ(Image::ImageSourceName(Undefined), "Undefined");
    // The unconfirmed value has no name, so a caller that prints names has to be ready for a null
    // pointer.
    EXPECT_EQ(Image::ImageSourceName(Unconfirmed), nullptr);
}

TEST(ImageSourceClassifier, JudgesDecideAtTheirMinimumConfidences)
{
    const float exifMinimum = 0.96265f;
    // The closest float under the minimum. The first two cases thus differ by a single float step
    // and fix the comparison as "at least", not "greater than".
    const float belowExifMinimum = std::nextafter(exifMinimum, 0.0f);
    struct CCase {
        VexML::CClassificationResult Answer;
        TImageSource Source;
        float Confidence;
        bool IsExifBased;
    };
    // An undecided answer keeps the probability of the preferred class as its confidence but is
    // not marked as based on EXIF: {0.4, 0.6} with class 1 gives Undefined with 0.6.
    const CCase exifCases[] = {
        {ModelAnswer(0, {exifMinimum, 1 - exifMinimum}), Photo, exifMinimum, true},
        {ModelAnswer(0, {belowExifMinimum, 1 - belowExifMinimum}), Undefined, belowExifMinimum, false},
        {ModelAnswer(1, {0.01, 0.99}), Scan, 0.99f, true},
        // Any class but 0 is a scan.
        {ModelAnswer(2, {0.01, 0.01, 0.98}), Scan, 0.98f, true},
        {ModelAnswer(1, {0.4, 0.6}), Undefined, 0.6f, false},
    };
    for(const CCase& c : exifCases) {
        SCOPED_TRACE(c.Confidence);
        ExpectResult(Image::DecideExifSource(c.Answer), c.Source, c.Confidence, c.IsExifBased);
    }
    // The confidence of the digital step is always the probability of class 1.
    const CCase digitalCases[] = {
        {ModelAnswer(1, {0.01, 0.99}), Digital, 0.99f, false},
        {ModelAnswer(1, {0.0101, 0.9899}), Unconfirmed, 0.9899f, false},
        {ModelAnswer(0, {0.7, 0.3}), Unconfirmed, 0.3f, false},
        {ModelAnswer(2, {0.0, 0.995, 0.005}), Unconfirmed, 0.995f, false},
    };
    // Digital needs both class 1 as the preferred one and a probability of at least 0.99. The last
    // case has 0.995 for class 1 but prefers class 2, so it stays unconfirmed.
    for(const CCase& c : digitalCases) {
        SCOPED_TRACE(c.Confidence);
        ExpectResult(Image::DecideDigitalSource(c.Answer), c.Source, c.Confidence, c.IsExifBased);
    }
}

TEST(ImageSourceClassifier, NetworkVerdictTakesTheFirstLargestAndDoubtsWeakPhotos)
{
    struct CCase {
        Image::CSourceNetworkProbabilities Probabilities;
        TImageSource Source;
        float Confidence;
    };
    // The order is photo, scan, digital. A winning photo under 0.9 becomes a scan but keeps its
    // own probability: {0.89, 0.1, 0.01} gives Scan with 0.89, not with 0.1.
    const CCase cases[] = {
        {{0.95f, 0.03f, 0.02f}, Photo, 0.95f},
        {{0.9f, 0.05f, 0.05f}, Photo, 0.9f},
        {{0.89f, 0.1f, 0.01f}, Scan, 0.89f},
        {{0.1f, 0.2f, 0.7f}, Digital, 0.7f},
        // Ties: Scan before Digital; Photo before Scan, then made a scan as a weak photo.
        {{0.2f, 0.4f, 0.4f}, Scan, 0.4f},
        {{0.45f, 0.45f, 0.1f}, Scan, 0.45f},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Confidence);
        ExpectResult(Image::DecideNetworkSource(c.Probabilities), c.Source, c.Confidence, false);
    }
}

TEST(ImageSourceClassifier, CropTable)
{
    // 302 x 240: T = 100, U = 80, T2 = 50, U2 = 40, W2 = 151, H2 = 120; the
    // right sixth's crops sit at 2T + T2 = 250, not at 5W/6 = 251.
    const int lefts[] = {84, 184, 84, 184, 34, 234, 34, 234, 135, 135};
    // Each entry is the centre of a crop less 16, half its side of 32. Across, 100 - 16 = 84, 200
    // - 16 = 184, 50 - 16 = 34, 250 - 16 = 234 and 151 - 16 = 135; down, 80 - 16 = 64, 160 - 16 =
    // 144, 40 - 16 = 24, 200 - 16 = 184 and 120 - 16 = 104.
    const int tops[] = {64, 64, 144, 144, 24, 24, 184, 184, 104, 24};
    const auto rects = Image::SourceClassifierCropRects(302, 240);
    for(std::size_t i = 0; i < rects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rects[i], BObj::CRect(lefts[i], tops[i], lefts[i] + 32, tops[i] + 32));
    }
    // Every crop of an image the network step accepts lies inside it.
    const std::pair<int, int> sizes[] = {{224, 224}, {225, 1000}, {1001, 333}, {226, 227}, {4000, 224}};
    // At the smallest width, 224, T = 74 and T2 = 37: the leftmost crop starts at 37 - 16 = 21 and
    // the rightmost ends at 2 * 74 + 37 + 16 = 201, inside the image.
    for(const auto& [width, height] : sizes) {
        for(const BObj::CRect& rect : Image::SourceClassifierCropRects(width, height)) {
            EXPECT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right <= width && rect.bottom <= height)
                << width << " x " << height << ": " << rect.left << ", " << rect.top;
        }
    }
}

TEST(ImageSourceClassifier, InputsAreTheStretchedImageAndCropsOfTheImageItself)
{
    const int width = 302;
    const int height = 240;
    // Neighbouring pixels differ in both directions, so a crop shifted by one pixel would not
    // match.
    const CPtr<IImage> image =
        TestSupport::MakeGrayImage(width, height, [](int x, int y) { return (x * 7 + y * 3) % 256; });
    const CPtr<Image::CImageSourceClassifier> classifier = CreateClassifier();
    EXPECT_EQ(classifier->GetCnnInputImageSize(), BObj::CSize(224, 224));
    EXPECT_EQ(classifier->GetCropSize(), BObj::CSize(32, 32));
    // Element 0 is the whole image stretched to 224 x 224 without keeping its proportions; the
    // crops follow from element 1 in the order of SourceClassifierCropRects.
    const Image::CSourceNetworkInputs inputs = classifier->CreateCnnInputImages(image.Ptr());
    EXPECT_EQ(inputs[0]->GetInfo()->GetWidth(), 224);
    EXPECT_EQ(inputs[0]->GetInfo()->GetHeight(), 224);
    std::vector<BObj::BYTE> source;
    Image::ReadGrayPixels(image.Ptr(), source);
    const auto rects = Image::SourceClassifierCropRects(width, height);
    for(std::size_t i = 0; i < rects.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<BObj::BYTE> crop;
        Image::ReadGrayPixels(inputs[i + 1].Ptr(), crop);
        ASSERT_EQ(crop.size(), 32u * 32u);
        std::vector<BObj::BYTE> expected;
        for(int y = rects[i].top; y < rects[i].bottom; ++y) {
            for(int x = rects[i].left; x < rects[i].right; ++x) {
                // The pixels are stored row by row without padding. They come from the original
                // image, so a crop cut from the stretched one would fail the comparison.
                expected.push_back(source[static_cast<std::size_t>(y * width + x)]);
            }
        }
        EXPECT_EQ(crop, expected);
    }
    // A black-and-white image is stretched as gray; its crops stay black and white.
    const std::vector<std::string> rows(240, std::string(150, '#') + std::string(152, '.'));
    // The rows are 150 + 152 = 302 pixels wide, so the crops lie where they did in the gray image.
    // Stretching can blend black and white into grays, whereas a crop only copies pixels and can
    // keep the kind.
    const Image::CSourceNetworkInputs bw =
        classifier->CreateCnnInputImages(TestSupport::MakeBlackWhiteImage(rows).Ptr());
    EXPECT_EQ(bw[0]->GetKind(), Image::IK_Gray);
    for(std::size_t i = 1; i < bw.size(); ++i) {
        EXPECT_EQ(bw[i]->GetKind(), Image::IK_BlackWhite);
    }
}

// The judges answer what the test sets and note their calls; the EXIF
// features and the network inputs may be replaced too.
class CSteeredClassifier : public Image::CImageSourceClassifier {
public:
    // A judge without a set value falls through to the real one, so a test can steer one step and
    // run the others with the stored models.
    std::optional<CImageSourceClassificationResult> Exif;
    std::optional<CImageSourceClassificationResult> Network;
    std::optional<CImageSourceClassificationResult> DigitalFeatures;
    std::optional<VexML::CFloatVector> ExifFeatures;
    // Null means that the image passed in is used.
    CPtr<IImage> NetworkInput;
    // Mutable because the overridden steps are const. The letters E, C and D pile up over all runs
    // of one object; nothing clears them.
    mutable std::string Calls;

    CImageSourceClassificationResult ClassifyByExif(IImage* image) const override
    {
        Calls += "E";
        // The base version is called by its qualified name, as a plain call would come back to
        // this override. It still asks the virtual CalculateExifFeatures, which is how the
        // features set by a test reach the real model.
        return Exif.has_value() ? *Exif : CImageSourceClassifier::ClassifyByExif(image);
    }
    VexML::CFloatVector CalculateExifFeatures(IImage* image) const override
    {
        return ExifFeatures.has_value() ? *ExifFeatures : CImageSourceClassifier::CalculateExifFeatures(image);
    }
    CImageSourceClassificationResult ClassifyByCnn(IImage* image) const override
    {
        Calls += "C";
        return Network.has_value() ? *Network : CImageSourceClassifier::ClassifyByCnn(image);
    }
    Image::CSourceNetworkInputs CreateCnnInputImages(IImage* image) const override
    {
        // Only the source image is swapped; the stretching and cropping remain those of the base
        // class.
        return CImageSourceClassifier::CreateCnnInputImages(NetworkInput != nullptr ? NetworkInput.Ptr() : image);
    }
    CImageSourceClassificationResult ClassifyByDigitalFeatures(IImage* image) const override
    {
        Calls += "D";
        return DigitalFeatures.has_value() ? *DigitalFeatures
                                           : CImageSourceClassifier::ClassifyByDigitalFeatures(image);
    }
};

TEST(ImageSourceClassifier, CascadeRunsTheJudgesInTurn)
{
    struct CCase {
        CImageSourceClassificationResult Exif;
        CImageSourceClassificationResult Network;
        CImageSourceClassificationResult DigitalFeatures;
        bool ExifOnly;
        CImageSourceClassificationResult Expected;
        const char* Calls;
    };
    // The outcome of an EXIF step that could not decide. With ExifOnly it is also the final
    // answer, returned unchanged.
    const CImageSourceClassificationResult undecided{Undefined, 0.6f, false};
    const CImageSourceClassificationResult digital{Digital, 0.97f, false};
    // Judges that should not be reached are given definite answers too, so consulting one by
    // mistake shows in the result as well as in Calls. Only a network verdict of Digital leads on
    // to the third judge; Photo and Undefined end the cascade there.
    const CCase cases[] = {
        {{Photo, 0.98f, true}, digital, {Digital, 1, false}, false, {Photo, 0.98f, true}, "E"},
        {{Scan, 0.97f, true}, digital, {Digital, 1, false}, false, {Scan, 0.97f, true}, "E"},
        {undecided, digital, {Digital, 1, false}, true, undecided, "E"},
        {undecided, {Photo, 0.93f, false}, {Digital, 1, false}, false, {Photo, 0.93f, false}, "EC"},
        {undecided, {Undefined, 1, false}, {Digital, 1, false}, false, {Undefined, 1, false}, "EC"},
        {undecided, digital, {Digital, 0.995f, false}, false, {Digital, 0.995f, false}, "ECD"},
        // Digital not confirmed: a scan, with the digital model's probability of class 1.
        {undecided, digital, {Unconfirmed, 0.3f, false}, false, {Scan, 0.3f, false}, "ECD"},
    };
    // All three judges are steered, so no model is needed. The image is far below the 224 pixels
    // the network step asks for, and still the cascade must reach that step: the size check
    // belongs inside it.
    const CPtr<IImage> image = TestSupport::MakeGrayImage(8, 8, [](int, int) { return 0; });
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Calls);
        // A new object for each case, so that Calls starts empty.
        const CPtr<CSteeredClassifier> classifier(new CSteeredClassifier);
        classifier->Exif = c.Exif;
        classifier->Network = c.Network;
        classifier->DigitalFeatures = c.DigitalFeatures;
        const Image::IImageSourceClassifier& cascade = *classifier;
        ExpectResult(cascade.Classify(image.Ptr(), c.ExifOnly), c.Expected.Source, c.Expected.Confidence,
                     c.Expected.IsExifBased);
        EXPECT_EQ(classifier->Calls, c.Calls);
    }
}

TEST(ImageSourceClassifier, OverriddenFeaturesAndInputsReachTheModels)
{
    CModelFolder models;
    // The real judges run on the replaced features and inputs here, so the models must be in
    // place.
    models.SaveAll();
    const CPtr<IImage> page = SourceTest::RenderedPage(400, 320, 5);
    const CPtr<CSteeredClassifier> classifier(new CSteeredClassifier);
    // Camera-tag features for a page without EXIF data: the EXIF model says photo.
    classifier->ExifFeatures = SourceTest::ExifVector({0, 4, 5, 12});
    const CImageSourceClassificationResult byExif = classifier->Classify(page.Ptr(), false);
    EXPECT_EQ(byExif.Source, Photo);
    EXPECT_TRUE(byExif.IsExifBased);
    EXPECT_GE(byExif.Confidence, 0.96265f);
    // The network shown a photo's inputs for the page.
    classifier->ExifFeatures.reset();
    classifier->NetworkInput = SourceTest::SyntheticPhoto(400, 320, 3);
    const CImageSourceClassificationResult byNetwork = classifier->Classify(page.Ptr(), false);
    EXPECT_EQ(byNetwork.Source, Photo);
    EXPECT_FALSE(byNetwork.IsExifBased);
    // Two runs so far: the first ended at the EXIF step ("E"), the second went on to the network
    // ("EC"). The verdict Photo needs no digital step.
    EXPECT_EQ(classifier->Calls, "EEC");
    // A network verdict of Digital for a photo: the digital model does not confirm it.
    classifier->NetworkInput.Release();
    // Fixes the network's verdict alone; the digital step runs its real model on the photo.
    classifier->Network = CImageSourceClassificationResult{Digital, 0.99f, false};
    const CImageSourceClassificationResult unconfirmed =
        classifier->Classify(SourceTest::SyntheticPhoto(400, 320, 4).Ptr(), false);
    EXPECT_EQ(unconfirmed.Source, Scan);
    // The confidence is now the digital model's probability of class 1, not the 0.99 of the
    // network's verdict.
    EXPECT_LT(unconfirmed.Confidence, 0.5f);
}

TEST(ImageSourceClassifier, DigitalCameraFileIsAPhotoWithoutAnyModel)
{
    // The folder is left empty, so a step that needed a model would fail instead of answering.
    const CModelFolder noModels;
    ExifTest::CCameraFiles files;
    const CPtr<Image::CImageSourceClassifier> classifier = CreateClassifier();
    // The tag is recognised both as the byte 3 and as the character '3'. The braces make a vector
    // of one byte with that value, not one of three bytes.
    for(const ExifTest::TBytes& fileSource : {ExifTest::TBytes{3}, ExifTest::TBytes{'3'}}) {
        const CPtr<IImage> image = files.WithTags({ExifTest::Undefined(Image::ExifFileSourceTag, fileSource)});
        for(const bool exifOnly : {true, false}) {
            ExpectResult(classifier->Classify(image.Ptr(), exifOnly), Photo, 1.0f, true);
        }
    }
}

TEST(ImageSourceClassifier, ExifModelDecidesCameraAndScannerFiles)
{
    CModelFolder models;
    models.SaveExifEncoders();
    // Only the EXIF encoders and the EXIF model are saved. That is enough because every
    // classification below stops after the EXIF step.
    models.SaveExifModel();
    ExifTest::CCameraFiles files;
    const CPtr<Image::CImageSourceClassifier> classifier = CreateClassifier();
    // These tags do not include the file source, so the direct answer of the previous test does
    // not apply and the model has to decide.
    const CPtr<IImage> camera = files.WithTags({
        ExifTest::Rational(EXIF_IFD_EXIF, 37386, 50, 10),
        ExifTest::Rational(EXIF_IFD_EXIF, 33434, 1, 125),
        ExifTest::Rational(EXIF_IFD_EXIF, 33437, 28, 10),
        ExifTest::Short(EXIF_IFD_EXIF, 37385, 16),
    });
    // The file source is present but has the value 1, not 3, so this file also goes to the model.
    const CPtr<IImage> scanner = files.WithTags({ExifTest::Undefined(Image::ExifFileSourceTag, {1})});
    // An empty block makes JpegFile leave out the APP1 segment altogether.
    const CPtr<IImage> plain = files.Load(ExifTest::JpegFile({}));
    // The vector holds the 19 presence flags and the three encoders' codes.
    EXPECT_EQ(classifier->CalculateExifFeatures(plain.Ptr()).Size(), SourceTest::ExifVectorLength);
    struct CCase {
        const char* Name;
        // Not owned: camera, scanner and plain keep the images alive through the loop.
        IImage* Image;
        TImageSource Source;
        bool IsExifBased;
    };
    for(const CCase& c : {CCase{"camera", camera.Ptr(), Photo, true}, CCase{"scanner", scanner.Ptr(), Scan, true},
                          CCase{"plain", plain.Ptr(), Undefined, false}}) {
        SCOPED_TRACE(c.Name);
        const CImageSourceClassificationResult result = classifier->Classify(c.Image, true);
        EXPECT_EQ(result.Source, c.Source);
        EXPECT_EQ(result.IsExifBased, c.IsExifBased);
        if(c.IsExifBased) {
            EXPECT_GE(result.Confidence, 0.96265f);
        } else {
            EXPECT_LT(result.Confidence, 0.96265f);
            // Above zero shows that the model was asked and answered below the minimum, rather
            // than being skipped for want of EXIF data.
            EXPECT_GT(result.Confidence, 0.0f);
        }
    }
}

TEST(ImageSourceClassifier, TellsRenderedPagesFromPhotos)
{
    CModelFolder models;
    models.SaveAll();
    const CPtr<Image::CImageSourceClassifier> classifier = CreateClassifier();
    const Image::IImageSourceClassifier& cascade = *classifier;
    const CImageSourceClassificationResult page = cascade.Classify(SourceTest::RenderedPage(420, 330, 5).Ptr(), false);
    EXPECT_EQ(page.Source, Digital);
    // The page passes all three steps, so this is the digital model's confidence, which must reach
    // that step's 0.99. The photo below ends at the network, where 0.9 is the least a photo needs.
    EXPECT_GE(page.Confidence, 0.99f);
    EXPECT_FALSE(page.IsExifBased);
    const CImageSourceClassificationResult photo =
        cascade.Classify(SourceTest::SyntheticPhoto(430, 300, 99).Ptr(), false);
    EXPECT_EQ(photo.Source, Photo);
    EXPECT_GE(photo.Confidence, 0.9f);
    EXPECT_FALSE(photo.IsExifBased);
    // Too narrow for the network: undefined, whatever the pixels.
    ExpectResult(cascade.Classify(SourceTest::RenderedPage(223, 1000, 1).Ptr(), false), Undefined, 1.0f, false);
    // The EXIF step alone knows nothing of a page without EXIF data.
    EXPECT_EQ(cascade.Classify(SourceTest::RenderedPage(420, 330, 5).Ptr(), true).Source, Undefined);
}

TEST(ImageSourceClassifier, AMissingModelFileIsNamed)
{
    // A rendered page goes through all three steps, so every model in the list is needed. A photo
    // would stop at the network and never miss the digital model.
    const CPtr<IImage> page = SourceTest::RenderedPage(400, 300, 6);
    const std::u16string files[] = {
        std::u16string(Image::CImageAnalysisPatternsManager::ExifEncoderFile(2).View()),
        Image::ExifSourceModelName,
        Image::SourceNetworkModelName,
        Image::DigitalSourceModelName,
    };
    for(const std::u16string& file : files) {
        SCOPED_TRACE(BObj::Utf16ToUtf8(file));
        CModelFolder models;
        models.SaveAll();
        std::remove(BObj::Utf16ToUtf8(models.PathOf(BObj::Utf16ToUtf8(file)).View()).c_str());
        // Drops the shared manager after the file is removed, so that models it may already hold
        // cannot hide the missing one.
        Image::ReleaseAnalysisPatternsManager();
        try {
            CreateClassifier()->Classify(page.Ptr(), false);
            ADD_FAILURE() << "no error";
        } catch(const BObj::CFileException& e) {
            EXPECT_EQ(e.Type(), BObj::FE_NotFound);
            // The name is compared without the folder, as it stands in the list.
            EXPECT_EQ(e.FileName(), BObj::CUnicodeString(file));
        }
    }
}

TEST(ImageSourceClassifier, BadInputsAreInternalErrors)
{
    const CPtr<Image::CImageSourceClassifier> classifier = CreateClassifier();
    const Image::IImageSourceClassifier& cascade = *classifier;
    using TestSupport::InternalErrorSource;
    EXPECT_EQ(InternalErrorSource([&] { cascade.Classify(nullptr, true); }), "ImageSourceClassifier");
    EXPECT_EQ(InternalErrorSource([&] { classifier->ClassifyByCnn(nullptr); }), "ImageSourceClassifier");
    EXPECT_EQ(InternalErrorSource([&] { classifier->ClassifyByDigitalFeatures(nullptr); }), "ImageSourceClassifier");
    // The input images are made by a separate part that reports errors under its own name, unlike
    // the three checks before it.
    EXPECT_EQ(InternalErrorSource([&] { classifier->CreateCnnInputImages(nullptr); }), "SourceClassifierPreprocessor");
    // A network of four outputs.
    CModelFolder models;
    // Four outputs do not fit the three sources. The page of 300 x 300 below is large enough for
    // the network step, so the call gets as far as the network.
    models.SaveNetwork(4);
    EXPECT_EQ(InternalErrorSource([&] { classifier->ClassifyByCnn(SourceTest::RenderedPage(300, 300, 1).Ptr()); }),
              "ImageSourceClassifier");
}

} // namespace
