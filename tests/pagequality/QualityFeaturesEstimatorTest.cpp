// The quality features estimator: its stored versions 0 to 2 (bytes laid out
// here, with models trained here), predictions through the selected
// features, and the verdict table.
#include "ArchiveBytes.h"
#include "QualityTestModels.h"
#include "support/ErrorChecks.h"
#include "pagequality/QualityFeaturesEstimator.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

using namespace Image;
using TestSupport::TBytes;

namespace {

// Runs the callback on a storing archive over memory and returns the bytes it produced.
TBytes Written(const std::function<void(BObj::CArchive&)>& write)
{
    BObj::CMemoryFile file;
    {
        // The archive has to be destroyed before the buffer is read, so that nothing it still
        // holds back is missing from the bytes.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        write(archive);
    }
    // Copies the bytes out, since the buffer goes away with the local file.
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// The estimator's stored form of a version: thresholds (one float before
// version 1), feature indexes, the model (by external name before version
// 2), the three collector settings.
TBytes StoredEstimator(int version, const BObj::CArray<float>& thresholds, const BObj::CArray<int>& indexes,
                       BObj::IObject* model, const char16_t* externalName)
{
    return Written([&](BObj::CArchive& archive) {
        // The version leads the form; the test of refused forms relies on this when it changes the
        // first byte.
        archive.SerializeVersion(version);
        if(version >= 1) {
            archive << thresholds;
        } else {
            // Version 0 keeps just the first threshold: from {0.9, 0.6, 0.3} only 0.9 is stored.
            archive << thresholds[0];
        }
        archive << indexes;
        if(version == 2) {
            BObj::CPtr<BObj::IObject> held(model);
            VexML::SerializeModel(archive, held);
        } else {
            // The class name goes before the model's own data, because a loader must know which
            // class to create before it can read the rest.
            archive.WriteExternalName(externalName);
            model->Serialize(archive);
        }
        // Block size, edge level and maximum ink, in that order. The three numbers differ, so a
        // loader that swaps two of them is noticed.
        archive << 16 << 40 << 60;
    });
}

BObj::CPtr<CQualityFeaturesEstimator> Loaded(const TBytes& bytes)
{
    BObj::CPtr<CQualityFeaturesEstimator> estimator(new CQualityFeaturesEstimator());
    AssessmentTest::LoadOwnForm(*estimator, bytes);
    return estimator;
}

// The other features are 0.5, so a prediction that reads the wrong one lands in the middle and
// misses the expected value.
CQualityFeatures FeaturesWith(int index, float value)
{
    CQualityFeatures features;
    features.fill(0.5f);
    features[static_cast<std::size_t>(index)] = value;
    return features;
}

} // namespace

// Each case goes through the same steps: lay out the bytes, load them, compare fields and
// predictions with the model that went in, then store again and compare with the version 2 form.
TEST(QualityFeaturesEstimatorTest, EveryStoredVersionLoadsItsModel)
{
    const BObj::CPtr<VexML::IRegressionModel> regression = AssessmentTest::TrainOneMinusRegression();
    const BObj::CPtr<VexML::IModel> classifier = AssessmentTest::TrainAboveBoundClassifier();
    const BObj::CArray<float> thresholds{0.9f, 0.6f, 0.3f};
    // Two indexes are used so that their order can be checked as well as their presence.
    const BObj::CArray<int> indexes{BQF_Perimeter, BQF_Width};
    const struct {
        int Version;
        BObj::IObject* Model;
        const char16_t* ExternalName;
    } cases[] = {
        {2, regression.Ptr(), nullptr},
        {2, classifier.Ptr(), nullptr},
        {1, regression.Ptr(), u"VexML.GradientBoostRegressionModel"},
        {1, classifier.Ptr(), u"VexML.LinearBinaryModel"},
        {0, regression.Ptr(), u"VexML.GradientBoostRegressionModel"},
    };
    for(const auto& test : cases) {
        const BObj::CPtr<CQualityFeaturesEstimator> loaded =
            Loaded(StoredEstimator(test.Version, thresholds, indexes, test.Model, test.ExternalName));
        ASSERT_EQ(2, loaded->FeatureIndexes.Size()) << test.Version;
        EXPECT_EQ(BQF_Perimeter, loaded->FeatureIndexes[0]);
        EXPECT_EQ(BQF_Width, loaded->FeatureIndexes[1]);
        EXPECT_EQ(16, loaded->CollectorBlockSize);
        EXPECT_EQ(40, loaded->CollectorEdgeLevelPercent);
        EXPECT_EQ(60, loaded->CollectorMaxInkPercent);
        ASSERT_EQ(3, loaded->VerdictThresholds.Size());
        EXPECT_EQ(0.9f, loaded->VerdictThresholds[0]);
        // The thresholds missing from version 0 are filled with zeros, so the table has three
        // entries whatever version was read.
        EXPECT_EQ(test.Version == 0 ? 0.0f : 0.3f, loaded->VerdictThresholds[2]);

        // The model reads the selected features in their order.
        CQualityFeatures features;
        // Unselected features hold 7, far from 0.25. The expected model input is {0.25, 7}; if the
        // selection were reversed, the model, trained on a single feature, would find 7 in first
        // place.
        features.fill(7);
        features[BQF_Perimeter] = 0.25f;
        VexML::CFloatVector input(2);
        input.SetAt(0, 0.25f);
        input.SetAt(1, 7);
        // The held model decides which question the estimator answers: a regression gives the page
        // quality, a classifier the block score, and the other call raises an internal error.
        if(test.Model == regression.Ptr()) {
            EXPECT_FLOAT_EQ(static_cast<float>(regression->Predict(input)), loaded->PredictQuality(features));
            EXPECT_EQ("QualityAssessment.Classifier",
                      TestSupport::InternalErrorSource([&] { loaded->PredictBlockScore(features); }));
        } else {
            VexML::CClassificationResult result;
            ASSERT_TRUE(classifier->Classify(input, result));
            // The block score is the probability of class 0, the class trained on values above the
            // bound, so a higher score means a better block.
            EXPECT_FLOAT_EQ(static_cast<float>(result.Probabilities[0].GetValue()),
                            loaded->PredictBlockScore(features));
            EXPECT_EQ("QualityAssessment.Classifier",
                      TestSupport::InternalErrorSource([&] { loaded->PredictQuality(features); }));
        }
        // Written back in the current form.
        EXPECT_EQ(StoredEstimator(2, loaded->VerdictThresholds, indexes, test.Model, nullptr),
                  AssessmentTest::OwnFormOf(*loaded))
            << test.Version;
    }
}

TEST(QualityFeaturesEstimatorTest, TrainedModelsAnswerThroughTheSelectedFeature)
{
    const BObj::CPtr<CQualityFeaturesEstimator> page =
        AssessmentTest::MakeEstimator(BQF_TextBlocksRatio, AssessmentTest::TrainOneMinusRegression().Ptr());
    // The regression learned 1 - x, so 0.1 gives about 0.9; the tolerance allows for the steps of
    // boosted trees.
    EXPECT_NEAR(0.9f, page->PredictQuality(FeaturesWith(BQF_TextBlocksRatio, 0.1f)), 0.05f);
    EXPECT_NEAR(0.2f, page->PredictQuality(FeaturesWith(BQF_TextBlocksRatio, 0.8f)), 0.05f);
    const BObj::CPtr<CQualityFeaturesEstimator> block =
        AssessmentTest::MakeEstimator(BQF_Perimeter, AssessmentTest::TrainAboveBoundClassifier().Ptr());
    // The classifier's bound is 0.5 here, with 0.9 and 0.1 well to either side of it.
    EXPECT_GT(block->PredictBlockScore(FeaturesWith(BQF_Perimeter, 0.9f)), 0.5f);
    EXPECT_LT(block->PredictBlockScore(FeaturesWith(BQF_Perimeter, 0.1f)), 0.5f);
}

TEST(QualityFeaturesEstimatorTest, VerdictIsTheFirstThresholdExceeded)
{
    CQualityFeaturesEstimator estimator;
    estimator.VerdictThresholds = {0.8f, 0.5f, 0.2f};
    // The comparison is strict: 0.8 does not exceed 0.8 and falls to verdict 1. A quality that
    // exceeds no threshold, such as 0.2, gets 3, the number of thresholds.
    const std::pair<float, int> cases[] = {{1.0f, 0}, {0.9f, 0}, {0.8f, 1}, {0.51f, 1},
                                           {0.5f, 2}, {0.2f, 3}, {0.0f, 3}};
    for(const auto& [quality, verdict] : cases) {
        EXPECT_EQ(verdict, estimator.GetVerdict(quality)) << quality;
    }
    // NaN needs its own case: every ordering comparison with it is false, so a test for below 0 or
    // above 1 alone would let it pass.
    for(const float quality : {-0.01f, 1.01f, std::nanf("")}) {
        EXPECT_EQ("QualityAssessment.Classifier",
                  TestSupport::InternalErrorSource([&] { estimator.GetVerdict(quality); }))
            << quality;
    }
    estimator.VerdictThresholds = {0.8f, 0.5f};
    // 0.6 would already be settled by the second threshold, yet the call is refused: the table
    // must be complete before any quality is judged.
    EXPECT_EQ("QualityAssessment.Classifier", TestSupport::InternalErrorSource([&] { estimator.GetVerdict(0.6f); }));
}

TEST(QualityFeaturesEstimatorTest, VersionZeroThresholdLeavesTwoZeros)
{
    const BObj::CPtr<VexML::IRegressionModel> regression = AssessmentTest::TrainOneMinusRegression();
    const BObj::CPtr<CQualityFeaturesEstimator> loaded =
        Loaded(StoredEstimator(0, BObj::CArray<float>{0.4f}, BObj::CArray<int>{BQF_Perimeter}, regression.Ptr(),
                               u"VexML.GradientBoostRegressionModel"));
    // The loaded table is {0.4, 0, 0}. Anything above 0.4 is good, anything else above 0 stops at
    // the second entry, and 0 exceeds none. The third entry equals the second, so SCV_ManyErrors
    // cannot result from such a file.
    const std::pair<float, int> cases[] = {{1.0f, SCV_Good},
                                           {0.41f, SCV_Good},
                                           {0.4f, SCV_GoodWithPossibleErrors},
                                           {0.01f, SCV_GoodWithPossibleErrors},
                                           {0.0f, SCV_TotalyBad}};
    for(const auto& [quality, verdict] : cases) {
        EXPECT_EQ(verdict, loaded->GetVerdict(quality)) << quality;
    }
}

TEST(QualityFeaturesEstimatorTest, BadStoredFormsAreRefusedAndChangeNothing)
{
    const BObj::CPtr<VexML::IModel> classifier = AssessmentTest::TrainAboveBoundClassifier();
    const BObj::CArray<float> thresholds{0.9f, 0.6f, 0.3f};
    const TBytes good = StoredEstimator(2, thresholds, BObj::CArray<int>{BQF_Perimeter}, classifier.Ptr(), nullptr);
    TBytes newer = good;
    // Turns the version from 2 into 3, one above the newest that can be read.
    newer[0] = 3;
    // BQF_Count is one past the last valid feature index and -1 one before the first; either would
    // make the estimator read outside the feature array. The last form names a model class that
    // does not exist.
    std::vector<TBytes> bad{
        newer, StoredEstimator(2, thresholds, BObj::CArray<int>{BQF_Count}, classifier.Ptr(), nullptr),
        StoredEstimator(2, thresholds, BObj::CArray<int>{-1}, classifier.Ptr(), nullptr),
        StoredEstimator(1, thresholds, BObj::CArray<int>{0}, classifier.Ptr(), u"VexML.NoSuchModel")};
    // Cuts the good form after 0, 7, 14 and so on bytes, beginning with an empty one. The loop
    // stops short of the full size, so the intact form never gets among the bad ones.
    for(std::size_t cut = 0; cut < good.size(); cut += 7) {
        bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    for(const TBytes& bytes : bad) {
        // The target starts with values unlike those in the bytes, feature BQF_Width and block
        // size 8 against BQF_Perimeter and 16, so a load that fails halfway and leaves some fields
        // changed is caught.
        const BObj::CPtr<CQualityFeaturesEstimator> estimator =
            AssessmentTest::MakeEstimator(BQF_Width, classifier.Ptr());
        EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { AssessmentTest::LoadOwnForm(*estimator, bytes); }))
            << bytes.size();
        EXPECT_EQ(BQF_Width, estimator->FeatureIndexes[0]);
        EXPECT_EQ(8, estimator->CollectorBlockSize);
    }
    // Only the current version is written.
    const BObj::CPtr<CQualityFeaturesEstimator> older = Loaded(good);
    // Loading leaves the current version in the object; setting an older one by hand must make
    // storing fail instead of writing a form under the wrong number.
    older->Version = 1;
    EXPECT_EQ("QualityAssessment.Classifier",
              TestSupport::InternalErrorSource([&] { AssessmentTest::OwnFormOf(*older); }));
}

TEST(QualityFeaturesEstimatorTest, CreatedByTheClassNameItsModelFilesCarry)
{
    // This string is part of the stored format: model files refer to the class by it, so it has to
    // stay registered even if the C++ class is renamed.
    const BObj::CPtr<BObj::IObject> created = BObj::DoCreateObject(u"Image.DIQClassifierClassName");
    // The cast gives null for a missing object as well as for one of another class, so one check
    // covers both.
    EXPECT_NE(nullptr, dynamic_cast<CQualityFeaturesEstimator*>(created.Ptr()));
}
