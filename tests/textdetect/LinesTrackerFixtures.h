// Fragments and groups of the lines tracker's tests, made from CRAFT text
// objects the way the tracker receives them.
#pragma once
#include "TextDetectTestSupport.h"
#include "detectedobjects/DetectedObjects.h"
#include "textdetect/LinesTrackerTextFragment.h"
#include <vector>

namespace LinesTrackerTest {

using Zentrope::Geometry::CFloatVector;
using Zentrope::Geometry::CPolygon;
using Zentrope::Geometry::CPolyline;
using Zentrope::Geometry::CSegment;

// A text object with the quadrangle and the centre polyline.
inline BObj::CPtr<Image::IDetectedObject> TextObject(const CPolygon& quadrangle, const CPolyline& centerLine)
{
    return Image::CreateCRAFTTextObject(quadrangle, centerLine, 1.0).Ptr();
}

// An upright word from (left, top) to (right, bottom) with its centre line
// from left to right (or, for a word taller than wide, from top to bottom).
inline BObj::CPtr<Image::IDetectedObject> Word(int left, int top, int right, int bottom)
{
    const bool across = bottom - top > right - left;
    const CPolyline line = across ? CPolyline{{(left + right) / 2, top}, {(left + right) / 2, bottom}}
                                  : CPolyline{{left, (top + bottom) / 2}, {right, (top + bottom) / 2}};
    return TextObject(TextDetectTest::Box(left, top, right, bottom), line);
}

inline BObj::CPtr<Image::IDetectedObjects> Collection(const std::vector<BObj::CPtr<Image::IDetectedObject>>& items)
{
    const BObj::CPtr<Image::IDetectedObjects> objects = Image::CreateDetectedObjects();
    for(const auto& item : items) {
        objects->Add(item.Ptr());
    }
    return objects;
}

inline Image::CLinesTrackerTextFragments Fragments(const std::vector<BObj::CPtr<Image::IDetectedObject>>& items)
{
    Image::CLinesTrackerTextFragments fragments;
    Image::BuildTextFragments(*Collection(items), fragments);
    return fragments;
}

// A normalised group of the words along the direction.
inline Image::CLinesTrackerFragmentGroup Group(const std::vector<BObj::CPtr<Image::IDetectedObject>>& items,
    const CFloatVector& direction = CFloatVector(1, 0))
{
    Image::CLinesTrackerFragmentGroup group;
    group.Fragments = Fragments(items);
    group.Direction = direction;
    Image::NormalizeFragmentGroup(group);
    return group;
}

inline std::vector<BObj::CPoint> PointsOf(const CPolygon& polygon)
{
    return {polygon.GetPoints().begin(), polygon.GetPoints().end()};
}

inline std::vector<BObj::CPoint> PointsOf(const CPolyline& polyline)
{
    return {polyline.GetPoints().begin(), polyline.GetPoints().end()};
}

inline std::vector<CSegment> SegmentsOf(const Image::CLinesTrackerSegments& segments)
{
    return {segments.begin(), segments.end()};
}

inline std::vector<std::vector<int>> ListsOf(const Image::CLinesTrackerIndexLists& lists)
{
    std::vector<std::vector<int>> result;
    for(const BObj::CArray<int>& list : lists) {
        result.emplace_back(list.begin(), list.end());
    }
    return result;
}

} // namespace LinesTrackerTest
