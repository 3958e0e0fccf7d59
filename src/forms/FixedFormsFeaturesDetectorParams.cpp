/*
 * Holds the settings for the fixed-form extractors as two plain value stores, one for the form and
 * its key points and one for the shape of the SRIF descriptor. The setters keep what they get
 * without range checks; a null polygon collection is the one input refused. The classes are local
 * to this unit, so others reach them through their interfaces and registered names.
 */
#include "forms/FixedFormsFeaturesDetectorParams.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

class CFixedFormsFeaturesDetectorParams : public IFixedFormsFeaturesDetectorParams {
public:
    int GetMaxPointsCount() const override { return commonValue; }
    void SetMaxPointsCount(int count) override { commonValue = count; }

    void GetMarkupObjects(BObj::CArray<BObj::CPtr<IRegion>>& objects) const override
    {
        markupObjects.CopyTo(objects);
    }
    void SetMarkupObjects(const BObj::CArray<BObj::CPtr<IRegion>>& objects) override
    {
        objects.CopyTo(markupObjects);
    }
    BObj::CPtr<BObj::IObject> GetDescriptorParams() const override { return descriptorParams; }
    void SetDescriptorParams(BObj::IObject* params) override { descriptorParams = params; }
    void SetKeyPointPolygons(IKeyPointPolygons* polygons) override
    {
        // Checked before the assignment, so a null from GetKeyPointPolygons means that no
        // collection was set.
        BObjAssert(polygons != nullptr);
        keyPointPolygons = polygons;
    }
    BObj::CPtr<IKeyPointPolygons> GetKeyPointPolygons() const override { return keyPointPolygons; }

private:
    int commonValue = 25;
    BObj::CPtr<BObj::IObject> descriptorParams;
    BObj::CArray<BObj::CPtr<IRegion>> markupObjects;
    BObj::CPtr<IKeyPointPolygons> keyPointPolygons;
};

class CFixedFormsSRIFParams : public ISRIFDescriptorParams {
public:
    int GetNeighboursCount() const override { return neighboursCount; }
    void SetNeighboursCount(int count) override { neighboursCount = count; }
    int GetSubsetSize() const override { return subsetSize; }
    void SetSubsetSize(int size) override { subsetSize = size; }
    int GetNeighboursSource() const override { return neighboursSource; }
    void SetNeighboursSource(const int& source) override { neighboursSource = source; }

private:
    // With these defaults a descriptor holds C(4, 3) * C(3, 2) * 2 = 4 * 3 * 2 = 24 floats.
    int neighboursCount = 4;
    int subsetSize = 3;
    int neighboursSource = SNS_KeyPoints;
};

} // namespace

BOBJ_REGISTER_CLASS(CFixedFormsFeaturesDetectorParams, FixedFormsFeaturesDetectorParamsClassName);
BOBJ_REGISTER_CLASS(CFixedFormsSRIFParams, FixedFormsSRIFParamsClassName);

} // namespace Image
