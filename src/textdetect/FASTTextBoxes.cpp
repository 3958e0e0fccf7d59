/*
 * Finds text boxes by pairing connected components of two score maps. Scores are stored inverted,
 * so a high score is a dark pixel, and code that needs the score has to invert again. Components
 * of the second map act as containers, and those of the first map are matched to them by centre
 * position and then by overlap. A container with one match gives one box, with several it is
 * divided among them, and with none it gives nothing. The remaining functions measure quadrangles
 * and grow them along one pair of opposite sides.
 */
#include "textdetect/FASTTextBoxes.h"
#include "textdetect/ImageOperations.h"
#include "math/KDTree.h"
#include "geometry/Segment.h"
#include "toolset/BWImageHelper.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace Image {

using Zentrope::Geometry::CDistance;
using Zentrope::Geometry::CSegment;

namespace {

constexpr int ScoreChannels = 2;
// Least thickness of a first-map component that may be matched, and of a
// quadrangle whose mean score is taken.
constexpr double MinMatchedThickness = 2;
// Measured against the area of the first-map component, not that of the container.
constexpr double MinOverlapShare = 0.5;

BObj::CPtr<IImage> createGrayImage(int width, int height)
{
    const BObj::CPtr<IImagesCreator> creator = BObj::CreateObject<IImagesCreator>(u"Image.ImagesCreator");
    BObj::CPtr<IImage> image;
    creator->CreateImage(image, width, height, 0, IK_Gray, 4);
    return image;
}

// 255 - trunc(clamp(value * 255, 0, 255)) in single precision; not-a-number
// counts as score 0.
BYTE mapPixel(float value)
{
    const float scaled = value * 255.0f;
    // The negated comparison also catches not-a-number, for which every ordering test is false.
    if(!(scaled > 0.0f)) {
        return 255;
    }
    // The limit is tested before the cast, since converting a float too large for int is
    // undefined. A value of 0.5 scales to 127.5, truncates to 127 and is stored as 128.
    return static_cast<BYTE>(255 - (scaled < 255.0f ? static_cast<int>(scaled) : 255));
}

CDistance sidesDistance(const CQuadrangle& quadrangle, int a, int b)
{
    return Zentrope::Geometry::GetDistance(quadrangle.GetSide(a), quadrangle.GetSide(b));
}

} // namespace

void CreateFASTScoreMaps(const VexML::CDnnBlob* blob, const BObj::CSize& size, BObj::CPtr<IImage>& firstMap,
                         BObj::CPtr<IImage>& secondMap)
{
    BObjAssert(blob != nullptr);
    BObjAssert(blob->GetChannelsCount() == ScoreChannels);
    // The products are formed in 64 bits so that large sizes cannot overflow before the
    // comparison.
    BObjAssert(size.cx >= 1 && size.cy >= 1 &&
               static_cast<BObj::INT64>(blob->GetDataSize()) ==
                   static_cast<BObj::INT64>(ScoreChannels) * size.cx * size.cy);
    std::vector<float> data(static_cast<std::size_t>(blob->GetDataSize()));
    blob->CopyTo(data.data());
    const int width = blob->GetWidth();
    const int height = blob->GetHeight();
    BObjAssert(static_cast<BObj::INT64>(width) * height * ScoreChannels == blob->GetDataSize());
    BObj::CPtr<IImage> maps[ScoreChannels] = {createGrayImage(width, height), createGrayImage(width, height)};
    for(int c = 0; c < ScoreChannels; ++c) {
        const BObj::CPtr<IGrayImageWriter> writer = GetGrayImageWriter(maps[c].Ptr());
        // The channels are interleaved: the first map reads values 0, 2, 4 and so on, the second
        // 1, 3, 5.
        const float* values = data.data() + c;
        for(int y = 0; y < height; ++y) {
            BYTE* line = writer->GetLine(y);
            for(int x = 0; x < width; ++x, values += ScoreChannels) {
                line[x] = mapPixel(*values);
            }
            writer->ReleaseLine(y);
        }
    }
    firstMap = maps[0];
    secondMap = maps[1];
}

void FindFASTComponents(IImage* map, BObj::CArray<BObj::CPtr<IRegion>>& components)
{
    BObj::CPtr<IImage> inverted;
    // The maps hold high scores as dark pixels, so they are turned back to bright before
    // binarisation.
    InvertImage(inverted, map, nullptr, nullptr);
    BObj::CPtr<IImage> binary;
    ApplyTransformer(binary, inverted.Ptr(), u"Image.FastBinarizer", nullptr, nullptr);
    BWImageHelper::FindConnectedAreas(binary.Ptr(), components, 0);
}

CQuadrangle GetComponentQuadrangle(const IRegion* region, const BObj::CRect& mapRect)
{
    BObjAssert(region != nullptr);
    BObj::CPoint corners[4];
    region->GetEnclosingRectangle(corners);
    CQuadrangle quadrangle({corners[0], corners[1], corners[2], corners[3]}, true);
    for(int i = 0; i < 4; ++i) {
        BObj::CPoint& corner = quadrangle.GetMutablePoint(i);
        // Right and bottom are exclusive, so with edges 0 and 640 an x of 640 becomes 639. The
        // inner maximum keeps the clamp's range valid when the rectangle is empty.
        corner.x = std::clamp(corner.x, mapRect.left, std::max(mapRect.left, mapRect.right - 1));
        corner.y = std::clamp(corner.y, mapRect.top, std::max(mapRect.top, mapRect.bottom - 1));
    }
    return quadrangle;
}

double GetDistance02(const CQuadrangle& quadrangle)
{
    return static_cast<double>(sidesDistance(quadrangle, 0, 2));
}

double GetDistance31(const CQuadrangle& quadrangle)
{
    return static_cast<double>(sidesDistance(quadrangle, 3, 1));
}

// Thickness is the smaller distance between opposite sides, and a quadrangle exactly at the
// threshold is not thin.
bool IsThin(const CQuadrangle& quadrangle, double threshold)
{
    return threshold > std::min(GetDistance02(quadrangle), GetDistance31(quadrangle));
}

// Averages the score over the pixels inside the quadrangle, giving 0 to 1, and 0 when it is thin
// or covers no pixel. The quadrangle must lie within the map, because rows and columns are read
// without a bounds check; GetComponentQuadrangle's clamping provides for that.
double CalculateMeanScore(IImage* map, const CQuadrangle& quadrangle)
{
    if(IsThin(quadrangle, MinMatchedThickness)) {
        return 0;
    }
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(map);
    BObjAssert(reader != nullptr);
    const BObj::CRect bounds = quadrangle.GetBoundingRect();
    BObj::INT64 sum = 0;
    BObj::INT64 count = 0;
    for(int y = bounds.top; y < bounds.bottom; ++y) {
        const BYTE* line = reader->GetLine(y);
        for(int x = bounds.left; x < bounds.right; ++x) {
            if(quadrangle.Contains(BObj::CPoint(x, y))) {
                // Undoes the stored inversion: pixels of 55 and 155 add 200 and 100, a mean of 300
                // / 510, about 0.59.
                sum += 255 - line[x];
                ++count;
            }
        }
        reader->ReleaseLine(y);
    }
    return count == 0 ? 0.0 : static_cast<double>(sum) / (255.0 * static_cast<double>(count));
}

void FindFASTTextBoxes(IImage* firstMap, IImage* secondMap, const BObj::CRect& mapRect,
                       BObj::CArray<CFASTTextBox>& boxes)
{
    BObj::CArray<BObj::CPtr<IRegion>> lines;
    BObj::CArray<BObj::CPtr<IRegion>> containers;
    FindFASTComponents(firstMap, lines);
    FindFASTComponents(secondMap, containers);

    // Centres of both kinds share one tree, so a query can also return containers; the IsFirstMap
    // test below skips them.
    CKDTree<CFASTTreeItem> tree;
    for(int i = 0; i < lines.Size(); ++i) {
        tree.Add(CFASTTreeItem{lines[i]->GetBoundingRect().CenterPoint(), i, true});
    }
    for(int i = 0; i < containers.Size(); ++i) {
        tree.Add(CFASTTreeItem{containers[i]->GetBoundingRect().CenterPoint(), i, false});
    }

    // A first-map component belongs to at most one container, and the earlier container in the
    // list wins.
    std::vector<bool> used(static_cast<std::size_t>(lines.Size()), false);
    BObj::CArray<CFASTTreeItem> found;
    for(int b = 0; b < containers.Size(); ++b) {
        const IRegion& container = *containers[b];
        const CQuadrangle containerQuadrangle = GetComponentQuadrangle(&container, mapRect);
        // True when sides 0 and 2 are the short ones, so that lengthening them widens the box
        // across its narrow direction. In a rectangle whose sides 0 and 2 are 100 long and whose
        // others are 20, the distances are 100 and 20, and sides 3 and 1 are lengthened instead.
        const bool lengthenSides02 =
            sidesDistance(containerQuadrangle, 3, 1) < sidesDistance(containerQuadrangle, 0, 2);
        const BObj::CRect bounds = container.GetBoundingRect();
        found.DeleteAll();
        if(!tree.IsEmpty() && bounds.left < bounds.right && bounds.top < bounds.bottom) {
            tree.FindInRect(bounds, found);
        }
        BObj::CArray<CQuadrangle> matched;
        for(const CFASTTreeItem& item : found) {
            if(!item.IsFirstMap || used[static_cast<std::size_t>(item.Index)]) {
                continue;
            }
            const IRegion& line = *lines[item.Index];
            // A component of 200 pixels with 90 inside the container has a share of 0.45 and is
            // skipped; with 100 inside it is accepted. The cast avoids integer division.
            const double share = static_cast<double>(container.GetOverlapArea(line)) / line.GetArea();
            if(share < MinOverlapShare) {
                continue;
            }
            const CQuadrangle lineQuadrangle = GetComponentQuadrangle(&line, mapRect);
            if(!IsThin(lineQuadrangle, MinMatchedThickness)) {
                matched.Add(lineQuadrangle);
                // Marked only on acceptance, so a component rejected here can still be tested
                // against a later container.
                used[static_cast<std::size_t>(item.Index)] = true;
            }
        }
        // A single match takes the whole container as its box, with the score read from the second
        // map.
        if(matched.Size() == 1) {
            boxes.Add(CFASTTextBox{containerQuadrangle, matched[0], CalculateMeanScore(secondMap, containerQuadrangle),
                                   lengthenSides02});
            continue;
        }
        for(const CQuadrangle& lineQuadrangle : matched) {
            // Clipping changes the region, so each match cuts its own copy of the container. The
            // score then comes from the first map under the matched component, while the growth
            // direction stays that of the whole container.
            const BObj::CPtr<IRegion> part = container.Clone();
            part->ClipToRect(lineQuadrangle.GetBoundingRect());
            boxes.Add(CFASTTextBox{GetComponentQuadrangle(part.Ptr(), mapRect), lineQuadrangle,
                                   CalculateMeanScore(firstMap, lineQuadrangle), lengthenSides02});
        }
    }
}

CSegment ExtendSegment(const CSegment& segment, int amount)
{
    // Coinciding ends give no direction and would make the division below fail.
    if(amount == 0 || Zentrope::Geometry::GetDistance(segment.first, segment.second) == CDistance(0)) {
        return segment;
    }
    const double dx = segment.first.x - segment.second.x;
    const double dy = segment.first.y - segment.second.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double shift = amount / length;
    const auto moved = [](const BObj::CPoint& point, double sx, double sy) {
        return BObj::CPoint(static_cast<int>(std::trunc(point.x + sx)), static_cast<int>(std::trunc(point.y + sy)));
    };
    // Each end moves outward along the line: (10, 0) to (20, 0) with amount 5 has a shift factor
    // of 0.5 and becomes (5, 0) to (25, 0).
    return CSegment(moved(segment.first, dx * shift, dy * shift), moved(segment.second, -dx * shift, -dy * shift));
}

// Lengthens two opposite sides about their middles, which moves the other two apart. The ratio
// must be below 1, since the length is divided by one minus it.
CQuadrangle ExpandQuadrangle(const CQuadrangle& quadrangle, double shrinkRatio, bool lengthenSides02)
{
    const int a = lengthenSides02 ? 0 : 3;
    const int b = lengthenSides02 ? 2 : 1;
    const CSegment sideA = quadrangle.GetSide(a);
    const CSegment sideB = quadrangle.GetSide(b);
    // The longer side sets the amount for both, so all four corners move by the same distance
    // before truncation.
    const double length =
        static_cast<double>(Zentrope::Geometry::Max(Zentrope::Geometry::GetDistance(sideA.first, sideA.second),
                                                    Zentrope::Geometry::GetDistance(sideB.first, sideB.second)));
    const int grown = static_cast<int>(std::round(length / (1.0 - shrinkRatio)));
    const int growth = static_cast<int>(std::trunc(grown - length));
    // Half the growth goes to each end, rounded down. For length 20 and ratio 0.2 the target is
    // 25, the growth 5 and the amount 2, so the side ends up 24 long.
    const int amount = static_cast<int>(std::floor(growth / 2.0));
    const CSegment extendedA = ExtendSegment(sideA, amount);
    const CSegment extendedB = ExtendSegment(sideB, amount);
    // Side i runs from corner i to corner (i + 1) mod 4.
    BObj::CPoint corners[4];
    // Either choice fills all four corners: sides 0 and 2 give corners 0, 1 and 2, 3, while sides
    // 3 and 1 give 3, 0 and 1, 2.
    corners[a] = extendedA.first;
    corners[(a + 1) % 4] = extendedA.second;
    corners[b] = extendedB.first;
    corners[(b + 1) % 4] = extendedB.second;
    return CQuadrangle({corners[0], corners[1], corners[2], corners[3]}, true);
}

} // namespace Image
