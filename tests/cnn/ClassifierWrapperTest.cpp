// The classifier wrapper: its stored forms (the current one, the older
// external-name form read and written back in the current form), its
// accessors and classification, and the refusal of damaged files.
#include "LearningTestModels.h"
#include "support/StoredBytes.h"
#include "vexml/Linear.h"
#include <gtest/gtest.h>

namespace {

using CnnTest::TBytes;
using Image::CClassifierWrapper;
using TestSupport::CheckErrorId;
using TestSupport::InternalErrorSource;

// Stored wrapper files are built as raw bytes with the CnnTest helpers, loaded, and then compared
// by what the wrapper reports, classifies and writes back. One trained three-class model supplies
// both the stored bytes and the expected classes, so the wrapper is measured against the model it
// carries. For damage, a valid file is cut short or has one run of bytes exchanged, and is then
// loaded into a wrapper that already holds a good model. That wrapper has to raise an error and
// still answer as before, which is why the same object can serve for many damaged files in a row.
BObj::CPtr<VexML::IModel> ThreeClassModel()
{
    // Trained at the first call and kept for the whole run, so the many truncation checks do not
    // train again.
    static const BObj::CPtr<VexML::IModel> model =
        VexML::CLinear(VexML::CLinear::CParams{}).Train(*VexMLTest::ThreeClassProblem());
    return model;
}

TBytes CurrentForm(const TBytes& modelForm)
{
    // The ids 17 and 4 are deliberately not in ascending order in the record: a wrapper that
    // sorted them would fail the byte comparison.
    return CnnTest::WrapperForm(2, u"letters: 0 letter, 1 not, 2 doubtful", 3, {17, 4}, modelForm);
}

// Feature values of a grid over [-1, 1]^2.
std::vector<BObj::CArray<double>> GridFeatures()
{
    std::vector<BObj::CArray<double>> grid;
    for(int i = 0; i <= 8; ++i) {
        for(int j = 0; j <= 8; ++j) {
            // Nine steps per axis give 81 points. Multiples of 0.25 are exact in float as well as
            // in double, so the narrowing in ExpectClassifiesAsModel does not move a point across
            // a class border.
            grid.push_back({-1.0 + 0.25 * i, -1.0 + 0.25 * j});
        }
    }
    return grid;
}

void ExpectClassifiesAsModel(const CClassifierWrapper& wrapper, const VexML::IModel& model)
{
    for(const BObj::CArray<double>& features : GridFeatures()) {
        // The wrapper takes doubles while the model is given floats, so the values are narrowed
        // here before the model is asked directly.
        VexML::CFloatVector vector(2);
        vector.SetAt(0, static_cast<float>(features[0]));
        vector.SetAt(1, static_cast<float>(features[1]));
        VexML::CClassificationResult result;
        ASSERT_TRUE(model.Classify(vector, result));
        EXPECT_EQ(wrapper.Classify(features), result.PreferredClass);
    }
}

TEST(ClassifierWrapper, ReadsTheCurrentFormAndWritesItBackUnchanged)
{
    const TBytes stored = CurrentForm(CnnTest::ModelForm(ThreeClassModel()));
    const BObj::CPtr<CClassifierWrapper> wrapper = CnnTest::LoadedWrapper(stored);
    EXPECT_EQ(wrapper->GetDescription(), BObj::CUnicodeString(u"letters: 0 letter, 1 not, 2 doubtful"));
    EXPECT_EQ(wrapper->GetClassesCount(), 3);
    EXPECT_EQ(wrapper->GetFeaturesCount(), 2);
    // The array starts with three unrelated entries, one more than the wrapper has ids. The result
    // must be exactly {17, 4}, so GetFeatureIds has to replace the content, not append to it or
    // overwrite part of it.
    BObj::CArray<int> ids{99, 98, 97};
    wrapper->GetFeatureIds(ids);
    EXPECT_EQ(ids, (BObj::CArray<int>{17, 4}));
    ExpectClassifiesAsModel(*wrapper, *ThreeClassModel());
    // Comparing bytes also covers whatever the accessors do not expose.
    EXPECT_EQ(CnnTest::StoredWrapper(*wrapper), stored);
}

TEST(ClassifierWrapper, OlderFormsAreReadAndWrittenBackInTheCurrentForm)
{
    const TBytes modelForm = CnnTest::ModelForm(ThreeClassModel());
    for(const int version : {0, 1}) {
        SCOPED_TRACE(version);
        const TBytes older = CnnTest::WrapperForm(version, u"letters: 0 letter, 1 not, 2 doubtful", 3, {17, 4}, modelForm);
        const BObj::CPtr<CClassifierWrapper> wrapper = CnnTest::LoadedWrapper(older);
        ExpectClassifiesAsModel(*wrapper, *ThreeClassModel());
        const TBytes written = CnnTest::StoredWrapper(*wrapper);
        // The expected bytes are built from the same description, counts, ids and model form, so
        // the change of version may lose none of them.
        EXPECT_EQ(written, CurrentForm(modelForm));
        ExpectClassifiesAsModel(*CnnTest::LoadedWrapper(written), *ThreeClassModel());
    }
}

TEST(ClassifierWrapper, NoStoredModelLoadsButCannotClassify)
{
    for(const int version : {1, 2}) {
        SCOPED_TRACE(version);
        // A single zero byte stands where the model form would be. The record's own fields are
        // still there, so the accessors work although there is nothing to classify with.
        const BObj::CPtr<CClassifierWrapper> wrapper =
            CnnTest::LoadedWrapper(CnnTest::WrapperForm(version, u"", 2, {1, 2, 3}, {0x00}));
        EXPECT_EQ(wrapper->GetFeaturesCount(), 3);
        EXPECT_EQ(wrapper->GetClassesCount(), 2);
        EXPECT_EQ(wrapper->GetDescription(), BObj::CUnicodeString());
        // Three values match the three stored ids, so the error comes from the absent model and
        // not from a wrong number of features.
        EXPECT_EQ(InternalErrorSource([&] { wrapper->Classify({1.0, 2.0, 3.0}); }), "ClassifierWrapper");
        // Written back: an empty name and nothing else.
        EXPECT_EQ(CnnTest::StoredWrapper(*wrapper), CnnTest::WrapperForm(2, u"", 2, {1, 2, 3}, {0x00}));
    }
}

TEST(ClassifierWrapper, StoredBytes)
{
    // Literal bytes pin the layout itself. Other tests compare WrapperForm with the wrapper's
    // output, and would not notice if both moved to a different layout together.
    const TBytes stored{0x02, 0x02, 0x61, 0x00, 0x62, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x11, 0x00,
        0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(CnnTest::WrapperForm(2, u"ab", 3, {17, 4}, {0x00}), stored);
    EXPECT_EQ(CnnTest::StoredWrapper(*CnnTest::LoadedWrapper(stored)), stored);
}

TEST(ClassifierWrapper, EmptyFeatureListClassifiesAnEmptyVector)
{
    const BObj::CPtr<VexML::IModel> model = ThreeClassModel();
    const BObj::CPtr<CClassifierWrapper> wrapper =
        CnnTest::LoadedWrapper(CnnTest::WrapperForm(2, u"", 3, {}, CnnTest::ModelForm(model)));
    VexML::CClassificationResult result;
    // Even a vector without values gets a class from this model, so the expected class is taken
    // from the model's answer and not written as a constant.
    ASSERT_TRUE(model->Classify(VexML::CFloatVector(), result));
    EXPECT_EQ(wrapper->Classify({}), result.PreferredClass);
}

TEST(ClassifierWrapper, MisuseIsAnInternalError)
{
    // Never loaded, unlike a wrapper loaded without a model, whose accessors do work.
    CClassifierWrapper empty;
    BObj::CArray<int> ids;
    const std::vector<std::function<void()>> unloadedUses = {
        [&] { empty.Classify({}); },
        [&] { empty.GetDescription(); },
        [&] { empty.GetFeatureIds(ids); },
        [&] { empty.GetClassesCount(); },
        [&] { empty.GetFeaturesCount(); },
        [&] { CnnTest::StoredWrapper(empty); },
    };
    for(std::size_t i = 0; i < unloadedUses.size(); ++i) {
        EXPECT_EQ(InternalErrorSource(unloadedUses[i]), "ClassifierWrapper") << i;
    }
    const BObj::CPtr<CClassifierWrapper> wrapper =
        CnnTest::LoadedWrapper(CurrentForm(CnnTest::ModelForm(ThreeClassModel())));
    // The wrapper has two feature ids, so one value is too few and three are too many; neither may
    // be cut or padded to fit.
    EXPECT_EQ(InternalErrorSource([&] { wrapper->Classify({1.0}); }), "ClassifierWrapper");
    EXPECT_EQ(InternalErrorSource([&] { wrapper->Classify({1.0, 2.0, 3.0}); }), "ClassifierWrapper");
}

// A model that cannot classify the values is a failure, not class 0.
TEST(ClassifierWrapper, RefusedClassificationIsNotReportedAsAClass)
{
    const BObj::CPtr<CClassifierWrapper> wrapper = CnnTest::LoadedWrapper(
        CnnTest::WrapperForm(2, u"", 2, {5, 6}, CnnTest::ModelForm(new CnnTest::CRefusingModel())));
    // Two accepted vectors come first and give 1 and 0. They show that the model does classify,
    // and that 0 is a real answer which a refusal must not be confused with.
    EXPECT_EQ(wrapper->Classify({0.5, 1.0}), 1);
    EXPECT_EQ(wrapper->Classify({0.5, -1.0}), 0);
    EXPECT_EQ(InternalErrorSource([&] { wrapper->Classify({-0.5, 1.0}); }), "ClassifierWrapper");
}

// Bytes with one change: the first occurrence of `pattern` replaced.
TBytes Replaced(TBytes bytes, const TBytes& pattern, const TBytes& replacement)
{
    const std::vector<std::size_t> at = TestSupport::OffsetsOf(bytes, pattern);
    EXPECT_FALSE(at.empty());
    // Erasing and then inserting lets the replacement differ in length from the pattern; the bytes
    // behind it shift and stay otherwise unchanged.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at[0]),
        bytes.begin() + static_cast<std::ptrdiff_t>(at[0] + pattern.size()));
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at[0]), replacement.begin(), replacement.end());
    return bytes;
}

// A damaged file is refused and leaves a wrapper that was loaded before as it was.
void ExpectRefused(const TBytes& bytes, const BObj::CPtr<CClassifierWrapper>& before)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    // The name is set because the error must carry it as its first parameter.
    file.SetFileName(u"damaged.icp");
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    // Loading goes into the wrapper that is already in use, so a load that fails halfway must not
    // have changed it.
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { before->Serialize(archive); });
    EXPECT_STREQ(error.Error().Identifier(), "ERR_BAD_ARCHIVE");
    EXPECT_EQ(error.Param(1), BObj::CUnicodeString(u"damaged.icp"));
    // The numbers 3 and 2 are fixed, so callers must pass a wrapper loaded with three classes, two
    // feature ids and the model of ThreeClassModel.
    EXPECT_EQ(before->GetClassesCount(), 3);
    EXPECT_EQ(before->GetFeaturesCount(), 2);
    ExpectClassifiesAsModel(*before, *ThreeClassModel());
}

TEST(ClassifierWrapper, EveryTruncationIsRefused)
{
    for(const int version : {1, 2}) {
        const TBytes stored = CnnTest::WrapperForm(version, u"letters", 3, {17, 4}, CnnTest::ModelForm(ThreeClassModel()));
        const BObj::CPtr<CClassifierWrapper> wrapper = CnnTest::LoadedWrapper(stored);
        // Lengths run from 0 to one byte less than the full file, since the full file is valid.
        // The wrapper is shared by all lengths of a version, so a change left by one refused load
        // would show up here too.
        for(std::size_t length = 0; length < stored.size(); ++length) {
            SCOPED_TRACE(testing::Message() << "version " << version << ", " << length << " bytes");
            ExpectRefused(TBytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(length)), wrapper);
        }
    }
}

TEST(ClassifierWrapper, DamagedRecordsAreRefused)
{
    const TBytes modelForm = CnnTest::ModelForm(ThreeClassModel());
    const TBytes stored = CurrentForm(modelForm);
    const BObj::CPtr<CClassifierWrapper> wrapper = CnnTest::LoadedWrapper(stored);
    using TestSupport::IntBytes;
    // Class count, id count and both ids are searched for as one run of integers, so that the
    // match is the record itself and not a small number that happens to occur earlier.
    const TBytes classesAndIds = IntBytes({3, 2, 17, 4});
    // The first byte of the model form is the length of the name, so 1 + modelForm[0] bytes cover
    // the length and the name together.
    const TBytes oneVersusAll(modelForm.begin(), modelForm.begin() + 1 + modelForm[0]);
    const auto name = [](const std::string& text) {
        // The length is written as one byte, which is enough for the short names used below.
        TBytes bytes{static_cast<BObj::BYTE>(text.size())};
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    };
    // The model's name, its version record and its model count.
    const auto modelCount = [&](int count) {
        // The name and the version byte are included in the pattern so that the count being
        // replaced is the one directly behind them, not an equal integer elsewhere.
        TBytes bytes = oneVersusAll;
        bytes.push_back(0x00);
        const TBytes countBytes = IntBytes({count});
        bytes.insert(bytes.end(), countBytes.begin(), countBytes.end());
        return bytes;
    };
    // The version case relies on the version being the first byte of the file, so that the first
    // 0x02 found is the right one. The name with a NUL gives its length, 24, explicitly: 23
    // characters and the NUL, which a plain literal would drop.
    const struct {
        const char* What;
        TBytes Bytes;
    } cases[] = {
        {"a newer version", Replaced(stored, {0x02}, {0x03})},
        {"a negative feature-id count", Replaced(stored, classesAndIds, IntBytes({3, -1, 17, 4}))},
        {"more feature ids than the file holds", Replaced(stored, classesAndIds, IntBytes({3, 1000000, 17, 4}))},
        {"a negative class count", Replaced(stored, classesAndIds, IntBytes({-3, 2, 17, 4}))},
        {"an unknown model name", Replaced(stored, oneVersusAll, name("VexML.OneVersusAllModel2"))},
        {"a regression model's name", Replaced(stored, oneVersusAll, name("VexML.GradientBoostRegressionModel"))},
        {"a model name holding a NUL", Replaced(stored, oneVersusAll, name(std::string("VexML.OneVersusAllModel\0", 24)))},
        {"a model name longer than the file", Replaced(stored, oneVersusAll, {0xFE, 0x00, 0x00, 0x00, 0x10})},
        {"an unknown external name",
            CnnTest::WrapperForm(1, u"letters", 3, {17, 4}, Replaced(modelForm, oneVersusAll, name("VexML.Nothing")))},
        {"a one-versus-all model of one model", Replaced(stored, modelCount(3), modelCount(1))},
    };
    for(const auto& damaged : cases) {
        SCOPED_TRACE(damaged.What);
        ExpectRefused(damaged.Bytes, wrapper);
    }
}

} // namespace
