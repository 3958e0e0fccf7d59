// The page orientation value ("Image.Analysis.Orientation"): how a page
// image is turned and whether its text runs vertically, as the orientation
// detector found it. Created by name it holds the default value (all -1).
#pragma once
#include "brioobj/Object.h"

namespace Image {

inline constexpr const char16_t* OrientationClassName = u"Image.Analysis.Orientation";

// How a page is turned.
enum TOrientation : int {
    O_Unknown = -1,
    O_Normal = 0,
    O_RotatedToRight = 1,
    O_Inverted = 2,
    O_RotatedToLeft = 3,
};

// Line layouts and text directions: -1 undecided, 0 horizontal, 1 vertical.
inline constexpr int LayoutUndecided = -1;
inline constexpr int LayoutHorizontal = 0;
inline constexpr int LayoutVertical = 1;

class IOrientation : public virtual BObj::IObject {
public:
    virtual int GetOrientation() const = 0;
    virtual int GetTextDirection() const = 0;
};

// The value behind the interface; no archive form.
class COrientation : public IOrientation {
public:
    int Orientation = O_Unknown;
    int TextDirection = LayoutUndecided;
    // Whether the text lines run horizontally or vertically, as first decided.
    int LineLayout = LayoutUndecided;
    // The normalised horizontal and vertical layout scores of the detection
    // from text objects; 0 elsewhere.
    float LayoutScores[2] = {0, 0};

    int GetOrientation() const override { return Orientation; }
    int GetTextDirection() const override { return TextDirection; }
};

} // namespace Image
