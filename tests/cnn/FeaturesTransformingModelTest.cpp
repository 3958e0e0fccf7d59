// The features transforming model and its learner: classification through
// the transformer, training, the stored form and its older version.
#include "CnnTestSupport.h"
#include "support/StoredBytes.h"
#include "LearningTestSupport.h"
#include "vexml/ClassicTestSupport.h"
#include "cnn/FeaturesTransformers.h"
#include "cnn/FeaturesTransformingModel.h"
#include "modelstore/PatternsManager.h"
#include "cnnservices/KeyValueMetaparams.h"
#include "vexml/Learning.h"
#include "vexml/Linear.h"
#include "vexml/Registry.h"
#include "vexml/Svm.h"
#include <fstream>
#include <functional>

using namespace Image;
using namespace LearningTest;
using BObj::CPtr;
using TestSupport::CheckErrorId;
using TestSupport::UnicodeBytes;
using TestSupport::InternalErrorSource;

namespace {

// Width of the training problems and of the grid vectors. The chain's expected 4 -> 4 -> 2 -> 5
// starts from it, and one label rule below reads v[3], so it can't go under four.
constexpr int Features = 4;

// Three classes by the sum of the first two features.
CPtr<VexML::CMemoryProblem> ThreeClasses(unsigned seed)
{
    // Sums from -0.4 to 0.4, both ends included, are class 1: (0.5, 0.2) sums to 0.7 and is class
    // 2, (0.1, -0.3) is class 1. Features 2 and 3 don't affect the label, so the selection step
    // has something to drop.
    return RandomProblem(Features, 3, 150, seed, 1.0f, [](const VexML::CFloatVector& v) {
        const float sum = v[0] + v[1];
        return sum < -0.4f ? 0 : (sum > 0.4f ? 2 : 1);
    });
}

// Builds a new, untrained chain at each call. The order counts: chi-square scoring is meant for
// non-negative values, so scaling comes before it, and the polynomial step comes last so that it
// expands only the features that were kept. The keep ratio of 0.5 leaves 2 of 4.
CPtr<IFeaturesTransformer> ChiSquarePipeline()
{
    CPtr<CChiSquareFeaturesTransformer> chiSquare(new CChiSquareFeaturesTransformer);
    chiSquare->SetKeepRatio(0.5f);
    BObj::CArray<CPtr<IFeaturesTransformer>> parts;
    parts.Add(new CMinMaxFeaturesTransformer);
    parts.Add(chiSquare.Ptr());
    parts.Add(new CPolynomialFeaturesTransformer);
    return new CSequentalFeaturesTransfromer(parts);
}

// Each learner gets a chain and a linear learner of its own, so no training state passes from one
// test to another through them.
CFeaturesTransformingTraniningModel Learner()
{
    VexML::CLinear::CParams params;
    params.ErrorWeight = 10.0;
    return CFeaturesTransformingTraniningModel(ChiSquarePipeline(), std::make_unique<VexML::CLinear>(params));
}

// The preferred class and the probabilities for vectors of a grid.
std::vector<double> Answers(const VexML::IModel& model)
{
    // One flat list: for each of the 7 x 7 points the class, then its probabilities. With three
    // probabilities a point that makes 49 * 4 = 196 numbers. Callers compare whole lists with no
    // tolerance, so even a tiny change in the calculation shows.
    std::vector<double> answers;
    for(int i = 0; i <= 6; ++i) {
        for(int j = 0; j <= 6; ++j) {
            VexML::CFloatVector vector(Features);
            // Steps of one third cover -1 to 1: i = 0 gives -1, i = 3 gives 0, i = 6 gives 1.
            // Feature 3 is fixed and feature 2 isn't set, so the points differ in the first two
            // features only.
            vector.SetAt(0, -1.0f + i / 3.0f);
            vector.SetAt(1, -1.0f + j / 3.0f);
            vector.SetAt(3, 0.25f);
            VexML::CClassificationResult result;
            // EXPECT, not ASSERT: the fatal macros return without a value and can't be used in a
            // function that returns one.
            EXPECT_TRUE(model.Classify(vector, result));
            answers.push_back(result.PreferredClass);
            for(const VexML::CClassificationProbability& probability : result.Probabilities) {
                answers.push_back(probability.GetValue());
            }
        }
    }
    return answers;
}

// SerializeModel works in both directions through the same pointer argument, which Loaded relies
// on to receive its model. The by-value parameter gives it a local pointer, so the caller's own is
// not involved.
TBytes Stored(CPtr<VexML::IModel> model)
{
    return Written([&](BObj::CArchive& archive) { VexML::SerializeModel(archive, model); });
}

// A length below the size of bytes cuts the stream there, which is how the damage test makes
// incomplete models. The default is for reading all the bytes.
CPtr<VexML::IModel> Loaded(const TBytes& bytes, int length = -1)
{
    CPtr<VexML::IModel> model;
    ReadBytes(bytes, [&](BObj::CArchive& archive) { VexML::SerializeModel(archive, model); }, length);
    return model;
}

// Expected form of a short 8-bit string: one count byte, then the characters, so "AB" is 02 41 42.
// Good only for short texts, as the count must fit that single byte.
TBytes StringBytes(const std::string& text)
{
    TBytes bytes{static_cast<BObj::BYTE>(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

const std::string ModelName = FeaturesTransformingModelName;

} // namespace

TEST(FeaturesTransformingModelTest, ClassifiesWhatTheTransformerGives)
{
    CFeaturesTransformingTraniningModel learner = Learner();
    const CPtr<VexML::CMemoryProblem> problem = ThreeClasses(1);
    const CPtr<VexML::IModel> model = learner.Train(*problem);
    auto* transforming = dynamic_cast<CFeaturesTransformingModel*>(model.Ptr());
    ASSERT_NE(nullptr, transforming);
    EXPECT_EQ(3, model->GetClassCount());
    // The chain was trained on the problem: 4 -> 4 -> 2 -> 5.
    EXPECT_EQ(5, transforming->GetTransformer()->GetOutputFeaturesCount(problem.Ptr()));
    EXPECT_GT(VexMLTest::TrainingAccuracy(*model, *problem), 0.8);
    // Sparse vectors that leave features out must pass through the chain too. By the label rule
    // their sums, 0.7 and -0.9, lie in classes 2 and 0, on opposite sides of the middle class.
    for(const VexML::CSparseFloatVector& vector : {Sparse({{0, 0.5f}, {1, 0.2f}}), Sparse({{1, -0.9f}})}) {
        VexML::CClassificationResult direct;
        VexML::CClassificationResult inner;
        ASSERT_TRUE(model->Classify(vector, direct));
        // The same path taken by hand: transform first, then ask the inner model. Both ways run
        // the same arithmetic, so the results are compared exactly.
        ASSERT_TRUE(transforming->GetInnerModel()->Classify(transforming->GetTransformer()->Transform(vector), inner));
        EXPECT_EQ(inner.PreferredClass, direct.PreferredClass);
        EXPECT_EQ(inner.Probabilities[1].GetValue(), direct.Probabilities[1].GetValue());
    }
}

TEST(FeaturesTransformingModelTest, TwoClassesStillTrainOneVersusAll)
{
    CFeaturesTransformingTraniningModel learner = Learner();
    const CPtr<VexML::CMemoryProblem> problem = RandomProblem(Features, 2, 80, 3, 1.0f,
        [](const VexML::CFloatVector& v) { return v[0] > 0 ? 0 : 1; });
    const CPtr<VexML::IModel> model = learner.Train(*problem);
    // The reference cast throws if the trained model has another type, while the pointer cast
    // gives null, which the next check reports.
    const auto* inner = dynamic_cast<const VexML::IOneVersusAllModel*>(
        dynamic_cast<CFeaturesTransformingModel&>(*model).GetInnerModel().Ptr());
    ASSERT_NE(nullptr, inner);
    // One model per class, even though a single binary model could separate two classes.
    EXPECT_EQ(2, inner->GetModels().Size());
}

TEST(FeaturesTransformingModelTest, TrainingAgainLeavesEarlierModelsAsTheyWere)
{
    CFeaturesTransformingTraniningModel learner = Learner();
    const CPtr<VexML::IModel> first = learner.Train(*ThreeClasses(1));
    // Answers and bytes are recorded before the second training. If both models shared one chain,
    // training it again would change what the first one gives.
    const std::vector<double> firstAnswers = Answers(*first);
    const TBytes firstStored = Stored(first);
    // A problem of other values and classes: the chain learns other ranges
    // and another selection.
    const CPtr<VexML::CMemoryProblem> other = RandomProblem(Features, 3, 150, 9, 3.0f, [](const VexML::CFloatVector& v) {
        // The label now follows feature 3, which ThreeClasses ignores, with cuts at -1 and 1 to
        // suit the wider values.
        return v[3] < -1.0f ? 0 : (v[3] > 1.0f ? 2 : 1);
    });
    const CPtr<VexML::IModel> second = learner.Train(*other);
    EXPECT_EQ(firstAnswers, Answers(*first));
    EXPECT_EQ(firstStored, Stored(first));
    // Shows that the second training really led to something different; otherwise the equalities
    // above would prove nothing.
    EXPECT_NE(Stored(first), Stored(second));
    EXPECT_NE(dynamic_cast<CFeaturesTransformingModel&>(*first).GetTransformer(),
        dynamic_cast<CFeaturesTransformingModel&>(*second).GetTransformer());
    // The learner's own transformer stays the untrained pattern.
    EXPECT_FALSE(learner.GetTransformer()->IsTrained());
}

TEST(FeaturesTransformingModelTest, ReloadedModelClassifiesTheSame)
{
    CFeaturesTransformingTraniningModel learner = Learner();
    const CPtr<VexML::IModel> model = learner.Train(*ThreeClasses(1));
    const TBytes stored = Stored(model);
    // The model form: its registered name, version 1, the inner model, the transformer.
    ASSERT_GT(stored.size(), ModelName.size() + 2);
    // With a name of N characters, byte 0 is the count, bytes 1 to N the name and byte N + 1 the
    // version. The size check above keeps these reads inside the array.
    EXPECT_EQ(StringBytes(ModelName), TBytes(stored.begin(), stored.begin() + 1 + ModelName.size()));
    EXPECT_EQ(0x01, stored[1 + ModelName.size()]);
    const CPtr<VexML::IModel> reloaded = Loaded(stored);
    ASSERT_NE(nullptr, reloaded);
    EXPECT_EQ(Answers(*model), Answers(*reloaded));
    EXPECT_EQ(stored, Stored(reloaded));
}

TEST(FeaturesTransformingModelTest, PatternsManagerReadsTheModelFromAClassicModelFile)
{
    const CnnTest::CModelFolder folder;
    // Released here and again at the end, so that this test neither starts from a manager used
    // earlier nor leaves its own behind. The last release comes before the folder object is
    // destroyed.
    Image::ReleaseAnalysisPatternsManager();
    CFeaturesTransformingTraniningModel learner = Learner();
    const CPtr<VexML::IModel> model = learner.Train(*ThreeClasses(1));
    const TBytes stored = Stored(model);
    {
        // The inner block closes the stream, and so flushes it, before the manager opens the file.
        // Binary mode keeps bytes equal to a newline from being translated on Windows.
        std::ofstream file(std::string(BObj::Utf16ToUtf8(folder.PathOf("Selection.imodel").View())), std::ios::binary);
        file.write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    }
    const CPtr<VexML::IModel> read = Image::GetAnalysisPatternsManager()->GetModel<VexML::IModel>(u"Selection.imodel");
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(Answers(*model), Answers(*read));
    Image::ReleaseAnalysisPatternsManager();
}

TEST(FeaturesTransformingModelTest, VersionZeroIsReadAndStoredAsVersionOne)
{
    CFeaturesTransformingTraniningModel learner = Learner();
    const CPtr<VexML::IModel> model = learner.Train(*ThreeClasses(1));
    const auto& transforming = dynamic_cast<CFeaturesTransformingModel&>(*model);
    // The inner model: its 8-bit name, then its data.
    const TBytes inner = Stored(transforming.GetInnerModel());
    // typeid on a reference to a polymorphic object gives its dynamic type, so the name looked up
    // is that of the concrete inner model.
    const VexML::IModel& innerModel = *transforming.GetInnerModel();
    const std::string innerName = VexML::GetModelName(typeid(innerModel));
    // Drops the count byte and the name, leaving only the model's data, which both versions store
    // alike.
    const TBytes innerData(inner.begin() + 1 + static_cast<long>(innerName.size()), inner.end());
    const TBytes transformer = StoredObject(transforming.GetTransformer().Ptr());
    // Version 0 names the inner model in the external-name form.
    const TBytes versionZero = Concat({StringBytes(ModelName), {0x00}, UnicodeBytes(innerName), innerData, transformer});
    const CPtr<VexML::IModel> read = Loaded(versionZero);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(Answers(*model), Answers(*read));
    // Only the version byte and the form of the inner name change on storing; the inner data and
    // the transformer keep their bytes.
    EXPECT_EQ(Concat({StringBytes(ModelName), {0x01}, inner, transformer}), Stored(read));
    EXPECT_EQ(Stored(model), Stored(read));
}

TEST(FeaturesTransformingModelTest, DamagedStoredModelsAreBadData)
{
    CFeaturesTransformingTraniningModel learner = Learner();
    const CPtr<VexML::IModel> model = learner.Train(*ThreeClasses(1));
    const auto& transforming = dynamic_cast<CFeaturesTransformingModel&>(*model);
    const TBytes inner = Stored(transforming.GetInnerModel());
    const TBytes transformer = StoredObject(transforming.GetTransformer().Ptr());
    // Same classes and order as the valid transformer, but never trained, so its missing training
    // is what must be refused.
    CPtr<IFeaturesTransformer> untrainedPipeline = ChiSquarePipeline();
    const TBytes untrained = StoredObject(untrainedPipeline.Ptr());
    // An object that can be stored properly but isn't a transformer: the reader has to check the
    // type of what it gets.
    CPtr<Cnn::CKeyValueMetaparams> keyValue(new Cnn::CKeyValueMetaparams);
    const TBytes otherClass = StoredObject(keyValue.Ptr());
    const TBytes name = StringBytes(ModelName);
    struct CCase {
        const char* Name;
        TBytes Bytes;
    };
    // Each case spoils one part of a valid form. A lone zero byte stands where a name or an object
    // is expected and means there is none.
    const CCase cases[] = {
        {"newer version", Concat({name, {0x02}, inner, transformer})},
        {"no inner model", Concat({name, {0x01}, {0x00}, transformer})},
        {"an unknown inner model", Concat({name, {0x01}, StringBytes("VexML.NoSuchModel"), transformer})},
        {"no transformer", Concat({name, {0x01}, inner, {0x00}})},
        {"a transformer of another class", Concat({name, {0x01}, inner, otherClass})},
        {"an untrained transformer", Concat({name, {0x01}, inner, untrained})},
        {"no inner model in version 0", Concat({name, {0x00}, {0x00}, transformer})},
    };
    // The undamaged parts joined in the same way do load, so the failures below come from the
    // altered part and not from the joining.
    ASSERT_NE(nullptr, Loaded(Concat({name, {0x01}, inner, transformer})));
    for(const CCase& test : cases) {
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { Loaded(test.Bytes); })) << test.Name;
    }
    const TBytes stored = Stored(model);
    // Tries each proper prefix, from no bytes to all but the last. The full length is left out
    // because it loads.
    for(int cut = 0; cut < static_cast<int>(stored.size()); ++cut) {
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { Loaded(stored, cut); })) << cut;
    }
}

TEST(FeaturesTransformingModelTest, BrokenPreconditionsAreInternalErrors)
{
    // Builds a learner and drops it at once: the constructor itself must refuse a null part,
    // before any training.
    const auto learnerOf = [](CPtr<IFeaturesTransformer> transformer, std::unique_ptr<VexML::ITrainingModel> inner) {
        CFeaturesTransformingTraniningModel learner(std::move(transformer), std::move(inner));
    };
    struct CCase {
        const char* Name;
        std::function<void()> Action;
    };
    const CCase cases[] = {
        {"learner without transformer",
            [&] { learnerOf(nullptr, std::make_unique<VexML::CLinear>(VexML::CLinear::CParams())); }},
        {"learner without inner learner", [&] { learnerOf(ChiSquarePipeline(), nullptr); }},
        {"classifying with an empty model",
            [] {
                VexML::CClassificationResult result;
                CFeaturesTransformingModel().Classify(Sparse({{0, 1}}), result);
            }},
        {"class count of an empty model", [] { CFeaturesTransformingModel().GetClassCount(); }},
        {"a model of an untrained transformer",
            [] {
                // The inner model here is properly trained, which leaves the untrained chain as
                // the only broken condition.
                CFeaturesTransformingModel(VexML::CLinear(VexML::CLinear::CParams()).Train(*ThreeClasses(1)),
                    ChiSquarePipeline());
            }},
    };
    for(const CCase& test : cases) {
        // Misuse by calling code is reported as an internal error with this source, spelled as
        // here, unlike bad stored bytes, which give ERR_BAD_ARCHIVE.
        EXPECT_EQ("FeaturesTransfromer", InternalErrorSource(test.Action)) << test.Name;
    }
}
