#include "ModelArchive.h"
#include "ModelComparison.h"
#include "iddocs/IDDocumentBuilder.h"
#include "iddocs/IDDocumentModel.h"
#include "support/ErrorChecks.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace Image::IDReader;
using namespace IDDocsTests;
using TestSupport::CheckErrorOf;
using TestSupport::InternalErrorSource;
using TestSupport::Joined;
using TestSupport::TBytes;

const std::string DocumentClass = "Image.Analysis.IDReader.DocumentModel.Internal";
const std::string PageClass = "Image.Analysis.IDReader.PageModel.Internal";
const std::string FieldClass = "Image.Analysis.IDReader.FieldModel.Internal";

// Learned data of a classifier of the tests' own, with its own stored form.
class CTestClassifierData : public IHypothesesClassifierData {
public:
    double Threshold = 0.0;

    BObj::CUnicodeString GetClassifierName() const override { return u"IDDocsTest.Classifier"; }
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        archive.Serialize(Threshold);
    }
};
BOBJ_REGISTER_CLASS(CTestClassifierData, u"IDDocsTest.ClassifierData");

BObj::CPtr<IDocumentModelBuilder> makeBuilder()
{
    return BObj::CreateObject<IDocumentModelBuilder>(u"Image.Analysis.IDReader.DocumentModelBuilder");
}

// Page "front" with the fields "surname", "names" (multi-hypothesis) and
// "address" (multi-line).
BObj::CPtr<CDocumentModel> buildCard()
{
    const auto builder = makeBuilder();
    const auto page = builder->AddPage(u"front");
    page->AddField(u"surname", false, false);
    page->AddField(u"names", false, true);
    page->AddField(u"address", true, true);
    builder->AddGenerator(u"Image.Analysis.IDReader.FindTextGenerator");
    return builder->Build(u"card", DK_Card);
}

TEST(IDDocumentModelTest, ClassesAreNotFieldCombinedThenTheFields)
{
    const auto model = buildCard();
    EXPECT_EQ(model->GetClassCount(), GetDocumentClassCount(3));
    EXPECT_EQ(model->GetField(GetFieldClass(0))->GetName(), u"surname");
    EXPECT_EQ(model->GetField(4)->GetName(), u"address");
    EXPECT_EQ(model->GetField(2), model->GetPage(0)->GetField(0));
    for(const int classIndex : {0, 1, 5}) {
        EXPECT_NE(InternalErrorSource([&] { model->GetField(classIndex); }), "") << classIndex;
    }
    EXPECT_NE(InternalErrorSource([&] { model->GetGeneratorName(1); }), "");
    EXPECT_NE(InternalErrorSource([&] { model->GetPage(1)->GetFieldsCount(); }), "");
    EXPECT_NE(InternalErrorSource([&] { model->GetClassifierData(); }), "");
    EXPECT_FALSE(model->HasClassifierData());
}

TEST(IDDocumentModelTest, FieldListTakesPageZeroFirstWhateverTheFillingOrder)
{
    const auto builder = makeBuilder();
    const auto first = builder->AddPage(u"data page");
    const auto second = builder->AddPage(u"address page");
    second->AddField(u"street", false, false);
    first->AddField(u"surname", false, false);
    second->AddField(u"town", false, false);
    builder->AddGenerator(u"G");
    const auto model = builder->Build(u"passport", DK_PassportSpread);
    ASSERT_EQ(model->GetClassCount(), 5);
    const char16_t* names[] = {u"surname", u"street", u"town"};
    const int pages[] = {0, 1, 1};
    for(int i = 0; i < 3; ++i) {
        EXPECT_EQ(model->GetField(GetFieldClass(i))->GetName(), names[i]);
        EXPECT_EQ(model->GetField(GetFieldClass(i))->GetPageIndex(), pages[i]);
    }
}

TEST(IDDocumentModelTest, HasFieldTellsTheFieldsOfEachPage)
{
    const auto builder = makeBuilder();
    builder->AddPage(u"data page")->AddField(u"surname", false, false);
    builder->AddPage(u"address page")->AddField(u"town", false, false);
    builder->AddGenerator(u"G");
    const BObj::CPtr<IDocumentModel> model(builder->Build(u"passport", DK_PassportSpread).Ptr());
    EXPECT_EQ(model->GetPagesCount(), 2);
    struct CCase {
        const char16_t* Name;
        int Page;
        bool Has;
    };
    const CCase cases[] = {
        {u"surname", 0, true},  {u"town", 1, true},     {u"town", 0, false},     {u"surname", 1, false},
        {u"Surname", 0, false}, {u"surname", 2, false}, {u"surname", -1, false}, {u"", 0, false},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(model->HasField(c.Name, c.Page), c.Has) << BObj::Utf16ToUtf8(c.Name) << " on " << c.Page;
    }
}

TEST(IDDocumentModelTest, BuilderRules)
{
    struct CFieldCase {
        bool IsMultiLine;
        bool IsMultiHypothesis;
        bool Passes;
    };
    for(const CFieldCase c : {CFieldCase{true, false, false}, CFieldCase{true, true, true}, CFieldCase{false, true, true},
            CFieldCase{false, false, true}}) {
        const auto page = makeBuilder()->AddPage(u"p");
        EXPECT_EQ(InternalErrorSource([&] { page->AddField(u"f", c.IsMultiLine, c.IsMultiHypothesis); }).empty(), c.Passes)
            << c.IsMultiLine << c.IsMultiHypothesis;
    }
    const auto builder = makeBuilder();
    const auto page = builder->AddPage(u"p");
    page->AddField(u"f", false, false);
    EXPECT_NE(InternalErrorSource([&] { page->AddField(u"f", false, true); }), "");
    EXPECT_NE(InternalErrorSource([&] { builder->AddPage(u"p"); }), "");
    // No generator yet.
    EXPECT_NE(InternalErrorSource([&] { builder->Build(u"m", DK_Card); }), "");
    builder->AddGenerator(u"G");
    builder->AddGenerator(u"G");
    for(const int kind : {1, 2, -1}) {
        EXPECT_NE(InternalErrorSource([&] { builder->Build(u"m", kind); }), "") << kind;
    }
    const auto model = builder->Build(u"m", DK_Card);
    EXPECT_EQ(model->GetGeneratorsCount(), 2);
    EXPECT_EQ(model->GetPage(0)->GetField(0)->GetPolygon().GetCount(), 0);
    EXPECT_EQ(model->GetPage(0)->GetField(0)->GetLocationMap()[CoverageCellIndex(49, 49)], 0.0f);
}

TEST(IDDocumentModelTest, StoredModelLoadsTheSame)
{
    const auto model = buildCard();
    CFieldModel& field = *model->GetField(3);
    field.GetLocationMap()[CoverageCellIndex(7, 3)] = 0.25f;
    field.GetNeighbourMap()[CoverageCellIndex(0, 49)] = 1.0f;
    // Stored as held; loaded brought to canonical start.
    const CFPoint points[] = {{0.5, 0.4}, {0.1, 0.2}, {0.3, 0.1}, {0.2, 0.1}};
    field.SetPolygon(Zentrope::Geometry::CFPolygon::FromPoints(points, 4));
    BObj::CPtr<CTestClassifierData> data(new CTestClassifierData);
    data->Threshold = 0.75;
    model->SetClassifierData(data.Ptr());

    const auto loaded = BObj::CheckedCast<CDocumentModel>(LoadObject(StoreObject(model.Ptr())));
    ASSERT_NE(loaded, nullptr);
    const CFPoint canonical[] = {{0.2, 0.1}, {0.5, 0.4}, {0.1, 0.2}, {0.3, 0.1}};
    field.SetPolygon(Zentrope::Geometry::CFPolygon::FromPoints(canonical, 4));
    ExpectSameModel(*model, *loaded);
    const auto loadedData = BObj::CheckedCast<CTestClassifierData>(BObj::CPtr<IHypothesesClassifierData>(loaded->GetClassifierData()));
    EXPECT_EQ(loadedData->Threshold, 0.75);
    // The field list holds the loaded page's own field objects.
    EXPECT_EQ(loaded->GetField(2), loaded->GetPage(0)->GetField(0));
}

// The stored form of a page "p" whose fields are the given objects' bytes.
TBytes pageBytes(int fieldCount, const TBytes& fields)
{
    return Joined({ObjectHeader(PageClass), TestSupport::UnicodeBytes("p"), TestSupport::IntBytes({fieldCount}), fields});
}

// The stored form of a model "m" holding the pages, no classifier data and
// no generator.
TBytes modelBytes(int pageCount, const TBytes& pages, const TBytes& classifierData = NullObject, int generatorCount = 0)
{
    return Joined({ObjectHeader(DocumentClass), TestSupport::UnicodeBytes("m"), TestSupport::IntBytes({pageCount}), pages,
        TBytes{0}, classifierData, TestSupport::IntBytes({generatorCount})});
}

TEST(IDDocumentModelTest, DamagedModelsAreBadArchives)
{
    const auto card = buildCard();
    CFieldModel& surname = *card->GetField(2);
    const CFPoint quadrangle[] = {{0.1, 0.1}, {0.3, 0.1}, {0.3, 0.2}, {0.1, 0.2}};
    surname.SetPolygon(Zentrope::Geometry::CFPolygon::FromPoints(quadrangle, 4));
    const TBytes field = StoreObject(&surname);
    const TBytes page = StoreObject(card->GetPage(0));
    // The field's flags follow its header, name and page index.
    const std::size_t flagOffset = ObjectHeader(FieldClass).size() + TestSupport::UnicodeBytes("surname").size() + 4;
    const std::size_t polygonOffset = flagOffset + 2 + 2 * 4 * CoverageCellsCount;
    const auto damaged = [](TBytes bytes, std::size_t offset, const TBytes& with) {
        std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return bytes;
    };
    ASSERT_NE(LoadObject(modelBytes(1, pageBytes(1, field))), nullptr);
    // The same field on the second page, naming it, loads.
    ASSERT_NE(LoadObject(modelBytes(2, Joined({pageBytes(1, field),
                                        pageBytes(1, damaged(field, flagOffset - 4, TestSupport::IntBytes({1})))}))),
              nullptr);

    struct CCase {
        const char* What;
        TBytes Bytes;
    };
    const CCase cases[] = {
        {"negative page count", modelBytes(-1, {})},
        {"null page", modelBytes(1, NullObject)},
        {"field in place of a page", modelBytes(1, field)},
        {"negative field count", modelBytes(1, pageBytes(-1, {}))},
        {"null field", modelBytes(1, pageBytes(1, NullObject))},
        {"page in place of a field", modelBytes(1, pageBytes(1, page))},
        {"multi-line flag 2", modelBytes(1, pageBytes(1, damaged(field, flagOffset, {2})))},
        {"multi-hypothesis flag 2", modelBytes(1, pageBytes(1, damaged(field, flagOffset + 1, {2})))},
        {"negative point count", modelBytes(1, pageBytes(1, damaged(field, polygonOffset, TestSupport::IntBytes({-1}))))},
        {"point count beyond the stream",
            modelBytes(1, pageBytes(1, damaged(field, polygonOffset, TestSupport::IntBytes({1 << 20}))))},
        {"non-finite point", modelBytes(1, pageBytes(1, damaged(field, polygonOffset + 4,
                                 TestSupport::DoubleBytes(std::numeric_limits<double>::quiet_NaN()))))},
        {"non-finite location value", modelBytes(1, pageBytes(1, damaged(field, flagOffset + 2,
                                          TestSupport::FloatBytes(std::numeric_limits<float>::infinity()))))},
        {"point beyond ten page sizes",
            modelBytes(1, pageBytes(1, damaged(field, polygonOffset + 4 + 8, TestSupport::DoubleBytes(-10.5))))},
        // What the builder never makes: a field naming another page than
        // its own, and one of several lines with a single hypothesis.
        {"a field of page 1 on page 0", modelBytes(1, pageBytes(1, damaged(field, flagOffset - 4,
                                            TestSupport::IntBytes({1}))))},
        {"a field of page 0 on page 1", modelBytes(2, Joined({pageBytes(1, field), pageBytes(1, field)}))},
        {"a negative page index", modelBytes(1, pageBytes(1, damaged(field, flagOffset - 4,
                                      TestSupport::IntBytes({-1}))))},
        {"multi-line with one hypothesis", modelBytes(1, pageBytes(1, damaged(field, flagOffset, {1})))},
        {"page as classifier data", modelBytes(0, {}, page)},
        {"negative generator count", modelBytes(0, {}, NullObject, -1)},
    };
    for(const CCase& c : cases) {
        const BObj::CCheckError error = CheckErrorOf([&] { LoadObject(c.Bytes); });
        EXPECT_EQ(std::string(error.Error().Identifier()), "ERR_BAD_ARCHIVE") << c.What;
        EXPECT_EQ(error.Param(1), u"model.pat") << c.What;
    }
}

TEST(IDDocumentModelTest, PolygonWithoutPointsLoadsEmpty)
{
    const auto model = buildCard();
    const auto loaded = BObj::CheckedCast<CDocumentModel>(LoadObject(StoreObject(model.Ptr())));
    EXPECT_TRUE(loaded->GetField(2)->GetPolygon().IsEmpty());
    // A field made by the object factory before loading lies on no page.
    EXPECT_EQ(BObj::CreateObject<CFieldModel>(u"Image.Analysis.IDReader.FieldModel.Internal")->GetPageIndex(), -1);
}

} // namespace
