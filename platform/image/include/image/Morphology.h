// Morphology of images and the transposing of black-and-white images.
// Settings outside their ranges raise ERR_IMAGE_SETTING_OUT_OF_RANGE; the
// parameter objects are serialisable.
#pragma once
#include "image/Algorithm.h"
#include "image/SettingErrors.h"

namespace Image {

// "Image.MorphologicalFilteringParams" of "Image.MorphologicalFilter": a
// closing of the ink (black pixels, darkness, or the darkness of each colour
// channel): the ink is dilated by a width x height rectangle `repetitions`
// times and then eroded as often, so that gaps up to (side - 1) x
// repetitions pixels wide between inked parts fill. Image kind and size stay.
class IMAGE_EXPORT IMorphologicalFilteringParams : public virtual BObj::IObject {
public:
    // Odd, 1 to 255; 3 by default.
    virtual int GetWidth() const = 0;
    virtual void SetWidth(int width) = 0;
    // Odd, 1 to 255; 3 by default.
    virtual int GetHeight() const = 0;
    virtual void SetHeight(int height) = 0;
    // 0 (a copy) to 1000; 1 by default.
    virtual int GetRepetitions() const = 0;
    virtual void SetRepetitions(int repetitions) = 0;
};

// "Image.GrayMorphologyParams" of "Image.GrayMorphologyTransformer", which
// takes gray images only.
class IMAGE_EXPORT IGrayMorphologyParams : public virtual BObj::IObject {
public:
    enum TOperation {
        // Erosion then dilation of the darkness (removes small dark parts).
        O_Opening = 0,
        // Dilation then erosion of the darkness (fills small light gaps).
        O_Closing = 1,
        // Each pixel takes the least darkness under the element.
        O_Erosion = 2,
        // Each pixel takes the greatest darkness under the element.
        O_Dilation = 3,
    };
    enum TShape {
        // A (2 radius + 1) square.
        S_Square = 0,
        // The middle row and column of the square.
        S_Cross = 1,
        // The ellipse inscribed in the square.
        S_Disc = 2,
    };
    // O_Closing by default.
    virtual int GetOperation() const = 0;
    virtual void SetOperation(int operation) = 0;
    // 0 (a copy) to 100; 1 by default.
    virtual int GetRadius() const = 0;
    virtual void SetRadius(int radius) = 0;
    // S_Square by default.
    virtual int GetShape() const = 0;
    virtual void SetShape(int shape) = 0;
};

// "Image.BWImageTransposingTransformer" takes no parameters: the result of a
// black-and-white image is its mirror at the main diagonal (pixel (x, y)
// goes to (y, x)), with the resolutions exchanged. Other kinds are internal
// errors.

} // namespace Image
