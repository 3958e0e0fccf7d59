// The error of the geometry objects' settings (line finder, crops,
// perspective removal): a value outside the setting's range. Parameters: the
// setting's name, the value refused and the values allowed.
#pragma once
#include <image/Export.h>
#include <brioobj/Errors.h>

namespace Image {

IMAGE_EXPORT extern const BObj::CError ERR_IMAGE_GEOMETRY_SETTING;

} // namespace Image
