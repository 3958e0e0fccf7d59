// The reader trainer on rendered synthetic cards photographed on textures:
// the field markup is each field's ink box as a region of the scene, the
// page location the card's corners. Trained models are stored as patterns
// and read held-out cards through the real reader with the SegLinks test
// network.
#include "CardScene.h"
#include "ReaderFixtures.h"
#include "SyntheticCard.h"
#include "TrainedCardModel.h"
#include "iddocs/DocumentReaderTrainer.h"
#include "iddocs/IDDocumentBuilder.h"
#include "iddocs/IDReaderInterfaces.h"
#include "geometry/ConvexPolygons.h"
#include "geometry/Numeric.h"
#include "support/ErrorChecks.h"
#include "support/FreeTypeFont.h"
#include "textdetect/SegLinksTestNetwork.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/TextStream.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Image::IDReader;
using namespace IDDocsTests;
using Zentrope::Geometry::CFPolygon;

// Training uses the card indexes 0 to 19, so none of the held-out cards below is among them.
constexpr int TrainingCards = 20;
// Scenes of held-out cards: card indexes and scene seeds.
constexpr int HeldOutCards[] = {41, 46, 53, 58};
constexpr int SceneMargin = 40;
// Corners move by at most 3 per cent of a side, about 13 pixels on a card 428 wide, so the margin
// of 40 keeps the whole card in the scene.
constexpr double SceneJitter = 0.03;

// Stream is built on File and so has to be declared after it.
struct CMemoryLog {
    BObj::CMemoryFile File;
    BObj::CTextStream Stream{File};

    std::string Text()
    {
        // The stream may still hold written text back; without the flush the buffer could lack the
        // last lines.
        Stream.Flush();
        return std::string(reinterpret_cast<const char*>(File.GetBuffer()), static_cast<std::size_t>(File.GetLength()));
    }
};

// The configuration and its clones keep the address of the log's stream, so the log has to outlive
// them and the trainer. Given locations stay on, as they are by default; automatic location is on
// by default too and is therefore set explicitly here.
BObj::CPtr<IDocumentReaderTrainerConfig> makeConfig(CMemoryLog& log, int kind, bool automatic = false,
                                                    bool jittered = false)
{
    const auto config =
        BObj::CreateObject<IDocumentReaderTrainerConfig>(u"Image.Analysis.IDReader.DocumentReaderTrainerConfig");
    config->SetLog(&log.Stream);
    config->SetClassifierKind(kind);
    config->SetUseAutomaticLocation(automatic);
    config->SetUseJitteredLocations(jittered);
    return config;
}

// The trainer is made by its registered name, so this also covers its entry in the object factory;
// other tests construct CTrainer directly.
BObj::CPtr<CTrainer> makeTrainer(CDocumentModel& model, IDocumentReaderTrainerConfig& config)
{
    const BObj::CPtr<CTrainer> trainer =
        BObj::CheckedCast<CTrainer>(BObj::DoCreateObject(u"Image.Analysis.IDReader.DocumentReaderTrainer"));
    trainer->Initialize(&model, &config);
    return trainer;
}

// Rounding moves a corner by up to half a pixel, one of the reasons why polygons learned from
// these regions are compared with a tolerance.
BObj::CPtr<Image::IRegion> quadrangleRegion(const std::array<CFPoint, 4>& corners)
{
    BObj::CPoint points[4];
    for(int i = 0; i < 4; ++i) {
        points[i] = BObj::CPoint(Zentrope::Round(corners[i].x), Zentrope::Round(corners[i].y));
    }
    const auto region = BObj::CreateObject<Image::IRegion>(u"Image.Region");
    region->SetPolygon(points, 4);
    return region;
}

// One training or held-out sample: the card as rendered, its scene, and the page location and
// field markup in scene pixels that the trainer takes.
struct CMarkedUpScene {
    CSyntheticCard Card;
    CCardScene Scene;
    BObj::CFastArray<Image::CPageLocation, 2> Locations;
    BObj::CArray<CFieldMarkup> Markup;
};

// The index chooses both the card and the scene's seed, so the same index and font give the same
// sample each time.
CMarkedUpScene markedUpScene(int index, const std::string& font)
{
    CMarkedUpScene sample;
    sample.Card = RenderSyntheticCard(index, font);
    sample.Scene = PasteCardOnTexture(sample.Card, SceneMargin, SceneJitter, static_cast<unsigned>(index));
    sample.Locations.Add(sample.Scene.CardLocation());
    for(const CRenderedField& field : sample.Card.Fields) {
        CFieldMarkup item;
        item.Name = BObj::CUnicodeString(BObj::Utf8ToUtf16(field.Name));
        // Under the perspective an upright ink box becomes a general quadrangle, so the markup is
        // a polygon region and not a rectangle.
        item.Region = quadrangleRegion(sample.Scene.MapCardBox(field.InkBox));
        sample.Markup.Add(item);
    }
    return sample;
}

// The corners have to go round the outline in order, as MapCardBox gives them.
CFPolygon convex(const std::array<CFPoint, 4>& corners)
{
    return CFPolygon(corners.data(), 4);
}

// The SegLinks test networks the find-text generators of the reader load.
class DocumentReaderTrainerTest : public testing::Test {
protected:
    void SetUp() override
    {
        SegLinksTest::CNetworkSettings settings;
        settings.InputSize = 192;
        settings.Classes = 3;
        for(const int kind : {5, 6, 7}) {
            SegLinksTest::SaveNetwork(folder, kind, settings);
        }
    }

    // Each test has its own folder; the networks go into it before the test body runs, and save()
    // puts the trained models under the same root.
    TextDetectTest::CDetectorModelFolder folder;
};

// With rendered training cards.
class DocumentReaderTrainingTest : public DocumentReaderTrainerTest {
protected:
    // The skip returns from this method at once and keeps the test body from running, so without a
    // font no networks are written.
    void SetUp() override
    {
        font = TestSupport::FindDejaVuFont();
        if(font.empty()) {
            GTEST_SKIP() << "no DejaVu font";
        }
        DocumentReaderTrainerTest::SetUp();
    }

    // The scenes are rendered on first use and kept for the rest of the test, since googletest
    // makes a new fixture for each test. The vector does not grow after that, so references into
    // it stay valid.
    const std::vector<CMarkedUpScene>& trainingScenes()
    {
        if(training.empty()) {
            for(int i = 0; i < TrainingCards; ++i) {
                training.push_back(markedUpScene(i, font));
            }
        }
        return training;
    }

    // The share of the held-out cards' fields that the stored model reads: a
    // field counts when one of its lines and its ink box hold each other's
    // centres.
    double fieldHitRate(const std::string& modelName)
    {
        const auto reader = BObj::CreateObject<Image::IIDReader>(u"Image.Analysis.IDReader");
        // The model is loaded by the name given to save(), so it has to be stored before this
        // call.
        reader->LoadModel(BObj::CUnicodeString(BObj::Utf8ToUtf16(modelName)));
        int hits = 0;
        int fields = 0;
        for(const int index : HeldOutCards) {
            const CMarkedUpScene sample = markedUpScene(index, font);
            const BObj::CPtr<Image::IIDReaderResult> result = reader->Read(sample.Scene.Image.Ptr());
            for(const CRenderedField& field : sample.Card.Fields) {
                ++fields;
                const CFPolygon ink = convex(sample.Scene.MapCardBox(field.InkBox));
                bool hit = false;
                // The reader may return no result for a scene; all the fields of that card then
                // count as missed, because they are already counted in `fields`.
                for(int i = 0; result != nullptr && i < result->GetFieldCount(); ++i) {
                    const BObj::CPtr<Image::IFieldInformation> line = result->GetField(i);
                    const CFPolygon read =
                        convex({line->GetCorner(0), line->GetCorner(1), line->GetCorner(2), line->GetCorner(3)});
                    // Both directions are needed. Along one axis, ink from 0 to 100 has its centre
                    // at 50, and a line read from 40 to 200 has its centre at 120: the line holds
                    // 50, but the ink does not hold 120, so an overlong line is no hit. The name
                    // has to match as well.
                    hit = hit || (BObj::Utf16ToUtf8(line->GetName().Str()) == field.Name &&
                                  read.ContainsPoint(ink.GetCenter()) && ink.ContainsPoint(read.GetCenter()));
                }
                hits += hit ? 1 : 0;
            }
        }
        // The cast comes before the division; as integers, any rate below 1 would become 0.
        return static_cast<double>(hits) / fields;
    }

    void save(CDocumentModel& model, const std::string& name) const
    {
        SaveDocumentModel(folder.Root() + "/Image.Patterns", model, name);
    }

    std::string font;
    std::vector<CMarkedUpScene> training;
};

// Takes each classifier kind through the whole path: add the images, train, check the learned
// field polygons, store the model and read unseen cards with it. The checks run in this order
// because storing needs the trained model and reading needs the stored one.
TEST_F(DocumentReaderTrainingTest, TrainedModelsAreStoredAndReadHeldOutCards)
{
    struct CCase {
        int Kind;
        // The training cards given with their images; the others only teach
        // the field locations.
        int CardsWithImages;
        // Also on the locations the reader finds.
        bool Automatic;
        // The least share of held-out fields read.
        double HitRate;
        // Lines the classifier's training writes to the log.
        std::vector<std::string> LogLines;
    };
    const CCase cases[] = {
        {CK_Heuristic, 4, false, 0.85, {"Grid search: "}},
        {CK_OneVersusAllLinear, TrainingCards, true, 0.85, {"Calculating features\r\n", "Training\r\n"}},
        {CK_MultiClassBoosting, TrainingCards, true, 0.85, {"Calculating features\r\n", "Training\r\n"}},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        CMemoryLog log;
        // Each case needs a model of its own, since Initialize puts the data of the chosen
        // classifier into the model.
        const BObj::CPtr<CDocumentModel> model = BuildUntrainedCardModel(u"trained card");
        const auto config = makeConfig(log, c.Kind, c.Automatic);
        const BObj::CPtr<CTrainer> trainer = makeTrainer(*model, *config);
        for(int i = 0; i < TrainingCards; ++i) {
            const CMarkedUpScene& sample = trainingScenes()[static_cast<std::size_t>(i)];
            // A null image still adds its markup to the field polygons but leaves no dump. With
            // the heuristic kind, cards 0 to 3 bring images and cards 4 to 19 only markup.
            Image::IImage* image = i < c.CardsWithImages ? sample.Scene.Image.Ptr() : nullptr;
            ASSERT_TRUE(trainer->AddImage(image, sample.Locations, sample.Markup));
        }
        // One labelled dump per image and location mode.
        ASSERT_EQ(trainer->GetDump()->GetImageDumpsCount(), (c.Automatic ? 2 : 1) * c.CardsWithImages);
        const CTrainingQuality quality = trainer->Train();
        EXPECT_GT(quality.Training, 0.5);
        const std::string logText = log.Text();
        for(const std::string& line : c.LogLines) {
            EXPECT_NE(logText.find(line), std::string::npos) << line << " in\n" << logText;
        }

        // Each field's polygon spans the normalised ink boxes of its training
        // cards (to the rounding of the scene's corners and region outlines).
        for(int f = 0; f < static_cast<int>(SyntheticCardFieldNames().size()); ++f) {
            // The bounds start inside out, so the first card replaces all four; this works because
            // the normalised coordinates lie between 0 and 1.
            double left = 1.0;
            double top = 1.0;
            double right = 0.0;
            double bottom = 0.0;
            for(const CMarkedUpScene& sample : trainingScenes()) {
                const BObj::CRect& ink = sample.Card.Fields[static_cast<std::size_t>(f)].InkBox;
                // Dividing by the card's 428 x 270 pixels gives page shares, the units of the
                // model's polygons. All 20 cards count here, also those added without an image.
                left = std::min(left, ink.left / 428.0);
                top = std::min(top, ink.top / 270.0);
                right = std::max(right, ink.right / 428.0);
                bottom = std::max(bottom, ink.bottom / 270.0);
            }
            const CFloatRect bounds = model->GetField(GetFieldClass(f))->GetPolygon().GetBoundingRect();
            // One hundredth of the page is about 4.3 pixels across and 2.7 pixels down on the
            // card.
            constexpr double tolerance = 0.01;
            EXPECT_NEAR(bounds.left, left, tolerance) << f;
            EXPECT_NEAR(bounds.top, top, tolerance) << f;
            EXPECT_NEAR(bounds.right, right, tolerance) << f;
            EXPECT_NEAR(bounds.bottom, bottom, tolerance) << f;
        }

        // The kind is part of the name, so each case stores and loads its own model.
        const std::string name = "trained card " + std::to_string(c.Kind);
        save(*model, name);
        const double rate = fieldHitRate(name);
        EXPECT_GE(rate, c.HitRate);
    }
}

// A page location of the rectangle.
Image::CPageLocation rectLocation(const BObj::CRect& rect)
{
    // Corners go clockwise from the top left. They take the rectangle's right and bottom as they
    // are, so a rectangle from 100 to 1100 is a page 1000 wide.
    Image::CPageLocation location;
    location.Corners[0] = BObj::CPoint(rect.left, rect.top);
    location.Corners[1] = BObj::CPoint(rect.right, rect.top);
    location.Corners[2] = BObj::CPoint(rect.right, rect.bottom);
    location.Corners[3] = BObj::CPoint(rect.left, rect.bottom);
    return location;
}

// The index says which of the image's page locations the markup belongs to; nothing is checked
// here, so tests can pass an index that does not fit.
CFieldMarkup rectMarkup(const char16_t* name, const BObj::CRect& rect, int page = 0)
{
    CFieldMarkup item;
    item.Name = name;
    item.Region = BObj::CreateObject<Image::IRegion>(u"Image.Region");
    item.Region->SetRect(rect);
    item.PageIndex = page;
    return item;
}

// Checks the defaults first, then which combinations of settings are valid, and last that a clone
// keeps its values when the source changes.
TEST(DocumentReaderTrainerConfigTest, ValidityDefaultsAndClones)
{
    CMemoryLog log;
    CMemoryLog libraryLog;
    const auto config =
        BObj::CreateObject<IDocumentReaderTrainerConfig>(u"Image.Analysis.IDReader.DocumentReaderTrainerConfig");
    EXPECT_EQ(config->GetLog(), nullptr);
    EXPECT_EQ(config->GetLibraryLog(), nullptr);
    EXPECT_TRUE(config->GetUseGivenLocations());
    EXPECT_TRUE(config->GetUseAutomaticLocation());
    EXPECT_FALSE(config->GetUseJitteredLocations());
    EXPECT_EQ(config->GetClassifierKind(), CK_MultiClassBoosting);
    EXPECT_FALSE(config->GetSearchParameters());
    EXPECT_FALSE(config->IsValid()); // no log
    EXPECT_NE(TestSupport::InternalErrorSource([&] { config->SetLog(nullptr); }), "");

    struct CCase {
        const char* What;
        bool Log;
        bool Given;
        bool Automatic;
        bool Jittered;
        int Kind;
        bool Search;
        bool Valid;
    };
    // Each row isolates one rule: a log is required, at least one of the three location modes has
    // to be on, the kind has to be a known one, and the parameter search goes only with the
    // boosting kinds.
    const CCase cases[] = {
        {"defaults with a log", true, true, true, false, 0, false, true},
        {"no log", false, true, true, true, 4, false, false},
        {"no location mode", true, false, false, false, 4, false, false},
        {"jittered locations alone", true, false, false, true, 4, false, true},
        {"naive", true, true, false, false, 5, false, true},
        {"kind 6", true, true, true, false, 6, false, false},
        {"kind -1", true, true, true, false, -1, false, false},
        {"search with multi-class boosting", true, true, true, false, 0, true, true},
        {"search with one-versus-all boosting", true, true, true, false, 1, true, true},
        {"search with linear", true, true, true, false, 2, true, false},
        {"search with heuristic", true, true, true, false, 4, true, false},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.What);
        const auto candidate =
            BObj::CreateObject<IDocumentReaderTrainerConfig>(u"Image.Analysis.IDReader.DocumentReaderTrainerConfig");
        // SetLog refuses null, so the case without a log leaves the setter out.
        if(c.Log) {
            candidate->SetLog(&log.Stream);
        }
        candidate->SetUseGivenLocations(c.Given);
        candidate->SetUseAutomaticLocation(c.Automatic);
        candidate->SetUseJitteredLocations(c.Jittered);
        candidate->SetClassifierKind(c.Kind);
        candidate->SetSearchParameters(c.Search);
        EXPECT_EQ(candidate->IsValid(), c.Valid);
        if(!c.Valid) {
            const BObj::CPtr<CDocumentModel> model = IDDocsTest::MakeModel({{u"Name"}});
            CTrainer trainer;
            EXPECT_NE(TestSupport::InternalErrorSource([&] { trainer.Initialize(model.Ptr(), candidate.Ptr()); }), "");
            // The refusal has to come before the model is touched, so a failed Initialize leaves
            // it without classifier data.
            EXPECT_FALSE(model->HasClassifierData());
        }
    }

    // A clone carries all seven values and is independent of its source.
    config->SetLog(&log.Stream);
    config->SetLibraryLog(&libraryLog.Stream);
    config->SetUseGivenLocations(false);
    config->SetUseAutomaticLocation(false);
    config->SetUseJitteredLocations(true);
    config->SetClassifierKind(CK_OneVersusAllBoosting);
    config->SetSearchParameters(true);
    const BObj::CPtr<IDocumentReaderTrainerConfig> clone = config->Clone();
    // The source changes after the cloning; a clone that shared its state would now show the naive
    // kind and given locations.
    config->SetClassifierKind(CK_Naive);
    config->SetUseGivenLocations(true);
    EXPECT_EQ(clone->GetLog(), &log.Stream);
    EXPECT_EQ(clone->GetLibraryLog(), &libraryLog.Stream);
    EXPECT_FALSE(clone->GetUseGivenLocations());
    EXPECT_FALSE(clone->GetUseAutomaticLocation());
    EXPECT_TRUE(clone->GetUseJitteredLocations());
    EXPECT_EQ(clone->GetClassifierKind(), CK_OneVersusAllBoosting);
    EXPECT_TRUE(clone->GetSearchParameters());
}

// Storing and loading fail differently: writing the configuration is an internal error, while
// reading it reports a bad archive.
TEST(DocumentReaderTrainerConfigTest, HasNoStoredForm)
{
    CMemoryLog log;
    const auto config = makeConfig(log, CK_Heuristic);
    BObj::CMemoryFile file;
    {
        BObj::CArchive storing(file, BObj::CArchive::Storing);
        EXPECT_NE(TestSupport::InternalErrorSource([&] { storing.WriteObject(config.Ptr()); }), "");
    }
    const std::vector<BObj::BYTE> bytes = {1, 2, 3, 4};
    BObj::CMemoryFile stored(bytes.data(), static_cast<int>(bytes.size()));
    BObj::CArchive loading(stored, BObj::CArchive::Loading);
    EXPECT_EQ(TestSupport::CheckErrorId([&] { config->Serialize(loading); }), "ERR_BAD_ARCHIVE");
}

// Covers the order of calls that the trainer demands: one successful Initialize first, then images
// and training. Before it AddImage and Train are refused, and after it a second Initialize is.
TEST_F(DocumentReaderTrainerTest, InitializeBindsOnce)
{
    CMemoryLog log;
    const BObj::CPtr<CDocumentModel> model = IDDocsTest::MakeModel({{u"Name"}, {u"Number"}});
    const auto config = makeConfig(log, CK_Heuristic);
    CTrainer unbound;
    EXPECT_NE(TestSupport::InternalErrorSource([&] { unbound.AddImage(nullptr, {}, {}); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { unbound.Train(); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { unbound.Initialize(model.Ptr(), nullptr); }), "");
    // A page of the model is not accepted in place of the whole document model.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { unbound.Initialize(model->GetPage(0), config.Ptr()); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { unbound.Initialize(nullptr, config.Ptr()); }), "");

    CTrainer trainer;
    trainer.Initialize(model.Ptr(), config.Ptr());
    // The configuration is a clone: later changes do not reach the trainer.
    config->SetClassifierKind(CK_Naive);
    // The classifier's data is in the model as soon as the trainer is bound, before any image is
    // added or training is done.
    ASSERT_TRUE(model->HasClassifierData());
    EXPECT_EQ(model->GetClassifierData()->GetClassifierName(),
              BObj::CUnicodeString(u"Image.Analysis.IDReader.HeuristicClassifier"));
    EXPECT_EQ(trainer.GetDump()->GetImageDumpsCount(), 0);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { trainer.Initialize(model.Ptr(), config.Ptr()); }), "");

    // Each kind sets the data of its classifier into the model.
    const std::pair<int, const char16_t*> kinds[] = {
        {CK_MultiClassBoosting, u"Image.Analysis.IDReader.MlHypothesesClassifier"},
        {CK_OneVersusAllBoosting, u"Image.Analysis.IDReader.MlHypothesesClassifier"},
        {CK_OneVersusAllLinear, u"Image.Analysis.IDReader.MlHypothesesClassifier"},
        {CK_OneVersusAllSvm, u"Image.Analysis.IDReader.MlHypothesesClassifier"},
        {CK_Heuristic, u"Image.Analysis.IDReader.HeuristicClassifier"},
        {CK_Naive, u"Image.Analysis.IDReader.NaiveClassifier"}};
    // The four machine-learned kinds share one classifier name, so the name alone does not tell
    // them apart.
    for(const auto& [kind, classifierName] : kinds) {
        const BObj::CPtr<CDocumentModel> kindModel = IDDocsTest::MakeModel({{u"Name"}});
        const auto kindConfig = makeConfig(log, kind);
        CTrainer kindTrainer;
        kindTrainer.Initialize(kindModel.Ptr(), kindConfig.Ptr());
        EXPECT_EQ(kindModel->GetClassifierData()->GetClassifierName(), BObj::CUnicodeString(classifierName)) << kind;
    }
}

// Markup may stick out of its page a little: 4 per cent of the page's side is accepted and 6 per
// cent is refused, on each of the four sides. A refusal returns false instead of raising an error,
// and the whole image then counts for nothing.
TEST_F(DocumentReaderTrainerTest, MarkupBeyondItsPageIsRefusedWithNothingKept)
{
    // A page of 1000 x 500 at (100, 50) of the image.
    const BObj::CRect page(100, 50, 1100, 550);
    struct CCase {
        const char* What;
        BObj::CRect Box;
        bool Accepted;
    };
    const CCase cases[] = {
        {"4 % left of the page", BObj::CRect(60, 100, 300, 150), true},
        {"6 % left of the page", BObj::CRect(40, 100, 300, 150), false},
        {"4 % above the page", BObj::CRect(200, 30, 300, 150), true},
        {"6 % above the page", BObj::CRect(200, 20, 300, 150), false},
        // Regions end before their exclusive right and bottom.
        {"4 % right of the page", BObj::CRect(900, 100, 1141, 150), true},
        {"6 % right of the page", BObj::CRect(900, 100, 1161, 150), false},
        {"4 % below the page", BObj::CRect(200, 400, 300, 571), true},
        {"6 % below the page", BObj::CRect(200, 400, 300, 581), false},
    };
    const BObj::CRect nameBox(300, 100, 500, 150);
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.What);
        CMemoryLog log;
        const BObj::CPtr<CDocumentModel> model = IDDocsTest::MakeModel({{u"Name"}, {u"Number"}});
        const auto config = makeConfig(log, CK_Heuristic);
        CTrainer trainer;
        trainer.Initialize(model.Ptr(), config.Ptr());
        const BObj::CFastArray<Image::CPageLocation, 2> locations = {rectLocation(page)};
        ASSERT_TRUE(
            trainer.AddImage(nullptr, locations, {rectMarkup(u"Name", nameBox), rectMarkup(u"Number", nameBox)}));
        // The name of the second image comes first, so a refusal has to drop it.
        const BObj::CRect otherName(600, 300, 800, 350);
        // The first item is valid in every case; only the second one decides whether the image is
        // taken.
        EXPECT_EQ(trainer.AddImage(nullptr, locations, {rectMarkup(u"Name", otherName), rectMarkup(u"Number", c.Box)}),
                  c.Accepted);
        // Training works without any image: the polygons come from the markup alone, and the
        // heuristic kind is used for it here.
        trainer.Train();
        EXPECT_EQ(trainer.GetDump()->GetImageDumpsCount(), 0);
        // Region outlines run through the centres of their edge pixels.
        const CFloatRect name = model->GetField(GetFieldClass(0))->GetPolygon().GetBoundingRect();
        EXPECT_DOUBLE_EQ(name.left, 0.2);
        EXPECT_DOUBLE_EQ(name.top, 0.1);
        // Accepted, the polygon spans both names: the right edge is 800 - 1 - 100 = 699 of 1000.
        // Refused, only the first name counts: 500 - 1 - 100 = 399. Left and top come from the
        // first name either way, so they cannot show the difference.
        EXPECT_DOUBLE_EQ(name.right, (c.Accepted ? 699.0 : 399.0) / 1000.0);
        EXPECT_DOUBLE_EQ(name.bottom, (c.Accepted ? 299.0 : 99.0) / 500.0);
    }
}

// Markup that contradicts the model or the locations is a caller's error and raises one, unlike
// markup that merely lies too far outside its page, which AddImage answers with false.
TEST_F(DocumentReaderTrainerTest, BrokenMarkupIsAnInternalError)
{
    CMemoryLog log;
    // Name belongs to page 0 and Photo to page 1 of a two-page document, so that the cases can
    // pair a field with the wrong page.
    const BObj::CPtr<CDocumentModel> model =
        IDDocsTest::MakeModel({{u"Name", false, false, 0}, {u"Photo", false, false, 1}}, DK_PassportSpread);
    const auto config = makeConfig(log, CK_Heuristic);
    CTrainer trainer;
    trainer.Initialize(model.Ptr(), config.Ptr());
    const BObj::CRect box(10, 10, 50, 20);
    const BObj::CFastArray<Image::CPageLocation, 2> locations = {rectLocation(BObj::CRect(0, 0, 100, 100)),
                                                                 rectLocation(BObj::CRect(100, 0, 200, 100))};
    CFieldMarkup noRegion = rectMarkup(u"Name", box);
    noRegion.Region = nullptr;
    CFieldMarkup withPolygon = rectMarkup(u"Name", box);
    const BObj::CPoint corners[3] = {BObj::CPoint(0, 0), BObj::CPoint(5, 0), BObj::CPoint(0, 5)};
    // The region alone carries the markup here; an item that also has its polygon filled in is
    // refused.
    withPolygon.Polygon = Zentrope::Geometry::CPolygon(corners, 3);
    struct CCase {
        const char* What;
        CFieldMarkup Item;
    };
    const CCase cases[] = {
        {"no region", noRegion},
        {"a polygon", withPolygon},
        {"a name not in the model", rectMarkup(u"Surname", box)},
        {"a name of another case", rectMarkup(u"name", box)},
        {"a field of the other page", rectMarkup(u"Photo", box, 0)},
        {"a page index below the locations", rectMarkup(u"Name", box, -1)},
        {"a page index beyond the locations", rectMarkup(u"Photo", box, 2)},
    };
    // One trainer serves all the cases, so each failed call must leave it usable for the next one.
    for(const CCase& c : cases) {
        EXPECT_NE(TestSupport::InternalErrorSource([&] { trainer.AddImage(nullptr, locations, {c.Item}); }), "")
            << c.What;
    }
    // Three of the four corners lie on the line y = 0, so they form no proper quadrangle. The
    // markup is empty, which shows that the location itself is checked.
    const BObj::CFastArray<Image::CPageLocation, 2> collinear = {
        Image::CPageLocation{{BObj::CPoint(0, 0), BObj::CPoint(50, 0), BObj::CPoint(100, 0), BObj::CPoint(0, 100)}}};
    EXPECT_NE(TestSupport::InternalErrorSource([&] { trainer.AddImage(nullptr, collinear, {}); }), "");
    // After all the refusals the same trainer still takes a correct image, with one field on each
    // page.
    EXPECT_TRUE(trainer.AddImage(nullptr, locations,
                                 {rectMarkup(u"Name", box), rectMarkup(u"Photo", BObj::CRect(110, 10, 150, 20), 1)}));
}

// Checks how a hypothesis gets its training label: the field it overlaps, DC_NotField when it
// overlaps none on its page, or DC_Combined when it covers more than one field to a real extent.
TEST_F(DocumentReaderTrainerTest, LabelsByOverlapWithTheFieldsOfTheHypothesisPage)
{
    // Fields A and B on page 0, C on page 1: classes 2, 3 and 4.
    const BObj::CPtr<CDocumentModel> model = IDDocsTest::MakeModel(
        {{u"A", false, false, 0}, {u"B", false, false, 0}, {u"C", false, false, 1}}, DK_PassportSpread);
    CClassPolygons polygons;
    // The list is indexed by class, so it has one entry per class; entries 0 and 1 stay empty
    // because the fields start at class 2.
    polygons.SetSize(model->GetClassCount());
    polygons[2].Add(CFPolygon(CFloatRect(0, 0, 100, 20)));
    // The overlap is the common area divided by the joint area, with both polygons of A taken
    // together. For the hypothesis from 10 to 40, A gives 10 / (30 + 40 - 10) = 0.167 and B gives
    // 10 / (30 + 20 - 10) = 0.25.
    polygons[2].Add(CFPolygon(CFloatRect(0, 100, 100, 120)));
    polygons[3].Add(CFPolygon(CFloatRect(0, 30, 100, 50)));
    polygons[4].Add(CFPolygon(CFloatRect(0, 0, 100, 20)));
    struct CCase {
        const char* What;
        CFloatRect Hypothesis;
        int Page;
        int Label;
    };
    // The hundredth is a share of the larger overlap, not a fixed value: 0.002 is about 0.5 per
    // cent of 0.399 and is ignored, while 0.006 is about 1.5 per cent of 0.398 and makes the
    // hypothesis a combined one.
    const CCase cases[] = {
        {"overlapping nothing", CFloatRect(200, 0, 300, 20), 0, DC_NotField},
        {"on one field", CFloatRect(0, 0, 100, 20), 0, 2},
        {"on the second polygon of a field", CFloatRect(0, 100, 100, 120), 0, 2},
        {"on one field, touching another", CFloatRect(0, 0, 100, 30), 0, 2},
        // Overlaps 0.399 and 0.002: less than a hundredth.
        {"on one field, hardly on another", CFloatRect(0, 0, 100, 30.1), 0, 2},
        // Overlaps 0.25 and 0.167.
        {"on two fields alike", CFloatRect(0, 10, 100, 40), 0, DC_Combined},
        // Overlaps 0.398 and 0.006: more than a hundredth.
        {"on one field, a little on another", CFloatRect(0, 0, 100, 30.3), 0, DC_Combined},
        {"where only a field of the other page lies", CFloatRect(0, 30, 100, 50), 1, DC_NotField},
        {"on the field of its page", CFloatRect(0, 0, 100, 20), 1, 4},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(LabelByOverlap(CFPolygon(c.Hypothesis), c.Page, *model, polygons), c.Label) << c.What;
    }
}

// Feeds the same three images to two separate trainers and compares their dumps, so the jitter has
// to be repeatable and must not depend on what ran before.
TEST_F(DocumentReaderTrainingTest, JitteredLocationsRepeatForTheSameImages)
{
    // This model only supplies the number of classes; each run below builds its own.
    const int classCount = BuildUntrainedCardModel(u"jittered")->GetClassCount();
    std::vector<BObj::CPtr<CHypothesesDump>> dumps;
    CMemoryLog log;
    for(int run = 0; run < 2; ++run) {
        const BObj::CPtr<CDocumentModel> model = BuildUntrainedCardModel(u"jittered");
        const auto config = makeConfig(log, CK_Heuristic, false, true);
        const BObj::CPtr<CTrainer> trainer = makeTrainer(*model, *config);
        for(int i = 0; i < 3; ++i) {
            const CMarkedUpScene& sample = trainingScenes()[static_cast<std::size_t>(i)];
            ASSERT_TRUE(trainer->AddImage(sample.Scene.Image.Ptr(), sample.Locations, sample.Markup));
        }
        dumps.push_back(trainer->GetDump());
    }
    // Each image leaves two dumps, first on the given location and then on the jittered one: 3 x 2
    // = 6. So an even d is a given location, an odd d a jittered one, and d / 2 is the image.
    ASSERT_EQ(dumps[0]->GetImageDumpsCount(), 6);
    ASSERT_EQ(dumps[1]->GetImageDumpsCount(), 6);
    std::vector<Image::CPageLocation> jitteredLocations;
    for(int d = 0; d < 6; ++d) {
        SCOPED_TRACE(d);
        const BObj::CPtr<CImageHypothesesDump> first = dumps[0]->GetImageDump(d);
        const BObj::CPtr<CImageHypothesesDump> second = dumps[1]->GetImageDump(d);
        const Image::CPageLocation location = first->GetContext()->GetImageContext()->GetPage(0)->GetLocation();
        EXPECT_EQ(location, second->GetContext()->GetImageContext()->GetPage(0)->GetLocation());
        // This has to stop the test on failure, because the loop below uses the same index in both
        // dumps.
        ASSERT_EQ(first->GetHypothesesCount(), second->GetHypothesesCount());
        std::set<int> labels;
        for(int i = 0; i < first->GetHypothesesCount(); ++i) {
            EXPECT_EQ(first->GetHypothesis(i)->GetPageQuadrangle(), second->GetHypothesis(i)->GetPageQuadrangle());
            EXPECT_EQ(first->GetLabel(i), second->GetLabel(i));
            EXPECT_GE(first->GetLabel(i), 0);
            EXPECT_LT(first->GetLabel(i), classCount);
            labels.insert(first->GetLabel(i));
        }
        // Every field is found on the given page.
        for(int c = DC_FirstField; c < classCount && d % 2 == 0; ++c) {
            EXPECT_TRUE(labels.contains(c)) << c;
        }
        const Image::CPageLocation& given = trainingScenes()[static_cast<std::size_t>(d / 2)].Locations[0];
        if(d % 2 == 0) {
            EXPECT_EQ(location, given);
            continue;
        }
        // The jittered copy moves every corner by at most a tenth of the
        // card's sides (rounded), and not the same way for every image.
        EXPECT_NE(location, given);
        // Holds the shift of each corner rather than a position; the type serves to compare all
        // four corners at once.
        Image::CPageLocation shift;
        for(int k = 0; k < 4; ++k) {
            shift.Corners[k] =
                BObj::CPoint(location.Corners[k].x - given.Corners[k].x, location.Corners[k].y - given.Corners[k].y);
            // The sides in the scene can be longer than the card's 428 x 270, as each corner moved
            // by up to 3 per cent; the factor 1.1 allows for that and 0.5 for rounding. The limit
            // is about 47.6 pixels across and 30.2 down.
            EXPECT_LE(std::abs(shift.Corners[k].x), 0.1 * 428 * 1.1 + 0.5);
            EXPECT_LE(std::abs(shift.Corners[k].y), 0.1 * 270 * 1.1 + 0.5);
        }
        // Comparing shifts and not locations matters: the given locations differ anyway, so equal
        // shifts would otherwise go unnoticed.
        for(const Image::CPageLocation& earlier : jitteredLocations) {
            EXPECT_NE(shift, earlier);
        }
        jitteredLocations.push_back(shift);
    }
}

} // namespace
