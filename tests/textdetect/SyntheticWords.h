// Synthetic word objects for the lines tracker's tests and benchmarks: CRAFT
// text objects laid out in rows, as a text detector returns them.
#pragma once
#include "textdetect/CRAFTTextObject.h"
#include "detectedobjects/DetectedObjects.h"
#include "geometry/FloatVector.h"
#include "geometry/Numeric.h"
#include <cmath>
#include <vector>

namespace LinesTrackerTest {

// A word of the length and height about its centre, turned by the angle
// (radians, towards +y), with a centre polyline of three points along it.
inline BObj::CPtr<Image::IDetectedObject> TurnedWord(double cx, double cy, double length, double height, double angle)
{
    const CFPoint centre(cx, cy);
    const auto point = [&](double dx, double dy) {
        const CFPoint p = Zentrope::Geometry::RotatePoint(CFPoint(cx + dx, cy + dy), angle, centre);
        return BObj::CPoint(Zentrope::Round(p.x), Zentrope::Round(p.y));
    };
    const double l = length / 2;
    const double h = height / 2;
    const BObj::CPoint corners[] = {point(-l, -h), point(l, -h), point(l, h), point(-l, h)};
    const Zentrope::Geometry::CPolyline line{point(-l, 0), point(0, 0), point(l, 0)};
    return Image::CreateCRAFTTextObject(Zentrope::Geometry::CPolygon(corners, 4), line, 1.0).Ptr();
}

// A word whose centre polyline has a single point: it has no direction.
inline BObj::CPtr<Image::IDetectedObject> WordWithoutDirection(int left, int top, int right, int bottom)
{
    const BObj::CPoint corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const Zentrope::Geometry::CPolyline line{{(left + right) / 2, (top + bottom) / 2}};
    return Image::CreateCRAFTTextObject(Zentrope::Geometry::CPolygon(corners, 4), line, 1.0).Ptr();
}

inline BObj::CPtr<Image::IDetectedObjects> Collection(const std::vector<BObj::CPtr<Image::IDetectedObject>>& words)
{
    const BObj::CPtr<Image::IDetectedObjects> objects = Image::CreateDetectedObjects();
    for(const auto& word : words) {
        objects->Add(word.Ptr());
    }
    return objects;
}

// A page of `wordCount` words of height 20 in rows at a pitch of 40, word
// lengths cycling through 40 to 100 with gaps of 12, each row about
// `rowWidth` wide; the row of each word is appended to `rowOfWord` when given.
inline std::vector<BObj::CPtr<Image::IDetectedObject>> PageOfWords(int wordCount, int rowWidth,
                                                                   std::vector<int>* rowOfWord = nullptr)
{
    std::vector<BObj::CPtr<Image::IDetectedObject>> words;
    int k = 0;
    for(int row = 0; static_cast<int>(words.size()) < wordCount; ++row) {
        for(double x = 20; x < rowWidth && static_cast<int>(words.size()) < wordCount;) {
            const double length = 40 + 20 * (k++ % 4);
            words.push_back(TurnedWord(x + length / 2, 30 + 40.0 * row, length, 20, 0));
            if(rowOfWord != nullptr) {
                rowOfWord->push_back(row);
            }
            x += length + 12;
        }
    }
    return words;
}

} // namespace LinesTrackerTest
