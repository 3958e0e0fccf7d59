// Words placed on a drawing for the line tests: fragments made the way the
// SegLinks word merger makes them (rectangle letters, fields set directly,
// no main line) and fragments of completed rectangle letters measured by the
// properties calculator.
#pragma once
#include "text/TextWordFragment.h"
#include "text/TextWordFragmentPropertiesCalculator.h"
#include "toolset/ImageHelpers.h"
#include "brioobj/Ptr.h"
#include <cmath>
#include <numbers>

namespace TextTests {

constexpr double Degree = std::numbers::pi / 180.0;

// A word of `letters` rectangle letters, `width` by `height`, centred at
// `centre` and running at `degrees` (image coordinates, y down), set up as
// the SegLinks word merger sets up its fragments.
inline BObj::CPtr<Image::CTextWordFragment> PlacedWord(const CFPoint& centre, double degrees, double width,
                                                       double height, int letters, int index = -1)
{
    BObj::CPtr<Image::CTextWordFragment> word(new Image::CTextWordFragment);
    for(int i = 0; i < letters; i++) {
        word->Letters.Add(BObj::CPtr<Image::CTextLetter>(
            new Image::CTextLetter(Image::CreateRectRegion(BObj::CRect(0, 0, 2, 2)), 1)));
    }
    word->BoundingRect = CFloatRect(-width / 2, -height / 2, width / 2, height / 2);
    word->Centre = centre;
    word->Frame = Zentrope::CRigidTransform2D(std::sin(degrees * Degree), std::cos(degrees * Degree), centre);
    word->MeanLetterHeight = height;
    word->Index = index;
    word->ArePropertiesComputed = 1;
    return word;
}

// The point at `distance` from `from` in the direction `degrees`.
inline CFPoint PointAt(const CFPoint& from, double degrees, double distance)
{
    return CFPoint(from.x + distance * std::cos(degrees * Degree), from.y + distance * std::sin(degrees * Degree));
}

// A completed letter of the rectangle's pixels (right and bottom exclusive).
inline BObj::CPtr<Image::CTextLetter> RectLetter(int left, int top, int right, int bottom,
                                                 int decision = Image::CTextLetter::Letter)
{
    BObj::CPtr<Image::CTextLetter> letter(
        new Image::CTextLetter(Image::CreateRectRegion(BObj::CRect(left, top, right, bottom)), 1));
    letter->StrokeWidth = 2.0;
    letter->StrokeWidthTolerance = 1.0;
    letter->Decision = decision;
    Image::CompleteTextLetter(*letter);
    return letter;
}

// n letters 10 wide and 20 tall, 4 apart, from (x, top), measured.
inline BObj::CPtr<Image::CTextWordFragment> LetterRow(Image::CTextWordFragmentPropertiesCalculator& calculator, int n,
                                                      int x, int top)
{
    BObj::CPtr<Image::CTextWordFragment> word(new Image::CTextWordFragment);
    for(int i = 0; i < n; i++) {
        word->Letters.Add(RectLetter(x + 14 * i, top, x + 14 * i + 10, top + 20));
    }
    calculator.CalculateProperties(word);
    return word;
}

} // namespace TextTests
