// Tests of the scene-text finder and its front end: the small letter
// classifier is trained once per test suite and stored where the patterns
// manager looks for "TextOnScenesConnectedComponents.icp"; each test sees it
// through a freshly emptied manager. Without a DejaVu font the tests skip.
#pragma once
#include "LetterClassifierTraining.h"
#include "ScenePhoto.h"
#include "WordRenderer.h"
#include "support/SharedRoots.h"
#include "support/TempFolder.h"
#include "modelstore/PatternsManager.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace TextTests {

class CSceneTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        font = FindWordFont();
        if(font.empty()) {
            return;
        }
        patterns = std::make_unique<TestSupport::CTempFolder>("scene-text");
        patterns->MakeFolder("Image.Patterns");
        StoreLetterClassifier(ClassifierPath(), font);
    }
    static void TearDownTestSuite() { patterns.reset(); }

    void SetUp() override
    {
        if(font.empty()) {
            GTEST_SKIP() << "no DejaVu font installed";
        }
        roots = std::make_unique<TestSupport::CSharedRoots>(patterns->Path());
        Image::ReleaseAnalysisPatternsManager();
    }
    void TearDown() override
    {
        Image::ReleaseAnalysisPatternsManager();
        roots.reset();
    }

    static std::string ClassifierPath() { return patterns->Path("Image.Patterns/TextOnScenesConnectedComponents.icp"); }

    inline static std::string font;
    inline static std::unique_ptr<TestSupport::CTempFolder> patterns;

private:
    std::unique_ptr<TestSupport::CSharedRoots> roots;
};

// Every drawn word lies, for at least 80 % of its area, in exactly one found
// quadrilateral, and every found one lies, for at least 40 % of its area
// (the boxes reach past the ink), on a drawn word.
inline void ExpectFoundWhereDrawn(const std::vector<CQuadrilateral>& found, const std::vector<CQuadrilateral>& drawn)
{
    for(size_t i = 0; i < drawn.size(); ++i) {
        int covering = 0;
        for(const CQuadrilateral& f : found) {
            covering += QuadrilateralIntersection(f, drawn[i]) >= 0.8 * QuadrilateralArea(drawn[i]) ? 1 : 0;
        }
        EXPECT_EQ(covering, 1) << "drawn word " << i;
    }
    for(size_t j = 0; j < found.size(); ++j) {
        bool onWord = false;
        for(const CQuadrilateral& d : drawn) {
            onWord = onWord || QuadrilateralIntersection(found[j], d) >= 0.4 * QuadrilateralArea(found[j]);
        }
        EXPECT_TRUE(onWord) << "found word " << j << " at " << found[j][0].x << ", " << found[j][0].y;
    }
}

} // namespace TextTests
