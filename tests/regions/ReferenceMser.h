// A frozen copy of the earlier, slower MSER search (tree, pruning and region
// selection), kept only to check that the library's search finds exactly the
// same regions in the same order.
#pragma once
#include "regions/DisjointSetUnion.h"
#include "regions/MSERTreeBuilder.h"
#include "regions/MSERTreePruner.h"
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

// The node type and the pruner are the library's own (unchanged); only the
// tree search is the earlier one.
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

// BuildRegions of the copy.
void BuildRegions(IImage* image, const CMSERBuilderParams& params, BObj::CArray<BObj::CPtr<IRegion>>& regions);

} // namespace MserReference
