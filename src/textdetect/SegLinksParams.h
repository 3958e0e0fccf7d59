// What a caller chooses for the SegLinks text detector
// ("Image.Analysis.SegLinksDetectorParams"), as hosts see it; the module's
// classes are in SegLinksDetectorParams.h.
#pragma once
#include "brioobj/Object.h"

namespace Image {

inline constexpr const char16_t* SegLinksDetectorParamsClassName = u"Image.Analysis.SegLinksDetectorParams";
inline constexpr const char16_t* SeglinksMetaparamsClassName = u"Image.Analysis.FindText.SeglinksMetaparams";

// The setters store any value; the detector refuses a model kind or a size
// mode outside its tables when it uses them.
class ISegLinksDetectorParams : public virtual BObj::IObject {
public:
    virtual double GetSegmentThreshold() const = 0;
    virtual void SetSegmentThreshold(double value) = 0;
    virtual double GetLinkThreshold() const = 0;
    virtual void SetLinkThreshold(double value) = 0;
    virtual int GetLinesPostprocessing() const = 0;
    virtual void SetLinesPostprocessing(int value) = 0;
    virtual int GetModelKind() const = 0;
    virtual void SetModelKind(int value) = 0;
    virtual int GetSizeMode() const = 0;
    virtual void SetSizeMode(int value) = 0;
    virtual bool GetSkipLineImages() const = 0;
    virtual void SetSkipLineImages(bool value) = 0;
};

} // namespace Image
