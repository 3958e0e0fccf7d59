// The CRAFT text detector: finds text lines in page images and photos with
// the network "CRAFTdistilated.cnnmodel" and returns CRAFT text objects
// (quadrangle, centre polyline) in the coordinates of the given image.
// Made by the text detector builder from a preset; not registered, not storable.
#pragma once
#include "textdetect/CRAFTMetaparams.h"
#include "textdetect/CRAFTPostProcessingParams.h"
#include "textdetect/TextDetector.h"
#include "image/CoordinatesConverter.h"

namespace Image {

inline constexpr const char16_t* CRAFTModelName = u"CRAFTdistilated.cnnmodel";

class CCRAFTDetector : public ITextDetector {
public:
    // Thresholds outside [0, 1] or a negative minimum area are internal errors.
    explicit CCRAFTDetector(const CCRAFTPostProcessingPreset& preset);

    // Any image kind (black-and-white images are made gray first); an image
    // with a side shorter than the model's side multiple gives no objects.
    BObj::CPtr<IDetectedObjects> Detect(IImage* image) override;

    const CCRAFTPostProcessingPreset& GetPreset() const { return preset; }

private:
    const CCRAFTPostProcessingPreset preset;
};

// The working-image size: each side scaled and rounded, brought to the
// nearest multiple of the side multiple (halves up) and kept within 32,512.
// A side that ends below 1 is refused.
BObj::CSize ComputeWorkingSize(const BObj::CSize& sourceSize, const CCRAFTMetaparams& metaparams,
    const BObj::rational& scale);

// A new "Image.CompoundCoordinatesConverter" without steps.
BObj::CPtr<ICompoundCoordinatesConverter> CreateCompoundCoordinatesConverter();

// Whether two consecutive corners of the object's quadrangle coincide.
bool HasZeroLengthSide(const IDetectedObject* object);

// Removes the objects for which HasZeroLengthSide holds; the others keep their order.
void RemoveObjectsWithZeroLengthSides(IDetectedObjects& objects);

// Removes consecutive repeated points of the CRAFT text objects' centre
// polylines, replacing each changed object by a new one; objects without
// repeats stay as they are. An object that is not a CRAFT text object with
// a centre polyline is an internal error.
void RemoveRepeatedCenterPoints(IDetectedObjects& objects);

} // namespace Image
