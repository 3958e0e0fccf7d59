/*
 * Obtains the new region from CreateRegion and passes it on.
 */
#include "regions/RegionObjects.h"
#include "toolset/ImageHelpers.h"

namespace Image {

BObj::CPtr<IRegion> CreateEmptyRegion()
{
    return CreateRegion();
}

} // namespace Image
