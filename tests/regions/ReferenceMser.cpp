/*
 * Floods a gray image band by band from dark to light and builds a tree of the components whose
 * area stays stable. SplitImageIntoLevels cuts the rows into runs for each band and must run
 * before BuildTree, which joins the runs in a disjoint-set forest and finds a component's state
 * through its root pixel. At each band end every component adds a snapshot to its growing region,
 * and a minimum of the variation there becomes a tree node. Nodes without a region mark births and
 * merges and are dissolved at the end. BuildRegions drives these steps, then prunes the tree and
 * collects the selected regions.
 */
#include "ReferenceMser.h"
#include "geometry/Numeric.h"
#include "regions/RegionMoments.h"
#include "regions/RegionObjects.h"
#include "toolset/ImageAccess.h"
#include "brioobj/HashTable.h"
#include "brioobj/Map.h"
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <utility>

namespace MserReference {

// The runs of one band in raster order; no run crosses a row end.
struct CMSERTreeBuilder::CLevelRuns {
    CLevelRuns() = default;
    CLevelRuns(const CLevelRuns&) = delete;
    CLevelRuns& operator=(const CLevelRuns&) = delete;

    int Width = 0;
    int Height = 0;
    BObj::CFastArray<CRegionAsPixelsSet::CRun, 1> Runs;
    // Set once the last run is stored; BuildTree refuses a band that is still open.
    bool IsClosed = false;
    // A pixel extends the open run only if its index is this one plus 1.
    int LastPixel = -1;
    // The first pixel of the row after the open run's row.
    int RowEnd = -1;
    // The open run, end exclusive. It is not in Runs until CloseOpenRun stores it, so every band
    // needs one last close.
    int RunBegin = 0;
    int RunEnd = 0;

    void CloseOpenRun() { Runs.Add(CRegionAsPixelsSet::CRun{RunBegin, RunEnd}); }
};

// Serves both as the live state of a component and as a snapshot in a history. A live state keeps
// its pixels in one place only: in the inline runs while Pixels is null, or in Pixels with
// RunsCount at 0.
struct CMSERTreeBuilder::CComponentState {
    // A small component keeps its first runs here and has no set.
    static constexpr int InlineRuns = 4;

    int Level = 0;
    int Area = 0;
    // The root pixel at the last band end, or at birth. Unions in between may make another pixel
    // the root, so readers pass it through findRoot.
    int Root = 0;
    // The component's pixels once they outgrow the inline runs. Shared with
    // the history snapshots taken since its last change: a state copies its
    // set before it changes a shared one.
    BObj::CPtr<CRegionAsPixelsSet> Pixels;
    CRegionAsPixelsSet::CRun Runs[InlineRuns];
    int RunsCount = 0;
};

// One branch of the tree under construction. It is tied to its component only through
// History[0].Root, which is looked up again at each band end.
struct CMSERTreeBuilder::CGrowingRegion {
    // Snapshots, newest first; room for the 2d + 3 of the default parameters.
    BObj::CFastArray<CComponentState, 7> History;
    // The newest node of this branch; older nodes hang below it.
    std::unique_ptr<CMserRegion> Node;
};

void CMSERTreeBuilder::CRegionAsPixelsSet::AddRun(int begin, int end)
{
    runs.Add(CRun{begin, end});
    pixelsCount += end - begin;
}

// Counts are simply added, so the two sets must have no pixel in common.
void CMSERTreeBuilder::CRegionAsPixelsSet::Append(const CRegionAsPixelsSet& other)
{
    singles.Add(other.singles);
    runs.Add(other.runs);
    pixelsCount += other.pixelsCount;
}

// Finds the range of rows first, then fills one bit set per row of that range, so a low flat
// component in a tall image needs few rows.
BObj::CPtr<IRegion> CMSERTreeBuilder::CRegionAsPixelsSet::CreateRegion() const
{
    BObj::CPtr<IRegion> region = CreateEmptyRegion();
    if(singles.IsEmpty() && runs.IsEmpty()) {
        return region;
    }
    int firstRow = INT_MAX;
    int lastRow = -1;
    for(const int pixel : singles) {
        firstRow = std::min(firstRow, pixel / Width);
        lastRow = std::max(lastRow, pixel / Width);
    }
    for(const CRun& run : runs) {
        firstRow = std::min(firstRow, run.Begin / Width);
        lastRow = std::max(lastRow, run.Begin / Width);
    }
    // Rounded up to whole 32-bit words: a width of 33 takes two.
    const int wordsPerRow = (Width + 31) / 32;
    BObj::CArray<BObj::CDynamicBitSet> rows;
    rows.SetSize(lastRow - firstRow + 1);
    for(BObj::CDynamicBitSet& row : rows) {
        row.Grow(wordsPerRow);
    }
    for(const int pixel : singles) {
        rows[pixel / Width - firstRow].Include(pixel % Width);
    }
    for(const CRun& run : runs) {
        const int x = run.Begin % Width;
        const int length = run.End - run.Begin;
        // A run past its row's end is caught here, not when it is added: at width 10 the run 8 ..
        // 12 has x = 8 and length 4, and 12 > 10.
        BObjAssert(length >= 1 && x + length <= Width);
        rows[run.Begin / Width - firstRow].Include(x, length);
    }
    // Bit n of a row is column n of the image, so the origin's x is 0 and only y is shifted.
    region->FillFromBitSets(rows.GetPtr(), rows.Size(), BObj::CPoint(0, firstRow));
    return region;
}

CMSERTreeBuilder::CMSERTreeBuilder(IImage* image, const CMSERBuilderParams& params) :
    delta(params.Delta), minArea(params.MinArea), levelStep(params.LevelStep)
{
    // LevelStep is tested first, so the remainder is never taken by 0. The rest makes Delta a
    // whole number of bands, at least one.
    BObjAssert(levelStep >= 1 && delta >= levelStep && delta % levelStep == 0);
    BObjAssert(image != nullptr);
    BObjAssert(image->GetKind() == IK_Gray);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    width = info->GetWidth();
    height = info->GetHeight();
    // Pixel indexes are ints.
    BObjAssert(static_cast<long long>(width) * height <= INT_MAX);
    // Rounded up so that gray 255 has a band: a step of 6 gives 261 / 6 = 43 bands, and 255 / 6 =
    // 42 is the last index.
    levelsCount = (255 + levelStep) / levelStep;
}

CMSERTreeBuilder::~CMSERTreeBuilder()
{
    destroyGrowingRegions();
}

// The list holds owning raw pointers. Slots emptied by a merge are null, which delete accepts.
void CMSERTreeBuilder::destroyGrowingRegions() noexcept
{
    for(CGrowingRegion*& region : growingRegions) {
        delete region;
        region = nullptr;
    }
    growingRegions.DeleteAll();
    spareRegions.clear();
}

CMSERTreeBuilder::CGrowingRegion* CMSERTreeBuilder::newGrowingRegion()
{
    if(spareRegions.empty()) {
        return new CGrowingRegion;
    }
    // The pointer is released before the slot is popped, or pop_back would destroy the object.
    CGrowingRegion* region = spareRegions.back().release();
    spareRegions.pop_back();
    return region;
}

// Empties the region for reuse and nulls the caller's slot; processLevelEnd relies on that null to
// drop the slot from the list.
void CMSERTreeBuilder::recycle(CGrowingRegion*& region) noexcept
{
    region->History.DeleteAll();
    region->Node.reset();
    spareRegions.emplace_back(region);
    region = nullptr;
}

CMSERTreeBuilder::CComponentState& CMSERTreeBuilder::stateAt(int root)
{
    const int index = stateOfRoot[root];
    BObjAssert(index >= 0);
    return states[index];
}

// A reused state still holds the scalar fields of its former component, so floodRun sets every
// field anew.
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

// One pass in raster order. Each band has at most one open run, which grows while its pixels are
// adjacent in the same row.
void CMSERTreeBuilder::SplitImageIntoLevels(IImage* image)
{
    BObjAssert(image != nullptr);
    levels = std::make_unique<CLevelRuns[]>(levelsCount);
    for(int k = 0; k < levelsCount; ++k) {
        levels[k].Width = width;
        levels[k].Height = height;
    }
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(image);
    int index = 0;
    for(int y = 0; y < height; ++y) {
        const BYTE* line = reader->GetLine(y);
        for(int x = 0; x < width; ++x, ++index) {
            CLevelRuns& band = levels[line[x] / levelStep];
            // The open run lies in the current row. Pixels 3, 4 and 7 of one band give the run 3
            // .. 5, closed when 7 arrives, and a new run from 7.
            if(index < band.RowEnd) {
                if(index != band.LastPixel + 1) {
                    band.CloseOpenRun();
                    band.RunBegin = index;
                    band.RunEnd = index + 1;
                } else {
                    ++band.RunEnd;
                }
            } else {
                if(band.RowEnd != -1) {
                    band.CloseOpenRun();
                }
                // The row end keeps rows apart: at width 10, pixel 10 follows pixel 9 by index but
                // starts the next row, so it must start a new run.
                band.RowEnd = (y + 1) * width;
                band.RunBegin = index;
                band.RunEnd = index + 1;
            }
            band.LastPixel = index;
        }
        reader->ReleaseLine(y);
    }
    // The last run of each band is still open, as nothing came after it. A band with RowEnd at -1
    // met no pixel and has no run to store.
    for(int k = 0; k < levelsCount; ++k) {
        if(levels[k].RowEnd != -1) {
            levels[k].CloseOpenRun();
        }
        levels[k].IsClosed = true;
    }
}

std::unique_ptr<CMserRegion> CMSERTreeBuilder::BuildTree()
{
    BObjAssert(levels != nullptr);
    const int pixelsCount = width * height;
    // An image of no pixels fails here.
    disjointSets.Reset(pixelsCount);
    states.clear();
    freeStates.clear();
    // Both arrays are indexed by pixel, and -1 means that the pixel is no component's root or
    // heads no group.
    stateOfRoot.assign(pixelsCount, -1);
    groupHead.assign(pixelsCount, -1);
    activeRoots = BObj::CDynamicBitSet();
    activeRoots.Grow((pixelsCount + 31) / 32);
    activeCount = 0;
    destroyGrowingRegions();

    // Bands must go upwards: a run joins only neighbours that are already flooded, so at a band
    // end the components hold exactly the pixels below that band's end.
    for(int k = 0; k < levelsCount; ++k) {
        CLevelRuns& band = levels[k];
        BObjAssert(band.IsClosed);
        const int level = k * levelStep;
        for(const CRegionAsPixelsSet::CRun& run : band.Runs) {
            floodRun(run.Begin, run.End, level);
        }
        processLevelEnd(level);
    }

    auto root = std::make_unique<CMserRegion>();
    for(CGrowingRegion* region : growingRegions) {
        BObjAssert(region->Node != nullptr);
        // Joints are dissolved on the way, so the root's children all have regions. A branch that
        // never had a stable snapshot leaves nothing.
        moveRegionNodes(region->Node.release(), *root);
    }
    destroyGrowingRegions();
    states.clear();
    freeStates.clear();
    stateOfRoot.clear();
    groupHead.clear();
    groupNext.clear();
    return root;
}

void CMSERTreeBuilder::addRunTo(CRegionAsPixelsSet& pixels, const CRegionAsPixelsSet::CRun& run)
{
    if(run.End - run.Begin == 1) {
        pixels.AddPixel(run.Begin);
    } else {
        pixels.AddRun(run.Begin, run.End);
    }
}

// Gives a set that only this state holds. Inline runs move into a new set; a set that a snapshot
// also holds is copied first, because a snapshot must keep the pixels of its own band end.
CMSERTreeBuilder::CRegionAsPixelsSet& CMSERTreeBuilder::writablePixels(CComponentState& state)
{
    if(state.Pixels == nullptr) {
        BObj::CPtr<CRegionAsPixelsSet> set(new CRegionAsPixelsSet(width, height));
        for(int i = 0; i < state.RunsCount; ++i) {
            addRunTo(*set, state.Runs[i]);
        }
        state.Pixels = std::move(set);
        state.RunsCount = 0;
    } else if(state.Pixels->RefCount() > 1) {
        BObj::CPtr<CRegionAsPixelsSet> copy(new CRegionAsPixelsSet(*state.Pixels));
        state.Pixels = std::move(copy);
    }
    return *state.Pixels;
}

// The first four runs stay inline. The fifth makes writablePixels move those four into a set, and
// then joins them there.
void CMSERTreeBuilder::addRun(CComponentState& state, int begin, int end)
{
    if(state.Pixels == nullptr && state.RunsCount < CComponentState::InlineRuns) {
        state.Runs[state.RunsCount++] = CRegionAsPixelsSet::CRun{begin, end};
    } else {
        addRunTo(writablePixels(state), CRegionAsPixelsSet::CRun{begin, end});
    }
}

// Looks the root up, then points every pixel on the path straight at it, which shortens later
// lookups. A value of 0 or more is a parent, so the second loop also stops at the root. The pixel
// must already be flooded.
int CMSERTreeBuilder::findRoot(int pixel)
{
    int* parents = disjointSets.GetParents();
    int root = pixel;
    while(parents[root] >= 0) {
        root = parents[root];
    }
    while(parents[pixel] >= 0) {
        const int next = parents[pixel];
        parents[pixel] = root;
        pixel = next;
    }
    return root;
}

// Adds a run to the forest and joins it with all flooded neighbours left, right, above and below.
// The first neighbour's component takes the run in; each further one is merged with the result.
void CMSERTreeBuilder::floodRun(int begin, int end, int level)
{
    int* parents = disjointSets.GetParents();
    // The run becomes a tree in one go, with its first pixel as the root of all the others; a rank
    // of 1 records that depth for later unions.
    parents[begin] = CDisjointSetUnion::RootMark;
    for(int i = begin + 1; i < end; ++i) {
        parents[i] = begin;
    }
    if(end - begin > 1) {
        disjointSets.SetRank(begin, 1);
    }
    const int y = begin / width;
    const int x = begin - y * width;
    const int lastX = x + (end - begin) - 1;

    // The root of whatever the run belongs to by now; it changes whenever a union picks the other
    // side.
    int current = begin;
    bool alone = true;
    const auto visit = [&](int neighbour) {
        if(parents[neighbour] == CDisjointSetUnion::NotMember) {
            return;
        }
        const int neighbourRoot = findRoot(neighbour);
        // The run may touch one component at several places, for instance above and below; only
        // the first contact joins them.
        if(neighbourRoot == current) {
            return;
        }
        const int survivor = disjointSets.Union(neighbourRoot, current);
        // Until its first contact the run has no state, so there is nothing to merge: its pixels
        // are added to the neighbour's state. After that both sides have a state, and one must be
        // given up.
        if(alone) {
            joinRunToComponent(begin, end, neighbourRoot, survivor);
            alone = false;
        } else {
            mergeComponents(survivor, survivor == neighbourRoot ? current : neighbourRoot);
        }
        current = survivor;
    };

    // At the row's edge the neighbouring index belongs to another row, or lies outside the image.
    if(x > 0) {
        visit(begin - 1);
    }
    if(lastX < width - 1) {
        visit(end);
    }
    // Two flooded pixels side by side were joined when the later one was
    // flooded, so along a row only the first of each flooded stretch needs
    // its root looked up.
    const auto visitRow = [&](int first, int last) {
        bool previousFlooded = false;
        for(int i = first; i < last; ++i) {
            const bool flooded = parents[i] != CDisjointSetUnion::NotMember;
            if(flooded && !previousFlooded) {
                visit(i);
            }
            previousFlooded = flooded;
        }
    };
    if(y > 0) {
        visitRow(begin - width, end - width);
    }
    if(y < height - 1) {
        visitRow(begin + width, end + width);
    }
    if(alone) {
        // A state is made only for a run that met no flooded pixel, which is the birth of a
        // component.
        const int index = newState();
        CComponentState& state = states[index];
        state.Level = level;
        state.Area = end - begin;
        state.Root = begin;
        state.Pixels.Release();
        state.Runs[0] = CRegionAsPixelsSet::CRun{begin, end};
        state.RunsCount = 1;
        stateOfRoot[begin] = index;
        activeRoots.Include(begin);
        ++activeCount;
    }
}

// The union may have made the run's first pixel the root. The state's index and the active mark
// then move to that pixel; otherwise both stay. The number of components does not change.
void CMSERTreeBuilder::joinRunToComponent(int runBegin, int runEnd, int componentRoot, int survivor)
{
    CComponentState& state = stateAt(componentRoot);
    addRun(state, runBegin, runEnd);
    state.Area += runEnd - runBegin;
    if(survivor == runBegin) {
        stateOfRoot[runBegin] = stateOfRoot[componentRoot];
        stateOfRoot[componentRoot] = -1;
        activeRoots.Exclude(componentRoot);
        activeRoots.Include(runBegin);
    }
}

void CMSERTreeBuilder::mergeComponents(int survivor, int absorbed)
{
    CComponentState& kept = stateAt(survivor);
    const int goneIndex = stateOfRoot[absorbed];
    BObjAssert(goneIndex >= 0);
    CComponentState& gone = states[goneIndex];
    // Up to four runs together stay inline, so joining specks needs no set.
    if(kept.Pixels == nullptr && gone.Pixels == nullptr
        && kept.RunsCount + gone.RunsCount <= CComponentState::InlineRuns) {
        for(int i = 0; i < gone.RunsCount; ++i) {
            kept.Runs[kept.RunsCount++] = gone.Runs[i];
        }
    } else {
        // The union is a set: appending the smaller to the larger gives the
        // same pixels at a fraction of the copying.
        if(gone.Pixels != nullptr && (kept.Pixels == nullptr || gone.Area > kept.Area)) {
            // The representation is swapped as a whole, so each side still has either a set or
            // inline runs. The areas stay where they are, and their sum is the same either way.
            kept.Pixels.Swap(gone.Pixels);
            std::swap(kept.Runs, gone.Runs);
            std::swap(kept.RunsCount, gone.RunsCount);
        }
        // If a snapshot shares the set it is copied here, before the append, and the history stays
        // as it was.
        CRegionAsPixelsSet& pixels = writablePixels(kept);
        if(gone.Pixels != nullptr) {
            pixels.Append(*gone.Pixels);
        } else {
            for(int i = 0; i < gone.RunsCount; ++i) {
                addRunTo(pixels, gone.Runs[i]);
            }
        }
    }
    kept.Area += gone.Area;
    // The freed state lets go of its set now; a set still held here would count as shared and be
    // copied for nothing.
    gone.Pixels.Release();
    gone.RunsCount = 0;
    stateOfRoot[absorbed] = -1;
    freeStates.push_back(goneIndex);
    activeRoots.Exclude(absorbed);
    --activeCount;
}

void CMSERTreeBuilder::processLevelEnd(int level)
{
    // Group the growing regions by the current root of their component:
    // prepending in descending order leaves every group in list order.
    const int regionsBefore = growingRegions.Size();
    groupNext.assign(regionsBefore, -1);
    // Regions 0, 2 and 5 of one component end up as the chain 0, 2, 5, which starts at groupHead
    // of their root.
    for(int i = regionsBefore - 1; i >= 0; --i) {
        const int root = findRootChecked(growingRegions[i]->History[0].Root);
        groupNext[i] = groupHead[root];
        groupHead[root] = i;
    }
    int visited = 0;
    for(int root = activeRoots.FindFirstElement(); root != -1; root = activeRoots.FindNextElement(root)) {
        ++visited;
        CComponentState& state = stateAt(root);
        // Every live component gets the new level, even if it did not grow: a plateau of equal
        // areas is what makes it stable.
        state.Level = level;
        state.Root = root;
        const int first = groupHead[root];
        // No growing region leads to this root, so the component was born in this band.
        if(first == -1) {
            std::unique_ptr<CGrowingRegion> fresh(newGrowingRegion());
            growingRegions.Add(fresh.get());
            CGrowingRegion* region = fresh.release();
            // The node may come after the history: the first snapshot never fills the window of at
            // least five, so no region node can be inserted yet.
            updateHistory(*region, state, true);
            region->Node = std::make_unique<CMserRegion>(nullptr, level, 0.0);
        } else if(groupNext[first] == -1) {
            updateHistory(*growingRegions[first], state, true);
        } else {
            mergeGrowingRegions(first, state, level);
        }
    }
    BObjAssert(visited == activeCount);
    // groupHead must be all -1 again for the next band. Each group keeps one region, its main one,
    // so going through the regions that remain reaches every head that was set.
    for(int i = 0; i < regionsBefore; ++i) {
        if(growingRegions[i] != nullptr) {
            groupHead[findRoot(growingRegions[i]->History[0].Root)] = -1;
        }
    }
    // Closes the gaps left by merged regions without changing the order, on which ties and the
    // order of nodes depend.
    int kept = 0;
    for(int i = 0; i < growingRegions.Size(); ++i) {
        if(growingRegions[i] != nullptr) {
            growingRegions[kept++] = growingRegions[i];
        }
    }
    growingRegions.SetSize(kept);
    BObjAssert(growingRegions.Size() == activeCount);
}

void CMSERTreeBuilder::mergeGrowingRegions(int firstMember, CComponentState& state, int level)
{
    // The main branch: the largest at the previous band end, the first on ties.
    int mainIndex = -1;
    int mainArea = -1;
    for(int index = firstMember; index != -1; index = groupNext[index]) {
        const int area = growingRegions[index]->History[0].Area;
        if(area > mainArea) {
            mainArea = area;
            mainIndex = index;
        }
    }
    BObjAssert(mainIndex != -1);
    for(int index = firstMember; index != -1; index = groupNext[index]) {
        // The branches that end here also get the merged snapshot: the jump in area lets them test
        // their older snapshots one last time. Only the main branch keeps the pixels.
        updateHistory(*growingRegions[index], state, index == mainIndex);
    }
    auto merged = std::make_unique<CMserRegion>(nullptr, level, 0.0);
    for(int index = firstMember; index != -1; index = groupNext[index]) {
        CGrowingRegion*& member = growingRegions[index];
        BObjAssert(member->Node != nullptr);
        if(index == mainIndex) {
            CMserRegion* node = member->Node.release();
            // The main branch stays whole below the new joint and is marked as MainChild, the path
            // insertRegionNode follows to older levels. The other branches lose their joints and
            // hand over only their region nodes.
            merged->AddFirstChild(node);
            merged->MainChild = node;
        } else {
            moveRegionNodes(member->Node.release(), *merged);
            recycle(member);
        }
    }
    growingRegions[mainIndex]->Node = std::move(merged);
}

int CMSERTreeBuilder::findRootChecked(int pixel)
{
    BObjAssert(disjointSets.GetParent(pixel) != CDisjointSetUnion::NotMember);
    return findRoot(pixel);
}

// Puts a snapshot at the front of the history and tests for a minimum once 2d + 3 snapshots are
// there. A node therefore appears d + 1 or d + 2 bands after the level it reports.
void CMSERTreeBuilder::updateHistory(CGrowingRegion& region, CComponentState& state, bool isMain)
{
    const int d = delta / levelStep;
    BObjAssert(d >= 1);
    const int n = 2 * d + 3;
    BObj::CFastArray<CComponentState, 7>& history = region.History;
    // Taken before the new snapshot goes in, so in the call that fills the window for the first
    // time it is still true.
    const bool firstFullWindow = history.Size() < n;
    if(history.Size() >= n) {
        history.SetSize(2 * d + 2);
    }
    CComponentState snapshot;
    snapshot.Level = state.Level;
    snapshot.Area = state.Area;
    snapshot.Root = state.Root;
    // A snapshot below MinArea pixels can never become a region node, so it
    // needs no pixels.
    if(isMain && state.Area >= minArea) {
        // Turns inline runs into a set, the only form CreateRegion can later use. The state and
        // the snapshot then share it until the state changes.
        writablePixels(state);
        snapshot.Pixels = state.Pixels;
    }
    history.InsertAt(std::move(snapshot), 0);
    if(history.Size() != n) {
        return;
    }
    // Growth over d bands to each side, per gray value and pixel: areas 130, 110 and 100 with a
    // Delta of 12 give 30 / (24 * 110), about 0.011. Components never shrink and lower indexes are
    // newer, so it is not negative. The 64-bit denominator keeps large areas from overflowing.
    const auto variation = [&](int i) {
        const long long denominator = 2LL * delta * history[i].Area;
        const double v = static_cast<double>(history[i - d].Area - history[i + d].Area)
            / static_cast<double>(denominator);
        BObjAssert(v >= 0);
        return v;
    };
    // These three positions use the window to its ends: variation(d) reads index 0 and variation(d
    // + 2) reads index 2d + 2.
    const double newer = variation(d);
    const double middle = variation(d + 1);
    const double older = variation(d + 2);
    int candidate = -1;
    double value = 0;
    // In the first full window the oldest value has nothing older to compare with, so being below
    // the middle is enough. Later only the middle is tested. With <= on the older side and < on
    // the newer, a plateau gives one node, at its newest snapshot.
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
    const CComponentState& chosen = history[candidate];
    // The set holds exactly Area pixels: a small candidate is dropped before
    // any region object is made for it.
    if(chosen.Area < minArea) {
        return;
    }
    // At this area only the newest snapshot of a branch that is ending lacks pixels, and the
    // candidate's index is at least 2.
    BObjAssert(chosen.Pixels != nullptr);
    BObj::CPtr<IRegion> pixels = chosen.Pixels->CreateRegion();
    if(pixels->GetArea() < minArea) {
        return;
    }
    insertRegionNode(region, std::make_unique<CMserRegion>(std::move(pixels), chosen.Level, value));
}

// Places a node by its level, which lies some bands back, so joints made since then must stay
// above it. Between joints of levels 96 and 60, a node of level 78 goes under the first and
// replaces the second.
void CMSERTreeBuilder::insertRegionNode(CGrowingRegion& region, std::unique_ptr<CMserRegion> node)
{
    BObjAssert(region.Node != nullptr);
    CMserRegion* top = region.Node.get();
    // A region on top comes from an earlier snapshot of this branch, so the new one encloses it
    // and becomes the new top.
    if(top->Region != nullptr) {
        node->AddFirstChild(region.Node.release());
        node->MainChild = top;
        region.Node = std::move(node);
        return;
    }
    CMserRegion* previous = nullptr;
    CMserRegion* stop = top;
    BObj::CHashTable<CMserRegion*> met;
    met.Add(stop);
    while(stop->Level > node->Level) {
        CMserRegion* next = stop->MainChild;
        // The chain cannot end here: the branch's first node is no newer than any snapshot, so the
        // loop stops there at the latest.
        BObjAssert(next != nullptr);
        BObjAssert(met.Add(next));
        previous = stop;
        stop = next;
        // A node with a region is older than the new one, whatever joints lie above it.
        if(stop->Region != nullptr) {
            break;
        }
    }
    CMserRegion* inserted = node.get();
    if(previous == nullptr) {
        // Gives up ownership without deleting: stop still points to the old top, and
        // moveRegionNodes below takes it over.
        region.Node.release();
        region.Node = std::move(node);
    } else {
        BObjAssert(stop->GetParent() == previous);
        // Inserted next to stop before stop is taken out, so the new node gets its place among the
        // siblings.
        previous->InsertChildAfter(node.release(), stop);
        stop->DetachFromParent();
        previous->MainChild = inserted;
    }
    moveRegionNodes(stop, *inserted);
}

// Moves a node with a region to the target together with its whole subtree. A node without one is
// dissolved: its children are moved in its place and it is deleted. Prepending sets the order of
// siblings, which the final list follows.
void CMSERTreeBuilder::moveRegionNodes(CMserRegion* node, CMserRegion& target)
{
    node->DetachFromParent();
    if(node->Region != nullptr) {
        target.AddFirstChild(node);
        return;
    }
    std::unique_ptr<CMserRegion> owned(node);
    // Each call detaches the child it is given, so the next first child is a new one and the loop
    // ends.
    while(CMserRegion* child = owned->GetFirstChild()) {
        BObjAssert(child->Region != nullptr || !child->HasChildren() || child == owned->MainChild);
        moveRegionNodes(child, target);
    }
}

void BuildRegions(IImage* image, const CMSERBuilderParams& params, BObj::CArray<BObj::CPtr<IRegion>>& regions)
{
    BObjAssert(image != nullptr);
    BObjAssert(image->GetKind() == IK_Gray);
    std::unique_ptr<CMserRegion> tree;
    {
        // The tree outlives the builder, whose working arrays are gone before pruning starts.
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
    // The root has no region and cannot be selected, so selection starts at each of its children.
    for(const CMserRegion* child = root->GetFirstChild(); child != nullptr; child = child->GetNext()) {
        CMSERTreePruner::SelectRegions(child, selected);
    }
    // Emptied only now, so a failure in the steps above leaves the caller's list as it was.
    regions.DeleteAll();
    for(const CMserRegion* node : selected) {
        // The selected nodes belong to the pruner and end with it; the list shares the region
        // objects, which live on.
        regions.Add(node->Region);
    }
}

} // namespace MserReference
