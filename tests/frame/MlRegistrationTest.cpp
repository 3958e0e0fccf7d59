// The registration of layer classes and model names with the ML layer, as
// the subsystems' units use it.
#include "vexml/BaseLayer.h"
#include "vexml/Registration.h"
#include "brioobj/Module.h"
#include <gtest/gtest.h>

namespace {

// Empty types that serve only through their typeid, as the keys under which layers are registered.
class CSampleLayer {};
class COtherLayer {};
// Derives from IObject because models are created and handed back through that base; the
// dynamic_cast below then recovers the concrete type.
class CSampleModel : public BObj::IObject {
public:
    int Value = 5;
};
class COtherModel : public BObj::IObject {};

// The tests only compare this function's address and never run it through the registry, so a null
// layer is enough.
BObj::CPtr<VexML::CBaseLayer> CreateNoLayer(VexML::IMathEngine&)
{
    return nullptr;
}

BObj::CPtr<BObj::IObject> CreateSampleModel()
{
    return new CSampleModel;
}

} // namespace

TEST(MlRegistration, LayersAreFoundByEitherNameUntilTheirClassIsUnregistered)
{
    // One class gets two names. Both become taken, but looking the class up by type gives the
    // first.
    VexML::RegisterLayerClass("Test.Frame.SampleLayer", "Test.Frame.SampleLayerOld", typeid(CSampleLayer), &CreateNoLayer);
    EXPECT_EQ(VexML::GetLayerCreateFunction("Test.Frame.SampleLayer"), &CreateNoLayer);
    EXPECT_TRUE(VexML::IsRegisteredLayerName("Test.Frame.SampleLayerOld"));
    EXPECT_EQ(VexML::GetLayerClassName(typeid(CSampleLayer)), "Test.Frame.SampleLayer");
    // A name or a class registered twice, and bad arguments.
    EXPECT_THROW(VexML::RegisterLayerClass("Test.Frame.SampleLayerOld", nullptr, typeid(COtherLayer), &CreateNoLayer),
        BObj::CInternalError);
    // Here the name is free and the class is taken; the call before had a free class and a name
    // already held as the second name of CSampleLayer. Each refused call breaks one rule, so its
    // exception can be traced to that rule.
    EXPECT_THROW(VexML::RegisterLayerClass("Test.Frame.Another", nullptr, typeid(CSampleLayer), &CreateNoLayer),
        BObj::CInternalError);
    EXPECT_THROW(VexML::RegisterLayerClass("", nullptr, typeid(COtherLayer), &CreateNoLayer), BObj::CInternalError);
    // Both names are free, but they equal each other, which counts as a duplicate too.
    EXPECT_THROW(VexML::RegisterLayerClass("Test.Frame.Other", "Test.Frame.Other", typeid(COtherLayer), &CreateNoLayer),
        BObj::CInternalError);
    EXPECT_THROW(VexML::RegisterLayerClass("Test.Frame.Other", nullptr, typeid(COtherLayer), nullptr),
        BObj::CInternalError);
    // A refused call must leave no trace, not even its valid name.
    EXPECT_FALSE(VexML::IsRegisteredLayerName("Test.Frame.Another"));
    EXPECT_FALSE(VexML::IsRegisteredLayerName("Test.Frame.Other"));

    // Removal goes by class and takes both names with it.
    VexML::UnregisterLayerClass(typeid(CSampleLayer));
    EXPECT_FALSE(VexML::IsRegisteredLayerName("Test.Frame.SampleLayer"));
    EXPECT_FALSE(VexML::IsRegisteredLayerName("Test.Frame.SampleLayerOld"));
    // Looking up an unknown or null name yields a null function, not an exception.
    EXPECT_EQ(VexML::GetLayerCreateFunction("Test.Frame.SampleLayer"), nullptr);
    EXPECT_EQ(VexML::GetLayerCreateFunction(nullptr), nullptr);
    VexML::UnregisterLayerClass(typeid(CSampleLayer)); // unknown: nothing happens
}

TEST(MlRegistration, ModelsAreCreatedByName)
{
    {
        // The registration lasts as long as this object: the end of the block withdraws the name,
        // which is checked right after it.
        const VexML::CModelNameRegistrar<CSampleModel> registrar("Test.Frame.SampleModel", &CreateSampleModel);
        const BObj::CPtr<BObj::IObject> model = VexML::CreateModel("Test.Frame.SampleModel");
        ASSERT_NE(dynamic_cast<CSampleModel*>(model.Ptr()), nullptr);
        EXPECT_EQ(VexML::GetModelName(typeid(CSampleModel)), "Test.Frame.SampleModel");
        EXPECT_TRUE(VexML::CreateModel("Test.Frame.NoSuchModel").IsNull());
    }
    EXPECT_FALSE(VexML::IsRegisteredModelName("Test.Frame.SampleModel"));
}

TEST(MlRegistration, AFailedRegistrationFailsTheStaticPartAndUndoesNothingElse)
{
    const VexML::CModelNameRegistrar<CSampleModel> first("Test.Frame.Model", &CreateSampleModel);
    // With a static part open, the failed registration below is recorded as an error to be queried
    // and does not throw.
    BObj::BeginStaticPart();
    {
        // The class is new and only the name is taken. The inner block destroys this registrar
        // while the static part is still open, so its destructor has run before the checks at the
        // end.
        const VexML::CModelNameRegistrar<COtherModel> second("Test.Frame.Model", &CreateSampleModel);
        EXPECT_TRUE(BObj::HasStaticPartError());
    }
    BObj::EndStaticPart();
    // The failed registrar unregistered nothing: the first registration stays.
    EXPECT_EQ(VexML::GetModelName(typeid(CSampleModel)), "Test.Frame.Model");
    // A class without a registered name gives an empty string.
    EXPECT_EQ(VexML::GetModelName(typeid(COtherModel)), "");
}
