// Letters made from drawn ink the way a letter stage would make them: one
// completed, classified letter (decision 1) per connected part of the ink,
// with its stroke width measured.
#pragma once
#include "text/TextLetter.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include <vector>

namespace TextTests {

// Ink is every pixel whose label is not negative; each letter is numbered in
// raster order of its first pixel (its index) and `letterLabels` gets the
// label under that pixel.
BObj::CArray<BObj::CPtr<Image::CTextLetter>> MakeInkLetters(const std::vector<int>& labels, int width, int height,
                                                            std::vector<int>& letterLabels);

} // namespace TextTests
