/*
 * Segment runs an instance network on the image and turns each instance that scores high enough
 * into a document in source coordinates. An instance's mask becomes a region on the network's
 * grid, is reduced to its largest connected part, mapped to the source size and moved right; only
 * then is the quadrangle measured. The order matters, since the shift is worked out in source
 * pixels and the quadrangle must describe the moved region. The network is loaded once, by the
 * first call, and kept for later ones.
 */
#include "iddocs/QuintavalDocumentInstanceSegmentator.h"
#include "cnn/SoloInstanceSegmentation.h"
#include "modelstore/PatternsManager.h"
#include "image/CoordinatesConverter.h"
#include "image/RunLine.h"
#include "brioobj/DynamicBitSet.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace {

// The pixels of the mask above the threshold as a region of the mask's grid.
BObj::CPtr<IRegion> maskRegion(const BObj::CArray<float>& mask, const BObj::CSize& size, float threshold)
{
    // The mask is read row by row as y * cx + x, so it must hold exactly cx * cy values.
    BObjAssert(mask.Size() == size.cx * size.cy);
    BObj::CArray<BObj::CDynamicBitSet> rows;
    rows.SetSize(size.cy);
    for(int y = 0; y < size.cy; ++y) {
        for(int x = 0; x < size.cx; ++x) {
            // A value equal to the threshold stays outside the region.
            if(mask[y * size.cx + x] > threshold) {
                rows[y].Include(x);
            }
        }
    }
    const BObj::CPtr<IRegion> region = BObj::CreateObject<IRegion>(u"Image.Region");
    region->FillFromBitSets(rows.GetPtr(), rows.Size(), BObj::CPoint(0, 0));
    return region;
}

// The largest connected part (the first of equal ones); an empty region is an internal error.
BObj::CPtr<IRegion> largestPart(const IRegion& region)
{
    BObjAssert(!region.IsEmpty());
    BObj::CArray<BObj::CPtr<IRegion>> parts;
    region.SplitIntoConnectedParts(parts, 0);
    BObjAssert(parts.Size() > 0);
    int best = 0;
    for(int i = 1; i < parts.Size(); ++i) {
        if(parts[i]->GetArea() > parts[best]->GetArea()) {
            best = i;
        }
    }
    return parts[best];
}

int roundCoordinate(double value)
{
    return static_cast<int>(std::lround(value));
}

// The region through the converter: every run's pixels become the rectangle
// between their mapped outer corners.
void mapRegion(const ICoordinatesConverter& converter, IRegion& region)
{
    const BObj::CRect bounds = region.GetBoundingRect();
    // The rectangles are gathered first because the loop is still reading the region's runs; the
    // region is refilled only after the last line.
    BObj::CArray<BObj::CRect> rects;
    for(int y = bounds.top; y < bounds.bottom; ++y) {
        for(const BObj::DWORD* word = region.GetLine(y); *word != RLETerminator; ++word) {
            // These are the outer edges of the run, hence y + 1 for the bottom. Neighbouring rows
            // share an edge, and a scale converter rounds it alike for both, so no gap or overlap
            // arises: at a factor of 2.5, row 3 covers 7.5 .. 10, rounded to 8 .. 10, and row 4
            // starts at 10.
            double left = RunStart(*word);
            double top = y;
            double right = RunEnd(*word);
            double bottom = y + 1;
            converter.ConvertFloatPoint(left, top);
            converter.ConvertFloatPoint(right, bottom);
            // Sorting the mapped corners keeps the rectangle valid under a converter that mirrors
            // an axis.
            const BObj::CRect rect(roundCoordinate(std::min(left, right)), roundCoordinate(std::min(top, bottom)),
                roundCoordinate(std::max(left, right)), roundCoordinate(std::max(top, bottom)));
            // When the mapping shrinks the grid, a thin run can round to no width or height; it is
            // dropped.
            if(rect.Width() > 0 && rect.Height() > 0) {
                rects.Add(rect);
            }
        }
    }
    region.FillFromRects(rects.GetPtr(), rects.Size());
}

// The shoelace sum. The absolute value makes the corners' direction irrelevant, and the casts keep
// the products from overflowing int. For (0,0), (4,0), (4,3), (0,3) the terms are 0, 12, 12 and 0,
// so the area is 12.
double polygonArea(const BObj::CPoint (&corners)[4])
{
    double twice = 0.0;
    for(int i = 0; i < 4; ++i) {
        const BObj::CPoint& a = corners[i];
        const BObj::CPoint& b = corners[(i + 1) % 4];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::fabs(twice) / 2;
}

CDocumentQuadrangle enclosingQuadrangle(const IRegion& region)
{
    CDocumentQuadrangle quadrangle;
    region.GetEnclosingRectangle(quadrangle.Corners);
    const double area = polygonArea(quadrangle.Corners);
    // The corners are whole points, so the pixel count can exceed the area between them; the cap
    // keeps the share within 1. The area test avoids a division by zero for a degenerate
    // rectangle.
    quadrangle.Value = area > 0 ? std::min(1.0, region.GetArea() / area) : 0.0;
    return quadrangle;
}

} // namespace

CQuintavalDocumentInstance::CQuintavalDocumentInstance(const CDocumentQuadrangle& newQuadrangle,
    const BObj::CRect& newRect, IRegion* newRegion) :
    quadrangle(newQuadrangle), rect(newRect), region(newRegion)
{
    BObjAssert(newRegion != nullptr);
}

// Constructor and destructor are defined here because the header only declares the segmentator's
// class, and unique_ptr needs the full type to delete it.
CQuintavalDocumentInstanceSegmentator::CQuintavalDocumentInstanceSegmentator() = default;

CQuintavalDocumentInstanceSegmentator::~CQuintavalDocumentInstanceSegmentator() = default;

const Cnn::CSoloInstanceSegmentator& CQuintavalDocumentInstanceSegmentator::network() const
{
    // The pointer is set only after the load has succeeded, so a load that throws leaves it null
    // and the next call tries again.
    if(segmentator == nullptr) {
        const BObj::CPtr<Cnn::IStorage> storage =
            GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(QuintavalDocumentSegmentationModelName);
        segmentator = std::make_unique<Cnn::CSoloInstanceSegmentator>(storage.Ptr());
    }
    return *segmentator;
}

BObj::CArray<BObj::CPtr<IQuintavalDocumentInstance>> CQuintavalDocumentInstanceSegmentator::Segment(
    IImage* image) const
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<Cnn::CInstanceSegmentationResult> result = network().Segment(image);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const BObj::CSize imageSize(info->GetWidth(), info->GetHeight());
    BObj::CArray<BObj::CPtr<IQuintavalDocumentInstance>> documents;
    if(result->GetInstancesCount() == 0) {
        return documents;
    }
    const BObj::CPtr<ICoordinatesConvertersCreator> creator =
        BObj::CreateObject<ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    BObjAssert(creator != nullptr);
    const BObj::CPtr<ICoordinatesConverter> converter = creator->CreateScaleConverter(result->GetSize(), imageSize);
    for(int i = 0; i < result->GetInstancesCount(); ++i) {
        const BObj::CPtr<Cnn::CInstance> instance = result->GetInstance(i);
        BObjAssert(instance != nullptr);
        // A score equal to the threshold is accepted.
        if(instance->GetScore() < scoreThreshold) {
            continue;
        }
        const BObj::CPtr<IRegion> part =
            largestPart(*maskRegion(instance->GetMask(), result->GetSize(), maskThreshold));
        mapRegion(*converter, *part);
        BObj::CRect rect = part->GetBoundingRect();
        const float side = static_cast<float>(std::min(rect.right - rect.left, rect.bottom - rect.top));
        // Truncated to whole pixels: a rectangle of 655 x 405 has the smaller side 405 and moves
        // by 40.
        const int shift = static_cast<int>(side * shiftRatio);
        part->Shift(shift, 0);
        // The rectangle was taken before the shift, so it is moved by the same amount to stay the
        // region's bounding rectangle.
        rect.left += shift;
        rect.right += shift;
        documents.Add(new CQuintavalDocumentInstance(enclosingQuadrangle(*part), rect, part.Ptr()));
    }
    return documents;
}

BOBJ_REGISTER_CLASS(CQuintavalDocumentInstanceSegmentator, u"Image.Analysis.QuintavalDocumentInstanceSegmentator");

} // namespace Image
