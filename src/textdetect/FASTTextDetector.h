// The FAST text detector: brings an image to the working size of a scale
// fixed at construction (rounded to the network's stride), runs the network
// "Image.FASTTextDetector.cnnmodel" once and turns its two score maps into
// FAST text objects in the image's coordinates. Made by the text detector
// builder; not registered by name and not storable.
#pragma once
#include "textdetect/TextDetector.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Rational.h"
#include "brioobj/Rect.h"

namespace Image {

inline constexpr const char16_t* FASTTextDetectorModelName = u"Image.FASTTextDetector.cnnmodel";

class CFASTTextDetector : public ITextDetector {
public:
    // The factor from the size of a given image to the working size before
    // the stride rounding.
    explicit CFASTTextDetector(const BObj::rational& scale) : scale(scale) {}

    // The scale for images of about that size whose text is about that many
    // pixels high (below 0: not known); loads the model for its text height.
    // A text height of 0 and a side below 1 are refused with clear errors.
    static BObj::rational CalculateScale(const BObj::CSize& imageSize, int textHeight);

    // A null image or a scale below the least positive one is an internal error.
    BObj::CPtr<IDetectedObjects> Detect(IImage* image) override;

    const BObj::rational& GetScale() const { return scale; }

private:
    const BObj::rational scale;
};

// The working image of that size: the image itself when it has the size
// (an identity step goes to the converter), else the image stretched to the
// size with resolutions scaled alike (the stretch goes to the converter).
BObj::CPtr<IImage> PrepareFASTWorkingImage(IImage* image, const BObj::CSize& workingSize,
                                           ICompoundCoordinatesConverter* converter);

} // namespace Image
