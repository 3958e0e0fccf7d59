// The settings of the scene-text finder and its front end
// ("Image.TextOnNaturalScenesFinderParams"). Created by name with the
// defaults of a new object; copied with BObj::DuplicateObject.
#pragma once
#include "image/Region.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

inline constexpr const char16_t* TextOnNaturalScenesFinderParamsClassName = u"Image.TextOnNaturalScenesFinderParams";

class ITextOnNaturalScenesFinderParams : public virtual BObj::IObject {
public:
    // 0 stable extremal regions, 1 connected areas of the fast binarisation.
    virtual void SetLetterCandidatesMethod(int method) = 0;
    virtual int GetLetterCandidatesMethod() const = 0;
    // 0 the gray pass only, 1 the inverted pass only, 2 both.
    virtual void SetPolarityMode(int mode) = 0;
    virtual int GetPolarityMode() const = 0;
    virtual void SetAllowVerticalText(bool allow) = 0;
    virtual bool GetAllowVerticalText() const = 0;
    // Negative: no bound.
    virtual void SetMaxCandidatesCount(int count) = 0;
    virtual int GetMaxCandidatesCount() const = 0;
    virtual void SetGeometryOnly(bool geometryOnly) = 0;
    virtual bool GetGeometryOnly() const = 0;
    virtual void SetHorizontalTextOnly(bool horizontalOnly) = 0;
    virtual bool GetHorizontalTextOnly() const = 0;
    virtual void SetBuildTextLines(bool build) = 0;
    virtual bool GetBuildTextLines() const = 0;
    // In [0, 1] (internal error otherwise).
    virtual void SetCentralAreaScale(double scale) = 0;
    virtual double GetCentralAreaScale() const = 0;
    // May be null.
    virtual void SetSearchRegion(const BObj::CPtr<IRegion>& region) = 0;
    virtual BObj::CPtr<IRegion> GetSearchRegion() const = 0;
    // At least 1 (internal error otherwise).
    virtual void SetZoomOutFactor(int factor) = 0;
    virtual int GetZoomOutFactor() const = 0;
    virtual void SetUseRegionsClassifier(bool use) = 0;
    virtual bool GetUseRegionsClassifier() const = 0;
};

} // namespace Image
