/*
 * Reads a source's kind, size and resolutions into one record, rejects kinds a transformer cannot
 * take, and at the end delivers the coordinate step or progress before the finished image.
 */
#include "TransformerSupport.h"
#include "Converters.h"

namespace Image::Detail {

CSourceInfo Describe(IImage* source)
{
    if(source == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    const BObj::CPtr<IImageInfo> info = source->GetInfo();
    return CSourceInfo{source->GetKind(), BObj::CSize(info->GetWidth(), info->GetHeight()),
        info->GetHorizontalResolution(), info->GetVerticalResolution()};
}

void RequireKind(const CSourceInfo& info, int kind)
{
    if(info.Kind != kind) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

void RequireTone(const CSourceInfo& info)
{
    if(info.Kind == IK_BlackWhite) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

void Finish(BObj::CPtr<IImage>& result, const BObj::CPtr<IImage>& made, BObj::IObject* callback,
    const BObj::CPtr<ICoordinatesConverter>& step)
{
    // The converter is tried first, so a callback implementing both interfaces gets the step but
    // no progress; null matches neither cast and is skipped.
    if(auto* compound = dynamic_cast<ICompoundCoordinatesConverter*>(callback)) {
        compound->AppendStep(step.Ptr());
    } else if(auto* progress = dynamic_cast<IProgressCallback*>(callback)) {
        progress->OnProgress(100);
    }
    // Assigned last, so an exception thrown by the callback leaves the caller's result as it was.
    result = made;
}

void FinishUnmoved(BObj::CPtr<IImage>& result, const cv::Mat& pixels, int kind, const CSourceInfo& info,
    BObj::IObject* callback)
{
    // The step takes its size from info, not from pixels, so callers must pass pixels of the
    // source's size.
    Finish(result, MakeImage(pixels, kind, info.XResolution, info.YResolution), callback,
        CreateIdentityConverter(info.Size));
}

} // namespace Image::Detail
