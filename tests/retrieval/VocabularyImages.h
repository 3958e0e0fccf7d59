// Images to build visual vocabularies from, made without any outside data:
// textured scenes of soft shapes and blobs, and pages of text rendered with
// the DejaVu font, alternately. Image i is the same in every run.
#pragma once
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include <string>

namespace RetrievalTests {

// Gray image `index` (darkness, as the image module keeps it); the font is
// the DejaVu font file (RegionTests::FindPageFont), or empty for scenes only.
BObj::CPtr<Image::IImage> RenderVocabularyImage(int index, int width, int height, const std::string& font);

} // namespace RetrievalTests
