/*
 * Turns a map of pixel labels into letters: the ink becomes rows of bits, these become one region,
 * and each connected part of it is wrapped as a letter. The labels play no part in the splitting,
 * so touching ink of two labels gives a single letter with one label.
 */
#include "InkLetters.h"
#include "toolset/ImageHelpers.h"
#include "brioobj/DynamicBitSet.h"

namespace TextTests {

BObj::CArray<BObj::CPtr<Image::CTextLetter>> MakeInkLetters(const std::vector<int>& labels, int width, int height,
                                                            std::vector<int>& letterLabels)
{
    // One bit set per line of ink.
    std::vector<BObj::CDynamicBitSet> rows(static_cast<size_t>(height));
    for(int y = 0; y < height; ++y) {
        const int* line = labels.data() + static_cast<size_t>(y) * width;
        for(int x = 0; x < width; ++x) {
            if(line[x] >= 0) {
                rows[static_cast<size_t>(y)].Include(x);
            }
        }
    }
    const BObj::CPtr<Image::IRegion> ink = Image::CreateRegion();
    ink->FillFromBitSets(rows.data(), height, BObj::CPoint(0, 0));
    BObj::CArray<BObj::CPtr<Image::IRegion>> parts;
    ink->SplitIntoConnectedParts(parts, 0);
    BObj::CArray<BObj::CPtr<Image::CTextLetter>> letters;
    letterLabels.clear();
    for(int i = 0; i < parts.Size(); ++i) {
        const BObj::CRect box = parts[i]->GetBoundingRect();
        int label = -1;
        // The top row of the bounding box holds at least one pixel of the part, so the scan stops
        // at the leftmost one with its non-negative label. The part itself is asked, because
        // another part may reach into the same box.
        for(int x = box.left; x < box.right && label < 0; ++x) {
            if(parts[i]->ContainsPoint(BObj::CPoint(x, box.top))) {
                label = labels[static_cast<size_t>(box.top) * width + x];
            }
        }
        BObj::CPtr<Image::CTextLetter> letter(new Image::CTextLetter(parts[i], 1));
        letter->Index = i;
        letter->Decision = Image::CTextLetter::Letter;
        letter->Class = 2;
        letter->ClassificationState = 2;
        letter->StrokeWidth = Image::EstimateStrokeWidth(parts[i].Ptr(), letter->StrokeWidthTolerance);
        Image::CompleteTextLetter(*letter);
        letters.Add(letter);
        letterLabels.push_back(label);
    }
    return letters;
}

} // namespace TextTests
