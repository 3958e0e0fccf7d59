// The word quality estimates on words drawn with a TrueType font: letters
// come from the word's connected areas, in the order of their characters.
#include "WordRenderer.h"
#include "text/WordQualityEstimator.h"
#include "toolset/ImageHelpers.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using BObj::CPtr;
using Image::CTextLetter;
using Image::CTextWordFragment;

// One letter per connected area of the ink, ordered by the character under it.
std::vector<CPtr<CTextLetter>> LettersInReadingOrder(const TextTests::CRenderedWord& word)
{
    // Only pixels labelled with a character enter, each as a one-pixel rectangle with exclusive
    // right and bottom edges. Faint edge pixels carry -1 and stay out, so the blurred fringe of
    // two neighbours cannot join them into one area.
    std::vector<BObj::CRect> runs;
    for(int y = 0; y < word.Height; ++y) {
        for(int x = 0; x < word.Width; ++x) {
            if(word.Labels[static_cast<size_t>(y) * word.Width + x] >= 0) {
                runs.emplace_back(x, y, x + 1, y + 1);
            }
        }
    }
    const CPtr<Image::IRegion> ink = Image::CreateRegion();
    ink->FillFromRects(runs.data(), static_cast<int>(runs.size()));
    BObj::CArray<CPtr<Image::IRegion>> parts;
    ink->SplitIntoConnectedParts(parts, 0);
    std::vector<CPtr<CTextLetter>> letters(static_cast<size_t>(parts.Size()));
    for(int i = 0; i < parts.Size(); ++i) {
        BObj::CArray<BObj::CPoint> points;
        parts[i]->GetPoints(points);
        // One point is enough to name the character as long as no two glyphs touch, because then
        // all labels within an area agree.
        const int character = word.Labels[static_cast<size_t>(points[0].y) * word.Width + points[0].x];
        CPtr<CTextLetter> letter(new CTextLetter(parts[i], 1));
        letter->Index = character;
        letter->Decision = CTextLetter::Letter;
        letter->StrokeWidth = Image::EstimateStrokeWidth(parts[i].Ptr(), letter->StrokeWidthTolerance);
        Image::CompleteTextLetter(*letter);
        // Slots are counted by areas but indexed by character. If two of five glyphs grew together
        // there would be 4 slots, and an area labelled 4 makes at() throw instead of writing past
        // the end.
        letters.at(static_cast<size_t>(character)) = letter;
    }
    return letters;
}

// The parameter is the word's tilt in degrees; positive values raise the end of the word on the
// screen, negative ones lower it.
class WordQualityOnDrawnWords : public testing::TestWithParam<double> {};

TEST_P(WordQualityOnDrawnWords, NeighboursPairAndHalvesMerge)
{
    const std::string font = TextTests::FindWordFont();
    if(font.empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    const double degrees = GetParam();
    const std::string text = "kayak";
    const TextTests::CRenderedWord word = TextTests::RenderWord(text, 40, degrees, 360, 180, CFPoint(19.5, 129.5), font);
    const std::vector<CPtr<CTextLetter>> letters = LettersInReadingOrder(word);
    // This holds because every character of "kayak" is drawn as a single connected area; a dotted
    // letter such as 'i' would add a second one. The fixed indexes below rely on it.
    ASSERT_EQ(letters.size(), text.size());
    const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(word.Width, word.Height, word.Pixels);
    const CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator(
        new Image::CTextWordFragmentPropertiesCalculator(image));
    const Image::CWordQualityEstimator estimator(calculator);
    // Builds a fragment of the letters first to last, both inclusive. The letters are shared
    // between fragments, while the properties are calculated anew for each one before an estimator
    // sees it.
    const auto fragmentOf = [&](size_t first, size_t last) {
        CPtr<CTextWordFragment> fragment(new CTextWordFragment);
        for(size_t i = first; i <= last; i++) {
            fragment->Letters.Add(letters[i]);
        }
        calculator->CalculateProperties(fragment);
        return fragment;
    };

    for(size_t i = 0; i + 1 < letters.size(); i++) {
        EXPECT_GT(static_cast<double>(estimator.EstimateLetterPairQuality(*fragmentOf(i, i), *fragmentOf(i + 1, i + 1))),
                  0.5)
            << text[i] << text[i + 1];
    }
    // Letters 0 and 4 are both 'k', drawn alike, so a low quality has to come from how far apart
    // they stand and not from their shapes.
    EXPECT_LT(static_cast<double>(estimator.EstimateLetterPairQuality(*fragmentOf(0, 0), *fragmentOf(4, 4))), 0.1);

    const CPtr<CTextWordFragment> head = fragmentOf(0, 2);
    const CPtr<CTextWordFragment> tail = fragmentOf(3, 4);
    // The gap is measured between the centres of the two letters that face each other across the
    // cut, 'y' and the second 'a'.
    const double gap = Zentrope::Distance(letters[2]->Centre, letters[3]->Centre);
    EXPECT_GE(static_cast<double>(estimator.EstimateMergeQuality(head, tail, gap)), 0.5);
    EXPECT_GT(static_cast<double>(estimator.EstimateLetterAttachQuality(*head, *letters[2], *fragmentOf(3, 3))), 0.5);
    EXPECT_GT(static_cast<double>(estimator.EstimateFragmentJoinQuality(*fragmentOf(0, 1), *letters[1], *fragmentOf(2, 4),
                                                                      *letters[2])),
              0.5);
    // Without line directions or flags: 0.7 + 0.3 · G(tilt; 0, 30°).
    const double tilt = degrees * std::numbers::pi / 180.0;
    // At 10° the ratio is 1/3 and the result about 0.984; at -25° it is -5/6 and the result about
    // 0.912. Squaring drops the sign, so tilts to either side cost the same.
    const double expected = 0.7 + 0.3 * std::exp(-0.5 * std::pow(tilt / (std::numbers::pi / 6), 2));
    EXPECT_NEAR(static_cast<double>(estimator.EstimateDirectionQuality(*fragmentOf(0, 4))), expected, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Tilts, WordQualityOnDrawnWords, testing::Values(0.0, 10.0, -25.0));

} // namespace
