// A descriptor clusters pattern read as a ".icp" file holds it: one object
// stored by class name, cast to the pattern interface as the patterns
// manager does. What loads must store and load again; its stop list is
// asked for every word, and a visual-words assigner over its centres must
// find every centre (among the first ones) at distance 0, by both searches.
#include "FuzzSupport.h"
#include "features/PointDescriptor.h"
#include "retrieval/DescriptorsClustersPattern.h"
#include "retrieval/VisualWordsAssigner.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <algorithm>
#include <climits>

namespace {

// The queries taken from the pattern's own centres.
constexpr int MaxQueries = 16;

[[noreturn]] void Finding(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

double Distance(const Image::IPointDescriptor& a, const Image::IPointDescriptor& b)
{
    return a.IsBinary() ? Image::CalcHammingDistance(a, b) : Image::CalcSquaredL2Distance(a, b);
}

void UseWords(const Image::IDescriptorsClustersPattern& pattern)
{
    const BObj::CArray<Image::CDescriptorsCluster>& clusters = pattern.GetClusters();
    int stopped = 0;
    for(int i = 0; i < clusters.Size(); ++i) {
        stopped += pattern.IsInStopList(i) ? 1 : 0;
    }
    if(stopped != std::min(pattern.GetStopListSize(), clusters.Size())) {
        Finding("the stop list does not hold its first words");
    }
    const Image::IPointDescriptor& first = *clusters[0].Centre;
    const int size = first.IsBinary() ? first.GetBitsCount() : first.GetFloatsCount();
    const bool levels = size == (first.IsBinary() ? Image::CVisualWordsAssigner::LevelsBinaryBits
                                                  : Image::CVisualWordsAssigner::LevelsFloatValues);
    Image::CVisualWordsAssigner assigner;
    assigner.InitializeFromPattern(pattern, levels);
    BObj::CArray<int> nearest;
    for(int i = 0; i < std::min(clusters.Size(), MaxQueries); ++i) {
        const Image::IPointDescriptor& query = *clusters[i].Centre;
        const int word = assigner.FindNearestWord(query);
        if(word < 0 || word > i || Distance(query, *clusters[word].Centre) != 0) {
            Finding("a centre is not its own nearest word");
        }
        if(levels) {
            // Through the levels another word at distance 0 may come first
            // (distinct float centres whose squared distance underflows).
            assigner.FindNearestWords(query, nearest, 0.0, 2);
            const int byLsh = assigner.FindNearestWordByLsh(query);
            if(nearest.IsEmpty() || Distance(query, *clusters[nearest[0]].Centre) != 0 ||
                Distance(query, *clusters[byLsh].Centre) != 0) {
                Finding("the searches with levels miss a centre");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::UseStoredObject<Image::IDescriptorsClustersPattern>(data, size, u"fuzz.icp",
                                                              [](Image::IDescriptorsClustersPattern& pattern) {
                                                                  Fuzz::CheckStoresAndReloads(pattern);
                                                                  UseWords(pattern);
                                                              });
    return 0;
}
