#include "regions/RegionObjects.h"
#include "brioobj/Factory.h"

namespace Image {

BObj::CPtr<IRegion> CreateEmptyRegion()
{
    BObj::CPtr<IRegion> region = BObj::CreateObject<IRegion>(u"Image.Region");
    BObjAssert(region != nullptr);
    return region;
}

} // namespace Image
