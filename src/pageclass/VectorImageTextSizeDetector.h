// The text size of a vector image (a page drawn as objects, not pixels): of
// the objects' bounding rectangles that are neither tiny (longer side under
// 4) nor very elongated (longer side over 10 times the shorter), the most
// frequent height or the most frequent width, whichever occurs more often
// (a tie goes to the width; among equal counts the smaller size wins).
#pragma once
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

inline constexpr const char16_t* VectorImageTextSizeDetectorClassName = u"Image.Analysis.VectorImageTextSizeDetector";
inline constexpr const char16_t* VectorImageTextSizeClassName = u"Image.Analysis.VectorImageTextSize";

// An object of the caller's vector image; only its bounding rectangle is read.
class IVectorImageObject : public virtual BObj::IObject {
public:
    // Left, top, right, bottom in pixels.
    virtual BObj::CRect GetRect() const = 0;
};

// The detector's answer; both sizes are -1 when unknown.
class IVectorImageTextSize : public virtual BObj::IObject {
public:
    virtual void SetSecondTextSize(int size) = 0;
    virtual int GetSecondTextSize() const = 0;
    virtual void SetFirstTextSize(int size) = 0;
    virtual int GetFirstTextSize() const = 0;
};

class IVectorImageTextSizeDetector : public virtual BObj::IObject {
public:
    // Always a new result; no usable object gives -1 in both sizes.
    virtual BObj::CPtr<IVectorImageTextSize> Detect(const BObj::CArray<BObj::CPtr<IVectorImageObject>>& objects) const = 0;
};

} // namespace Image
