// The 3 x 3 Sobel gradient of a gray or colour image written into three
// gray images of its size: the horizontal and the vertical component around
// 127 and the gradient strength.
#pragma once
#include "image/Image.h"

namespace Image {

class COrientedGradientCalculator {
public:
    // The source must be gray or colour and at least 3 x 3; the three outputs
    // gray images of its size (internal errors otherwise).
    void Calculate(IImage* source, IImage* horizontal, IImage* vertical, IImage* strength);

private:
    BObj::CSize size;
};

} // namespace Image
