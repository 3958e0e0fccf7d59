/*
 * Makes the face detector's parameter class available for creation by its registered name.
 */
#include "assessment/FaceDetectorParams.h"
#include "brioobj/Registration.h"

namespace Image {

BOBJ_REGISTER_CLASS(CFaceDetectorParams, FaceDetectorParamsClassName);

} // namespace Image
