// Face alignment ("Image.Analysis.FaceAlignment"): the 77 landmarks of a face
// on an image, found by the face-landmark library beside the module
// (StasmWrapper.h). The library is loaded by the first alignment, initialised
// with the patterns manager's haar-cascades folder, and kept for the object's
// life; while it cannot be loaded each alignment tries again. One object
// serves one call at a time.
#pragma once
#include "faces/StasmWrapper.h"
#include "geometry/FPoint.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace Image {

inline constexpr const char16_t* FaceAlignmentClassName = u"Image.Analysis.FaceAlignment";

class IFaceAlignment : public virtual BObj::IObject {
public:
    // True and exactly 77 points when a face is found; false and no points
    // otherwise. No library beside the module raises
    // ERR_IMAGE_ANALYSIS_STASM_NOT_FOUND.
    virtual bool Align(IImage* image, BObj::CArray<CFPoint>& landmarks) = 0;
};

class CFaceAlignment : public IFaceAlignment {
public:
    bool Align(IImage* image, BObj::CArray<CFPoint>& landmarks) override;

private:
    BObj::CPtr<CStasmWrapper> wrapper;

    CStasmWrapper& loadedWrapper();
};

} // namespace Image
