#include "regions/MSERBuilder.h"
#include "regions/MSERTreePruner.h"

namespace Image {

void CMSERBuilder::BuildRegions(IImage* image, const CMSERBuilderParams& params,
    BObj::CArray<BObj::CPtr<IRegion>>& regions) const
{
    BObjAssert(image != nullptr);
    BObjAssert(image->GetKind() == IK_Gray);
    std::unique_ptr<CMserRegion> tree;
    {
        CMSERTreeBuilder builder(image, params);
        builder.SplitImageIntoLevels(image);
        tree = builder.BuildTree();
    }
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    CMSERTreePruner pruner(info->GetWidth(), info->GetHeight());
    pruner.Prune(*tree);
    const CMserRegion* root = pruner.GetRoot();
    BObjAssert(root != nullptr && root->Region == nullptr);
    BObj::CArray<const CMserRegion*> selected;
    for(const CMserRegion* child = root->GetFirstChild(); child != nullptr; child = child->GetNext()) {
        CMSERTreePruner::SelectRegions(child, selected);
    }
    regions.DeleteAll();
    for(const CMserRegion* node : selected) {
        regions.Add(node->Region);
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
