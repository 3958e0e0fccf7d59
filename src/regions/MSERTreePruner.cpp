/*
 * Thins a tree of nested regions and picks disjoint branches of it by score, where lower is
 * better. Prune copies the tree, reducing each chain of only children to its best-scoring member,
 * so below the root no node has exactly one child. SelectRegions relies on that shape and on the
 * scores Prune leaves in Variation, so it runs on the children of the pruned root, not on the
 * region-less root itself.
 */
#include "regions/MSERTreePruner.h"
#include "geometry/Numeric.h"
#include "regions/RegionMoments.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Image {

// The floors keep small images from penalising ordinary regions: 1000 x 600 gives limits of 500
// and 180000, while 100 x 100 gives 100 and 10000.
CMSERTreePruner::CMSERTreePruner(int imageWidth, int imageHeight) :
    maxSide(std::max(std::max(imageWidth, imageHeight) / 2, 100)),
    maxArea(std::max(Zentrope::Round(0.3 * imageWidth * imageHeight), 10000))
{
}

void CMSERTreePruner::Prune(const CMserRegion& treeRoot)
{
    BObjAssert(treeRoot.Region == nullptr);
    auto pruned = std::make_unique<CMserRegion>();
    for(const CMserRegion* child = treeRoot.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        pruned->AddChild(PruneNode(child).release());
    }
    root = std::move(pruned);
}

double CMSERTreePruner::CalculateScore(const CMserRegion& node) const
{
    BObjAssert(node.Region != nullptr);
    const IRegion& region = *node.Region;
    const BObj::CRect box = region.GetBoundingRect();
    return CalculateScore(
        node.Variation, CalculateElongation(region), std::max(box.Width(), box.Height()), region.GetArea());
}

double CMSERTreePruner::CalculateScore(double variation, double elongation, int largerSide, int regionArea) const
{
    // Each penalty starts from zero at its limit, so the score has no jumps. Variation 0.5,
    // elongation 0.2 and a side 1.5 times maxSide give 0.5 + 0.02 + 0.1 = 0.62.
    double score = variation;
    if(elongation < 0.6) {
        score += (0.6 - elongation) * 0.05;
    }
    const double side = static_cast<double>(largerSide) / maxSide;
    if(side >= 1) {
        score += (side - 1) * 0.2;
    }
    const double area = static_cast<double>(regionArea) / maxArea;
    if(area >= 1) {
        score += (area - 1) * 0.2;
    }
    return score;
}

std::unique_ptr<CMserRegion> CMSERTreePruner::PruneNode(const CMserRegion* node) const
{
    BObjAssert(node != nullptr);
    auto pruned = std::make_unique<CMserRegion>();
    double best = DBL_MAX;
    const CMserRegion* current = node;
    for(;;) {
        BObjAssert(current->Region != nullptr);
        const double score = CalculateScore(*current);
        // Strict comparison: on a tie the outer region, met first, stays.
        if(score < best) {
            pruned->Region = current->Region;
            pruned->Level = current->Level;
            pruned->Variation = score;
            best = score;
        }
        if(current->ChildrenCount() != 1) {
            break;
        }
        current = current->GetFirstChild();
        BObjAssert(current != nullptr);
    }
    BObjAssert(pruned->Region != nullptr);
    // These children hang under the chosen node even if it came from higher in the chain, since it
    // still contains them.
    for(const CMserRegion* child = current->GetFirstChild(); child != nullptr; child = child->GetNext()) {
        pruned->AddChild(PruneNode(child).release());
    }
    return pruned;
}

double CMSERTreePruner::SelectRegions(const CMserRegion* node, BObj::CArray<const CMserRegion*>& selected)
{
    BObjAssert(node != nullptr && node->ChildrenCount() != 1);
    if(!node->HasChildren()) {
        selected.Add(node);
        return node->Variation;
    }
    BObj::CArray<const CMserRegion*> fromChildren;
    double smallest = DBL_MAX;
    for(const CMserRegion* child = node->GetFirstChild(); child != nullptr; child = child->GetNext()) {
        smallest = std::min(smallest, SelectRegions(child, fromChildren));
    }
    // A parent wins ties and replaces everything chosen below it. With children at 0.2 and 0.5, a
    // parent at 0.3 loses and both branches stay; at 0.2 it stands alone.
    if(node->Variation <= smallest) {
        selected.Add(node);
        return node->Variation;
    }
    selected.Add(fromChildren);
    return smallest;
}

double CMSERTreePruner::CalculateElongation(const IRegion& region)
{
    BObjAssert(!region.IsEmpty());
    double smaller = 0;
    double larger = 0;
    CalculateMomentEigenvalues(region, smaller, larger);
    return ElongationFromEigenvalues(smaller, larger);
}

double CMSERTreePruner::ElongationFromEigenvalues(double smaller, double larger)
{
    // Pixels on one slanted line can round the smaller value just below 0:
    // such a region is as thin as a line.
    return CalculateAxisRatio(std::sqrt(std::max(smaller, 0.0)), std::sqrt(larger));
}

} // namespace Image
