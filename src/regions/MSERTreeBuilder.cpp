#include "regions/MSERTreeBuilder.h"
#include "regions/MSERTreePruner.h"
#include "regions/RegionMoments.h"
#include "regions/RegionObjects.h"
#include "toolset/ImageAccess.h"
#include "image/RunLine.h"
#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <utility>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace Image {

struct CMSERTreeBuilder::CComponentState {
    int Level = 0;
    int Area = 0;
    int Root = 0;
    // The rank of the root in the disjoint-set forest.
    int Rank = 0;
    // The component's pixel list: its first and last run and their number.
    int FirstRun = 0;
    int LastRun = 0;
    int RunsCount = 0;
    // At a band end: the first growing region of the component (-1 for none).
    int GroupHead = -1;
};

struct CMSERTreeBuilder::CGrowingRegion {
    // The newest entry's place in the ring and the number of entries.
    int HistoryStart = 0;
    int HistorySize = 0;
    // The component's level and root run at the newest entry.
    int Level = 0;
    int Root = 0;
    // The newest node of this branch; older nodes hang below it.
    int Node = -1;
};

struct CMSERTreeBuilder::CNode {
    int Parent = -1;
    int FirstChild = -1;
    int LastChild = -1;
    int Prev = -1;
    int Next = -1;
    int MainChild = -1;
    // Index into the region objects, -1 for a structural node.
    int Region = -1;
    int Level = 0;
    double Variation = 0;
};

struct CMSERTreeBuilder::CBuffers {
    CWorkArray<int> RunBegin;
    CWorkArray<std::uint16_t> RunBand;
    CWorkArray<int> RunAbove;
    CWorkArray<int> RunBelow;
    std::vector<int> BandStart;
    CWorkArray<int> BandRuns;
    CWorkArray<int> Parents;
    CWorkArray<int> NextRun;
    CWorkArray<CComponentState> States;
    std::vector<int> FreeStates;
    std::vector<std::uint64_t> ActiveRoots;
    CWorkArray<CGrowingRegion> Growing;
    std::vector<int> FreeGrowing;
    CWorkArray<CSnapshot> Histories;
    std::vector<int> GrowingList;
    std::vector<int> GroupNext;
    CWorkArray<CNode> Nodes;
    std::vector<int> FreeNodes;
    std::vector<int> ScratchRuns;
    std::vector<std::uint64_t> ScratchMap;
    std::vector<DWORD> RegionWords;
    std::vector<CKeptRegion> KeptRegions;
    std::vector<int> SelectedNodes;
};

namespace {

// The largest working arrays a thread keeps between builders: enough for a
// photographed page or a screen capture, so that such images are flooded
// without mapping fresh memory; a larger image's arrays are freed with it.
constexpr size_t MaxKeptBufferBytes = 32 * 1024 * 1024;
// The number of runs from which their arrays outgrow the processor's cache.
constexpr int FetchAheadRuns = 256 * 1024;

template<class TArray>
size_t CapacityBytes(const TArray& array)
{
    return array.capacity() * sizeof(typename TArray::value_type);
}

// Arrays from this size on are put on huge pages.
constexpr size_t HugePageArrayBytes = 8 * 1024 * 1024;
constexpr size_t HugePageBytes = 2 * 1024 * 1024;

} // namespace

void* CMSERTreeBuilder::allocateArray(size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if(bytes >= HugePageArrayBytes) {
        const size_t rounded = (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
        void* array = std::aligned_alloc(HugePageBytes, rounded);
        if(array == nullptr) {
            throw std::bad_alloc();
        }
        // Only advice: without huge pages the array is mapped as usual.
        madvise(array, rounded, MADV_HUGEPAGE);
        return array;
    }
#endif
    return ::operator new(bytes);
}

void CMSERTreeBuilder::freeArray(void* array, [[maybe_unused]] size_t bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    if(bytes >= HugePageArrayBytes) {
        std::free(array);
        return;
    }
#endif
    ::operator delete(array);
}

void CMSERTreeBuilder::exchangeBuffers(CBuffers& other)
{
    runBegin.swap(other.RunBegin);
    runBand.swap(other.RunBand);
    runAbove.swap(other.RunAbove);
    runBelow.swap(other.RunBelow);
    bandStart.swap(other.BandStart);
    bandRuns.swap(other.BandRuns);
    parents.swap(other.Parents);
    nextRun.swap(other.NextRun);
    states.swap(other.States);
    freeStates.swap(other.FreeStates);
    activeRoots.swap(other.ActiveRoots);
    growing.swap(other.Growing);
    freeGrowing.swap(other.FreeGrowing);
    histories.swap(other.Histories);
    growingList.swap(other.GrowingList);
    groupNext.swap(other.GroupNext);
    nodes.swap(other.Nodes);
    freeNodes.swap(other.FreeNodes);
    scratchRuns.swap(other.ScratchRuns);
    scratchMap.swap(other.ScratchMap);
    regionWords.swap(other.RegionWords);
    keptRegions.swap(other.KeptRegions);
    selectedNodes.swap(other.SelectedNodes);
}

std::unique_ptr<CMSERTreeBuilder::CBuffers>& CMSERTreeBuilder::keptBuffers()
{
    thread_local std::unique_ptr<CBuffers> kept;
    return kept;
}

namespace {

using CRun = CMSERTreeBuilder::CRegionAsPixelsSet::CRun;

// Writes runs of pixel indexes, sorted by their first pixel and no two
// overlapping, as run lines: runs side by side in a row are joined, and a
// row without runs between two others is an empty line. A run must stay
// within its row.
class CRunLinesWriter {
public:
    CRunLinesWriter(std::vector<DWORD>& words, int width) : words(words), width(width) {}

    void Add(int begin, int end)
    {
        if(row == -1) {
            row = begin / width;
            rowPixel = row * width;
            FirstRow = row;
        }
        for(; begin >= rowPixel + width; ++row, rowPixel += width) {
            words.push_back(RLETerminator);
            previousEnd = -1;
        }
        const int x = begin - rowPixel;
        const int length = end - begin;
        BObjAssert(length >= 1 && x + length <= width && x + length < RLEColumnLimit);
        if(begin == previousEnd) {
            words.back() = MakeRunWord(RunStart(words.back()), x + length);
        } else {
            words.push_back(MakeRunWord(x, x + length));
        }
        previousEnd = end;
        Left = std::min(Left, x);
        Right = std::max(Right, x + length);
    }
    // Closes the last line; the number of lines written (0 for no runs).
    int Finish()
    {
        if(row == -1) {
            return 0;
        }
        words.push_back(RLETerminator);
        return row - FirstRow + 1;
    }

    int FirstRow = 0;
    // The columns of the leftmost pixel and after the rightmost one.
    int Left = INT_MAX;
    int Right = 0;

private:
    std::vector<DWORD>& words;
    const int width;
    int row = -1;
    int rowPixel = 0;
    int previousEnd = -1;
};

} // namespace

CMserRegion::CMserRegion(BObj::CPtr<IRegion> region, int level, double variation) :
    Region(std::move(region)), Level(level), Variation(variation)
{
}

void CMSERTreeBuilder::CRegionAsPixelsSet::AddRun(int begin, int end)
{
    runs.Add(CRun{begin, end});
    pixelsCount += end - begin;
}

void CMSERTreeBuilder::CRegionAsPixelsSet::Append(const CRegionAsPixelsSet& other)
{
    singles.Add(other.singles);
    runs.Add(other.runs);
    pixelsCount += other.pixelsCount;
}

BObj::CPtr<IRegion> CMSERTreeBuilder::CRegionAsPixelsSet::CreateRegion() const
{
    std::vector<CRun> sorted;
    sorted.reserve(static_cast<size_t>(singles.Size() + runs.Size()));
    for(const int pixel : singles) {
        sorted.push_back(CRun{pixel, pixel + 1});
    }
    for(const CRun& run : runs) {
        // A run crossing a row end is refused below, whatever its length.
        BObjAssert(run.End > run.Begin && run.Begin % Width + (run.End - run.Begin) <= Width);
        sorted.push_back(run);
    }
    std::sort(sorted.begin(), sorted.end(), [](const CRun& a, const CRun& b) { return a.Begin < b.Begin; });
    std::vector<DWORD> words;
    CRunLinesWriter writer(words, Width);
    for(const CRun& run : sorted) {
        writer.Add(run.Begin, run.End);
    }
    BObj::CPtr<IRegion> region = CreateEmptyRegion();
    if(const int lines = writer.Finish(); lines > 0) {
        region->FillFromRuns(words.data(), lines, BObj::CPoint(0, writer.FirstRow));
    }
    return region;
}

CMSERTreeBuilder::CMSERTreeBuilder(IImage* image, const CMSERBuilderParams& params) :
    delta(params.Delta), minArea(params.MinArea), levelStep(params.LevelStep)
{
    BObjAssert(levelStep >= 1 && delta >= levelStep && delta % levelStep == 0);
    BObjAssert(image != nullptr);
    BObjAssert(image->GetKind() == IK_Gray);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    width = info->GetWidth();
    height = info->GetHeight();
    // Pixel indexes are ints.
    BObjAssert(static_cast<long long>(width) * height <= INT_MAX);
    levelsCount = (255 + levelStep) / levelStep;
    historyLength = 2 * (delta / levelStep) + 3;
    if(std::unique_ptr<CBuffers>& kept = keptBuffers(); kept != nullptr) {
        exchangeBuffers(*kept);
        kept.reset();
    }
}

CMSERTreeBuilder::~CMSERTreeBuilder()
{
    regions.clear();
    auto kept = std::make_unique<CBuffers>();
    exchangeBuffers(*kept);
    const size_t bytes = CapacityBytes(kept->RunBegin) + CapacityBytes(kept->RunBand) + CapacityBytes(kept->RunAbove)
        + CapacityBytes(kept->RunBelow) + CapacityBytes(kept->BandStart) + CapacityBytes(kept->BandRuns)
        + CapacityBytes(kept->Parents) + CapacityBytes(kept->NextRun) + CapacityBytes(kept->States)
        + CapacityBytes(kept->FreeStates) + CapacityBytes(kept->ActiveRoots) + CapacityBytes(kept->Growing)
        + CapacityBytes(kept->FreeGrowing) + CapacityBytes(kept->Histories) + CapacityBytes(kept->GrowingList)
        + CapacityBytes(kept->GroupNext) + CapacityBytes(kept->Nodes) + CapacityBytes(kept->FreeNodes)
        + CapacityBytes(kept->ScratchRuns) + CapacityBytes(kept->ScratchMap) + CapacityBytes(kept->RegionWords)
        + CapacityBytes(kept->KeptRegions) + CapacityBytes(kept->SelectedNodes);
    if(bytes <= MaxKeptBufferBytes) {
        keptBuffers() = std::move(kept);
    }
}

void CMSERTreeBuilder::SplitImageIntoLevels(IImage* image)
{
    BObjAssert(image != nullptr);
    std::uint8_t bandOf[256];
    for(int v = 0; v < 256; ++v) {
        bandOf[v] = static_cast<std::uint8_t>(v / levelStep);
    }
    runBegin.clear();
    runBand.clear();
    runAbove.clear();
    runBelow.clear();
    const long long pixels = static_cast<long long>(width) * height;
    // At most one run a pixel and a border run a row: reserving that much
    // maps only the pages the runs use and never copies the arrays.
    const size_t expectedRuns = static_cast<size_t>(pixels + height + 2);
    runBegin.reserve(expectedRuns);
    runBand.reserve(expectedRuns);
    runAbove.reserve(expectedRuns);
    runBelow.reserve(expectedRuns);
    // A border run before every row and after the last one: never flooded,
    // so a run's left and right neighbours need no test for the row's ends.
    runBegin.push_back(0);
    runBand.push_back(BorderBand);
    runAbove.push_back(-1);
    runBelow.push_back(-1);
    // The run at each column of the previous and of the current row.
    std::vector<int> aboveRunAt(static_cast<size_t>(width));
    std::vector<int> rowRunAt(static_cast<size_t>(width));
    // The first column and the band of each run of the row; one spare entry.
    std::vector<int> rowStarts(static_cast<size_t>(width) + 1);
    std::vector<std::uint16_t> rowBands(static_cast<size_t>(width) + 1);
    bandStart.assign(static_cast<size_t>(levelsCount) + 1, 0);
    int* const bandCount = bandStart.data() + 1;
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(image);
    int previousRowFirst = 0;
    for(int y = 0; y < height; ++y) {
        const BYTE* line = reader->GetLine(y);
        const int rowFirst = static_cast<int>(runBegin.size());
        const int rowPixel = y * width;
        // Without a branch per pixel: every column is written as the start
        // of the next run, which only a change of band keeps.
        int count = 0;
        int previous = -1;
        for(int x = 0; x < width; ++x) {
            const int band = bandOf[line[x]];
            rowStarts[count] = x;
            rowBands[count] = static_cast<std::uint16_t>(band);
            count += band != previous ? 1 : 0;
            rowRunAt[x] = rowFirst + count - 1;
            previous = band;
        }
        reader->ReleaseLine(y);
        // The row's runs and the border run after them.
        const size_t first = static_cast<size_t>(rowFirst);
        runBegin.resize(first + count + 1);
        runBand.resize(first + count + 1);
        runAbove.resize(first + count + 1);
        int* const begins = runBegin.data() + first;
        std::uint16_t* const bands = runBand.data() + first;
        int* const aboves = runAbove.data() + first;
        for(int i = 0; i < count; ++i) {
            begins[i] = rowPixel + rowStarts[i];
            bands[i] = rowBands[i];
            ++bandCount[rowBands[i]];
        }
        if(y > 0) {
            for(int i = 0; i < count; ++i) {
                aboves[i] = aboveRunAt[rowStarts[i]];
            }
        } else {
            std::fill(aboves, aboves + count, -1);
        }
        begins[count] = rowPixel + width;
        bands[count] = BorderBand;
        aboves[count] = -1;
        // The previous row's runs, with their border run, learn their run below.
        if(y > 0) {
            const size_t below = runBelow.size();
            runBelow.resize(below + (rowFirst - previousRowFirst));
            int* const belows = runBelow.data() + below;
            for(int r = previousRowFirst; r < rowFirst - 1; ++r) {
                belows[r - previousRowFirst] = rowRunAt[runBegin[r] - rowPixel + width];
            }
            belows[rowFirst - 1 - previousRowFirst] = -1;
        }
        aboveRunAt.swap(rowRunAt);
        previousRowFirst = rowFirst;
    }
    runBelow.resize(runAbove.size(), -1);
    const int runsCount = static_cast<int>(runBand.size());
    runBegin.push_back(static_cast<int>(pixels));
    for(int k = 0; k < levelsCount; ++k) {
        bandStart[k + 1] += bandStart[k];
    }
    bandRuns.resize(static_cast<size_t>(bandStart[levelsCount]));
    std::vector<int> fill(bandStart.begin(), bandStart.end() - 1);
    for(int r = 0; r < runsCount; ++r) {
        if(runBand[r] != BorderBand) {
            bandRuns[fill[runBand[r]]++] = r;
        }
    }
    isSplit = true;
}

int CMSERTreeBuilder::flood()
{
    BObjAssert(isSplit);
    // An image of no pixels has nothing to flood.
    BObjAssert(width >= 1 && height >= 1);
    const int runsCount = static_cast<int>(runBand.size());
    parents.assign(static_cast<size_t>(runsCount), -1);
    nextRun.assign(static_cast<size_t>(runsCount), -1);
    states.clear();
    freeStates.clear();
    activeRoots.assign((static_cast<size_t>(runsCount) + 63) / 64, 0);
    activeCount = 0;
    growing.clear();
    freeGrowing.clear();
    histories.clear();
    growingList.clear();
    nodes.clear();
    freeNodes.clear();
    regions.clear();
    regionWords.clear();
    keptRegions.clear();

    // Fetching ahead pays only when the run arrays do not stay in the cache.
    const bool fetchAhead = runsCount > FetchAheadRuns;
    for(int k = 0; k < levelsCount; ++k) {
        const int level = k * levelStep;
        const int first = bandStart[k];
        const int last = bandStart[k + 1];
        if(!fetchAhead) {
            for(int i = first; i < last; ++i) {
                floodRun(bandRuns[i], k, level);
            }
            processLevelEnd(level);
            continue;
        }
        for(int i = first; i < last; ++i) {
            // A band's runs lie all over the image: the neighbourhoods of the
            // runs a few places ahead are fetched while this one is flooded.
            if(i + 8 < last) {
                const int ahead = bandRuns[i + 8];
                __builtin_prefetch(&runAbove[ahead]);
                __builtin_prefetch(&runBelow[ahead]);
                __builtin_prefetch(&parents[ahead - 1]);
            }
            if(i + 4 < last) {
                const int ahead = bandRuns[i + 4];
                // -1 (no row above or below) becomes the first border run.
                const size_t above = static_cast<size_t>(std::max(runAbove[ahead], 0));
                const size_t below = static_cast<size_t>(std::max(runBelow[ahead], 0));
                __builtin_prefetch(&runBegin[above]);
                __builtin_prefetch(&runBand[above]);
                __builtin_prefetch(&parents[above]);
                __builtin_prefetch(&runBegin[below]);
                __builtin_prefetch(&runBand[below]);
                __builtin_prefetch(&parents[below]);
            }
            floodRun(bandRuns[i], k, level);
        }
        processLevelEnd(level);
    }

    const int root = newNode(-1, 0, 0.0);
    for(const int region : growingList) {
        BObjAssert(growing[region].Node != -1);
        moveRegionNodes(growing[region].Node, root);
    }
    return root;
}

void CMSERTreeBuilder::clearTree()
{
    states.clear();
    growingList.clear();
    nodes.clear();
    regions.clear();
    regionWords.clear();
    keptRegions.clear();
    selectedNodes.clear();
}

std::unique_ptr<CMserRegion> CMSERTreeBuilder::BuildTree()
{
    const int root = flood();
    auto tree = std::make_unique<CMserRegion>();
    attachChildren(nodes[root], *tree);
    clearTree();
    return tree;
}

std::vector<BObj::CPtr<IRegion>> CMSERTreeBuilder::BuildSelectedRegions(const CMSERTreePruner& pruner)
{
    const int root = flood();
    selectedNodes.clear();
    for(int child = nodes[root].FirstChild; child != -1; child = nodes[child].Next) {
        selectFromChain(child, pruner);
    }
    std::vector<BObj::CPtr<IRegion>> selected;
    selected.reserve(selectedNodes.size());
    for(const int node : selectedNodes) {
        selected.push_back(regionObject(nodes[node].Region));
    }
    clearTree();
    return selected;
}

void CMSERTreeBuilder::attachChildren(const CNode& from, CMserRegion& to)
{
    for(int child = from.FirstChild; child != -1; child = nodes[child].Next) {
        const CNode& node = nodes[child];
        auto* made = new CMserRegion(regionObject(node.Region), node.Level, node.Variation);
        to.AddChild(made);
        if(child == from.MainChild) {
            to.MainChild = made;
        }
        attachChildren(node, *made);
    }
}

int CMSERTreeBuilder::findRoot(int run)
{
    // Path halving: every other run on the way skips to its grandparent.
    int* parent = parents.data();
    while(parent[run] >= 0) {
        const int up = parent[run];
        const int upper = parent[up];
        if(upper < 0) {
            return up;
        }
        parent[run] = upper;
        run = upper;
    }
    return run;
}

int CMSERTreeBuilder::stateOf(int root) const
{
    const int mark = parents[root];
    BObjAssert(mark <= -2);
    return -2 - mark;
}

int CMSERTreeBuilder::newState()
{
    if(!freeStates.empty()) {
        const int index = freeStates.back();
        freeStates.pop_back();
        return index;
    }
    states.emplace_back();
    return static_cast<int>(states.size()) - 1;
}

void CMSERTreeBuilder::floodRun(int run, int band, int level)
{
    const int begin = runBegin[run];
    const int end = runBegin[run + 1];
    const int length = end - begin;
    const std::uint16_t* bands = runBand.data();
    int* parent = parents.data();

    // The run is one set whose rank counts its pixels: 1 when it has more than one.
    int current = run;
    int currentState = -1;
    const auto visit = [&](int neighbour) __attribute__((always_inline)) {
        const int neighbourRoot = findRoot(neighbour);
        if(neighbourRoot == current) {
            return;
        }
        const int neighbourState = -2 - parent[neighbourRoot];
        CComponentState& other = states[neighbourState];
        const int currentRank = currentState == -1 ? (length > 1 ? 1 : 0) : states[currentState].Rank;
        // Union by rank; on equal ranks the neighbour's root survives.
        const bool currentSurvives = other.Rank < currentRank;
        if(!currentSurvives && other.Rank == currentRank) {
            ++other.Rank;
        }
        if(currentState == -1) {
            // The run joins the neighbour's component.
            other.Area += length;
            nextRun[run] = other.FirstRun;
            other.FirstRun = run;
            ++other.RunsCount;
            if(currentSurvives) {
                other.Rank = currentRank;
                parent[neighbourRoot] = run;
                parent[run] = -2 - neighbourState;
                activeRoots[neighbourRoot / 64] &= ~(std::uint64_t{1} << (neighbourRoot % 64));
                activeRoots[run / 64] |= std::uint64_t{1} << (run % 64);
            } else {
                parent[run] = neighbourRoot;
                current = neighbourRoot;
            }
            currentState = neighbourState;
            return;
        }
        // Two components merge: the survivor's state takes the other's pixels.
        const int survivor = currentSurvives ? current : neighbourRoot;
        const int absorbed = currentSurvives ? neighbourRoot : current;
        const int keptIndex = currentSurvives ? currentState : neighbourState;
        const int goneIndex = currentSurvives ? neighbourState : currentState;
        CComponentState& kept = states[keptIndex];
        CComponentState& gone = states[goneIndex];
        kept.Area += gone.Area;
        nextRun[kept.LastRun] = gone.FirstRun;
        kept.LastRun = gone.LastRun;
        kept.RunsCount += gone.RunsCount;
        parent[absorbed] = survivor;
        freeStates.push_back(goneIndex);
        activeRoots[absorbed / 64] &= ~(std::uint64_t{1} << (absorbed % 64));
        --activeCount;
        current = survivor;
        currentState = keptIndex;
    };

    if(bands[run - 1] < band) {
        visit(run - 1);
    }
    if(bands[run + 1] < band) {
        visit(run + 1);
    }
    // Flooded runs side by side were joined when the later one was flooded,
    // so only the first of each flooded stretch needs its root looked up.
    if(begin >= width) {
        bool previousFlooded = false;
        for(int above = runAbove[run]; runBegin[above] < end - width; ++above) {
            const bool flooded = bands[above] <= band;
            if(flooded && !previousFlooded) {
                visit(above);
            }
            previousFlooded = flooded;
        }
    }
    if(begin < (height - 1) * width) {
        bool previousFlooded = false;
        for(int below = runBelow[run]; runBegin[below] < end + width; ++below) {
            const bool flooded = bands[below] < band;
            if(flooded && !previousFlooded) {
                visit(below);
            }
            previousFlooded = flooded;
        }
    }
    if(currentState == -1) {
        const int index = newState();
        CComponentState& state = states[index];
        state = CComponentState();
        state.Level = level;
        state.Area = length;
        state.Root = run;
        state.Rank = length > 1 ? 1 : 0;
        state.FirstRun = run;
        state.LastRun = run;
        state.RunsCount = 1;
        parent[run] = -2 - index;
        activeRoots[run / 64] |= std::uint64_t{1} << (run % 64);
        ++activeCount;
    }
}

int CMSERTreeBuilder::newGrowingRegion()
{
    int index = 0;
    if(!freeGrowing.empty()) {
        index = freeGrowing.back();
        freeGrowing.pop_back();
    } else {
        index = static_cast<int>(growing.size());
        growing.emplace_back();
        // Entries are made only for the regions there are: the unused
        // capacity stays untouched.
        histories.resize(growing.size() * historyLength);
    }
    growing[index] = CGrowingRegion();
    return index;
}

CMSERTreeBuilder::CSnapshot& CMSERTreeBuilder::historyAt(const CGrowingRegion& region, int i)
{
    const int index = static_cast<int>(&region - growing.data());
    int slot = region.HistoryStart + i;
    if(slot >= historyLength) {
        slot -= historyLength;
    }
    return histories[static_cast<size_t>(index) * historyLength + slot];
}

void CMSERTreeBuilder::processLevelEnd(int level)
{
    // Group the growing regions by the current root of their component:
    // prepending in descending order leaves every group in list order.
    const int regionsBefore = static_cast<int>(growingList.size());
    groupNext.assign(static_cast<size_t>(regionsBefore), -1);
    for(int i = regionsBefore - 1; i >= 0; --i) {
        CComponentState& state = states[stateOf(findRoot(growing[growingList[i]].Root))];
        groupNext[i] = state.GroupHead;
        state.GroupHead = i;
    }
    int visited = 0;
    for(size_t word = 0; word < activeRoots.size(); ++word) {
        for(std::uint64_t bits = activeRoots[word]; bits != 0; bits &= bits - 1) {
            const int root = static_cast<int>(word * 64) + std::countr_zero(bits);
            ++visited;
            CComponentState& state = states[stateOf(root)];
            state.Level = level;
            state.Root = root;
            const int first = state.GroupHead;
            state.GroupHead = -1;
            if(first == -1) {
                const int region = newGrowingRegion();
                growingList.push_back(region);
                updateHistory(region, state, true);
                growing[region].Node = newNode(-1, level, 0.0);
            } else if(groupNext[first] == -1) {
                updateHistory(growingList[first], state, true);
            } else {
                mergeGrowingRegions(first, state, level);
            }
        }
    }
    BObjAssert(visited == activeCount);
    int kept = 0;
    for(const int region : growingList) {
        if(region != -1) {
            growingList[kept++] = region;
        }
    }
    growingList.resize(static_cast<size_t>(kept));
    BObjAssert(kept == activeCount);
}

void CMSERTreeBuilder::mergeGrowingRegions(int firstMember, CComponentState& state, int level)
{
    // The main branch: the largest at the previous band end, the first on ties.
    int mainIndex = -1;
    int mainArea = -1;
    for(int index = firstMember; index != -1; index = groupNext[index]) {
        const int area = historyAt(growing[growingList[index]], 0).Area;
        if(area > mainArea) {
            mainArea = area;
            mainIndex = index;
        }
    }
    BObjAssert(mainIndex != -1);
    for(int index = firstMember; index != -1; index = groupNext[index]) {
        updateHistory(growingList[index], state, index == mainIndex);
    }
    const int merged = newNode(-1, level, 0.0);
    for(int index = firstMember; index != -1; index = groupNext[index]) {
        const int member = growingList[index];
        const int node = growing[member].Node;
        BObjAssert(node != -1);
        growing[member].Node = -1;
        if(index == mainIndex) {
            addFirstChild(merged, node);
            nodes[merged].MainChild = node;
        } else {
            moveRegionNodes(node, merged);
            freeGrowing.push_back(member);
            growingList[index] = -1;
        }
    }
    growing[growingList[mainIndex]].Node = merged;
}

void CMSERTreeBuilder::updateHistory(int regionIndex, const CComponentState& state, bool isMain)
{
    const int d = delta / levelStep;
    BObjAssert(d >= 1);
    const int n = historyLength;
    CGrowingRegion& region = growing[regionIndex];
    const bool firstFullWindow = region.HistorySize < n;
    // The ring drops the oldest entry when it is full.
    region.HistoryStart = region.HistoryStart == 0 ? n - 1 : region.HistoryStart - 1;
    region.HistorySize = std::min(region.HistorySize + 1, n);
    region.Level = state.Level;
    region.Root = state.Root;
    CSnapshot& snapshot = historyAt(region, 0);
    snapshot.Area = state.Area;
    snapshot.FirstRun = isMain ? state.FirstRun : -1;
    snapshot.RunsCount = state.RunsCount;
    if(region.HistorySize != n) {
        return;
    }
    // Only entries d + 1 and d + 2 can become a region, and one smaller than
    // MinArea is dropped: a branch without such an entry needs no variation.
    if(historyAt(region, d + 1).Area < minArea && historyAt(region, d + 2).Area < minArea) {
        return;
    }
    const auto variation = [&](int i) {
        const long long denominator = 2LL * delta * historyAt(region, i).Area;
        const double v = static_cast<double>(historyAt(region, i - d).Area - historyAt(region, i + d).Area)
            / static_cast<double>(denominator);
        BObjAssert(v >= 0);
        return v;
    };
    const double newer = variation(d);
    const double middle = variation(d + 1);
    const double older = variation(d + 2);
    int candidate = -1;
    double value = 0;
    if(firstFullWindow && middle > older) {
        candidate = d + 2;
        value = older;
    } else if(middle <= older && middle < newer) {
        candidate = d + 1;
        value = middle;
    }
    if(candidate == -1) {
        return;
    }
    const CSnapshot chosen = historyAt(region, candidate);
    // The list holds exactly Area pixels: a small candidate is dropped before
    // any region object is made for it.
    if(chosen.Area < minArea) {
        return;
    }
    BObjAssert(chosen.FirstRun != -1);
    insertRegionNode(regionIndex, newNode(keepRegion(chosen), region.Level - candidate * levelStep, value));
}

int CMSERTreeBuilder::keepRegion(const CSnapshot& snapshot)
{
    BObjAssert(snapshot.RunsCount >= 1);
    scratchRuns.clear();
    int run = snapshot.FirstRun;
    int first = run;
    int last = run;
    for(int i = 0; i < snapshot.RunsCount; ++i) {
        scratchRuns.push_back(run);
        first = std::min(first, run);
        last = std::max(last, run);
        run = nextRun[run];
    }
    // Run indexes are in raster order. A compact region's runs lie close
    // together and are ordered fastest by marking them in a bit map.
    CKeptRegion kept;
    kept.FirstWord = static_cast<int>(regionWords.size());
    kept.Area = snapshot.Area;
    CRunLinesWriter writer(regionWords, width);
    const size_t mapWords = static_cast<size_t>(last - first) / 64 + 1;
    if(mapWords <= scratchRuns.size() * 4) {
        scratchMap.assign(mapWords, 0);
        for(const int r : scratchRuns) {
            scratchMap[static_cast<size_t>(r - first) / 64] |= std::uint64_t{1} << ((r - first) % 64);
        }
        for(size_t word = 0; word < mapWords; ++word) {
            for(std::uint64_t bits = scratchMap[word]; bits != 0; bits &= bits - 1) {
                const int r = first + static_cast<int>(word * 64) + std::countr_zero(bits);
                writer.Add(runBegin[r], runBegin[r + 1]);
            }
        }
    } else {
        std::sort(scratchRuns.begin(), scratchRuns.end());
        for(const int r : scratchRuns) {
            writer.Add(runBegin[r], runBegin[r + 1]);
        }
    }
    kept.RowCount = writer.Finish();
    kept.FirstRow = writer.FirstRow;
    kept.Left = writer.Left;
    kept.Right = writer.Right;
    keptRegions.push_back(kept);
    regions.emplace_back();
    return static_cast<int>(keptRegions.size()) - 1;
}

BObj::CPtr<IRegion> CMSERTreeBuilder::regionObject(int index)
{
    BObj::CPtr<IRegion>& region = regions[index];
    if(region == nullptr) {
        const CKeptRegion& kept = keptRegions[index];
        region = CreateEmptyRegion();
        region->FillFromRuns(&regionWords[kept.FirstWord], kept.RowCount, BObj::CPoint(0, kept.FirstRow));
    }
    return region;
}

double CMSERTreeBuilder::chainScore(int node, const CMSERTreePruner& pruner) const
{
    const CNode& chained = nodes[node];
    BObjAssert(chained.Region != -1);
    const CKeptRegion& kept = keptRegions[chained.Region];
    double smaller = 0;
    double larger = 0;
    CalculateMomentEigenvalues(&regionWords[kept.FirstWord], kept.FirstRow, kept.RowCount, kept.Area, smaller, larger);
    return pruner.CalculateScore(chained.Variation, CMSERTreePruner::ElongationFromEigenvalues(smaller, larger),
        std::max(kept.Right - kept.Left, kept.RowCount), kept.Area);
}

double CMSERTreeBuilder::selectFromChain(int node, const CMSERTreePruner& pruner)
{
    // The chain of singly nested regions from the node is represented by
    // its best-scored member (the outermost on ties).
    double best = DBL_MAX;
    int chosen = -1;
    int current = node;
    for(;;) {
        const double score = chainScore(current, pruner);
        if(score < best) {
            best = score;
            chosen = current;
        }
        const int child = nodes[current].FirstChild;
        if(child == -1 || nodes[child].Next != -1) {
            break;
        }
        current = child;
    }
    if(nodes[current].FirstChild == -1) {
        selectedNodes.push_back(chosen);
        return best;
    }
    // The representative is chosen alone unless a region below it scores
    // strictly lower; then the selection of its subtrees stands.
    const size_t mark = selectedNodes.size();
    double smallest = DBL_MAX;
    for(int child = nodes[current].FirstChild; child != -1; child = nodes[child].Next) {
        smallest = std::min(smallest, selectFromChain(child, pruner));
    }
    if(best <= smallest) {
        selectedNodes.resize(mark);
        selectedNodes.push_back(chosen);
        return best;
    }
    return smallest;
}


int CMSERTreeBuilder::newNode(int region, int level, double variation)
{
    int index = 0;
    if(!freeNodes.empty()) {
        index = freeNodes.back();
        freeNodes.pop_back();
    } else {
        index = static_cast<int>(nodes.size());
        nodes.emplace_back();
    }
    CNode& node = nodes[index];
    node = CNode();
    node.Region = region;
    node.Level = level;
    node.Variation = variation;
    return index;
}

void CMSERTreeBuilder::detachNode(int index)
{
    CNode& node = nodes[index];
    if(node.Parent == -1) {
        return;
    }
    CNode& parent = nodes[node.Parent];
    (node.Prev != -1 ? nodes[node.Prev].Next : parent.FirstChild) = node.Next;
    (node.Next != -1 ? nodes[node.Next].Prev : parent.LastChild) = node.Prev;
    node.Parent = node.Prev = node.Next = -1;
}

void CMSERTreeBuilder::addFirstChild(int parentIndex, int child)
{
    detachNode(child);
    CNode& parent = nodes[parentIndex];
    CNode& node = nodes[child];
    node.Parent = parentIndex;
    node.Next = parent.FirstChild;
    (parent.FirstChild != -1 ? nodes[parent.FirstChild].Prev : parent.LastChild) = child;
    parent.FirstChild = child;
}

void CMSERTreeBuilder::insertChildAfter(int parentIndex, int child, int position)
{
    BObjAssert(nodes[position].Parent == parentIndex);
    detachNode(child);
    CNode& parent = nodes[parentIndex];
    CNode& node = nodes[child];
    CNode& before = nodes[position];
    node.Parent = parentIndex;
    node.Prev = position;
    node.Next = before.Next;
    (before.Next != -1 ? nodes[before.Next].Prev : parent.LastChild) = child;
    before.Next = child;
}

void CMSERTreeBuilder::insertRegionNode(int regionIndex, int node)
{
    CGrowingRegion& region = growing[regionIndex];
    const int top = region.Node;
    BObjAssert(top != -1);
    if(nodes[top].Region != -1) {
        addFirstChild(node, top);
        nodes[node].MainChild = top;
        region.Node = node;
        return;
    }
    const int level = nodes[node].Level;
    int previous = -1;
    int stop = top;
    // A main chain longer than the nodes in use has a cycle.
    const int maxSteps = static_cast<int>(nodes.size() - freeNodes.size());
    for(int steps = 0; nodes[stop].Level > level; ++steps) {
        const int next = nodes[stop].MainChild;
        BObjAssert(next != -1 && steps < maxSteps);
        previous = stop;
        stop = next;
        if(nodes[stop].Region != -1) {
            break;
        }
    }
    if(previous == -1) {
        region.Node = node;
    } else {
        BObjAssert(nodes[stop].Parent == previous);
        insertChildAfter(previous, node, stop);
        detachNode(stop);
        nodes[previous].MainChild = node;
    }
    moveRegionNodes(stop, node);
}

void CMSERTreeBuilder::moveRegionNodes(int node, int target)
{
    detachNode(node);
    if(nodes[node].Region != -1) {
        addFirstChild(target, node);
        return;
    }
    for(int child = nodes[node].FirstChild; child != -1; child = nodes[node].FirstChild) {
        const CNode& moved = nodes[child];
        BObjAssert(moved.Region != -1 || moved.FirstChild == -1 || child == nodes[node].MainChild);
        moveRegionNodes(child, target);
    }
    freeNodes.push_back(node);
}

} // namespace Image
