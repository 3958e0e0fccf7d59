// A frozen copy of the earlier, slower MSER search (tree, pruning and region
// selection), kept only to check that the library's search finds exactly the
// same regions in the same order.
#pragma once
#include "regions/DisjointSetUnion.h"
#include "regions/MSERTreeBuilder.h"
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/DynamicBitSet.h"
#include "brioobj/FastArray.h"
#include "brioobj/Ptr.h"
#include "brioobj/Tree.h"
#include <memory>
#include <vector>

namespace MserReference {

using namespace Image;



// A node of the tree. A node owns its children.
class CMserRegion : public BObj::CTree<CMserRegion> {
public:
    CMserRegion() = default;
    CMserRegion(BObj::CPtr<IRegion> region, int level, double variation);
    ~CMserRegion() override = default;

    // The region's pixels; null for the root and for structural nodes.
    BObj::CPtr<IRegion> Region;
    // The lowest gray value of the region's band: the region holds every
    // pixel of its component below Level + LevelStep.
    int Level = 0;
    // Stability (smaller is more stable); 0 for structural nodes.
    double Variation = 0;
    // The child that continues the same growing component (while building).
    CMserRegion* MainChild = nullptr;
};

class CMSERTreeBuilder {
public:
    // A pixel set as pixel indexes (y * Width + x): single pixels and runs
    // (begin, exclusive end) within one row; no index occurs twice.
    class CRegionAsPixelsSet : public BObj::IObject {
    public:
        struct CRun {
            int Begin = 0;
            int End = 0;
        };

        CRegionAsPixelsSet(int width, int height) : Width(width), Height(height) {}

        void AddPixel(int index)
        {
            singles.Add(index);
            ++pixelsCount;
        }
        void AddRun(int begin, int end);
        // Appends the other set's single pixels, then its runs.
        void Append(const CRegionAsPixelsSet& other);
        int PixelsCount() const { return pixelsCount; }
        const BObj::CFastArray<int, 50>& GetSinglePixels() const { return singles; }
        const BObj::CFastArray<CRun, 50>& GetRuns() const { return runs; }

        // A new "Image.Region" holding the pixels (empty for an empty set).
        BObj::CPtr<IRegion> CreateRegion() const;

        const int Width;
        const int Height;

    private:
        BObj::CFastArray<int, 50> singles;
        BObj::CFastArray<CRun, 50> runs;
        int pixelsCount = 0;
    };

    // Checks the parameters (LevelStep >= 1, Delta >= LevelStep and a
    // multiple of it) and that the image is gray; internal errors otherwise.
    CMSERTreeBuilder(IImage* image, const CMSERBuilderParams& params);
    ~CMSERTreeBuilder();
    CMSERTreeBuilder(const CMSERTreeBuilder&) = delete;
    CMSERTreeBuilder& operator=(const CMSERTreeBuilder&) = delete;

    // Reads the image once and sorts its pixels into bands of runs.
    void SplitImageIntoLevels(IImage* image);
    // Floods the bands and returns the new root; the caller owns the tree.
    std::unique_ptr<CMserRegion> BuildTree();

private:
    struct CLevelRuns;
    struct CComponentState;
    struct CGrowingRegion;

    int width = 0;
    int height = 0;
    int delta = 0;
    int minArea = 0;
    int levelStep = 0;
    int levelsCount = 0;
    std::unique_ptr<CLevelRuns[]> levels;
    CDisjointSetUnion disjointSets;
    // The state of each live component, found through its root pixel
    // (stateOfRoot, -1 elsewhere); the slots of destroyed states are reused.
    std::vector<CComponentState> states;
    std::vector<int> freeStates;
    std::vector<int> stateOfRoot;
    BObj::CDynamicBitSet activeRoots;
    int activeCount = 0;
    BObj::CArray<CGrowingRegion*> growingRegions;
    // Destroyed growing regions kept for reuse, and the grouping of the
    // growing regions by component at a band end: the first member per root
    // pixel and the next member per region.
    std::vector<std::unique_ptr<CGrowingRegion>> spareRegions;
    std::vector<int> groupHead;
    std::vector<int> groupNext;

    CComponentState& stateAt(int root);
    static void addRunTo(CRegionAsPixelsSet& pixels, const CRegionAsPixelsSet::CRun& run);
    // The state's own set, made from its inline runs or copied when shared.
    CRegionAsPixelsSet& writablePixels(CComponentState& state);
    void addRun(CComponentState& state, int begin, int end);
    int newState();
    void floodRun(int begin, int end, int level);
    int findRoot(int pixel);
    // The root of a flooded pixel (internal error for one not flooded).
    int findRootChecked(int pixel);
    void joinRunToComponent(int runBegin, int runEnd, int componentRoot, int survivor);
    void mergeComponents(int survivor, int absorbed);
    void processLevelEnd(int level);
    void mergeGrowingRegions(int firstMember, CComponentState& state, int level);
    void updateHistory(CGrowingRegion& region, CComponentState& state, bool isMain);
    void insertRegionNode(CGrowingRegion& region, std::unique_ptr<CMserRegion> node);
    static void moveRegionNodes(CMserRegion* node, CMserRegion& target);
    CGrowingRegion* newGrowingRegion();
    void recycle(CGrowingRegion*& region) noexcept;
    void destroyGrowingRegions() noexcept;
};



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
    // The penalised score of one region of the tree.
    double CalculateScore(const CMserRegion& node) const;

private:
    std::unique_ptr<CMserRegion> root;
    int maxSide = 0;
    int maxArea = 0;
};


// BuildRegions of the copy.
void BuildRegions(IImage* image, const CMSERBuilderParams& params, BObj::CArray<BObj::CPtr<IRegion>>& regions);

} // namespace MserReference
