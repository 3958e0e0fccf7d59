/*
 * Turns an index into a gray image. Even indexes, and odd ones too when the font is empty, give a
 * textured scene; the other odd ones give a page of text, inverted by 255 - pixel.
 */
#include "VocabularyImages.h"
#include "TextPageRenderer.h"
#include "features/TexturedScene.h"
#include "support/TestImages.h"
#include <cstddef>

namespace RetrievalTests {

BObj::CPtr<Image::IImage> RenderVocabularyImage(int index, int width, int height, const std::string& font)
{
    if(index % 2 == 0 || font.empty()) {
        const TestSupport::CTexturedScene scene(1000u + static_cast<unsigned>(index), width, height,
                                                width * height / 2500);
        return TestSupport::RenderScene(scene, width, height,
                                        [](double x, double y) { return TestSupport::CScenePoint{x, y}; });
    }
    // Letters of a few sizes, so that words of several scales occur.
    const int pixelSize = 14 + 6 * (index / 2 % 4);
    // Sizes cycle over the odd indexes: 1 gives 14, 3 gives 20, 5 gives 26, 7 gives 32 and 9 gives
    // 14 again.
    const RegionTests::CTextPage page = RegionTests::RenderTextPage(width, height, pixelSize, font);
    return TestSupport::MakeGrayImage(page.Width, page.Height, [&page](int x, int y) {
        return 255 - page.Pixels[static_cast<std::size_t>(y) * page.Width + x];
    });
}

} // namespace RetrievalTests
