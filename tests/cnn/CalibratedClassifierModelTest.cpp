// The calibrated classifier model: created by the ML layer by its model name,
// read in its stored form, classifying through its inner model and
// validating results with its validation model.
#include "LearningTestModels.h"
#include "vexml/Linear.h"
#include "vexml/Registry.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>

namespace {

using CnnTest::TBytes;
using Image::CCalibratedClassifierModel;
using TestSupport::CheckErrorId;
using TestSupport::InternalErrorSource;

BObj::CPtr<VexML::IModel> InnerModel()
{
    // Trained once, on first use, and shared by all tests, so comparisons are against the very
    // same model. Callers get another reference to it and must not change it.
    static const BObj::CPtr<VexML::IModel> model =
        VexML::CLinear(VexML::CLinear::CParams{}).Train(*VexMLTest::ThreeClassProblem());
    return model;
}

BObj::CPtr<CCalibratedClassifierModel> Loaded(const TBytes& bytes)
{
    const BObj::CPtr<VexML::IModel> model = VexMLTest::LoadedModel(bytes);
    // The cast gives null for a model of another class. The EXPECT then records the failure but
    // does not stop, so null is returned and the calling test would dereference it.
    const BObj::CPtr<CCalibratedClassifierModel> calibrated = dynamic_cast<CCalibratedClassifierModel*>(model.Ptr());
    EXPECT_NE(calibrated, nullptr);
    return calibrated;
}

// The stored form of a calibrated model that holds the given inner model and, after it, a
// validation that compares the result's confidence with the requested one.
TBytes WithValidation(BObj::CPtr<VexML::IModel> inner)
{
    BObj::CPtr<BObj::IObject> validation(new CnnTest::CConfidenceValidation());
    return CnnTest::CalibratedForm(CnnTest::ModelForm(inner), validation.Ptr());
}

TEST(CalibratedClassifierModel, IsCreatedByItsModelName)
{
    EXPECT_TRUE(VexML::IsRegisteredModelName("CalibratedClassifierModel"));
    const BObj::CPtr<BObj::IObject> created = VexML::CreateModel("CalibratedClassifierModel");
    ASSERT_NE(dynamic_cast<CCalibratedClassifierModel*>(created.Ptr()), nullptr);
    EXPECT_EQ(VexML::GetModelName(typeid(CCalibratedClassifierModel)), "CalibratedClassifierModel");
    // An empty model has nothing to classify with.
    const auto& empty = dynamic_cast<CCalibratedClassifierModel&>(*created);
    VexML::CClassificationResult result;
    // The internal error names the model class as its source, which shows that the model itself
    // refuses and not something it calls.
    EXPECT_EQ(InternalErrorSource([&] { empty.GetClassCount(); }), "CalibratedClassifierModel");
    EXPECT_EQ(InternalErrorSource([&] { empty.Classify(VexML::CFloatVector(2), result); }), "CalibratedClassifierModel");
}

TEST(CalibratedClassifierModel, ClassifiesAsItsInnerModelAndStoresBackUnchanged)
{
    const TBytes stored = WithValidation(InnerModel());
    const BObj::CPtr<CCalibratedClassifierModel> model = Loaded(stored);
    EXPECT_EQ(model->GetClassCount(), 3);
    EXPECT_EQ(VexMLTest::GridAnswers(*model), VexMLTest::GridAnswers(*InnerModel()));
    // The sparse overload is checked separately, since it is a different entry point from the one
    // for dense vectors.
    VexML::CSparseFloatVector sparse;
    sparse.SetAt(1, 0.75f);
    VexML::CClassificationResult ours;
    VexML::CClassificationResult inner;
    ASSERT_TRUE(model->Classify(sparse, ours));
    ASSERT_TRUE(InnerModel()->Classify(sparse, inner));
    EXPECT_EQ(ours.PreferredClass, inner.PreferredClass);
    // Equal bytes mean that loading dropped nothing, including the validation model, which
    // classification alone does not use.
    EXPECT_EQ(VexMLTest::StoredModel(model.Ptr()), stored);
}

TEST(CalibratedClassifierModel, ValidationAcceptsOrRefusesTheInnerResult)
{
    const BObj::CPtr<CCalibratedClassifierModel> model = Loaded(WithValidation(InnerModel()));
    VexML::CSparseFloatVector point;
    point.SetAt(0, -0.9f);
    VexML::CClassificationResult expected;
    ASSERT_TRUE(InnerModel()->Classify(point, expected));
    // In percent, and cut to a whole number below, which tests both sides of the limit: a
    // probability of 0.874 gives 87.4, so 87 is accepted and 88 refused.
    const double confidence = expected.Probabilities[expected.PreferredClass].GetValue() * 100;
    VexML::CClassificationResult result;
    EXPECT_TRUE(model->ClassifyAndValidate(static_cast<int>(confidence), point, result));
    EXPECT_EQ(result.PreferredClass, expected.PreferredClass);
    EXPECT_FALSE(model->ClassifyAndValidate(static_cast<int>(confidence) + 1, point, result));
    // A refusal by the validation still leaves the inner model's answer in the result.
    EXPECT_EQ(result.PreferredClass, expected.PreferredClass);
}

TEST(CalibratedClassifierModel, FailedInnerClassificationSkipsTheValidation)
{
    const BObj::CPtr<VexML::IModel> refusing(new CnnTest::CRefusingModel());
    VexML::CSparseFloatVector refused;
    refused.SetAt(0, -1.f);
    VexML::CSparseFloatVector accepted;
    accepted.SetAt(0, 1.f);
    VexML::CClassificationResult result;
    const BObj::CPtr<CCalibratedClassifierModel> validated = Loaded(WithValidation(refusing));
    // The requested confidence of 0 is met by the accepted point in the next check, so the false
    // here comes from the inner model.
    EXPECT_FALSE(validated->ClassifyAndValidate(0, refused, result));
    EXPECT_TRUE(validated->ClassifyAndValidate(0, accepted, result));
    // Without a validation model only a successful classification needs one.
    const BObj::CPtr<CCalibratedClassifierModel> unvalidated =
        Loaded(CnnTest::CalibratedForm(CnnTest::ModelForm(refusing), nullptr));
    // Returns false without an error although there is no validation model, because the failed
    // classification ends the call first.
    EXPECT_FALSE(unvalidated->ClassifyAndValidate(0, refused, result));
    EXPECT_EQ(InternalErrorSource([&] { unvalidated->ClassifyAndValidate(0, accepted, result); }),
        "CalibratedClassifierModel");
    EXPECT_FALSE(unvalidated->Classify(refused, result));
}

TEST(CalibratedClassifierModel, DamagedFormsAreRefused)
{
    const TBytes stored = WithValidation(InnerModel());
    // Tries each proper prefix, from the empty one to the form without its last byte; the full
    // length is left out because it loads.
    for(std::size_t length = 0; length < stored.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(CheckErrorId([&] { VexMLTest::LoadedModel(stored, static_cast<int>(length)); }), "ERR_BAD_ARCHIVE");
    }
    // No inner model; a validation object of another class.
    BObj::CPtr<BObj::IObject> notValidation = BObj::DoCreateObject(u"CoordinatesBlobFiller");
    // Both forms are complete, so they are refused for what they hold and not for ending early.
    // The second has a valid inner model, which leaves only the class of the validation object as
    // the cause.
    const TBytes damaged[] = {
        CnnTest::CalibratedForm({0x00}, nullptr),
        CnnTest::CalibratedForm(CnnTest::ModelForm(InnerModel()), notValidation.Ptr()),
    };
    for(const TBytes& bytes : damaged) {
        EXPECT_EQ(CheckErrorId([&] { VexMLTest::LoadedModel(bytes); }), "ERR_BAD_ARCHIVE");
    }
}

} // namespace
