// A stored model of the classifier on CNN features
// ("Image.ImageClassifierWithCnnFeaturesModel"), as the host reads its model
// file (BObj::ReadObjectFile: the plain or the checked form, nothing after
// it), with the classifiers tests' small backbone networks in a models
// folder of the target's own. What loads stores and loads again, and a
// classifier over it classifies a small drawn page and the extractor's
// features of that page: one probability within [0, 1] per class of the
// model's class map, the same for both; a calibrated classic model also
// gives its validated class.
#include "FuzzPages.h"
#include "FuzzSupport.h"
#include "TestBackbones.h"
#include "classifiers/ImageClassifierWithCnnFeatures.h"
#include "cnn/CalibratedClassifierModel.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"

namespace {

void checkAnswer(const BObj::CArray<Image::CImageClassProbability>& answer, const BObj::CMap<int, int>& classMap)
{
    if(answer.Size() != classMap.Size()) {
        std::fprintf(stderr, "a classification answers %d classes of %d\n", answer.Size(), classMap.Size());
        std::abort();
    }
    for(int i = 0; i < answer.Size(); ++i) {
        const int* id = classMap.Lookup(i);
        if(id == nullptr || *id != answer[i].ClassId || !(answer[i].Probability >= -1e-6) ||
           !(answer[i].Probability <= 1 + 1e-6)) {
            std::fprintf(stderr, "a classification answers a wrong class or probability\n");
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    Image::SetImageFilePixelLimit(4 << 20);
    // Kept for the process's life: the extractor of every loaded model finds
    // its backbone here.
    static const TestSupport::CModelFolder models("fuzz-cnn-backbones");
    for(const Image::TCnnBackbone backbone :
        {Image::CB_FastConvNet, Image::CB_ResNet50Compressed, Image::CB_ResNet18, Image::CB_MobileNetV3ImageNet,
         Image::CB_MobileNetV3Docs}) {
        ClassifiersTest::SaveBackbone(models, backbone);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::UseHostFile<Image::CModelForClassifierWithCnnFeatures>(data, size, u"fuzz.model",
        [](Image::CModelForClassifierWithCnnFeatures& model) {
            Fuzz::CheckStoresAndReloads(model);
            static const BObj::CPtr<Image::IImage> page = Fuzz::GrayPage();
            const auto classifier = BObj::CreateObject<Image::CImageClassifierWithCnnFeatures>(
                Image::ImageClassifierWithCnnFeaturesClassName);
            classifier->SetModel(&model);
            BObj::CArray<Image::CImageClassProbability> ofImage;
            classifier->ClassifyImage(page.Ptr(), ofImage);
            checkAnswer(ofImage, model.GetClassMap());
            const BObj::CPtr<Image::IImageCnnFeaturesCalculator> calculator = classifier->CreateFeaturesCalculator();
            BObj::CArray<double> features;
            calculator->CalculateFeatures(page.Ptr(), features);
            BObj::CArray<Image::CImageClassProbability> ofFeatures;
            classifier->ClassifyFeatures(features, ofFeatures);
            checkAnswer(ofFeatures, model.GetClassMap());
            if(dynamic_cast<const Image::CCalibratedClassifierModel*>(model.GetClassicModel().Ptr()) != nullptr) {
                Image::CImageClassProbability best;
                classifier->ClassifyValidated(page.Ptr(), 0, best);
            }
        });
    return 0;
}
