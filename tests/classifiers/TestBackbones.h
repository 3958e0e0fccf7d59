// Small real backbone networks for the classifiers' tests: the image's
// darkness / 255 (one channel for gray backbones, three for colour ones)
// pooled to the mean of each cell of a cells x cells grid. The output of one
// image is cells x cells x channels values, row after row of cells.
#pragma once
#include "support/ModelFolder.h"
#include "classifiers/CnnFeaturesExtractor.h"
#include "image/Image.h"
#include "brioobj/Ptr.h"

namespace ClassifiersTest {

// Saves the backbone's test network under the file name the patterns
// manager maps its display name to.
void SaveBackbone(const TestSupport::CModelFolder& folder, Image::TCnnBackbone backbone, int cells = 3);
// A network of the backbone's input with two sinks, which the extractor refuses.
void SaveTwoSinksBackbone(const TestSupport::CModelFolder& folder, Image::TCnnBackbone backbone);

// A new extractor initialised with the backbone.
BObj::CPtr<Image::CCnnFeaturesExtractor> Extractor(Image::TCnnBackbone backbone);

// Gray images of darkness value(x, y), 300 dpi.
BObj::CPtr<Image::IImage> GrayImage(int width, int height, int (*value)(int x, int y));

} // namespace ClassifiersTest

namespace ClassifiersTest {

// Pages of three kinds that a 3 x 3 grid of cell means tells apart, each
// also after quarter turns: ink in the centre, ink in a frame along the
// border, and ink in the four corners only. The variant number
// shifts the layout by a few pixels and changes the ink's darkness.
enum TPageKind { PK_Centre, PK_Frame, PK_Corners };
BObj::CPtr<Image::IImage> KindPage(TPageKind kind, int variant);

} // namespace ClassifiersTest
