// The interface of the text detectors. Detectors are made by the text
// detector builder; they are not registered by name and have no stored form.
#pragma once
#include "detectedobjects/DetectedObjects.h"
#include "image/Image.h"

namespace Image {

class ITextDetector : public virtual BObj::IObject {
public:
    // The text objects found in the image (borrowed for the call), in the
    // image's coordinates: a new collection, possibly empty, owned by the caller.
    virtual BObj::CPtr<IDetectedObjects> Detect(IImage* image) = 0;
};

} // namespace Image
