/*
 * Chooses the segmentation or the keypoint implementation by the requested mode and forwards the
 * crop to it, keeping that implementation for later calls of the same method.
 */
#include "iddocs/PassportCrop.h"
#include "iddocs/PassportCropKeypointDetector.h"
#include "iddocs/PassportCropSegmentator.h"
#include "brioobj/Registration.h"

namespace Image {

BObj::CPtr<IPassportCropHypothesis> CPassportCrop::Crop(IImage* image, int mode)
{
    int wanted = M_None;
    switch(mode) {
        case PCM_Segmentation:
        case PCM_PhotoSegmentation:
        case PCM_ScanSegmentation:
            wanted = M_Segmentation;
            break;
        case PCM_Keypoints:
        case PCM_KeypointsOnly:
            wanted = M_Keypoints;
            break;
        default:
            BObjAssert(false);
    }
    if(wanted != method) {
        // The method is reset before the new implementation is made: if its constructor throws,
        // the next call builds again instead of using a null pointer.
        implementation = nullptr;
        method = M_None;
        if(wanted == M_Segmentation) {
            implementation = new CPassportCropSegmentatorImpl;
        } else {
            implementation = new CPassportCropKeypointDetectorImpl;
        }
        method = wanted;
    }
    // The segmentation modes pass unchanged, so that implementation can still tell its three modes
    // apart.
    return implementation->Crop(image, mode == PCM_Keypoints ? PCM_KeypointsOnly : mode);
}

BOBJ_REGISTER_CLASS(CPassportCrop, u"Image.Analysis.PassportCrop");

} // namespace Image
