// The reader runs its real pipeline: a card model trained on rendered
// synthetic cards and stored as a pattern, the SegLinks test network under
// the model file names, and a card held out from training.
#include "SyntheticCard.h"
#include "iddocs/HeuristicClassifier.h"
#include "iddocs/IDDocumentBuilder.h"
#include "iddocs/IDReader.h"
#include "iddocs/IDReaderLocationProcessor.h"
#include "modelstore/PatternsManager.h"
#include "support/ErrorChecks.h"
#include "support/FreeTypeFont.h"
#include "support/TestImages.h"
#include "textdetect/SegLinksTestNetwork.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <map>
#include <set>

namespace {

using namespace Image::IDReader;
using namespace IDDocsTests;
using Zentrope::Geometry::CFPolygon;

constexpr int TrainingCards = 10;
constexpr int HeldOutCard = TrainingCards + 3;

CFPolygon normalisedBox(const CRenderedField& field, const CSyntheticCard& card)
{
    const double width = card.Width;
    const double height = card.Height;
    const CFPoint corners[4] = {CFPoint(field.InkBox.left / width, field.InkBox.top / height),
        CFPoint(field.InkBox.right / width, field.InkBox.top / height),
        CFPoint(field.InkBox.right / width, field.InkBox.bottom / height),
        CFPoint(field.InkBox.left / width, field.InkBox.bottom / height)};
    return CFPolygon::FromPoints(corners, 4);
}

// A one-page card of the synthetic card's fields, their locations trained on
// the cards, the heuristic classifier's data.
BObj::CPtr<CDocumentModel> buildTrainedCardModel(const std::vector<CSyntheticCard>& cards, const char16_t* name)
{
    const auto builder = BObj::CreateObject<IDocumentModelBuilder>(u"Image.Analysis.IDReader.DocumentModelBuilder");
    const auto page = builder->AddPage(u"front");
    for(const std::string& field : SyntheticCardFieldNames()) {
        page->AddField(BObj::CUnicodeString(BObj::Utf8ToUtf16(field)), false, field == "names");
    }
    builder->AddGenerator(u"Image.Analysis.IDReader.FindTextGenerator");
    const BObj::CPtr<CDocumentModel> model = builder->Build(name, DK_Card);
    const int fieldCount = model->GetPage(0)->GetFieldsCount();
    for(int f = 0; f < fieldCount; ++f) {
        BObj::CArray<CFPolygon> own;
        BObj::CArray<CFPolygon> others;
        for(const CSyntheticCard& card : cards) {
            for(int g = 0; g < fieldCount; ++g) {
                (g == f ? own : others).Add(normalisedBox(card.Fields[static_cast<std::size_t>(g)], card));
            }
        }
        TrainFieldLocation(own, others, fieldCount, *model->GetPage(0)->GetField(f));
    }
    model->SetClassifierData(BObj::CPtr<CHeuristicClassifierData>(new CHeuristicClassifierData).Ptr());
    return model;
}

BObj::CPtr<Image::IImage> cardImage(const CSyntheticCard& card)
{
    return TestSupport::MakeGrayImage(card.Width, card.Height,
        std::vector<BObj::BYTE>(card.Darkness.begin(), card.Darkness.end()));
}

Image::CPageLocation wholeImage(const CSyntheticCard& card)
{
    Image::CPageLocation location;
    location.Corners[0] = BObj::CPoint(0, 0);
    location.Corners[1] = BObj::CPoint(card.Width, 0);
    location.Corners[2] = BObj::CPoint(card.Width, card.Height);
    location.Corners[3] = BObj::CPoint(0, card.Height);
    return location;
}

BObj::CPtr<Image::IIDReader> createReader()
{
    return BObj::CreateObject<Image::IIDReader>(u"Image.Analysis.IDReader");
}

class IDReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        font = TestSupport::FindDejaVuFont();
        if(font.empty()) {
            GTEST_SKIP() << "no DejaVu font";
        }
        SegLinksTest::CNetworkSettings settings;
        settings.InputSize = 192;
        settings.Classes = 3;
        for(const int kind : {5, 6, 7}) {
            SegLinksTest::SaveNetwork(folder, kind, settings);
        }
        for(int i = 0; i < TrainingCards; ++i) {
            cards.push_back(RenderSyntheticCard(i, font));
        }
        saveModel(*buildTrainedCardModel(cards, u"synthetic card"), "synthetic card");
    }

    void saveModel(CDocumentModel& model, const std::string& name) const
    {
        std::filesystem::create_directories(folder.Root() + "/Image.Patterns/IDReader");
        BObj::CFile file(folder.PathOf("IDReader/" + name + ".pat"), BObj::CFile::ModeCreate | BObj::CFile::ModeWrite);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(&model);
        archive.Close();
        Image::ReleaseAnalysisPatternsManager();
    }

    TextDetectTest::CDetectorModelFolder folder;
    std::string font;
    std::vector<CSyntheticCard> cards;
};

// Each field's corners lie near its ink box enlarged by 15 % of its height:
// within one and a half of the test network's 8-pixel cells of the working
// page (304 pixels wide), in card pixels.
void expectFieldsNearInk(const Image::IIDReaderResult& result, const CSyntheticCard& card)
{
    const double tolerance = 1.5 * 8.0 * card.Width / 304.0;
    std::map<std::string, BObj::CRect> inkByName;
    for(const CRenderedField& field : card.Fields) {
        inkByName[field.Name] = field.InkBox;
    }
    std::map<std::string, int> seen;
    for(int i = 0; i < result.GetFieldCount(); ++i) {
        const BObj::CPtr<Image::IFieldInformation> field = result.GetField(i);
        const std::string name = BObj::Utf16ToUtf8(field->GetName().Str());
        ASSERT_TRUE(inkByName.contains(name)) << name;
        ++seen[name];
        const BObj::CRect& ink = inkByName[name];
        const double margin = 0.15 * ink.Height();
        EXPECT_NEAR(field->GetCorner(0).x, ink.left - margin, tolerance) << name;
        EXPECT_NEAR(field->GetCorner(0).y, ink.top - margin, tolerance) << name;
        EXPECT_NEAR(field->GetCorner(2).x, ink.right + margin, tolerance) << name;
        EXPECT_NEAR(field->GetCorner(2).y, ink.bottom + margin, tolerance) << name;
    }
    for(const std::string& name : SyntheticCardFieldNames()) {
        EXPECT_TRUE(seen.contains(name)) << name;
    }
}

TEST_F(IDReaderTest, ReadsTheFieldsOfAHeldOutCard)
{
    const CSyntheticCard card = RenderSyntheticCard(HeldOutCard, font);
    const auto image = cardImage(card);
    const auto reader = createReader();
    reader->LoadModel(u"synthetic card");
    const BObj::CPtr<Image::IIDReaderResult> result = reader->ReadPages(image.Ptr(), {wholeImage(card)});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetDocumentName(), u"synthetic card");
    EXPECT_EQ(result->GetStatus(), 0);
    expectFieldsNearInk(*result, card);

    // The stored result loads back the same on a reader without a model.
    BObj::CMemoryFile storing;
    {
        BObj::CArchive archive(storing, BObj::CArchive::Storing);
        result->Store(archive);
    }
    const std::vector<BObj::BYTE> bytes(storing.GetBuffer(), storing.GetBuffer() + storing.GetLength());
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    const BObj::CPtr<Image::IIDReaderResult> loaded =
        createReader()->LoadResult(archive, image.Ptr(), result->GetResultImage().Ptr());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetDocumentName(), result->GetDocumentName());
    EXPECT_EQ(loaded->GetStatus(), result->GetStatus());
    ASSERT_EQ(loaded->GetFieldCount(), result->GetFieldCount());
    for(int i = 0; i < result->GetFieldCount(); ++i) {
        EXPECT_EQ(loaded->GetField(i)->GetName(), result->GetField(i)->GetName());
        for(int c = 0; c < 4; ++c) {
            EXPECT_EQ(loaded->GetField(i)->GetCorner(c), result->GetField(i)->GetCorner(c));
            EXPECT_EQ(loaded->GetField(i)->GetResultCorner(c), result->GetField(i)->GetResultCorner(c));
        }
    }
}

TEST_F(IDReaderTest, ReadLocatesTheCardAndReadsItsFields)
{
    // The card on a larger light background, so that the crop finds its edges.
    const CSyntheticCard card = RenderSyntheticCard(HeldOutCard, font);
    const int left = 60;
    const int top = 50;
    const auto image = TestSupport::MakeGrayImage(card.Width + 2 * left, card.Height + 2 * top, [&](int x, int y) {
        const int cx = x - left;
        const int cy = y - top;
        if(cx < 0 || cy < 0 || cx >= card.Width || cy >= card.Height) {
            return 200;
        }
        return static_cast<int>(card.Darkness[static_cast<std::size_t>(cy * card.Width + cx)]);
    });
    const auto reader = createReader();
    reader->LoadModel(u"synthetic card");
    const BObj::CPtr<Image::IIDReaderResult> result = reader->Read(image.Ptr());
    ASSERT_NE(result, nullptr);
    std::set<std::string> names;
    for(int i = 0; i < result->GetFieldCount(); ++i) {
        names.insert(BObj::Utf16ToUtf8(result->GetField(i)->GetName().Str()));
    }
    EXPECT_EQ(names, std::set<std::string>(SyntheticCardFieldNames().begin(), SyntheticCardFieldNames().end()));
}

TEST_F(IDReaderTest, HypothesesDumpsOfGivenAndLocatedPages)
{
    const CSyntheticCard card = RenderSyntheticCard(HeldOutCard, font);
    const auto image = cardImage(card);
    CProcessor reader;
    reader.SetModel(buildTrainedCardModel(cards, u"synthetic card").Ptr());
    EXPECT_TRUE(reader.HasFixedPageSize());
    EXPECT_EQ(reader.GetFixedPageSize(), BObj::CSize(304, 192));

    BObj::CFastArray<Image::CPageLocation, 2> given;
    given.Add(wholeImage(card));
    const BObj::CPtr<CImageHypothesesDump> dump = reader.CreateHypothesesDump(image.Ptr(), given);
    ASSERT_NE(dump, nullptr);
    // At least one text line per field, every one on the given page.
    EXPECT_GE(dump->GetHypothesesCount(), static_cast<int>(card.Fields.size()));
    ASSERT_EQ(dump->GetContext()->GetImageContext()->GetPagesCount(), 1);
    EXPECT_EQ(dump->GetContext()->GetImageContext()->GetPage(0)->GetLocation(), wholeImage(card));
    for(int i = 0; i < dump->GetHypothesesCount(); ++i) {
        EXPECT_EQ(dump->GetHypothesis(i)->GetPageIndex(), 0);
        EXPECT_EQ(dump->GetLabel(i), -1);
    }

    BObj::CFastArray<Image::CPageLocation, 2> found;
    const BObj::CPtr<CImageHypothesesDump> located = reader.CreateHypothesesDumpWithLocation(image.Ptr(), found);
    ASSERT_NE(located, nullptr);
    ASSERT_EQ(found.Size(), 1);
    EXPECT_EQ(found[0], located->GetContext()->GetImageContext()->GetPage(0)->GetLocation());
    EXPECT_NE(TestSupport::InternalErrorSource([&] { reader.CreateHypothesesDumpWithLocation(image.Ptr(), found); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { reader.CreateHypothesesDump(nullptr, given); }), "");
}

TEST_F(IDReaderTest, RefusesWhatItCannotRead)
{
    const CSyntheticCard card = RenderSyntheticCard(HeldOutCard, font);
    const auto image = cardImage(card);
    const auto unloaded = createReader();
    EXPECT_NE(TestSupport::InternalErrorSource([&] { unloaded->Read(image.Ptr()); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { unloaded->ReadPages(image.Ptr(), {wholeImage(card)}); }), "");

    try {
        unloaded->LoadModel(u"no such card");
        ADD_FAILURE() << "no error";
    } catch(const BObj::CFileException& e) {
        EXPECT_EQ(e.Type(), BObj::FE_NotFound);
        EXPECT_EQ(e.FileName(), BObj::CUnicodeString(u"IDReader/no such card.pat"));
    }

    const auto reader = createReader();
    reader->LoadModel(u"synthetic card");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { reader->Read(nullptr); }), "");
    struct CCase {
        const char* What;
        BObj::CArray<Image::CPageLocation> Locations;
    };
    const CCase cases[] = {{"none", {}}, {"one too many", {wholeImage(card), wholeImage(card)}}};
    for(const CCase& c : cases) {
        EXPECT_NE(TestSupport::InternalErrorSource([&] { reader->ReadPages(image.Ptr(), c.Locations); }), "") << c.What;
    }
}

} // namespace
