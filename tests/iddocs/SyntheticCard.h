// Synthetic identity cards: field texts in DejaVu type on a card of
// 428 x 270 pixels, laid out like an ID card, each card with its own texts
// and a small shift of every field. Every field is reported with the box of
// its ink.
#pragma once
#include "brioobj/Rect.h"
#include <cstdint>
#include <string>
#include <vector>

namespace IDDocsTests {

struct CRenderedField {
    std::string Name;
    // Pixels of at least half coverage; exclusive right and bottom.
    BObj::CRect InkBox;
};

struct CSyntheticCard {
    int Width = 0;
    int Height = 0;
    // Darkness (255 is black ink), row by row.
    std::vector<std::uint8_t> Darkness;
    std::vector<CRenderedField> Fields;
};

// The names of the card's fields, in layout order.
const std::vector<std::string>& SyntheticCardFieldNames();

// Card `index` (any number; the texts and the shifts follow from it).
CSyntheticCard RenderSyntheticCard(int index, const std::string& fontPath);

} // namespace IDDocsTests
