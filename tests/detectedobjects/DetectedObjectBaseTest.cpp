/*
 * Checks a detected object whose overrides calculate nothing: its confidence reads -1 and its
 * region is null, while asking for the quadrangle or the bounding rectangle raises an internal
 * error.
 */
#include "detectedobjects/DetectedObjectBase.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>

namespace {

using namespace Image;

// A detected object with nothing but the base's defaults.
class CBareObject : public CDetectedObjectBase {
public:
    BObj::CPtr<IDetectedObject> Clone() const override { return nullptr; }
    void ResetCache() override { resetObjectCache(); }

protected:
    // These bodies store nothing, so whatever the getters return or raise comes from the base
    // alone.
    void CalculateRegion() const override {}
    void CalculateBoundingRect() const override {}
    void CalculateFloatQuadrangle() const override {}
    void CalculateQuadrangle() const override {}
    void CalculateConfidence() const override {}
    void ConvertGeometry(const ICoordinatesConverter*, bool) override {}
};

TEST(DetectedObjectBase, StartsWithConfidenceMinusOneAndRequiresItsStoredData)
{
    const BObj::CPtr<CBareObject> object(new CBareObject);
    EXPECT_EQ(object->GetConfidence(), -1.0);
    EXPECT_TRUE(object->GetRegion().IsNull());
    EXPECT_NE(TestSupport::InternalErrorSource([&] { object->GetQuadrangle(); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { object->GetBoundingRect(); }), "");
}

} // namespace
