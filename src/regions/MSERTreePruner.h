// Pruning of the MSER tree and the selection of its regions: every chain of
// singly nested regions shrinks to its best-scored member (stability with
// penalties for elongated, very large or very wide regions), then the regions
// are chosen none of which contains another, each the best of its subtree.
#pragma once
#include "regions/MSERTreeBuilder.h"
#include "brioobj/Array.h"
#include <memory>

namespace Image {

class CMSERTreePruner {
public:
    // MaxSide = max(max(width, height) / 2, 100) and
    // MaxArea = max(round(0.3 * width * height), 10000).
    CMSERTreePruner(int imageWidth, int imageHeight);

    int GetMaxSide() const { return maxSide; }
    int GetMaxArea() const { return maxArea; }

    // Replaces the pruned tree with a pruned copy of the tree under the
    // region-less root; the input tree is left unchanged.
    void Prune(const CMserRegion& treeRoot);
    // The pruned tree (null before Prune).
    const CMserRegion* GetRoot() const { return root.get(); }
    // The pruned subtree of the chain starting at the node.
    std::unique_ptr<CMserRegion> PruneNode(const CMserRegion* node) const;
    // Appends the selected nodes of a pruned subtree and returns the
    // smallest score in it; ties go to the enclosing region.
    static double SelectRegions(const CMserRegion* node, BObj::CArray<const CMserRegion*>& selected);
    // The ratio of the minor to the major axis of the region's second-moment
    // ellipse, 0 .. 1 (1 for a single pixel).
    static double CalculateElongation(const IRegion& region);
    // The elongation from the eigenvalues of the moments' matrix.
    static double ElongationFromEigenvalues(double smaller, double larger);
    // The penalised score of one region of the tree.
    double CalculateScore(const CMserRegion& node) const;
    // The same from the node's variation, the region's elongation, the
    // larger side of its bounding box and its area.
    double CalculateScore(double variation, double elongation, int largerSide, int area) const;

private:
    std::unique_ptr<CMserRegion> root;
    int maxSide = 0;
    int maxArea = 0;
};

} // namespace Image
