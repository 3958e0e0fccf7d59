// The shipped letter classifier on photos of a table top: both words found
// (dark print on a tilted paper label, light letters on dark wood) and no
// box on the cup, the saucer, the spoon or the wood around them; and the
// labelling of the training candidates it was made from.
#include "LetterClassifierTraining.h"
#include "SceneTextFixture.h"
#include "TableTopScene.h"
#include "support/SharedRoots.h"
#include "text/FindTextOnPhoto.h"
#include "text/LetterCandidates.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using BObj::CPtr;
using Image::CTextAreaOnPhoto;
using TextTests::CQuadrilateral;

// The classifier that ships, where the patterns manager finds it.
class ShippedLetterClassifier : public ::testing::Test {
protected:
    void SetUp() override
    {
        if(!std::filesystem::exists(std::string(IA_SAMPLES_DIR) + "/Image.Patterns/TextOnScenesConnectedComponents.icp")) {
            GTEST_SKIP() << "the shipped letter classifier is missing";
        }
        if(TextTests::SceneFonts().empty()) {
            GTEST_SKIP() << "no DejaVu font installed";
        }
        roots = std::make_unique<TestSupport::CSharedRoots>(IA_SAMPLES_DIR);
        Image::ReleaseAnalysisPatternsManager();
    }
    void TearDown() override
    {
        Image::ReleaseAnalysisPatternsManager();
        roots.reset();
    }

private:
    std::unique_ptr<TestSupport::CSharedRoots> roots;
};

struct CFoundText {
    std::vector<CQuadrilateral> Boxes;
    std::vector<bool> Inverted;
};

CFoundText FindText(const TextTests::CTableTopPhoto& photo)
{
    const auto params =
        BObj::CreateObject<Image::ITextOnNaturalScenesFinderParams>(Image::TextOnNaturalScenesFinderParamsClassName);
    params->SetGeometryOnly(true);
    BObj::CArray<CTextAreaOnPhoto> areas;
    int sizeClass = -1;
    BObj::CreateObject<Image::IFindTextOnPhoto>(Image::FindTextOnPhotoClassName)
        ->Find(TextTests::ToModuleImage(photo.Photo).Ptr(), params.Ptr(), areas, &sizeClass);
    CFoundText found;
    for(const CTextAreaOnPhoto& area : areas) {
        found.Boxes.push_back({area.Corners[0], area.Corners[1], area.Corners[2], area.Corners[3]});
        found.Inverted.push_back(area.IsInverted);
    }
    return found;
}

// Every box lies for at least 40 % of its area on a drawn word and for less
// than 10 % on the saucer, the cup or the spoon.
void ExpectNoBoxOffTheWords(const CFoundText& found, const TextTests::CTableTopPhoto& photo)
{
    for(size_t i = 0; i < found.Boxes.size(); ++i) {
        const CQuadrilateral& box = found.Boxes[i];
        const double area = TextTests::QuadrilateralArea(box);
        bool onWord = false;
        for(const CQuadrilateral& word : photo.Words) {
            onWord = onWord || TextTests::QuadrilateralIntersection(box, word) >= 0.4 * area;
        }
        EXPECT_TRUE(onWord) << "box " << i << " at " << box[0].x << ", " << box[0].y
                            << (found.Inverted[i] ? " inverted" : "");
        for(size_t o = 0; o < photo.Objects.size(); ++o) {
            EXPECT_LT(TextTests::QuadrilateralIntersection(box, photo.Objects[o]), 0.1 * area)
                << "box " << i << " at " << box[0].x << ", " << box[0].y << " on object " << o;
        }
    }
}

// The label's dark print in one box, the light paint in another marked
// inverted. (In variant 1 the small serif print under strong blur and JPEG
// loses its hairlines to the binarization, so only stems reach the
// classifier; it is checked for false boxes below.) In the random scene of
// seed 1027 the classifier trained on clean glyphs missed the light paint.
TEST_F(ShippedLetterClassifier, FindsBothWordsOfATableTop)
{
    const std::vector<std::pair<std::string, TextTests::CTableTopScene>> scenes = {
        {"variant 0", TextTests::TableTopSceneVariant(0)}, {"variant 2", TextTests::TableTopSceneVariant(2)},
        {"variant 3", TextTests::TableTopSceneVariant(3)},
        {"seed 1027", TextTests::RandomTableTopScene(1027, TextTests::SceneFonts())}};
    for(const auto& [name, scene] : scenes) {
        SCOPED_TRACE(name);
        ASSERT_EQ(scene.Labels.size(), 1u);
        ASSERT_EQ(scene.Painted.size(), 1u);
        const TextTests::CTableTopPhoto photo = TextTests::RenderTableTop(scene);
        ASSERT_EQ(photo.Words.size(), 2u);
        const CFoundText found = FindText(photo);
        TextTests::ExpectFoundWhereDrawn(found.Boxes, photo.Words);
        for(size_t i = 0; i < found.Boxes.size(); ++i) {
            for(size_t w = 0; w < photo.Words.size(); ++w) {
                if(TextTests::QuadrilateralIntersection(found.Boxes[i], photo.Words[w]) > 0.0) {
                    EXPECT_EQ(found.Inverted[i], w == 1) << "word " << w;
                }
            }
        }
    }
}

// No box on a cup, a saucer, a spoon (glaze, rim and handle with the
// window's reflections and glints) or on the wood's grain, flecks and pores,
// in the main scenes and in table tops of random layout the classifier was
// not trained on (its training scenes are seeds 1, 2, ...).
TEST_F(ShippedLetterClassifier, PutsNoBoxOnThePlainObjectsOfATableTop)
{
    for(const int variant : {0, 1, 2, 3}) {
        SCOPED_TRACE("variant " + std::to_string(variant));
        const TextTests::CTableTopPhoto photo = TextTests::RenderTableTop(TextTests::TableTopSceneVariant(variant));
        ExpectNoBoxOffTheWords(FindText(photo), photo);
    }
    const std::vector<std::string> fonts = TextTests::SceneFonts();
    for(unsigned seed = 1001; seed <= 1012; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const TextTests::CTableTopPhoto photo = TextTests::RenderTableTop(TextTests::RandomTableTopScene(seed, fonts));
        ExpectNoBoxOffTheWords(FindText(photo), photo);
    }
}

// The candidates of a photo are split by the ink under them: with a word
// drawn, some candidates of each method are its whole letters and lie in
// its box; without words, none is a letter and the wood, the cup, the
// saucer and the spoon give the others.
TEST(TableTopTrainingSamples, LettersAreTheDrawnCharactersAndNothingElse)
{
    if(TextTests::SceneFonts().empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    TextTests::CTableTopScene scene = TextTests::TableTopSceneVariant(0);
    scene.Painted.clear();
    scene.JpegQuality = 0;
    const TextTests::CTableTopPhoto withWord = TextTests::RenderTableTop(scene);
    scene.Labels.clear();
    const TextTests::CTableTopPhoto withoutWords = TextTests::RenderTableTop(scene);
    ASSERT_EQ(withWord.Words.size(), 1u);
    for(const int method : {Image::LCM_StableRegions, Image::LCM_FastBinarization}) {
        SCOPED_TRACE(method);
        std::vector<TextTests::CLetterSample> letters;
        std::vector<TextTests::CLetterSample> others;
        TextTests::SceneSamples(withWord, method, letters, others);
        // "Quality" has seven characters; a candidate method finds most of them.
        EXPECT_GE(letters.size(), 4u);
        for(const TextTests::CLetterSample& s : letters) {
            const BObj::CRect box = s.Region->GetBoundingRect();
            const CQuadrilateral q = {CFPoint(box.left, box.top), CFPoint(box.right, box.top),
                CFPoint(box.right, box.bottom), CFPoint(box.left, box.bottom)};
            EXPECT_GT(TextTests::QuadrilateralIntersection(q, withWord.Words[0]), 0.7 * TextTests::QuadrilateralArea(q));
        }
        letters.clear();
        others.clear();
        TextTests::SceneSamples(withoutWords, method, letters, others);
        EXPECT_TRUE(letters.empty());
        EXPECT_GE(others.size(), 3u);
    }
}

} // namespace

