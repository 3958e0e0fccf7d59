// Text lines taken from the calculator's store for a fragment of the same
// letters: a main line that agrees with the stored one up to rounding keeps
// the stored lines as they are; a reversed one negates them and exchanges
// the upper and lower sides.
#include "text/TextWordFragmentPropertiesCalculator.h"
#include "toolset/ImageHelpers.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

using BObj::CPtr;
using Image::CTextLetter;
using Image::CTextWordFragment;
using Zentrope::CLine2D;

void ExpectSameLine(const CLine2D& actual, const CLine2D& expected, double sign, const char* what)
{
    EXPECT_NEAR(actual.a, sign * expected.a, 1e-12) << what;
    EXPECT_NEAR(actual.b, sign * expected.b, 1e-12) << what;
    EXPECT_NEAR(actual.c, sign * expected.c, 1e-9) << what;
}

// A calculator for two squares 230 on 20 on one row.
CPtr<Image::CTextWordFragmentPropertiesCalculator> TwoSquaresCalculator()
{
    const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(60, 40, [](int x, int y) {
        return y >= 10 && y < 22 && ((x >= 8 && x < 20) || (x >= 30 && x < 42)) ? 230 : 20;
    });
    return CPtr<Image::CTextWordFragmentPropertiesCalculator>(new Image::CTextWordFragmentPropertiesCalculator(image));
}

// The two squares' letters as a fragment with computed properties.
CPtr<CTextWordFragment> TwoSquares(Image::CTextWordFragmentPropertiesCalculator& calculator)
{
    const CPtr<CTextWordFragment> fragment(new CTextWordFragment);
    for(const BObj::CRect& rect : {BObj::CRect(8, 10, 20, 22), BObj::CRect(30, 10, 42, 22)}) {
        CPtr<CTextLetter> letter(new CTextLetter(Image::CreateRectRegion(rect), 1));
        Image::CompleteTextLetter(*letter);
        fragment->Letters.Add(letter);
    }
    calculator.CalculateProperties(fragment);
    return fragment;
}

// The lines found for the squares are stored and looked up again by copies of
// the fragment whose main line differs.
TEST(StoredBaseLines, OrientedByTheSignOfTheMainLinesCosine)
{
    const CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator = TwoSquaresCalculator();
    const CPtr<CTextWordFragment> fragment = TwoSquares(*calculator);
    calculator->CalculateBaseLines(fragment);
    ASSERT_EQ(fragment->AreBaseLinesComputed, 1);
    // The mean line lies above the base line: different lines.
    ASSERT_GT(std::fabs(fragment->MeanLine.c - fragment->BaseLine.c), 5.0);

    // Scaled by 1 − 2⁻⁵², the main line is the same normalised line, but its
    // cosine with the stored one falls just below 1: still the same sense.
    const double shrink = 1.0 - std::ldexp(1.0, -52);
    const CPtr<CTextWordFragment> same(new CTextWordFragment(*fragment));
    same->MainLine.a *= shrink;
    same->MainLine.b *= shrink;
    same->MainLine.c *= shrink;
    ASSERT_LT(same->MainLine.a * fragment->MainLine.a + same->MainLine.b * fragment->MainLine.b, 1.0);
    same->AreBaseLinesComputed = 0;
    calculator->CalculateBaseLines(same);
    ASSERT_EQ(same->AreBaseLinesComputed, 1);
    ExpectSameLine(same->MeanLine, fragment->MeanLine, 1, "mean");
    ExpectSameLine(same->AscenderLine, fragment->AscenderLine, 1, "ascender");
    ExpectSameLine(same->BaseLine, fragment->BaseLine, 1, "base");
    ExpectSameLine(same->DescenderLine, fragment->DescenderLine, 1, "descender");

    // Turned by 1e-6 about the point where it meets x = 0: the cosine with
    // the stored line is cos 1e-6 = 1 − 5e-13 and the offset changes by the
    // same share, both within the 1e-12 that the store allows for rounding.
    const double phi = 1e-6;
    const CLine2D& main = fragment->MainLine;
    const CPtr<CTextWordFragment> turned(new CTextWordFragment(*fragment));
    turned->MainLine.a = main.a * std::cos(phi) - main.b * std::sin(phi);
    turned->MainLine.b = main.a * std::sin(phi) + main.b * std::cos(phi);
    turned->MainLine.c = turned->MainLine.b * main.c / main.b;
    ASSERT_GT(std::fabs(turned->MainLine.c - main.c), 1e-13 * std::fabs(main.c));
    turned->AreBaseLinesComputed = 0;
    calculator->CalculateBaseLines(turned);
    ExpectSameLine(turned->MeanLine, fragment->MeanLine, 1, "mean of turned");
    ExpectSameLine(turned->BaseLine, fragment->BaseLine, 1, "base of turned");

    // Reversed: every line negated, upper and lower sides exchanged.
    const CPtr<CTextWordFragment> reversed(new CTextWordFragment(*fragment));
    reversed->MainLine.a = -fragment->MainLine.a;
    reversed->MainLine.b = -fragment->MainLine.b;
    reversed->MainLine.c = -fragment->MainLine.c;
    reversed->AreBaseLinesComputed = 0;
    calculator->CalculateBaseLines(reversed);
    ExpectSameLine(reversed->MeanLine, fragment->BaseLine, -1, "mean of reversed");
    ExpectSameLine(reversed->AscenderLine, fragment->DescenderLine, -1, "ascender of reversed");
    ExpectSameLine(reversed->BaseLine, fragment->MeanLine, -1, "base of reversed");
    ExpectSameLine(reversed->DescenderLine, fragment->AscenderLine, -1, "descender of reversed");
}

// A set stored for a main line whose normal points up (b < 0, a word read
// the other way round) is stored as it is: the same main line finds it unchanged.
TEST(StoredBaseLines, StoredForAMainLineOfNegativeB)
{
    const CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator = TwoSquaresCalculator();
    const CPtr<CTextWordFragment> fragment = TwoSquares(*calculator);
    fragment->MainLine.a = -fragment->MainLine.a;
    fragment->MainLine.b = -fragment->MainLine.b;
    fragment->MainLine.c = -fragment->MainLine.c;
    ASSERT_LT(fragment->MainLine.b, 0);
    calculator->CalculateBaseLines(fragment);
    const CPtr<CTextWordFragment> again(new CTextWordFragment(*fragment));
    again->AreBaseLinesComputed = 0;
    calculator->CalculateBaseLines(again);
    ExpectSameLine(again->MeanLine, fragment->MeanLine, 1, "mean");
    ExpectSameLine(again->AscenderLine, fragment->AscenderLine, 1, "ascender");
    ExpectSameLine(again->BaseLine, fragment->BaseLine, 1, "base");
    ExpectSameLine(again->DescenderLine, fragment->DescenderLine, 1, "descender");
}

} // namespace
