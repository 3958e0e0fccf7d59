// What the retrieval index tests share: a textured scene seen turned, scaled
// and shifted, and the default vocabularies alone.
#pragma once
#include "features/TexturedScene.h"
#include "modelstore/PatternsManager.h"
#include "support/SharedRoots.h"
#include <cmath>
#include <numbers>
#include <vector>

namespace RetrievalTests {

// The scene of the seed (320 x 240) turned by `turn` and scaled by `scale`
// about its centre, then shifted: pixel p shows the scene point that the
// turn, the scale and the shift bring to p.
inline BObj::CPtr<Image::IImage> RenderSceneView(unsigned seed, double scale, double turn, double shiftX = 0,
                                                 double shiftY = 0, int width = 320, int height = 240)
{
    constexpr int SceneWidth = 320;
    constexpr int SceneHeight = 240;
    const TestSupport::CTexturedScene scene(seed, SceneWidth, SceneHeight, 200);
    const double cx = SceneWidth / 2.0;
    const double cy = SceneHeight / 2.0;
    return TestSupport::RenderScene(scene, width, height, [=](double x, double y) {
        const double dx = (x + shiftX - cx) / scale;
        const double dy = (y + shiftY - cy) / scale;
        return TestSupport::CScenePoint{cx + dx * std::cos(turn) + dy * std::sin(turn),
                                        cy - dx * std::sin(turn) + dy * std::cos(turn)};
    });
}

// The views both index tests use, by position: a scene, its exact copy, the
// scene turned by 20 deg, scaled by 0.8 and cropped to 240 x 180 at (40, 30),
// and two unrelated scenes.
namespace SceneSetImages {
enum TSceneSetImage { Original = 0, ExactCopy = 1, Turned = 2, Scaled = 3, Cropped = 4, Unrelated = 5, OtherUnrelated = 6 };
} // namespace SceneSetImages

inline const std::vector<BObj::CPtr<Image::IImage>>& SceneSet()
{
    static const std::vector<BObj::CPtr<Image::IImage>> images = {
        RenderSceneView(21, 1.0, 0.0), RenderSceneView(21, 1.0, 0.0), RenderSceneView(21, 1.0, std::numbers::pi / 9),
        RenderSceneView(21, 0.8, 0.0), RenderSceneView(21, 1.0, 0.0, 40, 30, 240, 180), RenderSceneView(22, 1.0, 0.0),
        RenderSceneView(23, 1.0, 0.0)};
    return images;
}

// The default vocabularies only: no shared-files root, a fresh patterns manager.
class CDefaultVocabulary {
public:
    CDefaultVocabulary() : noRoots("") { Image::ReleaseAnalysisPatternsManager(); }
    ~CDefaultVocabulary() { Image::ReleaseAnalysisPatternsManager(); }
    CDefaultVocabulary(const CDefaultVocabulary&) = delete;
    CDefaultVocabulary& operator=(const CDefaultVocabulary&) = delete;

private:
    TestSupport::CSharedRoots noRoots;
};

} // namespace RetrievalTests
