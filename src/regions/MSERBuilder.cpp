/*
 * Runs the region search on one image, splitting it into levels before the builder floods them and
 * selects regions with the pruner, and supplies the fixed letter and grid sizes.
 */
#include "regions/MSERBuilder.h"
#include "regions/MSERTreePruner.h"

namespace Image {

void CMSERBuilder::BuildRegions(IImage* image, const CMSERBuilderParams& params,
    BObj::CArray<BObj::CPtr<IRegion>>& regions) const
{
    BObjAssert(image != nullptr);
    BObjAssert(image->GetKind() == IK_Gray);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const CMSERTreePruner pruner(info->GetWidth(), info->GetHeight());
    CMSERTreeBuilder builder(image, params);
    builder.SplitImageIntoLevels(image);
    const std::vector<BObj::CPtr<IRegion>> selected = builder.BuildSelectedRegions(pruner);
    // Emptied only after the search has finished, so an exception thrown by it leaves the caller's
    // array unchanged.
    regions.DeleteAll();
    for(const BObj::CPtr<IRegion>& region : selected) {
        regions.Add(region);
    }
}

int GetMaxLetterRegionSide()
{
    return 200;
}

int GetMinLetterRegionSide()
{
    return 10;
}

int GetWordFragmentsGridCellSize()
{
    return 30;
}

} // namespace Image
