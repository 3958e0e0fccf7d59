#include "InkLetters.h"
#include "assessment/ImageHelpers.h"

namespace TextTests {

BObj::CArray<BObj::CPtr<Image::CTextLetter>> MakeInkLetters(const std::vector<int>& labels, int width, int height,
                                                            std::vector<int>& letterLabels)
{
    // Runs of ink, line by line.
    std::vector<BObj::CRect> runs;
    for(int y = 0; y < height; ++y) {
        const int* line = labels.data() + static_cast<size_t>(y) * width;
        for(int x = 0; x < width;) {
            if(line[x] < 0) {
                ++x;
                continue;
            }
            const int start = x;
            while(x < width && line[x] >= 0) {
                ++x;
            }
            runs.emplace_back(start, y, x, y + 1);
        }
    }
    const BObj::CPtr<Image::IRegion> ink = Image::CreateRegion();
    ink->FillFromRects(runs.data(), static_cast<int>(runs.size()));
    BObj::CArray<BObj::CPtr<Image::IRegion>> parts;
    ink->SplitIntoConnectedParts(parts, 0);
    BObj::CArray<BObj::CPtr<Image::CTextLetter>> letters;
    letterLabels.clear();
    for(int i = 0; i < parts.Size(); ++i) {
        const BObj::CRect box = parts[i]->GetBoundingRect();
        int label = -1;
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
