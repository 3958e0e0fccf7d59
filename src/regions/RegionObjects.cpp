#include "regions/RegionObjects.h"
#include <brioobj/Factory.h>

namespace Image {

BObj::CPtr<IRegion> CreateEmptyRegion()
{
    const BObj::CPtr<BObj::IObject> object = BObj::DoCreateObject(u"Image.Region");
    IRegion* region = dynamic_cast<IRegion*>(object.Ptr());
    BObjAssert(region != nullptr);
    return BObj::CPtr<IRegion>(region);
}

} // namespace Image
