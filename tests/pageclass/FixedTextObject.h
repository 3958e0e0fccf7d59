// Detected objects for the page assessment tests: a text object that gives
// back the polygon and the direction it was made with, through the caching
// bases every detected object uses, and an object that is not text.
#pragma once
#include "detectedobjects/QuadrangleTextObject.h"
#include <initializer_list>

namespace AssessmentTest {

class CFixedTextObject : public Image::CDetectedTextObjectBase {
public:
    CFixedTextObject(const Zentrope::Geometry::CPolygon& polygon, std::optional<bool> isVertical)
        : storedPolygon(polygon), storedVertical(isVertical)
    {
    }

    BObj::CPtr<Image::IDetectedObject> Clone() const override
    {
        return BObj::CPtr<Image::IDetectedObject>(
            new CFixedTextObject(Image::FreshCopy(storedPolygon), storedVertical));
    }
    void ResetCache() override { resetTextCache(); }
    const Zentrope::Geometry::CPolygon& StoredPolygon() const { return storedPolygon; }

protected:
    void CalculatePolygon() const override { polygon = storedPolygon; }
    void CalculateVertical() const override { vertical = storedVertical; }
    // Nothing else is asked of it.
    void CalculateRegion() const override {}
    void CalculateBoundingRect() const override {}
    void CalculateFloatQuadrangle() const override {}
    void CalculateQuadrangle() const override {}
    void CalculateConfidence() const override {}
    void ConvertGeometry(const Image::ICoordinatesConverter*, bool) override {}
    void CalculateFloatPolygon() const override {}
    void CalculateFloatBaseLine() const override {}
    void CalculateBaseLine() const override {}
    void CalculateFloatTopLine() const override {}
    void CalculateTopLine() const override {}
    void CalculateFloatMiddleLine() const override {}
    void CalculateMiddleLine() const override {}

private:
    Zentrope::Geometry::CPolygon storedPolygon;
    std::optional<bool> storedVertical;
};

// A detected object that is no text object.
class CPlainObject : public Image::CDetectedObjectBase {
public:
    BObj::CPtr<Image::IDetectedObject> Clone() const override { return new CPlainObject; }
    void ResetCache() override { resetObjectCache(); }

protected:
    void CalculateRegion() const override {}
    void CalculateBoundingRect() const override {}
    void CalculateFloatQuadrangle() const override {}
    void CalculateQuadrangle() const override {}
    void CalculateConfidence() const override {}
    void ConvertGeometry(const Image::ICoordinatesConverter*, bool) override {}
};

inline BObj::CPtr<Image::IDetectedObject> TextObject(const Zentrope::Geometry::CPolygon& polygon,
                                                     std::optional<bool> isVertical = std::nullopt)
{
    return BObj::CPtr<Image::IDetectedObject>(new CFixedTextObject(polygon, isVertical));
}

// A new "Image.Analysis.DetectedObjects" collection of the items.
inline BObj::CPtr<Image::IDetectedObjects> Collection(std::initializer_list<BObj::CPtr<Image::IDetectedObject>> items)
{
    const BObj::CPtr<Image::IDetectedObjects> objects = Image::CreateDetectedObjects();
    for(const BObj::CPtr<Image::IDetectedObject>& item : items) {
        objects->Add(item.Ptr());
    }
    return objects;
}

} // namespace AssessmentTest
