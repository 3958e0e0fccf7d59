// The tree of maximally stable extremal regions of a gray image.
//
// The gray values are cut into bands of LevelStep values and flooded from
// dark to bright; the 4-connected dark components that grow band by band are
// followed with a disjoint-set forest over the runs of equal band (each run
// ranked as its pixels would be). Each component keeps a short history of its
// area, and where the normalised area change reaches a local minimum its
// pixels at that band become a region node. A history entry holds no copy of
// the pixels, only how many runs of the component's pixel list it covers. The tree hangs
// under a region-less root; a node's children are the regions nested in it
// at darker bands. Regions are always darker than their surroundings.
#pragma once
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/FastArray.h"
#include "brioobj/Ptr.h"
#include "brioobj/Tree.h"
#include <cstdint>
#include <memory>
#include <vector>

namespace Image {

struct CMSERBuilderParams {
    // The stability distance in gray values: a positive multiple of LevelStep.
    int Delta = 12;
    // The smallest region, in pixels, that becomes a node.
    int MinArea = 10;
    // The width of a gray band (at least 1).
    int LevelStep = 6;
};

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

class CMSERTreePruner;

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
    // Floods the bands and gives the regions that the pruner's Prune and
    // SelectRegions choose from the tree, in their order, without making the
    // tree: region objects are made only for the chosen regions.
    std::vector<BObj::CPtr<IRegion>> BuildSelectedRegions(const CMSERTreePruner& pruner);

private:
    // A history entry: the component's area at a band end, and its pixels
    // as the first RunsCount runs of the pixel list from FirstRun (-1 when
    // the entry keeps no pixels). A growing region gains one entry at every
    // band end, so entry i is of the band i steps below the newest one.
    struct CSnapshot {
        int Area = 0;
        int FirstRun = -1;
        int RunsCount = 0;
    };
    // Large arrays are put on huge pages where the system offers them: the
    // arrays of a large image then map with few page faults, and flooding,
    // which reads them all over, misses the address cache less often.
    static void* allocateArray(size_t bytes);
    static void freeArray(void* array, size_t bytes) noexcept;
    template<class T>
    struct CArrayAllocator {
        using value_type = T;
        CArrayAllocator() = default;
        template<class U>
        CArrayAllocator(const CArrayAllocator<U>&) noexcept {}
        T* allocate(size_t n) { return static_cast<T*>(allocateArray(n * sizeof(T))); }
        void deallocate(T* array, size_t n) noexcept { freeArray(array, n * sizeof(T)); }
        bool operator==(const CArrayAllocator&) const noexcept { return true; }
    };
    template<class T>
    using CWorkArray = std::vector<T, CArrayAllocator<T>>;

    struct CComponentState;
    struct CGrowingRegion;
    struct CNode;
    // A region node's pixels as run lines from FirstWord in regionWords.
    struct CKeptRegion {
        int FirstWord = 0;
        int FirstRow = 0;
        int RowCount = 0;
        int Area = 0;
        int Left = 0;
        int Right = 0;
    };
    // The working arrays, kept by each thread for its next builder.
    struct CBuffers;

    int width = 0;
    int height = 0;
    int delta = 0;
    int minArea = 0;
    int levelStep = 0;
    int levelsCount = 0;
    int historyLength = 0;
    bool isSplit = false;

    // The runs of equal band in raster order, one run per run index: run r
    // covers the pixels runBegin[r] .. runBegin[r + 1] - 1 (runBegin ends
    // with the pixel count) and never crosses a row end. Empty border runs
    // of BorderBand stand before and after every row. runAbove and runBelow
    // give the first run of the row above and below that overlaps a run;
    // bandRuns lists the runs of band k from bandStart[k], in raster order.
    static constexpr std::uint16_t BorderBand = 0xFFFF;
    CWorkArray<int> runBegin;
    CWorkArray<std::uint16_t> runBand;
    CWorkArray<int> runAbove;
    CWorkArray<int> runBelow;
    std::vector<int> bandStart;
    CWorkArray<int> bandRuns;

    // The disjoint-set forest over the runs: a parent run (>= 0), a root
    // without state yet (-1), or a root holding state s (-2 - s).
    CWorkArray<int> parents;
    // The pixel lists of the components, linked run after run. A list grows
    // by a run put before its first one or by another list put after its
    // last one, so the runs a snapshot counts from its first run never change.
    CWorkArray<int> nextRun;
    CWorkArray<CComponentState> states;
    std::vector<int> freeStates;
    std::vector<std::uint64_t> activeRoots;
    int activeCount = 0;

    CWorkArray<CGrowingRegion> growing;
    std::vector<int> freeGrowing;
    // Each growing region's history ring of historyLength entries.
    CWorkArray<CSnapshot> histories;
    // The live growing regions in list order, and at a band end the next
    // member of each one's group.
    std::vector<int> growingList;
    std::vector<int> groupNext;

    // The tree while it is built; structural nodes are recycled.
    CWorkArray<CNode> nodes;
    std::vector<int> freeNodes;
    // The pixels of the region nodes, and their region objects once made.
    std::vector<DWORD> regionWords;
    std::vector<CKeptRegion> keptRegions;
    std::vector<BObj::CPtr<IRegion>> regions;
    std::vector<int> selectedNodes;

    std::vector<int> scratchRuns;
    std::vector<std::uint64_t> scratchMap;

    static std::unique_ptr<CBuffers>& keptBuffers();
    void exchangeBuffers(CBuffers& other);
    int findRoot(int run);
    int stateOf(int root) const;
    void floodRun(int run, int band, int level);
    int newState();
    void processLevelEnd(int level);
    void mergeGrowingRegions(int firstMember, CComponentState& state, int level);
    int newGrowingRegion();
    CSnapshot& historyAt(const CGrowingRegion& region, int i);
    void updateHistory(int regionIndex, const CComponentState& state, bool isMain);
    int keepRegion(const CSnapshot& snapshot);
    BObj::CPtr<IRegion> regionObject(int index);
    int flood();
    void clearTree();
    double chainScore(int node, const CMSERTreePruner& pruner) const;
    double selectFromChain(int node, const CMSERTreePruner& pruner);
    int newNode(int region, int level, double variation);
    void detachNode(int node);
    void addFirstChild(int parent, int child);
    void insertChildAfter(int parent, int child, int position);
    void insertRegionNode(int regionIndex, int node);
    void moveRegionNodes(int node, int target);
    void attachChildren(const CNode& from, CMserRegion& to);
};

} // namespace Image
