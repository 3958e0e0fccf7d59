// From the CRAFT maps and text components to text lines: the dominant text
// direction, the per-component sharpening of the region map, character seeds
// (blobs of high region score), their assignment to components, the chaining
// of a component's seeds into one line, the cut of the chained part, and the
// centre polyline. Everything is in working-image coordinates.
#pragma once
#include "geometry/FloatVector.h"
#include "geometry/Polygon.h"
#include "geometry/Quadrangle.h"
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <vector>

namespace Image {

using CRegionList = BObj::CArray<BObj::CPtr<IRegion>>;

// A blob of high region score; the end points a cut adds have no region.
struct CCharacterSeed {
    BObj::CPtr<IRegion> Region;
    // The integer centre of the region's bounding rectangle.
    BObj::CPoint Center;
};
using CSeedGroup = std::vector<CCharacterSeed>;

// The fixed tuning of the assembly.
struct CCRAFTAssemblyConstants {
    // Share of the most elongated components that vote for the dominant direction.
    double DirectionFraction = 0.66;
    // With fewer components than this all of them vote.
    int DirectionMinCount = 135;
    // A seed joins a chain only within 30 degrees of the chain direction.
    double ChainAngleCosine = 0.8660254037844387;
    // Share of a chain step's pixels that must lie in the component.
    double ChainInsideRatio = 0.9;
    // Seeds closer than this (squared pixels) to the chain's end merge into it.
    int MergeMinSquaredDistance = 25;
    // Merge limit relative to the chain's squared mean step.
    double MergeStepFactor = 0.01;
    // Growth of a cut chain region relative to its thickness.
    double GrowFactor = 0.5;
    // A component chains along its own long side only when it is that much
    // longer than wide; otherwise along the dominant direction.
    double OwnDirectionRatio = 1.5;
    // Connectivity of the split that finds the seeds (1: by sides only).
    int SeedSplitMode = 1;
};

// What the chaining and cutting of one assembly share.
struct CCRAFTAssemblyContext {
    CCRAFTAssemblyConstants Constants;
    BObj::CRect WorkingRect;
    Zentrope::Geometry::CFloatVector DominantDirection{1, 0};
    // The normalised region map and the component test's values.
    IImage* RegionMap = nullptr;
    int MinArea = 1;
    BYTE PeakLevel = 0;
};

// One text line found: what a CRAFT text object is made of.
struct CCRAFTTextLine {
    CQuadrangle Quadrangle;
    Zentrope::Geometry::CPolyline CenterLine;
    double Confidence = 0;
};

// The region's enclosing rectangle, normalised, its corners clamped into the working rectangle.
CQuadrangle GetComponentQuadrangle(const IRegion& region, const BObj::CRect& workingRect);
// The longer of the quadrangle's two mid-side vectors (pointing to x + y >=
// 0, not normalised), or the dominant direction when the component is less
// than `ratio` times longer than wide.
Zentrope::Geometry::CFloatVector GetComponentDirection(const IRegion& region, double ratio,
    const CCRAFTAssemblyContext& context);
// The unit direction most of the elongated components follow, by a histogram
// of their long sides; (1, 0) without components.
Zentrope::Geometry::CFloatVector FindDominantDirection(const CRegionList& components,
    const CCRAFTAssemblyContext& context);

// Sharpens the region map under each component so that its median reaches
// the region threshold (strong components keep their pixels above the peak
// level); returns the new map and sets the region mask (map above the region threshold).
BObj::CPtr<IImage> NormalizeRegionMap(IImage* regionMap, const CRegionList& components, double regionThreshold,
    double peakThreshold, BObj::CPtr<IImage>& regionMask);
// The connected parts of the region mask after an opening by one pixel.
std::vector<CCharacterSeed> FindCharacterSeeds(IImage* regionMask, int splitMode);
// One group per component: each seed goes to the nearest component starting
// above it that holds its centre and its region; other seeds stay out.
std::vector<CSeedGroup> AssignSeedsToComponents(const CRegionList& components,
    const std::vector<CCharacterSeed>& seeds);
// Chains the group's seeds into one line from the seed nearest the top-left
// corner. Returns the component itself for fewer than two seeds, the
// component clipped to the working rectangle when every seed joined, and
// otherwise the cut-out chain region, the rest of the component's text
// parts going to `parts`. The group keeps the chained seeds in chain order.
BObj::CPtr<IRegion> ChainSeeds(const BObj::CPtr<IRegion>& component, CSeedGroup& group, CRegionList& parts,
    const CCRAFTAssemblyContext& context);
// The region of the chain (its seeds grown by their thickness, the ends
// extended inside the component); the component's remaining text parts go
// to `parts`. An empty chain is an internal error.
BObj::CPtr<IRegion> CutChainRegion(const IRegion& component, CSeedGroup& chain, CRegionList& parts,
    const CCRAFTAssemblyContext& context);
// The first point, the midpoints of the inner pairs and the last point,
// sorted along the line's main axis. A result whose ends coincide is an internal error.
void SimplifyCenterLine(Zentrope::Geometry::CPolyline& line);
// The mean of the map over the region's pixels, over 255; an empty region is an internal error.
double GetComponentScore(const IRegion& region, IImage* map);
// Whether the region is a text component on the context's region map.
bool IsTextComponent(const IRegion& region, const CCRAFTAssemblyContext& context);

// The text lines of the components: seeds assigned, chained and cut, the
// cut-off parts treated again until none is left.
std::vector<CCRAFTTextLine> AssembleTextLines(const CRegionList& components,
    const std::vector<CCharacterSeed>& seeds, IImage* combinedMap, const CCRAFTAssemblyContext& context);

} // namespace Image
