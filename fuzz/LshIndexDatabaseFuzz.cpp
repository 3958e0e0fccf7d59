// The database of the on-disk LSH index ("inverted_lsh_index.dat") opened
// through the index with a state archive of two key tables and at most 64
// items. First byte: bit 0 the tables are sorted (else the state names the
// unsorted tables), the rest is the database file. A database that opens is
// searched as the retrieval index does it (indexed first when not sorted),
// and every pair read; one that does not must be refused as bad data.
#include "FuzzSupport.h"
#include "lsh/InvertedLshIndexState.h"
#include "lsh/InvertedLshMatchIndexWithBTrees.h"
#include "brioobj/Ptr.h"
#include "brioobj/Trace.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int TablesCount = 2;
// Few rows per table, so that the pairs of one key stay few.
constexpr int64_t ItemsCount = 64;

class CAuxWithinOne : public Image::IAuxDataMatcherForInvertedLshIndex {
public:
    bool AreMatching(const int64_t& first, const int64_t& second) override
    {
        return first - second <= 1 && second - first <= 1;
    }
};

Image::CInvertedLshIndexState StateOf(bool sorted)
{
    Image::CInvertedLshIndexState state;
    for(int t = 0; t < TablesCount; t++) {
        state.TableNames.Add(BObj::Sprintf(sorted ? u"Sorted_InvertedTable_%d" : u"InvertedTable_%d", t));
        state.IndexNames.Add(BObj::Sprintf(u"InvertedIndex_%d", t));
    }
    state.IsSorted = sorted;
    state.ItemsCount = ItemsCount;
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size < 1 || size > INT_MAX) {
        return 0;
    }
    const bool sorted = (data[0] & 1) != 0;
    const std::string folder = Fuzz::WriteScratchFolder("lsh-index", data + 1, size - 1, {"inverted_lsh_index.dat"});
    Image::WriteInvertedLshIndexState(Fuzz::Utf16Path(folder + "/aux_inv.dat"), StateOf(sorted));
    Fuzz::RunGuarded([&] {
        BObj::CPtr<Image::IInvertedLshMatchIndexParams> params(
            new Image::CInvertedLshMatchIndexParams(TablesCount, 32, 32));
        BObj::CPtr<Image::CInvertedLSHMatchIndexWithBTrees> index(new Image::CInvertedLSHMatchIndexWithBTrees());
        if(!index->Open(params.Ptr(), Fuzz::Utf16Path(folder))) {
            std::fprintf(stderr, "a folder with both files does not open\n");
            std::abort();
        }
        if(!index->AreTablesSorted() && !index->IsIndexBuilt()) {
            index->BuildIndex(nullptr);
        }
        BObj::CPtr<CAuxWithinOne> matcher(new CAuxWithinOne());
        const BObj::CPtr<Image::IMatchedItemsPairs> pairs = index->MatchAllPairs(matcher.Ptr(), nullptr, nullptr);
        for(auto pair = pairs->GetNextPair(); pair.ThisItemId != -1 || pair.OtherItemId != -1;
            pair = pairs->GetNextPair()) {
        }
        index->Close();
    });
    return 0;
}
