// The chunk files of the visual-words generator: one descriptors set in its
// own form. What loads must store and load again to the same set, and every
// descriptor must be of the set's kind and size.
#include "FuzzSupport.h"
#include "retrieval/DescriptorClusterization.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

// Ends the process instead of throwing, so a broken rule can't be mistaken for an input that was
// merely refused.
[[noreturn]] void Finding(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

// Measures a binary descriptor in bits and any other in floats, so a binary set of size 256 needs
// 256 bits in each descriptor. An empty set passes.
void CheckKinds(const Image::CDescriptorsSet& set)
{
    for(int i = 0; i < set.GetCount(); ++i) {
        const Image::IPointDescriptor& d = set.GetDescriptor(i);
        const int size = d.IsBinary() ? d.GetBitsCount() : d.GetFloatsCount();
        if(d.IsBinary() != set.IsBinary() || size != set.GetSize()) {
            Finding("a loaded chunk holds a descriptor of another kind or size");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The memory file takes its length as an int, so a larger size would not survive the cast
    // below.
    if(size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        BObj::CMemoryFile in(data, static_cast<int>(size));
        in.SetFileName(u"fuzz.dat");
        Image::CDescriptorsSet loaded;
        {
            BObj::CArchive archive(in, BObj::CArchive::Loading);
            loaded.Serialize(archive);
        }
        CheckKinds(loaded);
        BObj::CMemoryFile out;
        Image::CDescriptorsSet again;
        try {
            {
                // The inner scope destroys the storing archive before the bytes of the file are
                // taken.
                BObj::CArchive archive(out, BObj::CArchive::Storing);
                loaded.Serialize(archive);
            }
            BObj::CMemoryFile back(out.GetBuffer(), static_cast<int>(out.GetLength()));
            BObj::CArchive archive(back, BObj::CArchive::Loading);
            again.Serialize(archive);
        } catch(const BObj::CException&) {
            // Caught here because the bytes now come from the set itself: a refusal is a finding,
            // whereas one from the first load above leaves through the guard.
            Finding("a loaded chunk does not store and load again");
        }
        // Compares count, kind and size only; descriptor values are not compared.
        if(again.GetCount() != loaded.GetCount() || again.IsBinary() != loaded.IsBinary() ||
            again.GetSize() != loaded.GetSize()) {
            Finding("a reloaded chunk differs");
        }
    });
    return 0;
}
