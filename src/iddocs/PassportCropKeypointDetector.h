// The keypoint method of the passport crop: a network answers six points of
// the spread's outline, from which come the two pages.
//
// The output is exactly 12 floats, six points (x, y) normalised to [-1, 1]
// across the image; a point goes to the pixel (floor((x + 1) / 2 * W),
// floor((y + 1) / 2 * H)), so (1, 1) is (W, H), one past the last pixel.
// Page 0 takes points 0, 5, 4, 1 as its corners 0 to 3, page 1 points 1, 4,
// 3, 2: points 1 and 4 end the edge the pages share. Both pages get
// confidence 1. Coordinates beyond +-2^29 (or not numbers) are held at
// that bound, so that the check below stays exact.
//
// An outline whose pages are not both convex, or whose outer corners do not
// lie strictly on opposite sides of the shared edge, gives the fallback
// instead: page 0 the upper half of the image, (0, 0) to (W, H / 2), page 1
// the lower half, (0, H / 2) to (W, H), both of confidence 0.
#pragma once
#include "iddocs/PassportCrop.h"
#include "cnnservices/Storage.h"

namespace Image {

// The network file of the keypoint method.
inline constexpr const char16_t* PassportCropKeypointsModelName = u"Image.PassportCrop.6Points.cnnmodel";

class CPassportCropKeypointDetectorImpl : public IPassportCrop {
public:
    // Loads the network through the patterns manager.
    CPassportCropKeypointDetectorImpl();

    // Mode PCM_KeypointsOnly only (an internal error otherwise); always a hypothesis.
    BObj::CPtr<IPassportCropHypothesis> Crop(IImage* image, int mode) override;

private:
    BObj::CPtr<Cnn::IStorage> storage;
};

// Whether both pages have a non-zero confidence and convex corners, share
// the edge (page 0's corners 3 and 2 are page 1's 0 and 1; an internal error
// otherwise) and lie strictly on opposite sides of it.
bool IsValidSpread(const IPassportCropHypothesis& spread);

} // namespace Image
