// The connected areas of a black-and-white image: one top-to-bottom pass
// labels every run with its area, merging areas as they meet (the area of
// the leftmost touching run above survives); a second pass gathers each
// surviving area's runs into the lines of its region.
#include "toolset/BWImageHelper.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/ScopeExit.h"
#include <algorithm>
#include <climits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Image::BWImageHelper {

namespace {

// Running totals of one area. An area merged while a line is being labelled keeps its own totals
// until that line is done; AddLine then moves them to the final area.
class CConnectedArea {
public:
    virtual ~CConnectedArea() = default;
    // Called with every run the area receives.
    virtual void OnRunAdded(DWORD /*run*/) {}

    // Starts inverted, so that the first run's min and max replace all four sides.
    BObj::CRect Bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    CConnectedArea* MergedInto = nullptr;
    // Stops the totals from being absorbed twice when several runs of the line above carry this
    // area.
    bool Moved = false; // among the merged areas
    int RunCount = 0;
    int PixelCount = 0;
    // Sum, over the area's runs, of the columns each one shares with the runs directly above it.
    int VerticalContacts = 0;
    double CentroidX = 0.0;
    double CentroidY = 0.0;

    // Walks the chain of merges without shortening it; an area that was not merged returns itself.
    CConnectedArea* Final()
    {
        CConnectedArea* area = this;
        while(area->MergedInto != nullptr) {
            area = area->MergedInto;
        }
        return area;
    }
    void AddRun(DWORD run, int y, int contacts)
    {
        const int s = RunStart(run);
        const int e = RunEnd(run);
        Bounds.top = std::min(Bounds.top, y);
        Bounds.bottom = std::max(Bounds.bottom, y + 1);
        Bounds.left = std::min(Bounds.left, s);
        Bounds.right = std::max(Bounds.right, e);
        ++RunCount;
        const int length = e - s;
        const double total = PixelCount + length;
        // Mean weighted by pixels, with the run's middle taken by integer division. 4 pixels
        // centred at 4 and a run 4..6 give (4 * 4 + 5 * 2) / 6 = 4.33. PixelCount must still hold
        // the old count here, so it is raised only afterwards.
        CentroidX = (PixelCount * CentroidX + ((s + e) / 2) * static_cast<double>(length)) / total;
        CentroidY = (PixelCount * CentroidY + y * static_cast<double>(length)) / total;
        PixelCount += length;
        VerticalContacts += contacts;
        OnRunAdded(run);
    }
    // Adds up totals only: the caller links the areas, and OnRunAdded is not called for the runs
    // taken over.
    void Absorb(const CConnectedArea& other)
    {
        Bounds = BObj::CRect(std::min(Bounds.left, other.Bounds.left), std::min(Bounds.top, other.Bounds.top),
            std::max(Bounds.right, other.Bounds.right), std::max(Bounds.bottom, other.Bounds.bottom));
        RunCount += other.RunCount;
        const double total = static_cast<double>(PixelCount) + other.PixelCount;
        if(total > 0) {
            CentroidX = (PixelCount * CentroidX + other.PixelCount * other.CentroidX) / total;
            CentroidY = (PixelCount * CentroidY + other.PixelCount * other.CentroidY) / total;
        }
        PixelCount += other.PixelCount;
        VerticalContacts += other.VerticalContacts;
    }
};

// One word of a labelled line. A line's terminator is stored as an entry too, with a null area.
struct CAreaRun {
    DWORD Run = 0;
    CConnectedArea* Area = nullptr;
};

class CConnectedAreasBuilder {
public:
    CConnectedAreasBuilder(int wordCount, bool eightConnected) : eight(eightConnected)
    {
        // Sized once and not grown later, so the pointer from previousLine stays valid while put
        // writes the current line.
        labelled.resize(static_cast<std::size_t>(wordCount));
    }

    // Labels one line (its words checked by the caller).
    void AddLine(const DWORD* words, int y)
    {
        const std::size_t start = position;
        bool merges = false;
        std::size_t j = previousStart;
        for(; *words != RLETerminator; ++words) {
            const DWORD run = *words;
            const int s = RunStart(run);
            const int e = RunEnd(run);
            const CAreaRun* previous = previousLine();
            // Runs go from left to right, so a run above that ends before s cannot touch a later
            // run of this line either, and j need not go back.
            while(previous[j - previousStart].Run != RLETerminator && RunEnd(previous[j - previousStart].Run) < s) {
                ++j;
            }
            CConnectedArea* label = nullptr;
            int contacts = 0;
            for(std::size_t k = j; previous[k - previousStart].Run != RLETerminator; ++k) {
                const CAreaRun& above = previous[k - previousStart];
                const int as = RunStart(above.Run);
                const int ae = RunEnd(above.Run);
                if(eight ? as > e : as >= e) {
                    break;
                }
                // Run ends are exclusive. A run 5..8 above a run 8..10 meets it only at a corner:
                // with eight-connectivity 8 < 8 fails and they touch, otherwise 8 <= 8 skips it.
                if(eight ? ae < s : ae <= s) {
                    continue;
                }
                // Counts shared columns: 3..9 below 1..5 and 7..12 gives 2 + 2 = 4. A corner
                // contact adds 0.
                contacts += std::max(0, std::min(e, ae) - std::max(s, as));
                if(label == nullptr) {
                    label = above.Area;
                    continue;
                }
                // Either area may already have been merged by an earlier run of this line, so the
                // final ones are compared. Linking an area to itself would make Final loop
                // forever.
                CConnectedArea* kept = label->Final();
                CConnectedArea* joined = above.Area->Final();
                if(kept != joined) {
                    joined->MergedInto = kept;
                    merges = true;
                }
            }
            if(label == nullptr) {
                areas.push_back(std::make_unique<CConnectedArea>());
                label = areas.back().get();
                ++areaCount;
            }
            // The label may already be merged into another area. The run still reaches the
            // survivor, because totals are moved only after the whole line.
            label->AddRun(run, y, contacts);
            put(CAreaRun{run, label});
        }
        put(CAreaRun{RLETerminator, nullptr});
        if(merges) {
            // The next line must start from final areas. The loop stops before the terminator,
            // whose area is null.
            for(std::size_t i = start; i + 1 < position; ++i) {
                labelled[i].Area = labelled[i].Area->Final();
            }
            // Only areas of the line above can merge in this line, so scanning it finds all of
            // them. previousStart must not move on before this.
            const CAreaRun* previous = previousLine();
            for(std::size_t i = 0; previous[i].Run != RLETerminator; ++i) {
                CConnectedArea* area = previous[i].Area;
                if(area->MergedInto != nullptr && !area->Moved) {
                    // Goes straight to the end of the chain, so each merged area's totals are
                    // added there once and not passed on again.
                    area->Final()->Absorb(*area);
                    area->Moved = true;
                    --areaCount;
                    anyMerged = true;
                }
            }
        }
        previousStart = start;
        hasPreviousLine = true;
    }

    // Points every entry at its final area; returns the surviving areas in
    // the order of their creation.
    std::vector<CConnectedArea*> Finish()
    {
        // Lines labelled earlier may still point to areas that merged further down.
        if(anyMerged) {
            for(std::size_t i = 0; i < position; ++i) {
                if(labelled[i].Area != nullptr) {
                    labelled[i].Area = labelled[i].Area->Final();
                }
            }
        }
        std::vector<CConnectedArea*> survivors;
        for(const auto& area : areas) {
            if(area->MergedInto == nullptr) {
                survivors.push_back(area.get());
            }
        }
        // Each creation raised areaCount and each absorption lowered it, so it must match the
        // number of unmerged areas.
        if(static_cast<int>(survivors.size()) != areaCount) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        return survivors;
    }

    const std::vector<CAreaRun>& Labelled() const { return labelled; }
    std::size_t Position() const { return position; }

private:
    const bool eight;
    std::vector<std::unique_ptr<CConnectedArea>> areas;
    int areaCount = 0;
    bool anyMerged = false;
    std::vector<CAreaRun> labelled;
    std::size_t position = 0;
    std::size_t previousStart = 0;
    bool hasPreviousLine = false;
    // An empty line that stands in for the one above the first line, so AddLine needs no special
    // case.
    const CAreaRun before[1] = {CAreaRun{RLETerminator, nullptr}};

    const CAreaRun* previousLine() const { return hasPreviousLine ? labelled.data() + previousStart : before; }
    void put(const CAreaRun& entry)
    {
        if(position >= labelled.size()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        labelled[position++] = entry;
    }
};

// The lines of one region as they are gathered. Top is -1 until the first run, Bottom is one past
// the latest line with a run, and Words holds runs and line terminators in order.
struct CCollector {
    int Top = -1;
    int Bottom = -1;
    bool Active = false;
    std::vector<DWORD> Words;
};

// Labels every line of the black-and-white image; the builder then holds
// every run with its area.
std::unique_ptr<CConnectedAreasBuilder> labelAreas(IImage* image, bool eightConnected, int& wordCount)
{
    if(image == nullptr || image->GetKind() != IK_BlackWhite) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    wordCount = CalculateRLEWordCount(image);
    auto builder = std::make_unique<CConnectedAreasBuilder>(wordCount, eightConnected);
    BObj::CPtr<IRLEImageReader> reader;
    GetRLEImageReader(image, reader);
    for(int y = 0; y < height; ++y) {
        const DWORD* words = reader->GetLine(y);
        const BObj::CScopeExit releaseLine([&reader, y]() noexcept { reader->ReleaseLine(y); });
        // AddLine reads up to the terminator without a bound of its own, so the line is checked
        // first.
        if(CheckRLELine(words, MaxRLELineWords(width), 0, width) == 0) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        builder->AddLine(words, y);
    }
    return builder;
}

} // namespace

void FindConnectedAreas(IImage* image, BObj::CArray<BObj::CPtr<IRegion>>& result, BYTE connectivity)
{
    // 0 also joins runs that meet only at a corner; 1 requires a shared column.
    if(connectivity > 1) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    int wordCount = 0;
    const std::unique_ptr<CConnectedAreasBuilder> labelling = labelAreas(image, connectivity == 0, wordCount);
    CConnectedAreasBuilder& builder = *labelling;
    const int height = image->GetInfo()->GetHeight();
    // The builder owns these areas, so it has to stay alive as long as the pointers are used.
    const std::vector<CConnectedArea*> survivors = builder.Finish();

    std::unordered_map<const CConnectedArea*, std::size_t> indexOf;
    for(std::size_t i = 0; i < survivors.size(); ++i) {
        indexOf.emplace(survivors[i], i);
    }
    std::vector<CCollector> collectors(survivors.size());
    std::vector<std::size_t> active;
    const std::vector<CAreaRun>& labelled = builder.Labelled();
    std::size_t consumed = 0;
    for(int y = 0; y < height; ++y) {
        for(; labelled[consumed].Run != RLETerminator; ++consumed) {
            const auto found = indexOf.find(labelled[consumed].Area);
            if(found == indexOf.end()) {
                BObj::GenerateInternalError(__FILE__, __LINE__);
            }
            CCollector& collector = collectors[found->second];
            // A connected area has a run on every line from its top to its bottom, so it becomes
            // active once and does not come back after it has ended.
            if(!collector.Active && collector.Top < 0) {
                collector.Top = y;
                collector.Active = true;
                active.push_back(found->second);
            }
            collector.Bottom = y + 1;
            collector.Words.push_back(labelled[consumed].Run);
        }
        // Steps over the terminator of the line.
        ++consumed;
        std::size_t kept = 0;
        for(const std::size_t index : active) {
            CCollector& collector = collectors[index];
            if(collector.Bottom == y + 1) {
                collector.Words.push_back(RLETerminator);
                active[kept++] = index;
            } else {
                collector.Active = false;
            }
        }
        active.resize(kept);
    }
    // Both passes must cover exactly the words counted beforehand, terminators included.
    if(consumed != static_cast<std::size_t>(wordCount) || consumed != builder.Position()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    std::vector<BObj::CPtr<IRegion>> regions;
    regions.reserve(collectors.size());
    for(const CCollector& collector : collectors) {
        const BObj::CPtr<BObj::IObject> object = BObj::DoCreateObject(u"Image.Region");
        IRegion* region = dynamic_cast<IRegion*>(object.Ptr());
        if(region == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        region->FillFromRuns(collector.Words.data(), collector.Bottom - collector.Top, BObj::CPoint(0, collector.Top));
        regions.emplace_back(region);
    }
    // The caller's old regions are dropped only now, when all the new ones have been built.
    result.DeleteAll();
    for(const BObj::CPtr<IRegion>& region : regions) {
        result.Add(region);
    }
}

void SummarizeConnectedAreas(IImage* image, std::vector<CConnectedAreaSummary>& result)
{
    int wordCount = 0;
    // Uses eight-connectivity. The totals were gathered during labelling, so no second pass over
    // the runs is needed.
    const std::unique_ptr<CConnectedAreasBuilder> builder = labelAreas(image, true, wordCount);
    const std::vector<CConnectedArea*> survivors = builder->Finish();
    result.clear();
    result.reserve(survivors.size());
    for(const CConnectedArea* area : survivors) {
        result.push_back(CConnectedAreaSummary{area->Bounds, area->PixelCount, area->CentroidX, area->CentroidY});
    }
}

} // namespace Image::BWImageHelper
