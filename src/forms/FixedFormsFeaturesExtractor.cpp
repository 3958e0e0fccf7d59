#include "forms/FixedFormsFeaturesExtractor.h"
#include "forms/SeparatorsIntersectionsExtractor.h"
#include "features/PointDescriptor.h"
#include "geometry/Angles.h"
#include "geometry/Numeric.h"
#include "geometry/Polygon.h"
#include "geometry/Quadrangle.h"
#include "math/CombinationIterator.h"
#include "math/KDTree.h"
#include "math/XorShiftRandom.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

namespace Image {

namespace {

constexpr int KDTreeSeed = 42;
constexpr int FirstSearchHalfSide = 50;

BObj::CPoint rounded(const CFloatPoint& point)
{
    return BObj::CPoint(Zentrope::Round(point.x), Zentrope::Round(point.y));
}

CFeaturePoint keyPointAt(const CFPoint& position)
{
    CFeaturePoint point;
    point.Position = CFloatPoint{position.x, position.y};
    return point;
}

double squaredDistance(const BObj::CPoint& a, const BObj::CPoint& b)
{
    const long long dx = static_cast<long long>(a.x) - b.x;
    const long long dy = static_cast<long long>(a.y) - b.y;
    return static_cast<double>(dx * dx + dy * dy);
}

const IFixedFormsFeaturesDetectorParams& detectorParamsOf(const BObj::IObject* params)
{
    BObjAssert(params != nullptr);
    const auto* detectorParams = dynamic_cast<const IFixedFormsFeaturesDetectorParams*>(params);
    BObjAssert(detectorParams != nullptr);
    return *detectorParams;
}

Zentrope::Geometry::CFPolygon polygonOf(const IDetectedObject& object)
{
    if(const auto* text = dynamic_cast<const IDetectedTextObject*>(&object)) {
        return text->GetFloatPolygon();
    }
    return object.GetFloatQuadrangle();
}

// Candidates of a neighbour search ordered by their distance from the
// centre; equal distances keep their order.
template<class TCandidate>
void sortByDistance(std::vector<TCandidate>& candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const TCandidate& a, const TCandidate& b) { return a.Distance < b.Distance; });
}

struct CRankedIndex {
    int Index = 0;
    double Distance = 0.0;
};

int clampedInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The n nearest key points among those of the first square around the key
// point (half side 50, doubled until it holds n + 1 items).
BObj::CArray<CFeaturePoint> neighboursAmongKeyPoints(const CKDTree<CIndexedPoint>& tree,
    const BObj::CArray<CFeaturePoint>& points, int n, int index)
{
    BObjAssert(points.Size() > n);
    const BObj::CPoint center = rounded(points[index].Position);
    BObj::CArray<CIndexedPoint> found;
    for(long long half = FirstSearchHalfSide; found.Size() < n + 1; half *= 2) {
        found.DeleteAll();
        const BObj::CRect square(clampedInt(center.x - half), clampedInt(center.y - half),
            clampedInt(center.x + half), clampedInt(center.y + half));
        tree.FindInRect(square, found);
        BObjAssert(half < (1LL << 40));
    }
    std::vector<CRankedIndex> ranked;
    for(const CIndexedPoint& item : found) {
        if(item.Index != index) {
            ranked.push_back(CRankedIndex{item.Index, std::sqrt(squaredDistance(item.Center, center))});
        }
    }
    sortByDistance(ranked);
    BObj::CArray<CFeaturePoint> neighbours;
    for(int i = 0; i < n && i < static_cast<int>(ranked.size()); ++i) {
        neighbours.Add(points[ranked[static_cast<std::size_t>(i)].Index]);
    }
    return neighbours;
}

BObj::CArray<CFeaturePoint> neighboursAmongMarkupPoints(const BObj::CArray<CFeaturePoint>& markup, int n,
    const BObj::CPoint& center)
{
    BObjAssert(markup.Size() >= n);
    std::vector<CRankedIndex> ranked;
    for(int i = 0; i < markup.Size(); ++i) {
        ranked.push_back(CRankedIndex{i, std::sqrt(squaredDistance(rounded(markup[i].Position), center))});
    }
    sortByDistance(ranked);
    BObj::CArray<CFeaturePoint> neighbours;
    for(int i = 0; i < n; ++i) {
        neighbours.Add(markup[ranked[static_cast<std::size_t>(i)].Index]);
    }
    return neighbours;
}

double distance(const CFloatPoint& a, const CFloatPoint& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The angle at the vertex between the directions to a and b, pi for
// opposite directions (which the geometry's angle counts as 0).
double pairAngle(const BObj::CPoint& vertex, const BObj::CPoint& a, const BObj::CPoint& b)
{
    const double angle = Zentrope::Geometry::GetAngleAtVertex(vertex, a, b);
    const long long dot = (static_cast<long long>(a.x) - vertex.x) * (static_cast<long long>(b.x) - vertex.x)
        + (static_cast<long long>(a.y) - vertex.y) * (static_cast<long long>(b.y) - vertex.y);
    return angle == 0.0 && a != vertex && b != vertex && dot < 0 ? std::numbers::pi : angle;
}

// The angle and the distance ratio of every pair of the combination's
// neighbours, seen from the key point.
void appendPairValues(const BObj::CArray<CFeaturePoint>& neighbours, const std::vector<int>& combination,
    const CFloatPoint& keyPoint, BObj::CArray<float>& values)
{
    const BObj::CPoint vertex = rounded(keyPoint);
    for(std::size_t a = 0; a < combination.size(); ++a) {
        for(std::size_t b = a + 1; b < combination.size(); ++b) {
            const CFloatPoint& pa = neighbours[combination[a]].Position;
            const CFloatPoint& pb = neighbours[combination[b]].Position;
            const double da = distance(keyPoint, pa);
            const double db = distance(keyPoint, pb);
            const double angle = pairAngle(vertex, rounded(pa), rounded(pb));
            const double ratio = da == 0.0 && db == 0.0 ? 1.0 : std::min(db / da, da / db);
            values.Add(static_cast<float>(angle));
            values.Add(static_cast<float>(ratio));
        }
    }
}

// What both fixed-form extractors share: the image they are given (null is
// an internal error), float descriptors, and no descriptor size or support
// radius.
class CFixedFormsExtractorBase : public IFeaturesExtractor {
public:
    void SetImage(IImage* newImage, BObj::IObject*) override
    {
        BObjAssert(newImage != nullptr);
        image = newImage;
    }
    bool AreDescriptorsBinary() const override { return false; }
    int GetDescriptorSize() const override { BObj::GenerateInternalError(__FILE__, __LINE__); }
    double GetSupportRadiusFactor() const override { BObj::GenerateInternalError(__FILE__, __LINE__); }

protected:
    IImage& requiredImage() const
    {
        BObjAssert(image != nullptr);
        return *image;
    }

private:
    BObj::CPtr<IImage> image;
};

class CSRIFFeatureExtraction : public CFixedFormsExtractorBase {
public:
    // Appends the key points: the polygons' centres when the parameters hold
    // polygons (none for an empty collection), else the separator crossings.
    void DetectFeaturePoints(IFeaturesDetectorParams* params, BObj::CArray<CFeaturePoint>& points) override
    {
        IImage& image = requiredImage();
        const IFixedFormsFeaturesDetectorParams& detectorParams = detectorParamsOf(params);
        const BObj::CPtr<IKeyPointPolygons> polygons = detectorParams.GetKeyPointPolygons();
        if(polygons != nullptr) {
            GetPolygonsKeyPoints(*polygons, points);
        } else {
            CSeparatorsIntersectionsExtractor().Extract(&image, points);
        }
    }

    void ComputeDescriptors(BObj::IObject* params, BObj::CArray<CFeaturePoint>& points,
        BObj::CArray<BObj::CPtr<IPointDescriptor>>& descriptors) override;
};

void CSRIFFeatureExtraction::ComputeDescriptors(BObj::IObject* params, BObj::CArray<CFeaturePoint>& points,
    BObj::CArray<BObj::CPtr<IPointDescriptor>>& descriptors)
{
    BObjAssert(!points.IsEmpty());
    BObjAssert(params != nullptr);
    requiredImage();
    const IFixedFormsFeaturesDetectorParams& detectorParams = detectorParamsOf(params);
    const BObj::CPtr<BObj::IObject> descriptorObject = detectorParams.GetDescriptorParams();
    const auto* descriptorParams = dynamic_cast<const ISRIFDescriptorParams*>(descriptorObject.Ptr());
    BObjAssert(descriptorParams != nullptr);
    const BObj::CArray<CFeaturePoint> markup = GetMarkupKeyPoints(&detectorParams);
    const int n = descriptorParams->GetNeighboursCount();
    const int k = descriptorParams->GetSubsetSize();
    const int source = descriptorParams->GetNeighboursSource();
    BObjAssert(source != SNS_MarkupKeyPoints || markup.Size() >= n);
    BObjAssert(n >= k);

    CKDTree<CIndexedPoint> tree;
    if(source == SNS_KeyPoints) {
        BObj::CArray<CIndexedPoint> items;
        for(int i = 0; i < points.Size(); ++i) {
            items.Add(CIndexedPoint{rounded(points[i].Position), i});
        }
        CXorShiftRandom random(KDTreeSeed);
        tree.Build(items, random);
    }
    for(int i = 0; i < points.Size(); ++i) {
        BObj::CArray<CFeaturePoint> neighbours;
        switch(source) {
        case SNS_KeyPoints:
            neighbours = neighboursAmongKeyPoints(tree, points, n, i);
            break;
        case SNS_MarkupKeyPoints:
            neighbours = neighboursAmongMarkupPoints(markup, n, rounded(points[i].Position));
            break;
        default:
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        BObjAssert(neighbours.Size() == n);
        BObj::CArray<float> values;
        Zentrope::CCombinationIterator combinations(n, k);
        std::vector<int> combination;
        while(combinations.Next(combination)) {
            const int before = values.Size();
            appendPairValues(neighbours, combination, points[i].Position, values);
            BObjAssert(values.Size() > before);
        }
        const BObj::CPtr<CPointDescriptor> descriptor = new CPointDescriptor;
        descriptor->SetFloat(values);
        descriptors.Add(descriptor.Ptr());
    }
}

class CFixedFormsMarkupFeatureExtraction : public CFixedFormsExtractorBase {
public:
    // Replaces the array's content by the markup key points.
    void DetectFeaturePoints(IFeaturesDetectorParams* params, BObj::CArray<CFeaturePoint>& points) override
    {
        requiredImage();
        BObj::CArray<CFeaturePoint> markup = GetMarkupKeyPoints(&detectorParamsOf(params));
        markup.MoveTo(points);
    }

    void ComputeDescriptors(BObj::IObject*, BObj::CArray<CFeaturePoint>&,
        BObj::CArray<BObj::CPtr<IPointDescriptor>>&) override
    {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
};

} // namespace

BObj::CArray<CFeaturePoint> GetMarkupKeyPoints(const IFixedFormsFeaturesDetectorParams* params)
{
    BObjAssert(params != nullptr);
    BObj::CArray<BObj::CPtr<IRegion>> objects;
    params->GetMarkupObjects(objects);
    BObjAssert(!objects.IsEmpty());
    BObj::CArray<CFeaturePoint> points;
    for(const BObj::CPtr<IRegion>& object : objects) {
        BObjAssert(object != nullptr);
        BObj::CPoint corners[4];
        object->GetEnclosingRectangle(corners);
        const CQuadrangle quadrangle({corners[1], corners[2], corners[3], corners[0]}, true);
        points.Add(keyPointAt(Zentrope::Geometry::CFPolygon(quadrangle).GetCenter()));
    }
    return points;
}

void GetPolygonsKeyPoints(const IKeyPointPolygons& polygons, BObj::CArray<CFeaturePoint>& points)
{
    for(int i = 0; i < polygons.GetSize(); ++i) {
        const IDetectedObject* object = polygons.GetAt(i);
        BObjAssert(object != nullptr);
        points.Add(keyPointAt(polygonOf(*object).GetCenter()));
    }
}

BOBJ_REGISTER_CLASS(CSRIFFeatureExtraction, FixedFormsFeaturesExtractorClassName);
BOBJ_REGISTER_CLASS(CFixedFormsMarkupFeatureExtraction, FixedFormsMarkupFeaturesExtractorClassName);

} // namespace Image
