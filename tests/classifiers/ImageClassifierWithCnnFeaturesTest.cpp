/*
 * Trains page classifiers on features from small convolutional backbones and checks the path from
 * sample to answer. A trainer takes its parameters first, then images or ready feature vectors
 * with class ids, and Train gives a model that joins an extractor, a classic model and a map from
 * class index to class id. A classifier is given that model and answers one probability per class,
 * in index order. Other tests write archive bytes by hand to see what loading accepts and refuses,
 * or provoke errors to see what a failed call leaves behind. The fixture saves the backbones
 * before each test body runs.
 */
#include "TestBackbones.h"
#include "cnn/LearningTestModels.h"
#include "cnn/LearningTestSupport.h"
#include "support/ErrorChecks.h"
#include "support/ModelFolder.h"
#include "classifiers/DistoredImagesFeaturesProblem.h"
#include "classifiers/ImageClassifierWithCnnFeatures.h"
#include "classifiers/ImageClassifierWithCnnFeaturesTrainer.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace Image;
using BObj::CPtr;
using ClassifiersTest::KindPage;
using LearningTest::TBytes;

// The class identifiers of the three page kinds, first met in this order.
const int ClassIds[] = {7, 3, 12};
// Runs in parallel with ClassIds: a page of Kinds[k] is added under the id ClassIds[k]. As pages
// are added in this order, k is also the class index in the trained model, so index 1 means id 3
// and a PK_Frame page.
const ClassifiersTest::TPageKind Kinds[] = {ClassifiersTest::PK_Centre, ClassifiersTest::PK_Frame,
                                            ClassifiersTest::PK_Corners};

class ClassifierOnCnnFeatures : public ::testing::Test {
protected:
    const TestSupport::CModelFolder folder{"cnn-classifier"};

    void SetUp() override
    {
        for(const TCnnBackbone backbone : {CB_FastConvNet, CB_ResNet50Compressed, CB_ResNet18}) {
            ClassifiersTest::SaveBackbone(folder, backbone);
        }
    }

    // The type is an int, which lets a test pass values such as 3 and 5. SetType lets them
    // through, and the refusal comes later: from the trainer's SetParams for 3, from Serialize for
    // 5.
    static CPtr<CImageClassifierModelWithCnnFeaturesTrainerParams> params(int type, bool rotations = false,
                                                                          int minimum = 10)
    {
        CPtr<CImageClassifierModelWithCnnFeaturesTrainerParams> p =
            BObj::CreateObject<CImageClassifierModelWithCnnFeaturesTrainerParams>(
                ImageClassifierWithCnnFeaturesTrainerParamsClassName);
        p->SetType(static_cast<TCnnFeaturesClassifierType>(type));
        p->SetUseRotations(rotations);
        p->SetMinSamplesPerClass(minimum);
        return p;
    }

    // Without the parameters set here, AddImage, CreateFeaturesCalculator and Train raise an
    // internal error. The minimum matters for type 2, where classes below it are filled up with
    // distorted copies.
    static CPtr<CImageClassifierModelWithCnnFeaturesTrainer> trainer(int type, bool rotations = false, int minimum = 10)
    {
        CPtr<CImageClassifierModelWithCnnFeaturesTrainer> t =
            BObj::CreateObject<CImageClassifierModelWithCnnFeaturesTrainer>(
                ImageClassifierWithCnnFeaturesTrainerClassName);
        t->SetParams(params(type, rotations, minimum).Ptr());
        return t;
    }

    // `perClass` pages of every kind, interleaved (7, 3, 12, 7, 3, 12, ...).
    static void addPages(IImageClassifierWithCnnFeaturesTrainer& t, int perClass)
    {
        // Variants outside, kinds inside: page i gets the class index i % 3, and the first round
        // already fixes the index order 7, 3, 12. With perClass 8 this adds 24 pages, variants 0
        // to 7 of each kind.
        for(int v = 0; v < perClass; ++v) {
            for(int k = 0; k < 3; ++k) {
                t.AddImage(KindPage(Kinds[k], v).Ptr(), ClassIds[k]);
            }
        }
    }

    // Callers may pass the pointer of a temporary, as in classifier(t->Train().Ptr()). That
    // temporary is gone after the statement, so the classifier itself must keep the model alive.
    static CPtr<CImageClassifierWithCnnFeatures> classifier(IImageClassifierModelWithCnnFeatures* model)
    {
        CPtr<CImageClassifierWithCnnFeatures> c =
            BObj::CreateObject<CImageClassifierWithCnnFeatures>(ImageClassifierWithCnnFeaturesClassName);
        c->SetModel(model);
        return c;
    }
};

// Copies the probabilities out in result order and drops the class ids, because std::vector has an
// element-wise ==. Comparing two such vectors is exact, with no tolerance for rounding.
std::vector<double> probabilities(const BObj::CArray<CImageClassProbability>& result)
{
    std::vector<double> values;
    for(const CImageClassProbability& p : result) {
        values.push_back(p.Probability);
    }
    return values;
}

// Variants 0 to 7 train the model and 20 to 22 test it. Three ways must give equal numbers for a
// page: the trained model, the model stored and loaded again, and features calculated first and
// classified afterwards.
TEST_F(ClassifierOnCnnFeatures, TrainedModelsClassifyHeldOutPages)
{
    for(const int type : {0, 1, 2}) {
        SCOPED_TRACE("type " + std::to_string(type));
        const CPtr<CImageClassifierModelWithCnnFeaturesTrainer> t = trainer(type);
        addPages(*t, 8);
        const CPtr<IImageClassifierModelWithCnnFeatures> model = t->Train();
        const auto& typed = dynamic_cast<const CModelForClassifierWithCnnFeatures&>(*model);
        EXPECT_EQ(typed.GetExtractor(), t->GetExtractor());
        EXPECT_EQ(typed.GetExtractor()->GetBackboneName(),
                  BackboneDisplayName(CImageClassifierModelWithCnnFeaturesTrainer::Backbone(type)));
        ASSERT_EQ(typed.GetClassMap().Size(), 3);
        for(int i = 0; i < 3; ++i) {
            EXPECT_EQ(typed.ClassIdOf(i), ClassIds[i]);
        }

        const CPtr<CImageClassifierWithCnnFeatures> c = classifier(model.Ptr());
        const CPtr<CImageClassifierWithCnnFeatures> reloaded =
            classifier(BObj::CheckedCast<IImageClassifierModelWithCnnFeatures>(
                           LearningTest::LoadedObject(LearningTest::StoredObject(model.Ptr())))
                           .Ptr());
        const CPtr<IImageCnnFeaturesCalculator> calculator = c->CreateFeaturesCalculator();
        for(int v = 20; v < 23; ++v) {
            for(int k = 0; k < 3; ++k) {
                const CPtr<IImage> page = KindPage(Kinds[k], v);
                BObj::CArray<CImageClassProbability> result;
                c->ClassifyImage(page.Ptr(), result);
                ASSERT_EQ(result.Size(), 3);
                int best = 0;
                for(int i = 0; i < 3; ++i) {
                    EXPECT_EQ(result[i].ClassId, ClassIds[i]);
                    // The strict comparison keeps the earlier index on a tie. For probabilities
                    // 0.2, 0.7, 0.1 best goes 0, 1, 1, which is the class index of a PK_Frame
                    // page.
                    best = result[i].Probability > result[best].Probability ? i : best;
                }
                EXPECT_EQ(best, k) << "page " << v;

                // Reused for two calls without being emptied; the second comparison holds only if
                // ClassifyFeatures replaces the old three entries instead of adding to them.
                BObj::CArray<CImageClassProbability> again;
                reloaded->ClassifyImage(page.Ptr(), again);
                EXPECT_EQ(probabilities(again), probabilities(result));
                BObj::CArray<double> features;
                calculator->CalculateFeatures(page.Ptr(), features);
                c->ClassifyFeatures(features, again);
                EXPECT_EQ(probabilities(again), probabilities(result));
            }
        }
    }
}

// Rotations multiply the vectors for type 1 only: two images give eight vectors there, and two
// vectors in the other cases, even for types 0 and 2 with rotations on.
TEST_F(ClassifierOnCnnFeatures, SamplesOfTheTypesAndTheirRotations)
{
    struct CCase {
        int Type;
        bool Rotations;
        int VectorsPerImage;
    };
    const CCase cases[] = {{0, false, 1}, {0, true, 1}, {1, false, 1}, {1, true, 4}, {2, true, 1}};
    for(const CCase& c : cases) {
        const CPtr<CImageClassifierModelWithCnnFeaturesTrainer> t = trainer(c.Type, c.Rotations);
        t->AddImage(KindPage(ClassifiersTest::PK_Frame, 0).Ptr(), 5);
        t->AddImage(KindPage(ClassifiersTest::PK_Centre, 0).Ptr(), 9);
        ASSERT_EQ(t->GetTrainingVectors().Size(), 2 * c.VectorsPerImage) << c.Type;
        for(int i = 0; i < t->GetTrainingVectors().Size(); ++i) {
            // The vectors of one image lie next to each other. With four per image, i from 0 to 3
            // gives class index 0 and i from 4 to 7 gives 1.
            EXPECT_EQ(t->GetTrainingVectors()[i].ClassIndex, i / c.VectorsPerImage);
        }
    }
    // The default parameters.
    const auto defaults = BObj::CreateObject<CImageClassifierModelWithCnnFeaturesTrainerParams>(
        ImageClassifierWithCnnFeaturesTrainerParamsClassName);
    EXPECT_EQ(defaults->GetType(), CFCT_FastScans);
    EXPECT_FALSE(defaults->GetUseRotations());
    EXPECT_EQ(defaults->GetMinSamplesPerClass(), 10);
}

TEST_F(ClassifierOnCnnFeatures, FeaturesAddedByTheHostAndClassWeights)
{
    const CPtr<CImageClassifierModelWithCnnFeaturesTrainer> t = trainer(1);
    const CPtr<IImageCnnFeaturesCalculator> calculator = t->CreateFeaturesCalculator();
    for(int v = 0; v < 6; ++v) {
        for(int k = 0; k < 3; ++k) {
            BObj::CArray<double> features;
            calculator->CalculateFeatures(KindPage(Kinds[k], v).Ptr(), features);
            t->AddFeatures(features, ClassIds[k]);
        }
    }
    // The second call replaces the first weight: vectors of class 3 end up with 4.0, neither 2.5
    // nor the product 10.0. The class must already have samples, otherwise the call is refused.
    t->SetClassWeight(3, 2.5);
    t->SetClassWeight(3, 4.0);
    const CPtr<VexML::CMemoryProblem> problem = t->CreatePlainProblem();
    // Six variants of three kinds make 18 vectors. The problem speaks in class indexes, so id 3 is
    // found where i % 3 is 1, that is at i = 1, 4, 7, 10, 13 and 16; the other classes keep the
    // weight 1.0.
    ASSERT_EQ(problem->GetVectorCount(), 18);
    for(int i = 0; i < 18; ++i) {
        EXPECT_EQ(problem->GetClass(i), i % 3);
        EXPECT_EQ(problem->GetVectorWeight(i), i % 3 == 1 ? 4.0 : 1.0);
    }
    const CPtr<CImageClassifierWithCnnFeatures> c = classifier(t->Train().Ptr());
    BObj::CArray<CImageClassProbability> result;
    c->ClassifyImage(KindPage(ClassifiersTest::PK_Corners, 30).Ptr(), result);
    ASSERT_EQ(result.Size(), 3);
    EXPECT_GT(result[2].Probability, result[0].Probability);
    EXPECT_GT(result[2].Probability, result[1].Probability);

    // SetParams starts over.
    t->SetParams(params(1).Ptr());
    EXPECT_TRUE(t->GetTrainingVectors().IsEmpty());
    EXPECT_NE(TestSupport::InternalErrorSource([&] { t->SetClassWeight(3, 1.0); }), "");
}

// Adds one entry to both vectors on each call, so entry i of Percents and entry i of Messages
// belong together.
class CProgressRecorder : public IModelFinderCallback {
public:
    std::vector<int> Percents;
    std::vector<std::string> Messages;
    void ReportProgress(int percent, const BObj::CUnicodeString& message) override
    {
        Percents.push_back(percent);
        Messages.push_back(message.CreateString().Ptr());
    }
};

// SelectModel and Train work on the same samples, so the pages are added once, before both calls.
// The second half tests the forwarding callback alone, with no search running.
TEST_F(ClassifierOnCnnFeatures, SelectModelReportsProgressAndItsChoiceTrains)
{
    const CPtr<CImageClassifierModelWithCnnFeaturesTrainer> t = trainer(2);
    addPages(*t, 6);
    const CPtr<CProgressRecorder> progress(new CProgressRecorder);
    t->SelectModel(progress.Ptr());
    ASSERT_FALSE(progress->Percents.empty());
    EXPECT_EQ(progress->Percents.back(), 100);
    const CPtr<CImageClassifierWithCnnFeatures> c = classifier(t->Train().Ptr());
    BObj::CArray<CImageClassProbability> result;
    c->ClassifyImage(KindPage(ClassifiersTest::PK_Centre, 40).Ptr(), result);
    ASSERT_EQ(result.Size(), 3);
    EXPECT_GT(result[0].Probability, result[1].Probability);
    EXPECT_GT(result[0].Probability, result[2].Probability);

    // Forwarding: the double arithmetic lands just below some whole numbers.
    const std::pair<int, int> forwarded[] = {{37, 37}, {100, 100}, {29, 28}, {57, 56}, {58, 57}, {0, 0}};
    // Each pair is the percent sent and the percent received. For 29 the value comes out slightly
    // under 29 and conversion to int drops the fraction, which gives 28; 37 and 100 come through
    // whole.
    for(const auto& [percent, expected] : forwarded) {
        const CPtr<CProgressRecorder> recorder(new CProgressRecorder);
        CImageClassifierModelWithCnnFeaturesTrainer::CTrainingModelFinderCallback callback(recorder.Ptr());
        callback.ReportProgress(percent, u"step");
        ASSERT_EQ(recorder->Percents.size(), 1u);
        EXPECT_EQ(recorder->Percents[0], expected) << percent;
        EXPECT_EQ(recorder->Messages[0], "step");
    }
}

// With a minimum of 10, class 1 has 3 pages and gets 7 distorted copies, while class 2 already has
// 12 and gets none: 3 + 7 + 12 = 22 rows. Rows are grouped by class, kept samples before copies,
// so 0 to 2 are kept, 3 to 9 are copies and 10 to 21 are kept.
TEST_F(ClassifierOnCnnFeatures, PreciseTypeTopsUpSmallClassesWithDistortedCopies)
{
    const CPtr<CImageClassifierModelWithCnnFeaturesTrainer> t = trainer(2, false, 10);
    for(int v = 0; v < 3; ++v) {
        t->AddImage(KindPage(ClassifiersTest::PK_Frame, v).Ptr(), 1);
    }
    for(int v = 0; v < 12; ++v) {
        t->AddImage(KindPage(ClassifiersTest::PK_Centre, v).Ptr(), 2);
    }
    const CPtr<const VexML::IProblem> problem = t->CreateTrainingProblem();
    const auto& distorted = dynamic_cast<const CDistoredImagesFeaturesProblem&>(*problem);
    ASSERT_EQ(distorted.GetVectorCount(), 22);
    for(int i = 0; i < 22; ++i) {
        EXPECT_EQ(distorted.GetClass(i), i < 10 ? 0 : 1) << i;
        EXPECT_EQ(distorted.IsKeptSample(i), i < 3 || i >= 10) << i;
        // Both sides are bools. A row of class index 0 must come from source 0, 1 or 2, the three
        // pages of that class, and a later row must not.
        EXPECT_EQ(distorted.GetSampleSources()[i] < 3, i < 10) << i;
    }
    for(int i = 0; i < 3; ++i) {
        EXPECT_EQ(distorted.GetSampleSources()[i], i);
    }
    // The kept samples' rows are the plain features; the copies differ.
    const VexML::CSparseFloatMatrixDesc matrix = distorted.GetMatrix();
    ASSERT_EQ(matrix.Height, 22);
    const CPtr<VexML::CMemoryProblem> plain = t->CreatePlainProblem();
    const VexML::CSparseFloatMatrixDesc plainMatrix = plain->GetMatrix();
    for(int i = 0; i < 3; ++i) {
        // DenseOf spreads a sparse row over the 9 features, so rows are compared by value and not
        // by how zeros are stored.
        EXPECT_EQ(LearningTest::DenseOf(VexML::CSparseFloatVector(matrix.GetRow(i)), 9),
                  LearningTest::DenseOf(VexML::CSparseFloatVector(plainMatrix.GetRow(i)), 9));
    }
    int changed = 0;
    for(int i = 3; i < 10; ++i) {
        const int source = distorted.GetSampleSources()[i];
        changed += LearningTest::DenseOf(VexML::CSparseFloatVector(matrix.GetRow(i)), 9) ==
                           LearningTest::DenseOf(VexML::CSparseFloatVector(plainMatrix.GetRow(source)), 9)
                       ? 0
                       : 1;
    }
    // At least 4 of the 7 copies must differ from their source page, which allows for distortions
    // that leave the features as they were.
    EXPECT_GT(changed, 3);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { t->AddFeatures(BObj::CArray<double>(), 1); }), "");
    t->Train();
}

// Builds the distorted problem directly, without a trainer. Vector i of the source problem must
// belong to images[i], and the classes 1, 0, 1 make the regrouping by class visible.
TEST_F(ClassifierOnCnnFeatures, DistortedProblemOrderRotationsAndAFailedFill)
{
    const CPtr<CCnnFeaturesExtractor> extractor = ClassifiersTest::Extractor(CB_FastConvNet);
    BObj::CPtr<VexML::CMemoryProblem> source(new VexML::CMemoryProblem(9, 2));
    BObj::CArray<CPtr<IImage>> images;
    const int classes[] = {1, 0, 1};
    for(int i = 0; i < 3; ++i) {
        images.Add(KindPage(Kinds[i], i));
        source->Add(extractor->CalculateSparseFeatures(images[i].Ptr()), 1.0 + i, classes[i]);
    }
    // A minimum of one sample per class is met without copies, so the rows multiply only through
    // rotation: 3 samples with 4 rows each make 12.
    const CDistoredImagesFeaturesProblem ordered(extractor, images, source, 1, true);
    ASSERT_EQ(ordered.GetSampleSources().Size(), 3);
    // Class 0 comes first and has only source 1; class 1 follows with sources 0 and 2 in their old
    // order.
    EXPECT_EQ(ordered.GetSampleSources()[0], 1);
    EXPECT_EQ(ordered.GetSampleSources()[1], 0);
    EXPECT_EQ(ordered.GetSampleSources()[2], 2);
    ASSERT_EQ(ordered.GetVectorCount(), 12);
    for(int i = 0; i < 12; ++i) {
        // Four consecutive rows share one sample. For row 5, 5 / 4 is 1, sample 1 comes from
        // source 0, and so the class is 1 and the weight 1.0.
        EXPECT_EQ(ordered.GetClass(i), classes[ordered.GetSampleSources()[i / 4]]);
        EXPECT_EQ(ordered.GetVectorWeight(i), 1.0 + ordered.GetSampleSources()[i / 4]);
    }
    EXPECT_NE(TestSupport::InternalErrorSource([&] { ordered.GetClass(12); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { ordered.GetVectorWeight(-1); }), "");

    // A fill that fails leaves no rows behind; the next one fills everything.
    extractor->SetCropMode(7);
    // The problem works with the test's own extractor object and calculates features on GetMatrix,
    // not in the constructor. That is why a crop mode changed after construction makes this call
    // fail.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { ordered.GetMatrix(); }), "");
    extractor->SetCropMode(CnnWholeImageMode);
    const VexML::CSparseFloatMatrixDesc matrix = ordered.GetMatrix();
    ASSERT_EQ(matrix.Height, 12);
    BObj::CArray<VexML::CSparseFloatVector> rotated;
    // Sample 0 comes from source 1, hence images[1]. Its rows are 0 to 3, and the three rotated
    // vectors are compared with rows 1 to 3, after the row at the front.
    CCnnFeaturesExtractor::CalculateRotatedFeatures(images[1].Ptr(), *extractor, rotated);
    for(int r = 0; r < 3; ++r) {
        EXPECT_EQ(LearningTest::DenseOf(VexML::CSparseFloatVector(matrix.GetRow(1 + r)), 9),
                  LearningTest::DenseOf(rotated[r], 9));
    }

    const CDistoredImagesFeaturesProblem none(extractor, images, source, 0, false);
    EXPECT_EQ(none.GetVectorCount(), 3);
    BObj::CArray<CPtr<IImage>> tooFew;
    tooFew.Add(images[0]);
    EXPECT_NE(
        TestSupport::InternalErrorSource([&] { CDistoredImagesFeaturesProblem(extractor, tooFew, source, 1, false); }),
        "");
}

// ClassifyValidated raises an internal error for the plain trained model. With the calibrated one,
// built around the same classic model, it returns the best class, or class -1 with probability 0
// when the confidence is refused.
TEST_F(ClassifierOnCnnFeatures, ValidatedClassificationOfACalibratedModel)
{
    const CPtr<CImageClassifierModelWithCnnFeaturesTrainer> t = trainer(1);
    addPages(*t, 6);
    const CPtr<IImageClassifierModelWithCnnFeatures> trained = t->Train();
    const auto& typed = dynamic_cast<const CModelForClassifierWithCnnFeatures&>(*trained);
    const CPtr<CImageClassifierWithCnnFeatures> plain = classifier(trained.Ptr());
    CImageClassProbability best;
    const CPtr<IImage> page = KindPage(ClassifiersTest::PK_Frame, 33);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { plain->ClassifyValidated(page.Ptr(), 0, best); }), "");

    // The same classic model inside a calibrated model with a confidence threshold.
    const CPtr<CnnTest::CConfidenceValidation> validation(new CnnTest::CConfidenceValidation);
    const TBytes calibratedForm =
        CnnTest::CalibratedForm(CnnTest::ModelForm(typed.GetClassicModel()), validation.Ptr());
    CPtr<VexML::IModel> calibrated;
    LearningTest::ReadBytes(calibratedForm,
                            [&](BObj::CArchive& archive) { VexML::SerializeModel(archive, calibrated); });
    const CPtr<CModelForClassifierWithCnnFeatures> model(
        new CModelForClassifierWithCnnFeatures(calibrated, typed.GetExtractor(), typed.GetClassMap()));
    const CPtr<CImageClassifierWithCnnFeatures> c = classifier(model.Ptr());
    BObj::CArray<CImageClassProbability> all;
    c->ClassifyImage(page.Ptr(), all);
    ASSERT_EQ(all.Size(), 3);
    c->ClassifyValidated(page.Ptr(), 0, best);
    EXPECT_EQ(best.ClassId, 3);
    // Index 1 is id 3, the class of the PK_Frame page, so ClassifyValidated must report the very
    // probability that ClassifyImage gave for it.
    EXPECT_EQ(best.Probability, all[1].Probability);
    // best still holds class 3 from the call before, so the refused answer has to overwrite both
    // fields.
    c->ClassifyValidated(page.Ptr(), 101, best);
    EXPECT_EQ(best.ClassId, -1);
    EXPECT_EQ(best.Probability, 0.0);
}

TEST_F(ClassifierOnCnnFeatures, ModelArchives)
{
    const CPtr<CImageClassifierModelWithCnnFeaturesTrainer> t = trainer(0);
    addPages(*t, 5);
    const CPtr<IImageClassifierModelWithCnnFeatures> model = t->Train();
    const auto& typed = dynamic_cast<const CModelForClassifierWithCnnFeatures&>(*model);
    const TBytes stored = LearningTest::StoredObject(model.Ptr());
    const CPtr<BObj::IObject> loaded = LearningTest::LoadedObject(stored);
    EXPECT_EQ(LearningTest::StoredObject(loaded.Ptr()), stored);

    // The older form: the classic model's name as an external name.
    const TBytes extractorForm = LearningTest::StoredObject(typed.GetExtractor().Ptr());
    const TBytes modelForm = CnnTest::ModelForm(typed.GetClassicModel());
    // Writes class name, version, extractor object, classic model and class map in this order. The
    // map is a flat list of index and id pairs: {0, 7, 1, 3, 2, 12} has six numbers, so the count
    // written is 3, followed by the pairs 0 and 7, 1 and 3, 2 and 12.
    const auto form = [&](int version, const std::vector<int>& map) {
        return LearningTest::Written([&](BObj::CArchive& archive) {
            archive << BObj::CString("Image.ImageClassifierWithCnnFeaturesModel");
            archive.SerializeVersion(version);
            archive.Write(extractorForm.data(), static_cast<int>(extractorForm.size()));
            if(version == 1) {
                archive.Write(modelForm.data(), static_cast<int>(modelForm.size()));
            } else {
                // The model form begins with a name: one length byte, then the characters. Version
                // 0 holds that name as an external name instead, so these bytes are cut out and
                // the rest follows unchanged. This works only while the length fits in one byte.
                const int nameLength = modelForm[0];
                const std::string name(modelForm.begin() + 1, modelForm.begin() + 1 + nameLength);
                archive.WriteExternalName(BObj::CUnicodeString(BObj::Utf8ToUtf16(name)));
                archive.Write(modelForm.data() + 1 + nameLength, static_cast<int>(modelForm.size()) - 1 - nameLength);
            }
            archive << static_cast<int>(map.size() / 2);
            for(const int value : map) {
                archive << value;
            }
        });
    };
    // Proves the hand-written form right before the damaged ones rely on it: if it were wrong in
    // itself, the refusals below would say nothing about the damage.
    EXPECT_EQ(form(1, {0, 7, 1, 3, 2, 12}), stored);
    const CPtr<BObj::IObject> old = LearningTest::LoadedObject(form(0, {0, 7, 1, 3, 2, 12}));
    EXPECT_EQ(LearningTest::StoredObject(old.Ptr()), stored);

    // Damaged forms: cut anywhere, a foreign extractor object, a class map
    // whose indexes are not 0 .. n - 1.
    for(std::size_t length = 0; length < stored.size(); length += 7) {
        EXPECT_EQ(TestSupport::CheckErrorId([&] { LearningTest::LoadedObject(stored, static_cast<int>(length)); }),
                  "ERR_BAD_ARCHIVE")
            << length;
    }
    // Three pairs allow the indexes 0, 1 and 2. The first map has index 3, the second has 0 twice,
    // and the third has the negative index -1.
    for(const std::vector<int>& map :
        {std::vector<int>{0, 7, 3, 3, 2, 12}, std::vector<int>{0, 7, 0, 3, 2, 12}, std::vector<int>{-1, 7}}) {
        EXPECT_EQ(TestSupport::CheckErrorId([&] { LearningTest::LoadedObject(form(1, map)); }), "ERR_BAD_ARCHIVE");
    }
    const TBytes foreign = LearningTest::Written([&](BObj::CArchive& archive) {
        archive << BObj::CString("Image.ImageClassifierWithCnnFeaturesModel");
        archive.SerializeVersion(1);
        const CPtr<BObj::IObject> params = BObj::CreateObject<BObj::IObject>(CnnDistortionTransformerParamsClassName);
        archive.WriteObject(params.Ptr());
        archive.Write(modelForm.data(), static_cast<int>(modelForm.size()));
        archive << 0;
    });
    EXPECT_EQ(TestSupport::CheckErrorId([&] { LearningTest::LoadedObject(foreign); }), "ERR_BAD_ARCHIVE");
}

// Loads into a model that already holds its parts. Replacing them one after another while reading
// would leave a mixed model behind when a later part is refused.
TEST_F(ClassifierOnCnnFeatures, ARefusedModelLoadLeavesTheModelAsItWas)
{
    const CPtr<CImageClassifierModelWithCnnFeaturesTrainer> t = trainer(0);
    addPages(*t, 5);
    const CPtr<IImageClassifierModelWithCnnFeatures> model = t->Train();
    auto& typed = dynamic_cast<CModelForClassifierWithCnnFeatures&>(*model);
    const TBytes stored = LearningTest::StoredObject(model.Ptr());
    const TBytes modelForm = CnnTest::ModelForm(typed.GetClassicModel());
    // The model's own form with the extractor object and the class map given.
    const TBytes noModelForm = LearningTest::Written([](BObj::CArchive& archive) {
        BObj::CPtr<VexML::IModel> none;
        VexML::SerializeModel(archive, none);
    });
    // Unlike the form in ModelArchives this has no class name in front, since Serialize is called
    // on an existing object. A null classic means the trained model's own bytes.
    const auto body = [&](BObj::IObject* extractor, const std::vector<int>& map, const TBytes* classic = nullptr) {
        const TBytes& classicForm = classic != nullptr ? *classic : modelForm;
        return LearningTest::Written([&](BObj::CArchive& archive) {
            archive.SerializeVersion(1);
            archive.WriteObject(extractor);
            archive.Write(classicForm.data(), static_cast<int>(classicForm.size()));
            archive << static_cast<int>(map.size() / 2);
            for(const int value : map) {
                archive << value;
            }
        });
    };
    const CPtr<BObj::IObject> foreign = BObj::CreateObject<BObj::IObject>(CnnDistortionTransformerParamsClassName);
    // Keeps a pointer to the extractor from before the loads, so the checks can tell the same
    // object from an equal new one.
    const CPtr<CCnnFeaturesExtractor> extractor = typed.GetExtractor();
    struct CCase {
        const char* Fault;
        TBytes Bytes;
    };
    const CCase cases[] = {
        {"a foreign extractor", body(foreign.Ptr(), {0, 1})},
        {"a repeated index", body(extractor.Ptr(), {0, 1, 0, 2})},
        {"an index beyond the count", body(extractor.Ptr(), {0, 1, 2, 2})},
        // What classification could not use: the classic model answers
        // three classes.
        {"no extractor", body(nullptr, {0, 7, 1, 3, 2, 12})},
        {"no classic model", body(extractor.Ptr(), {0, 7, 1, 3, 2, 12}, &noModelForm)},
        {"two classes in the map", body(extractor.Ptr(), {0, 7, 1, 3})},
        {"four classes in the map", body(extractor.Ptr(), {0, 7, 1, 3, 2, 12, 3, 5})},
        {"an empty map", body(extractor.Ptr(), {})},
    };
    const auto loadInto = [&](const TBytes& bytes) {
        LearningTest::ReadBytes(bytes, [&](BObj::CArchive& archive) { typed.Serialize(archive); });
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(TestSupport::CheckErrorId([&] { loadInto(c.Bytes); }), "ERR_BAD_ARCHIVE") << c.Fault;
        EXPECT_EQ(typed.GetExtractor(), extractor) << c.Fault;
        EXPECT_EQ(typed.GetClassMap().Size(), 3) << c.Fault;
        EXPECT_EQ(LearningTest::StoredObject(model.Ptr()), stored) << c.Fault;
    }
    // The same pieces well formed load: the model's own map is given again.
    loadInto(body(extractor.Ptr(), {0, 7, 1, 3, 2, 12}));
    EXPECT_EQ(LearningTest::StoredObject(model.Ptr()), stored);
}

TEST_F(ClassifierOnCnnFeatures, TrainerParamsArchive)
{
    // Writes version, type name, one byte for rotations and, in version 1, the minimum. Since
    // rotations is an int, a byte other than 0 and 1 can be written.
    const auto load = [](const std::string& name, int rotations, int version, int minimum = 4) {
        const TBytes bytes = LearningTest::Written([&](BObj::CArchive& archive) {
            archive.SerializeVersion(version);
            archive << BObj::CUnicodeString(BObj::Utf8ToUtf16(name)) << static_cast<BObj::BYTE>(rotations);
            if(version == 1) {
                archive << minimum;
            }
        });
        CPtr<CImageClassifierModelWithCnnFeaturesTrainerParams> p(
            new CImageClassifierModelWithCnnFeaturesTrainerParams);
        LearningTest::ReadBytes(bytes, [&](BObj::CArchive& archive) { p->Serialize(archive); });
        return p;
    };
    const auto fast = load("fastscans", 1, 1);
    EXPECT_EQ(fast->GetType(), CFCT_FastScans);
    EXPECT_TRUE(fast->GetUseRotations());
    EXPECT_EQ(fast->GetMinSamplesPerClass(), 4);
    // Version 0 has no minimum, so the default argument 4 is not written and the object keeps its
    // default of 10. The spelling in capitals shows that names are matched without regard to case.
    EXPECT_EQ(load("PRECISESCANS", 0, 0)->GetMinSamplesPerClass(), 10);
    EXPECT_EQ(load("CompressedMobile", 0, 1)->GetType(), CFCT_CompressedMobile);
    EXPECT_EQ(TestSupport::CheckErrorId([&] { load("FasterScans", 0, 1); }), "ERR_BAD_ARCHIVE");
    // The rotations byte may be 0 or 1; 2 is refused. For the minimum, 0 is still accepted and -1
    // is not.
    EXPECT_EQ(TestSupport::CheckErrorId([&] { load("FastScans", 2, 1); }), "ERR_BAD_ARCHIVE");
    EXPECT_EQ(TestSupport::CheckErrorId([&] { load("FastScans", 1, 1, -1); }), "ERR_BAD_ARCHIVE");
    EXPECT_EQ(load("FastScans", 1, 1, 0)->GetMinSamplesPerClass(), 0);

    const auto stored = params(2, true, 3);
    const TBytes bytes = LearningTest::Written([&](BObj::CArchive& archive) { stored->Serialize(archive); });
    CPtr<CImageClassifierModelWithCnnFeaturesTrainerParams> back(new CImageClassifierModelWithCnnFeaturesTrainerParams);
    LearningTest::ReadBytes(bytes, [&](BObj::CArchive& archive) { back->Serialize(archive); });
    EXPECT_EQ(back->GetType(), CFCT_PreciseScans);
    EXPECT_TRUE(back->GetUseRotations());
    EXPECT_EQ(back->GetMinSamplesPerClass(), 3);
    // Type 5 has no name to write, so the failure comes on storing; creating the parameters
    // succeeds.
    const auto unnamed = params(5);
    EXPECT_NE(TestSupport::InternalErrorSource(
                  [&] { LearningTest::Written([&](BObj::CArchive& a) { unnamed->Serialize(a); }); }),
              "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { params(1)->SetMinSamplesPerClass(-1); }), "");
}

TEST_F(ClassifierOnCnnFeatures, AFailedAddImageKeepsNothing)
{
    // The extractor fails on the image: no class, vector or image is kept,
    // so training on the pages added afterwards still works.
    const CPtr<CImageClassifierModelWithCnnFeaturesTrainer> t = trainer(2);
    t->GetExtractor()->SetCropMode(7);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { t->AddImage(KindPage(ClassifiersTest::PK_Frame, 0).Ptr(), 99); }),
              "");
    t->GetExtractor()->SetCropMode(CnnWholeImageMode);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { t->SetClassWeight(99, 1.0); }), "");
    // Four pages per class are below the minimum of 10, so type 2 makes distorted copies from the
    // kept images. An image kept without its vector would shift the pairing of the two.
    addPages(*t, 4);
    const CPtr<IImageClassifierModelWithCnnFeatures> model = t->Train();
    const auto& typed = dynamic_cast<const CModelForClassifierWithCnnFeatures&>(*model);
    EXPECT_EQ(typed.GetClassMap().Size(), 3);
    // If 99 had been kept it would hold index 0 and push 7 to index 1.
    EXPECT_EQ(typed.ClassIdOf(0), 7);
}

TEST_F(ClassifierOnCnnFeatures, MisuseIsAnInternalError)
{
    const CPtr<CImageClassifierModelWithCnnFeaturesTrainer> fresh(new CImageClassifierModelWithCnnFeaturesTrainer);
    const CPtr<IImage> page = KindPage(ClassifiersTest::PK_Centre, 0);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { fresh->AddImage(page.Ptr(), 1); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { fresh->CreateFeaturesCalculator(); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { fresh->Train(); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { fresh->SetParams(nullptr); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { fresh->SetParams(params(3).Ptr()); }), "");

    const CPtr<CImageClassifierModelWithCnnFeaturesTrainer> t = trainer(1);
    BObj::CArray<double> features;
    // Eight values of 0.5, one short of the nine features; the two added further down make ten,
    // one too many.
    features.Add(0.5, 8);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { t->AddFeatures(features, 1); }), "");
    t->AddImage(page.Ptr(), 5);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { t->SetClassWeight(6, 1.0); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { t->SetClassWeight(5, 0.0); }), "");

    const CPtr<CImageClassifierWithCnnFeatures> c(new CImageClassifierWithCnnFeatures);
    BObj::CArray<CImageClassProbability> result;
    EXPECT_NE(TestSupport::InternalErrorSource([&] { c->ClassifyImage(page.Ptr(), result); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { c->CreateFeaturesCalculator(); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { c->SetModel(nullptr); }), "");
    // Built without extractor, classic model or map. SetModel takes it, and the error comes only
    // when an image is classified.
    const CPtr<IImageClassifierModelWithCnnFeatures> foreign(new CModelForClassifierWithCnnFeatures);
    c->SetModel(foreign.Ptr());
    EXPECT_NE(TestSupport::InternalErrorSource([&] { c->ClassifyImage(page.Ptr(), result); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource(
                  [&] { CModelForClassifierWithCnnFeatures(nullptr, t->GetExtractor(), BObj::CMap<int, int>()); }),
              "");

    const CPtr<CImageClassifierModelWithCnnFeaturesTrainer> two = trainer(1);
    addPages(*two, 3);
    const CPtr<CImageClassifierWithCnnFeatures> trained = classifier(two->Train().Ptr());
    // One too few, then one too many.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { trained->ClassifyFeatures(features, result); }), "");
    features.Add(0.5, 2);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { trained->ClassifyFeatures(features, result); }), "");

    struct CRange {
        double Probability;
        bool Accepted;
    };
    // Rounding may carry a probability slightly out of 0 to 1, so 0.0000005 outside is accepted at
    // either end, while 0.00001 outside is refused.
    for(const CRange& r : {CRange{1.0000005, true}, CRange{1.00001, false}, CRange{-0.0000005, true},
                           CRange{-0.00001, false}, CRange{0.5, true}}) {
        // An empty source means that the constructor raised no error; comparing that with Accepted
        // covers both outcomes in one check.
        EXPECT_EQ(TestSupport::InternalErrorSource([&] { CImageClassProbability(r.Probability, 1); }).empty(),
                  r.Accepted)
            << r.Probability;
    }
}

} // namespace
