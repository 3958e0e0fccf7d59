/*
 * Registers the orientation value's class so that it can be created by name.
 */
#include "pageclass/Orientation.h"
#include "brioobj/Registration.h"

namespace Image {

BOBJ_REGISTER_CLASS(COrientation, OrientationClassName);

} // namespace Image
