/*
 * Draws the angle map from which a group's lines are traced. Build makes one map for each segment
 * kind with a positive weight, blends what it got, mixes in the guide lines, and only then
 * enlarges and smooths the result. A null map means that there was nothing to draw, and Build
 * passes over such a map instead of failing. The group must be normalised beforehand, as its Size
 * and MeanHeight set the map's dimensions and the smoothing.
 */
#include "textdetect/LinesTrackerAngleMapBuilder.h"
#include "math/AngleMapBuilder.h"
#include "regions/GradientByPixelCalculator.h"
#include "toolset/ModuleServices.h"
#include "geometry/Distance.h"
#include "image/Algorithm.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cfloat>

namespace Image {

using Zentrope::Geometry::CSegment;

namespace {

// Divides by the number of segments, so the list must not be empty; BuildSegmentAngleMap returns
// before the call in that case. Lengths 10 and 30 give 20.
double MeanLength(const CLinesTrackerSegments& segments)
{
    double sum = 0;
    for(const CSegment& segment : segments) {
        sum += static_cast<double>(Zentrope::Geometry::GetDistance(segment.first, segment.second));
    }
    return sum / segments.Size();
}

// Every segment of every guide polyline, polylines in order.
CLinesTrackerSegments GuideSegments(const CLinesTrackerPolylines& guideLines)
{
    CLinesTrackerSegments segments;
    for(const Zentrope::Geometry::CPolyline& line : guideLines) {
        // A polyline of n points has n - 1 segments, so a guide of a single point adds nothing.
        for(int k = 0; k < line.GetCount() - 1; k++) {
            segments.Add(line.GetSegment(k));
        }
    }
    return segments;
}

} // namespace

CLinesTrackerAngleMapBuilder::CLinesTrackerAngleMapBuilder(double edgeWeight, double middleWeight) :
    edgeSegmentsWeight(edgeWeight),
    middleSegmentsWeight(middleWeight)
{
}

BObj::CPtr<IImage> CLinesTrackerAngleMapBuilder::Build(const CLinesTrackerSegments& edgeSegments,
    const CLinesTrackerSegments& middleSegments, const CLinesTrackerFragmentGroup& group) const
{
    BObj::CPtr<IImage> middleMap;
    if(middleSegmentsWeight > 0) {
        middleMap = BuildSegmentAngleMap(middleSegments, group);
    }
    BObj::CPtr<IImage> edgeMap;
    if(edgeSegmentsWeight > 0) {
        edgeMap = BuildSegmentAngleMap(edgeSegments, group);
    }
    BObj::CPtr<IImage> map;
    // The weights matter only when both maps exist. A single map is taken as it is, whatever its
    // weight.
    if(edgeMap != nullptr && middleMap != nullptr) {
        map = BlendAngleMaps(edgeMap.Ptr(), middleMap.Ptr(), edgeSegmentsWeight, middleSegmentsWeight);
    } else {
        map = edgeMap != nullptr ? edgeMap : middleMap;
    }
    // Returning before the guides are looked at means that guide lines alone do not make a map;
    // they only modify one drawn from fragments.
    if(map == nullptr) {
        return nullptr;
    }
    const CLinesTrackerSegments guideSegments = GuideSegments(group.GuideLines);
    if(!guideSegments.IsEmpty()) {
        const BObj::CPtr<IImage> guideMap = BuildSegmentAngleMap(guideSegments, group);
        if(guideMap != nullptr) {
            // The guides get half of the result regardless of the edge and middle weights.
            map = BlendAngleMaps(map.Ptr(), guideMap.Ptr(), 0.5, 0.5);
        }
    }
    BObj::CPtr<IImage> stretched;
    // Enlarging comes before smoothing because the sigma is measured in full-size pixels: a mean
    // height of 20 gives 16. On the map at a quarter of the size the same sigma would reach four
    // times as far.
    StretchImageToSize(stretched, map.Ptr(), group.Size, 0, 0, 0, nullptr);
    BObj::CPtr<IImage> smoothed;
    SmoothImageByGauss(smoothed, stretched.Ptr(), group.MeanHeight * SmoothingFactor, nullptr);
    return smoothed;
}

BObj::CPtr<IImage> BuildSegmentAngleMap(const CLinesTrackerSegments& segments, const CLinesTrackerFragmentGroup& group)
{
    // A group narrower or lower than the scale is drawn at its own smallest
    // side, so that the map keeps at least one pixel across.
    const int scale = std::min({CLinesTrackerAngleMapBuilder::MapScale, group.Size.cx, group.Size.cy});
    // The scale falls below 1 only when a side of the group is zero; a group of 100 by 3 is drawn
    // at scale 3.
    if(segments.IsEmpty() || scale < 1) {
        return nullptr;
    }
    BObj::CPtr<IImage> map;
    AngleMapBuilder::BuildAngleMap(map, segments, group.Direction, group.Size,
        CLinesTrackerAngleMapBuilder::AngleTolerance, scale, MeanLength(segments), false);
    return map;
}

BObj::CPtr<IImage> BlendAngleMaps(IImage* first, IImage* second, double firstWeight, double secondWeight)
{
    BObjAssert(first != nullptr && second != nullptr);
    // Guards the division below.
    BObjAssert(firstWeight + secondWeight > DBL_EPSILON);
    const BObj::CPtr<IImageBlending> blending = BObj::CreateObject<IImageBlending>(u"Image.Blending");
    const BObj::CPtr<IImageBlendingParams> params =
        BObj::CreateObject<IImageBlendingParams>(u"Image.ImageBlendingParamsClass");
    BObjAssert(blending != nullptr && params != nullptr);
    // Only the ratio of the weights counts: 1 and 3 give the first map a share of 0.25, and so do
    // 10 and 30.
    params->SetWeight(firstWeight / (firstWeight + secondWeight));
    BObj::CPtr<IImage> result;
    blending->Blend(result, first, second, params.Ptr());
    return result;
}

} // namespace Image
