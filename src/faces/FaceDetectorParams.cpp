/*
 * Registers the face detector's parameter class under its public name.
 */
#include "faces/FaceDetectorParams.h"
#include "brioobj/Registration.h"

namespace Image {

BOBJ_REGISTER_CLASS(CFaceDetectorParams, FaceDetectorParamsClassName);

} // namespace Image
