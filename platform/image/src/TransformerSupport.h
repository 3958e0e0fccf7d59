// What every transformer of the module shares: the checks of its arguments
// and the hand-out of its result with the coordinate step.
#pragma once
#include "CvImage.h"
#include "image/Algorithm.h"
#include "brioobj/Errors.h"

namespace Image::Detail {

// The parameters as the transformer's class; null where allowed. Null where
// they are required and another class are internal errors.
template<class TParams>
TParams* ParamsAs(BObj::IObject* params, bool required)
{
    if(params == nullptr) {
        if(required) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        return nullptr;
    }
    TParams* typed = dynamic_cast<TParams*>(params);
    if(typed == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return typed;
}

struct CSourceInfo {
    int Kind;
    BObj::CSize Size;
    int XResolution;
    int YResolution;
};

// The source's kind, size and resolutions; a null source is an internal error.
CSourceInfo Describe(IImage* source);
// Internal error unless the source is of the kind.
void RequireKind(const CSourceInfo& info, int kind);
// Internal error for black-and-white sources.
void RequireTone(const CSourceInfo& info);

// Hands the result out: the step goes to a compound converter, progress
// callbacks hear of the end.
void Finish(BObj::CPtr<IImage>& result, const BObj::CPtr<IImage>& made, BObj::IObject* callback,
    const BObj::CPtr<ICoordinatesConverter>& step);
// The same for pixels that stay where they were: the source's size and
// resolution, the identity step.
void FinishUnmoved(BObj::CPtr<IImage>& result, const cv::Mat& pixels, int kind, const CSourceInfo& info,
    BObj::IObject* callback);

// Every transformer: its pixel work guarded (GuardPixelWork).
class CTransformer : public IImageTransformer {
public:
    void Transform(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) final
    {
        GuardPixelWork([&] { Run(result, source, params, callback); });
    }
protected:
    virtual void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) = 0;
};

} // namespace Image::Detail
