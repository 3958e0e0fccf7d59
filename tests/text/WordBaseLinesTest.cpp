// The fragment properties calculator and the word base-line finder on words
// drawn with a TrueType font: letters come from the word's connected areas,
// the text lines are compared with where the word was drawn.
#include "WordRenderer.h"
#include "text/TextWordFragmentPropertiesCalculator.h"
#include "toolset/ImageHelpers.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using BObj::CPtr;
using Image::CTextLetter;
using Image::CTextWordFragment;
using Image::IRegion;

// The letters of the drawn word: one per connected area of its ink, with the
// index of the character under it.
struct CWordLetters {
    std::vector<CPtr<CTextLetter>> Letters;
    std::vector<int> Characters;
};

CWordLetters LettersOf(const TextTests::CRenderedWord& word)
{
    std::vector<BObj::CRect> runs;
    for(int y = 0; y < word.Height; ++y) {
        for(int x = 0; x < word.Width;) {
            if(word.Labels[static_cast<size_t>(y) * word.Width + x] < 0) {
                ++x;
                continue;
            }
            const int start = x;
            while(x < word.Width && word.Labels[static_cast<size_t>(y) * word.Width + x] >= 0) {
                ++x;
            }
            runs.emplace_back(start, y, x, y + 1);
        }
    }
    const CPtr<IRegion> ink = Image::CreateRegion();
    ink->FillFromRects(runs.data(), static_cast<int>(runs.size()));
    BObj::CArray<CPtr<IRegion>> parts;
    ink->SplitIntoConnectedParts(parts, 0);
    CWordLetters result;
    for(int i = 0; i < parts.Size(); ++i) {
        CPtr<CTextLetter> letter(new CTextLetter(parts[i], 1));
        letter->Index = i;
        letter->Decision = CTextLetter::Letter;
        letter->StrokeWidth = Image::EstimateStrokeWidth(parts[i].Ptr(), letter->StrokeWidthTolerance);
        Image::CompleteTextLetter(*letter);
        BObj::CArray<BObj::CPoint> points;
        parts[i]->GetPoints(points);
        result.Characters.push_back(word.Labels[static_cast<size_t>(points[0].y) * word.Width + points[0].x]);
        result.Letters.push_back(letter);
    }
    return result;
}

// The largest distance of the drawn line's points at the word's two ends from the found line.
double LineError(const Zentrope::CLine2D& found, const Zentrope::CLine2D& drawn, const TextTests::CRenderedWord& word)
{
    double error = 0.0;
    for(const CFPoint& end : {word.Start, word.End}) {
        const CFPoint onDrawn = Zentrope::ProjectPointOnLine(end, drawn);
        error = std::max(error, std::fabs(Zentrope::SignedDistance(onDrawn, found)));
    }
    return error;
}

class WordBaseLines : public testing::TestWithParam<double> {};

TEST_P(WordBaseLines, FindsTheDrawnBaseAndMeanLines)
{
    const std::string font = TextTests::FindWordFont();
    if(font.empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    const double degrees = GetParam();
    const std::string text = "kayak";
    const TextTests::CRenderedWord word =
        TextTests::RenderWord(text, 40, degrees, 360, 180, CFPoint(19.5, 129.5), font);
    const CWordLetters letters = LettersOf(word);
    ASSERT_EQ(letters.Letters.size(), text.size());

    const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(word.Width, word.Height, word.Pixels);
    const CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator(
        new Image::CTextWordFragmentPropertiesCalculator(image));
    // Given right to left; the properties put them in reading order.
    const CPtr<CTextWordFragment> fragment(new CTextWordFragment);
    for(auto letter = letters.Letters.rbegin(); letter != letters.Letters.rend(); ++letter) {
        fragment->Letters.Add(*letter);
    }
    calculator->CalculateProperties(fragment);
    ASSERT_EQ(fragment->ArePropertiesComputed, 1);
    for(int i = 0; i < fragment->Letters.Size(); ++i) {
        const auto at = std::find(letters.Letters.begin(), letters.Letters.end(), fragment->Letters[i]);
        EXPECT_EQ(letters.Characters[static_cast<size_t>(at - letters.Letters.begin())], i);
    }
    EXPECT_NEAR(fragment->Angle, -degrees * std::numbers::pi / 180.0, 3 * std::numbers::pi / 180.0);
    EXPECT_GT(fragment->MeanStrokeWidth, 2.0);
    EXPECT_LT(fragment->MeanStrokeWidth, 8.0);

    calculator->CalculateBaseLines(fragment);
    ASSERT_EQ(fragment->AreBaseLinesComputed, 1);
    // The drawn lines are the ink's edges; the found ones run through the
    // outermost boundary pixels' centres, half a pixel inside.
    EXPECT_LE(LineError(fragment->BaseLine, word.BaseLine, word), 1.0);
    EXPECT_LE(LineError(fragment->MeanLine, word.MeanLine, word), 1.0);
    // Outer lines lie beyond the inner ones, on the side of the letters' extremes.
    const CFPoint centre = fragment->Centre;
    const Zentrope::CLine2D& axis = fragment->MainLine;
    const auto offset = [&](const Zentrope::CLine2D& line) {
        return Zentrope::SignedDistance(Zentrope::ProjectPointOnLine(centre, line), axis);
    };
    EXPECT_LT(offset(fragment->AscenderLine), offset(fragment->MeanLine));
    EXPECT_LT(offset(fragment->MeanLine), 0.0);
    EXPECT_GT(offset(fragment->BaseLine), 0.0);
    EXPECT_GT(offset(fragment->DescenderLine), offset(fragment->BaseLine) + 4.0);

    // The same letters in another fragment: the stored lines come back, turned
    // around when that fragment's main line points the other way.
    const CPtr<CTextWordFragment> copy(new CTextWordFragment(*fragment));
    copy->MainLine.a = -copy->MainLine.a;
    copy->MainLine.b = -copy->MainLine.b;
    copy->MainLine.c = -copy->MainLine.c;
    calculator->CalculateBaseLines(copy);
    EXPECT_DOUBLE_EQ(copy->MeanLine.c, -fragment->BaseLine.c);
    EXPECT_DOUBLE_EQ(copy->BaseLine.b, -fragment->MeanLine.b);
    EXPECT_DOUBLE_EQ(copy->AscenderLine.c, -fragment->DescenderLine.c);
    EXPECT_DOUBLE_EQ(copy->DescenderLine.a, -fragment->AscenderLine.a);

    // The letters' order does not matter to the store.
    const CPtr<CTextWordFragment> reversed(new CTextWordFragment(*fragment));
    reversed->Letters.DeleteAll();
    for(int i = fragment->Letters.Size() - 1; i >= 0; --i) {
        reversed->Letters.Add(fragment->Letters[i]);
    }
    calculator->CalculateBaseLines(reversed);
    EXPECT_EQ(reversed->BaseLine.c, fragment->BaseLine.c);
    EXPECT_EQ(reversed->MeanLine.c, fragment->MeanLine.c);
}

INSTANTIATE_TEST_SUITE_P(Angles, WordBaseLines, testing::Values(0.0, 8.0),
                         [](const testing::TestParamInfo<double>& info) {
                             return info.param == 0.0 ? std::string("Level") : std::string("Tilted8");
                         });

} // namespace
