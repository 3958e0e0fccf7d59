// Binarisation of gray and colour images and cleaning of black-and-white
// ones. Settings outside their ranges raise ERR_IMAGE_SETTING_OUT_OF_RANGE;
// the parameter objects are serialisable.
#pragma once
#include "image/Algorithm.h"
#include "image/Region.h"
#include "image/SettingErrors.h"

namespace Image {

// "Image.BinarizationParams" of "Image.MainBinarizer", which turns a gray or
// colour image (colour by luminance) into a black-and-white image of the same
// size: a pixel is black when its darkness exceeds the mean darkness of the
// square window around it (edges repeated) by more than the offset.
class IMAGE_EXPORT IBinarizationParams : public virtual BObj::IObject {
public:
    // The window's side: odd, 3 to 1001; 0 (the default) takes a tenth of
    // the vertical resolution made odd, at least 3, or 31 when the
    // resolution is unknown.
    virtual int GetWindowSize() const = 0;
    virtual void SetWindowSize(int size) = 0;
    // Darkness levels, 0 to 255; 10 by default.
    virtual int GetOffset() const = 0;
    virtual void SetOffset(int offset) = 0;
};

// "Image.OtsuThresholdFinder".
class IMAGE_EXPORT IOtsuThresholdFinder : public virtual BObj::IObject {
public:
    // The darkness level (0 to 255) that best splits the gray image's
    // histogram in two (Otsu): levels above it form the darker part. Another
    // kind of image is an internal error.
    virtual int FindThreshold(IImage* image) = 0;
};

// "Image.FastBinarizer" asked for thresholds instead of an image: given a
// gray image once, it answers the darkness level at a point above which a
// pixel is ink. The level is Otsu's split of the whole image's histogram, the
// one the transformer binarises with, so it is the same at every point.
class IMAGE_EXPORT IBinarizationFast : public virtual BObj::IObject {
public:
    // Another kind of image than gray is an internal error.
    virtual void SetImage(IImage* image) = 0;
    // The level (0 to 255) at the point; before SetImage, or at a point
    // outside the image, an internal error.
    virtual int GetThreshold(int x, int y) const = 0;
};

// "Image.GarbageRemovalParams" of "Image.GarbageRemovalTransformer", which
// whitens the specks of a black-and-white image: its black parts (pixels
// joined by a side or a corner) whose bounding rectangle is at most the
// largest speck size on both sides and which lie wholly in the area.
class IMAGE_EXPORT IGarbageRemovalParams : public virtual BObj::IObject {
public:
    // A copy of the area, or null (the default) for the whole image.
    virtual BObj::CPtr<IRegion> GetArea() const = 0;
    // Keeps a copy of the area; null cleans the whole image.
    virtual void SetArea(const IRegion* area) = 0;
    // Pixels, 0 to 32767; -1 (the default) takes a hundredth of an inch at
    // the vertical resolution (rounded, at least 1), 3 when it is unknown.
    virtual int GetMaxSpeckSize() const = 0;
    virtual void SetMaxSpeckSize(int size) = 0;
    // Also blackens the white specks (holes of the same size in black
    // parts); false by default.
    virtual bool GetFillWhiteSpecks() const = 0;
    virtual void SetFillWhiteSpecks(bool fill) = 0;
};

} // namespace Image
