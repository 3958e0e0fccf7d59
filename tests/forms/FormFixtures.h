// What the fixed-form tests share: parameter objects made by name, markup
// regions, key-point polygons held by detected text objects, and rendered
// ruled forms.
#pragma once
#include "detectedobjects/DetectedObjectBase.h"
#include "forms/FixedFormsFeaturesDetectorParams.h"
#include "forms/FixedFormsFeaturesExtractor.h"
#include "support/TestImages.h"
#include "brioobj/Factory.h"
#include <cmath>
#include <vector>

namespace FormsTest {

// A text object that gives back the double polygon it was made with.
class CPolygonObject : public Image::CDetectedTextObjectBase {
public:
    explicit CPolygonObject(const Zentrope::Geometry::CFPolygon& polygon) : stored(polygon) {}
    // The copy is built from the stored polygon alone, so any other state set on the original
    // object is not carried over.
    BObj::CPtr<Image::IDetectedObject> Clone() const override { return new CPolygonObject(stored); }
    void ResetCache() override { resetTextCache(); }

protected:
    // The one geometry this object supplies: the overrides below have empty bodies and leave the
    // base's values as they are. A test must therefore read the float polygon, not the integer
    // polygon, rectangle, quadrangle or text lines.
    void CalculateFloatPolygon() const override { floatPolygon = stored; }
    void CalculatePolygon() const override {}
    void CalculateRegion() const override {}
    void CalculateBoundingRect() const override {}
    void CalculateFloatQuadrangle() const override {}
    void CalculateQuadrangle() const override {}
    void CalculateConfidence() const override {}
    // The converter is ignored, so the polygon keeps the coordinates it was made with.
    void ConvertGeometry(const Image::ICoordinatesConverter*, bool) override {}
    void CalculateFloatBaseLine() const override {}
    void CalculateBaseLine() const override {}
    void CalculateFloatTopLine() const override {}
    void CalculateTopLine() const override {}
    void CalculateFloatMiddleLine() const override {}
    void CalculateMiddleLine() const override {}
    void CalculateVertical() const override {}

private:
    // Kept apart from floatPolygon, so the polygon can be filled in again from here at each
    // calculation.
    Zentrope::Geometry::CFPolygon stored;
};

inline BObj::CPtr<Image::IFixedFormsFeaturesDetectorParams> DetectorParams()
{
    return BObj::CreateObject<Image::IFixedFormsFeaturesDetectorParams>(
        Image::FixedFormsFeaturesDetectorParamsClassName);
}

// All three arguments are plain ints, so a call with two of them swapped still compiles; they are
// handed on unchecked.
inline BObj::CPtr<Image::ISRIFDescriptorParams> SRIFParams(int n, int k, int source)
{
    const auto params = BObj::CreateObject<Image::ISRIFDescriptorParams>(Image::FixedFormsSRIFParamsClassName);
    params->SetNeighboursCount(n);
    params->SetSubsetSize(k);
    params->SetNeighboursSource(source);
    return params;
}

// The last two arguments are the right and bottom edges, not a width and a height.
inline BObj::CPtr<Image::IRegion> RectRegion(int left, int top, int right, int bottom)
{
    const auto region = BObj::CreateObject<Image::IRegion>(u"Image.Region");
    region->SetRect(BObj::CRect(left, top, right, bottom));
    return region;
}

// Key-point polygons: one small square (side 2) centred on each point.
inline BObj::CPtr<Image::IDetectedObjects> SquaresAround(const std::vector<CFPoint>& centres)
{
    const BObj::CPtr<Image::IDetectedObjects> objects = Image::CreateDetectedObjects();
    for(const CFPoint& c : centres) {
        // A centre at (10, 20) gives the square from (9, 19) to (11, 21).
        const Zentrope::Geometry::CFPolygon square(CFloatRect(c.x - 1, c.y - 1, c.x + 1, c.y + 1));
        // The temporary smart pointer holds the new object until Add has returned.
        objects->Add(BObj::CPtr<Image::IDetectedObject>(new CPolygonObject(square)).Ptr());
    }
    return objects;
}

inline BObj::CArray<CFeaturePoint> KeyPoints(const std::vector<CFPoint>& positions)
{
    BObj::CArray<CFeaturePoint> points;
    for(const CFPoint& p : positions) {
        // Only the position is set here; the other fields stay as the default constructor leaves
        // them.
        CFeaturePoint point;
        point.Position = Image::CFloatPoint{p.x, p.y};
        points.Add(point);
    }
    return points;
}

inline BObj::CPtr<Image::IFeaturesExtractor> Extractor(const char16_t* name)
{
    return BObj::CreateObject<Image::IFeaturesExtractor>(name);
}

// A ruled form: dark strokes `halfWidth` pixels either side of each
// segment (in form coordinates), the form turned by `angle` radians around
// the image centre; white elsewhere. Gray images hold darkness.
struct CRuledForm {
    int Width = 0;
    int Height = 0;
    double Angle = 0.0;
    // The two ends of a segment must differ, because Render divides by its squared length.
    std::vector<std::pair<CFPoint, CFPoint>> Lines;

    // The form point's place in the image.
    CFPoint Place(const CFPoint& p) const
    {
        // The turn keeps the centre fixed, and a positive angle carries a point right of it
        // towards larger y. In a 100 x 100 image turned by pi / 2, (60, 50) goes to (50, 60).
        const double cx = Width / 2.0;
        const double cy = Height / 2.0;
        const double c = std::cos(Angle);
        const double s = std::sin(Angle);
        return CFPoint(cx + c * (p.x - cx) - s * (p.y - cy), cy + s * (p.x - cx) + c * (p.y - cy));
    }

    BObj::CPtr<Image::IImage> Render(double halfWidth = 1.5) const
    {
        // The ends are turned once here, so the per-pixel function needs no sine or cosine.
        std::vector<std::pair<CFPoint, CFPoint>> placed;
        for(const auto& [a, b] : Lines) {
            placed.emplace_back(Place(a), Place(b));
        }
        return TestSupport::MakeGrayImage(Width, Height, [&placed, halfWidth](int x, int y) {
            // Larger than any distance in a test image, so a form without lines comes out white.
            double nearest = 1e9;
            for(const auto& [a, b] : placed) {
                const double dx = b.x - a.x;
                const double dy = b.y - a.y;
                // The pixel's projection on the segment, held between its ends: beyond an end the
                // distance is taken to that end, which rounds the stroke's tips.
                const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                nearest = std::min(nearest, std::hypot(x - (a.x + t * dx), y - (a.y + t * dy)));
            }
            // Darkness falls from full to none over one pixel around the edge. With a half width
            // of 1.5, distance 1 gives 255, 1.5 gives 127 and 2 gives 0. Only the nearest stroke
            // counts, so crossings get no darker than the lines.
            return static_cast<int>(std::clamp(255.0 * (halfWidth + 0.5 - nearest), 0.0, 255.0));
        });
    }
};

} // namespace FormsTest
