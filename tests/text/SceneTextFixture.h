// Tests of the scene-text finder and its front end: the small letter
// classifier is trained once per test suite and stored where the patterns
// manager looks for "TextOnScenesConnectedComponents.icp"; each test sees it
// through a freshly emptied manager. Without a DejaVu font the tests skip.
#pragma once
#include "LetterClassifierTraining.h"
#include "WordRenderer.h"
#include "support/SharedRoots.h"
#include "support/TempFolder.h"
#include "modelstore/PatternsManager.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <string>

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

} // namespace TextTests
