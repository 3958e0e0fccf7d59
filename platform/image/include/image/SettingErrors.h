// The error of a setting given a value outside its range. Parameters: the
// setting's name, the value refused and the values allowed.
#pragma once
#include "image/Export.h"
#include "brioobj/Errors.h"

namespace Image {

IMAGE_EXPORT extern const BObj::CError ERR_IMAGE_SETTING_OUT_OF_RANGE;

} // namespace Image
