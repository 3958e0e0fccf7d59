// The state archive of the on-disk LSH index ("aux_inv.dat", either form):
// what loads must hold only names the index may put into SQL text, and must
// store and load again unchanged.
#include "FuzzSupport.h"
#include "lsh/InvertedLshIndexState.h"
#include "brioobj/MemoryFile.h"
#include <climits>

namespace {

// Loads the bytes as an index state, checks the table and index names in it, stores the state and
// loads the result again. Both loads go through Load, and the buffer the store filled feeds the
// second one. A refused name, a changed field or a second load that throws aborts the process,
// which a fuzzer records as a crash.
Image::CInvertedLshIndexState Load(const std::uint8_t* data, int size)
{
    BObj::CMemoryFile in(data, size);
    in.SetFileName(u"aux_inv.dat");
    return Image::LoadInvertedLshIndexState(in);
}

bool AreEqual(const Image::CInvertedLshIndexState& a, const Image::CInvertedLshIndexState& b)
{
    return a.TableNames == b.TableNames && a.IndexNames == b.IndexNames && a.IsSorted == b.IsSorted &&
           a.ItemsCount == b.ItemsCount;
}

void CheckNames(const BObj::CArray<BObj::CUnicodeString>& names)
{
    for(const BObj::CUnicodeString& name : names) {
        if(!Image::IsLshTableName(name)) {
            std::fprintf(stderr, "a loaded state holds a name that is no table name\n");
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        const Image::CInvertedLshIndexState state = Load(data, static_cast<int>(size));
        CheckNames(state.TableNames);
        CheckNames(state.IndexNames);
        BObj::CMemoryFile out;
        Image::StoreInvertedLshIndexState(out, state);
        // An exception of the first load just leaves the lambda, because arbitrary bytes may be
        // refused; here it aborts, because these bytes were written by the store itself.
        try {
            if(!AreEqual(Load(out.GetBuffer(), static_cast<int>(out.GetLength())), state)) {
                std::fprintf(stderr, "a stored state loads back different\n");
                std::abort();
            }
        } catch(const BObj::CException&) {
            std::fprintf(stderr, "a loaded state does not store and load again\n");
            std::abort();
        }
    });
    return 0;
}
