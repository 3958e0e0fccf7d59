// The reader trainer on rendered synthetic cards photographed on textures:
// the field markup is each field's ink box as a region of the scene, the
// page location the card's corners. Trained models are stored as patterns
// and read held-out cards through the real reader with the SegLinks test
// network.
#include "CardScene.h"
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
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace Image::IDReader;
using namespace IDDocsTests;
using Zentrope::Geometry::CFPolygon;

constexpr int TrainingCards = 20;
// Scenes of held-out cards: card indexes and scene seeds.
constexpr int HeldOutCards[] = {41, 46, 53, 58};
constexpr int SceneMargin = 40;
constexpr double SceneJitter = 0.03;

struct CMemoryLog {
    BObj::CMemoryFile File;
    BObj::CTextStream Stream{File};

    std::string Text()
    {
        Stream.Flush();
        return std::string(reinterpret_cast<const char*>(File.GetBuffer()), static_cast<std::size_t>(File.GetLength()));
    }
};

// The synthetic card's fields on one page, locations and classifier untrained.
BObj::CPtr<CDocumentModel> untrainedCardModel(const char16_t* name)
{
    const auto builder = BObj::CreateObject<IDocumentModelBuilder>(u"Image.Analysis.IDReader.DocumentModelBuilder");
    const auto page = builder->AddPage(u"front");
    for(const std::string& field : SyntheticCardFieldNames()) {
        page->AddField(BObj::CUnicodeString(BObj::Utf8ToUtf16(field)), false, field == "names");
    }
    builder->AddGenerator(u"Image.Analysis.IDReader.FindTextGenerator");
    return builder->Build(name, DK_Card);
}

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

BObj::CPtr<CTrainer> makeTrainer(CDocumentModel& model, IDocumentReaderTrainerConfig& config)
{
    const BObj::CPtr<CTrainer> trainer =
        BObj::CheckedCast<CTrainer>(BObj::DoCreateObject(u"Image.Analysis.IDReader.DocumentReaderTrainer"));
    trainer->Initialize(&model, &config);
    return trainer;
}

// The ink box of the card, grown by `grow` pixels, in scene coordinates.
std::array<CFPoint, 4> sceneBox(const CCardScene& scene, const BObj::CRect& box, double grow = 0.0)
{
    return {scene.MapCardPoint(box.left - grow, box.top - grow), scene.MapCardPoint(box.right + grow, box.top - grow),
        scene.MapCardPoint(box.right + grow, box.bottom + grow), scene.MapCardPoint(box.left - grow, box.bottom + grow)};
}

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

Image::CPageLocation cardLocation(const CCardScene& scene)
{
    Image::CPageLocation location;
    for(int i = 0; i < 4; ++i) {
        location.Corners[i] = BObj::CPoint(Zentrope::Round(scene.CardCorners[i].x), Zentrope::Round(scene.CardCorners[i].y));
    }
    return location;
}

struct CMarkedUpScene {
    CSyntheticCard Card;
    CCardScene Scene;
    BObj::CFastArray<Image::CPageLocation, 2> Locations;
    BObj::CArray<CFieldMarkup> Markup;
};

CMarkedUpScene markedUpScene(int index, const std::string& font)
{
    CMarkedUpScene sample;
    sample.Card = RenderSyntheticCard(index, font);
    sample.Scene = PasteCardOnTexture(sample.Card, SceneMargin, SceneJitter, static_cast<unsigned>(index));
    sample.Locations.Add(cardLocation(sample.Scene));
    for(const CRenderedField& field : sample.Card.Fields) {
        CFieldMarkup item;
        item.Name = BObj::CUnicodeString(BObj::Utf8ToUtf16(field.Name));
        item.Region = quadrangleRegion(sceneBox(sample.Scene, field.InkBox));
        sample.Markup.Add(item);
    }
    return sample;
}

CFPolygon convex(const std::array<CFPoint, 4>& corners)
{
    return CFPolygon(corners.data(), 4);
}

class DocumentReaderTrainerTest : public testing::Test {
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
    }

    const std::vector<CMarkedUpScene>& trainingScenes()
    {
        std::fprintf(stderr, "scenes %ld\n", (long)clock());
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
        reader->LoadModel(BObj::CUnicodeString(BObj::Utf8ToUtf16(modelName)));
        int hits = 0;
        int fields = 0;
        for(const int index : HeldOutCards) {
            const CMarkedUpScene sample = markedUpScene(index, font);
            const BObj::CPtr<Image::IIDReaderResult> result = reader->Read(sample.Scene.Image.Ptr());
            for(const CRenderedField& field : sample.Card.Fields) {
                ++fields;
                const CFPolygon ink = convex(sceneBox(sample.Scene, field.InkBox));
                bool hit = false;
                for(int i = 0; result != nullptr && i < result->GetFieldCount(); ++i) {
                    const BObj::CPtr<Image::IFieldInformation> line = result->GetField(i);
                    const CFPolygon read = convex({line->GetCorner(0), line->GetCorner(1), line->GetCorner(2),
                        line->GetCorner(3)});
                    hit = hit || (BObj::Utf16ToUtf8(line->GetName().Str()) == field.Name
                        && read.ContainsPoint(ink.GetCenter()) && ink.ContainsPoint(read.GetCenter()));
                }
                hits += hit ? 1 : 0;
                std::fprintf(stderr, "%d %s %d\n", index, field.Name.c_str(), hit);
            }
        }
        return static_cast<double>(hits) / fields;
    }

    void save(CDocumentModel& model, const std::string& name) const
    {
        SaveDocumentModel(folder.Root() + "/Image.Patterns", model, name);
    }

    TextDetectTest::CDetectorModelFolder folder;
    std::string font;
    std::vector<CMarkedUpScene> training;
};

TEST_F(DocumentReaderTrainerTest, TrainedModelsAreStoredAndReadHeldOutCards)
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
    };
    const CCase cases[] = {{CK_Heuristic, 4, false, 0.85}};
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        CMemoryLog log;
        const BObj::CPtr<CDocumentModel> model = untrainedCardModel(u"trained card");
        const auto config = makeConfig(log, c.Kind, c.Automatic);
        const BObj::CPtr<CTrainer> trainer = makeTrainer(*model, *config);
        for(int i = 0; i < TrainingCards; ++i) {
            const CMarkedUpScene& sample = trainingScenes()[static_cast<std::size_t>(i)];
            Image::IImage* image = i < c.CardsWithImages ? sample.Scene.Image.Ptr() : nullptr;
            ASSERT_TRUE(trainer->AddImage(image, sample.Locations, sample.Markup));
        }
        // One labelled dump per image and location mode.
        ASSERT_EQ(trainer->GetDump()->GetImageDumpsCount(), (c.Automatic ? 2 : 1) * c.CardsWithImages);
        std::fprintf(stderr, "added %ld\n", (long)clock());
        const CTrainingQuality quality = trainer->Train();
        std::fprintf(stderr, "trained %ld %f\n%s", (long)clock(), quality.Training, log.Text().c_str());
        EXPECT_GT(quality.Training, 0.5);
        EXPECT_FALSE(log.Text().empty());

        // Each field's polygon spans the normalised ink boxes of its training
        // cards (to the rounding of the scene's corners and region outlines).
        for(int f = 0; f < static_cast<int>(SyntheticCardFieldNames().size()); ++f) {
            double left = 1.0;
            double top = 1.0;
            double right = 0.0;
            double bottom = 0.0;
            for(const CMarkedUpScene& sample : trainingScenes()) {
                const BObj::CRect& ink = sample.Card.Fields[static_cast<std::size_t>(f)].InkBox;
                left = std::min(left, ink.left / 428.0);
                top = std::min(top, ink.top / 270.0);
                right = std::max(right, ink.right / 428.0);
                bottom = std::max(bottom, ink.bottom / 270.0);
            }
            const CFloatRect bounds = model->GetField(GetFieldClass(f))->GetPolygon().GetBoundingRect();
            constexpr double tolerance = 0.01;
            EXPECT_NEAR(bounds.left, left, tolerance) << f;
            EXPECT_NEAR(bounds.top, top, tolerance) << f;
            EXPECT_NEAR(bounds.right, right, tolerance) << f;
            EXPECT_NEAR(bounds.bottom, bottom, tolerance) << f;
        }

        const std::string name = "trained card " + std::to_string(c.Kind);
        save(*model, name);
        EXPECT_GE(fieldHitRate(name), c.HitRate);
    }
}

} // namespace
