// The reader runs its real pipeline: a card model trained on rendered
// synthetic cards and stored as a pattern, the SegLinks test network under
// the model file names, and a card held out from training.
#include "CardScene.h"
#include "SyntheticCard.h"
#include "TrainedCardModel.h"
#include "iddocs/FindTextGenerator.h"
#include "iddocs/HeuristicClassifier.h"
#include "iddocs/IDDocumentBuilder.h"
#include "iddocs/IDReader.h"
#include "iddocs/IDReaderLocationProcessor.h"
#include "modelstore/PatternsManager.h"
#include "support/ErrorChecks.h"
#include "support/FreeTypeFont.h"
#include "support/TestImages.h"
#include "CardNetworks.h"
#include "textdetect/SegLinksTestNetwork.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/Registration.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <map>
#include <set>

namespace {

using namespace Image::IDReader;
using namespace IDDocsTests;

constexpr int TrainingCards = 10;
constexpr int HeldOutCard = TrainingCards + 3;

// The find-text generator on the smaller ID network, whose working page is smaller.
constexpr int SmallNetworkKind = 8;
constexpr const char16_t* SmallGeneratorName = u"IDDocsTest.SmallFindTextGenerator";
constexpr const char16_t* PlainGeneratorName = u"Image.Analysis.IDReader.FindTextGenerator";

class CSmallFindTextGenerator : public CFindTextGenerator {
public:
    int GetSegLinksModelKind(int) const override { return SmallNetworkKind; }
};

BOBJ_REGISTER_CLASS(CSmallFindTextGenerator, u"IDDocsTest.SmallFindTextGenerator");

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
        IDDocsTests::SaveCardSegLinksNetworks(folder, {5, 6, 7});
        SegLinksTest::CNetworkSettings small = IDDocsTests::CardSegLinksSettings();
        small.InputSize = 128;
        SegLinksTest::SaveNetwork(folder, SmallNetworkKind, small);
        for(int i = 0; i < TrainingCards; ++i) {
            cards.push_back(RenderSyntheticCard(i, font));
        }
        saveModel(*BuildTrainedCardModel(cards, u"synthetic card"), "synthetic card");
    }

    void saveModel(CDocumentModel& model, const std::string& name) const { SaveDocumentModel(folder.Root() + "/Image.Patterns", model, name); }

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
    reader.SetModel(BuildTrainedCardModel(cards, u"synthetic card").Ptr());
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

    // Names that would leave the models' folder, and the empty one, are refused
    // before any file is looked for.
    for(const char16_t* name : {u"../../elsewhere/IDReader/outside", u"..\\..\\elsewhere\\IDReader\\outside",
             u"sub/card", u""}) {
        EXPECT_EQ(TestSupport::CheckErrorId([&] { unloaded->LoadModel(name); }), "ERR_IDREADER_MODEL_NAME")
            << BObj::Utf16ToUtf8(name);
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

namespace {

// Card corners found by the image layer's crop on a textured background lie
// within this many pixels of the true ones.
constexpr double CropTolerance = 3.0;

TEST_F(IDReaderTest, ReadsAHeldOutCardPhotographedOnATexture)
{
    // Each field's corners lie near the scene points of its ink box enlarged
    // by 15 % of its height: within one and a half of the test network's
    // 8-pixel cells of the 304-pixel working page (in card pixels, the
    // scene's scale), and the crop's error of the card corners.
    const double tolerance = 1.5 * 8.0 * 428.0 / 304.0 + CropTolerance;
    const CSyntheticCard card = RenderSyntheticCard(HeldOutCard, font);
    for(const unsigned seed : {3u, 5u, 7u, 11u}) {
        SCOPED_TRACE(seed);
        const CCardScene scene = PasteCardOnTexture(card, 70, 0.03, seed);
        const auto reader = createReader();
        reader->LoadModel(u"synthetic card");
        const BObj::CPtr<Image::IIDReaderResult> result = reader->Read(scene.Image.Ptr());
        ASSERT_NE(result, nullptr);
        std::map<std::string, BObj::CRect> inkByName;
        for(const CRenderedField& field : card.Fields) {
            inkByName[field.Name] = field.InkBox;
        }
        std::set<std::string> seen;
        for(int i = 0; i < result->GetFieldCount(); ++i) {
            const BObj::CPtr<Image::IFieldInformation> field = result->GetField(i);
            const std::string name = BObj::Utf16ToUtf8(field->GetName().Str());
            ASSERT_TRUE(inkByName.contains(name)) << name;
            seen.insert(name);
            const BObj::CRect& ink = inkByName[name];
            const double margin = 0.15 * ink.Height();
            const std::array<CFPoint, 4> expected = scene.MapCardBox(ink, margin);
            for(int c = 0; c < 4; ++c) {
                EXPECT_NEAR(field->GetCorner(c).x, expected[static_cast<std::size_t>(c)].x, tolerance)
                    << name << " corner " << c;
                EXPECT_NEAR(field->GetCorner(c).y, expected[static_cast<std::size_t>(c)].y, tolerance)
                    << name << " corner " << c;
            }
        }
        EXPECT_EQ(seen, std::set<std::string>(SyntheticCardFieldNames().begin(), SyntheticCardFieldNames().end()));
    }
}


// The page quadrangles of a dump's hypotheses, in order.
std::vector<std::array<CFPoint, 4>> pageQuadranglesOf(const CImageHypothesesDump& dump)
{
    std::vector<std::array<CFPoint, 4>> quadrangles;
    for(int i = 0; i < dump.GetHypothesesCount(); ++i) {
        quadrangles.push_back(dump.GetHypothesis(i)->GetPageQuadrangle());
    }
    return quadrangles;
}

TEST_F(IDReaderTest, ASecondModelReplacesTheFirstOneFully)
{
    saveModel(*BuildTrainedCardModel(cards, u"small card", {SmallGeneratorName}), "small card");
    const CSyntheticCard card = RenderSyntheticCard(HeldOutCard, font);
    const auto image = cardImage(card);
    BObj::CFastArray<Image::CPageLocation, 2> given;
    given.Add(wholeImage(card));

    CProcessor fresh;
    fresh.LoadModel(u"small card");
    const BObj::CPtr<CImageHypothesesDump> alone = fresh.CreateHypothesesDump(image.Ptr(), given);
    ASSERT_GT(alone->GetHypothesesCount(), 0);

    CProcessor reader;
    reader.LoadModel(u"synthetic card");
    const BObj::CSize firstSize = reader.GetFixedPageSize();
    reader.LoadModel(u"small card");
    EXPECT_TRUE(reader.HasFixedPageSize());
    EXPECT_EQ(reader.GetFixedPageSize(), fresh.GetFixedPageSize());
    EXPECT_NE(reader.GetFixedPageSize(), firstSize);
    // Only the second model's generator makes hypotheses, on pages of its size.
    const BObj::CPtr<CImageHypothesesDump> dump = reader.CreateHypothesesDump(image.Ptr(), given);
    EXPECT_EQ(pageQuadranglesOf(*dump), pageQuadranglesOf(*alone));
    const BObj::CPtr<Image::IImageInfo> page = dump->GetContext()->GetImageContext()->GetPage(0)->GetPageImage()->GetInfo();
    EXPECT_EQ(BObj::CSize(page->GetWidth(), page->GetHeight()), fresh.GetFixedPageSize());
    const BObj::CPtr<Image::IIDReaderResult> result = reader.ReadPages(image.Ptr(), {wholeImage(card)});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetDocumentName(), u"small card");
}

TEST_F(IDReaderTest, GeneratorsOfDifferentWorkingSizesCutPagesToTheirOwnSize)
{
    CProcessor plain;
    plain.SetModel(BuildTrainedCardModel(cards, u"plain", {PlainGeneratorName}).Ptr());
    CProcessor small;
    small.SetModel(BuildTrainedCardModel(cards, u"small", {SmallGeneratorName}).Ptr());
    ASSERT_NE(plain.GetFixedPageSize(), small.GetFixedPageSize());
    struct CCase {
        const char* What;
        std::vector<const char16_t*> Generators;
        BObj::CSize FixedSize; // 0 x 0: none
    };
    const CCase cases[] = {
        {"the same size twice", {PlainGeneratorName, PlainGeneratorName}, plain.GetFixedPageSize()},
        {"larger, smaller", {PlainGeneratorName, SmallGeneratorName}, BObj::CSize(0, 0)},
        {"smaller, larger", {SmallGeneratorName, PlainGeneratorName}, BObj::CSize(0, 0)},
        {"cleared stays cleared", {PlainGeneratorName, SmallGeneratorName, PlainGeneratorName}, BObj::CSize(0, 0)},
    };
    // A page whose top edge is 420 and bottom edge 428 pixels long, whose
    // sides are 270 and about 270.1: its own size is 424 x 270.
    Image::CPageLocation location;
    location.Corners[0] = BObj::CPoint(0, 0);
    location.Corners[1] = BObj::CPoint(420, 0);
    location.Corners[2] = BObj::CPoint(428, 270);
    location.Corners[3] = BObj::CPoint(0, 270);
    BObj::CFastArray<Image::CPageLocation, 2> given;
    given.Add(location);
    const CSyntheticCard card = RenderSyntheticCard(HeldOutCard, font);
    const auto image = cardImage(card);
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.What);
        CProcessor reader;
        reader.SetModel(BuildTrainedCardModel(cards, u"mixed", c.Generators).Ptr());
        const bool fixed = c.FixedSize != BObj::CSize(0, 0);
        EXPECT_EQ(reader.HasFixedPageSize(), fixed);
        EXPECT_EQ(reader.GetFixedPageSize(), c.FixedSize);
        const BObj::CPtr<CImageHypothesesDump> dump = reader.CreateHypothesesDump(image.Ptr(), given);
        const BObj::CPtr<Image::IImageInfo> page =
            dump->GetContext()->GetImageContext()->GetPage(0)->GetPageImage()->GetInfo();
        EXPECT_EQ(BObj::CSize(page->GetWidth(), page->GetHeight()), fixed ? c.FixedSize : BObj::CSize(424, 270));
    }
}

} // namespace
