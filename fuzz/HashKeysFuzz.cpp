// Descriptor hash keys for LSH as index files hold them: the first byte
// picks the binary (even) or float (odd) kind, the rest is the object's own
// stored form. What loads must store the same bytes again and reload with
// the same keys; its keys of a few descriptors of its size must stay within
// the key bits and find their descriptors again in an in-memory index made
// from its parameters, as the visual-words assigner uses them.
#include "FuzzSupport.h"
#include "features/PointDescriptor.h"
#include "lsh/InvertedLshMatchIndexWithHashTables.h"
#include "retrieval/BinaryDescriptorsHashKeys.h"
#include "retrieval/DescriptorsHashKeys.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using BObj::CPtr;

// Descriptors larger than this are not made: the harness's own data stays small.
constexpr int MaxDescriptorSize = 1 << 16;
constexpr int DescriptorsCount = 3;

[[noreturn]] void Finding(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

template<class THashKeys>
CPtr<THashKeys> Load(const void* data, int size)
{
    BObj::CMemoryFile in(data, size);
    in.SetFileName(u"fuzz.keys");
    BObj::CArchive archive(in, BObj::CArchive::Loading);
    CPtr<THashKeys> hashKeys(new THashKeys);
    hashKeys->Serialize(archive);
    return hashKeys;
}

std::vector<BObj::BYTE> Stored(Image::IDescriptorsHashKeysForLSH& hashKeys)
{
    BObj::CMemoryFile out;
    {
        BObj::CArchive archive(out, BObj::CArchive::Storing);
        hashKeys.Serialize(archive);
    }
    return std::vector<BObj::BYTE>(out.GetBuffer(), out.GetBuffer() + out.GetLength());
}

CPtr<Image::IPointDescriptor> Descriptor(bool binary, int size, int seed)
{
    const CPtr<Image::CPointDescriptor> descriptor(new Image::CPointDescriptor);
    if(binary) {
        std::vector<BObj::BYTE> bytes(static_cast<std::size_t>((size + 7) / 8));
        for(std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<BObj::BYTE>(i * 37 + static_cast<std::size_t>(seed) * 101 + 5);
        }
        descriptor->SetBinary(bytes.data(), static_cast<int>(bytes.size()), size);
    } else {
        std::vector<float> values(static_cast<std::size_t>(size));
        for(int i = 0; i < size; ++i) {
            values[static_cast<std::size_t>(i)] = static_cast<float>((i * 7 + seed * 13) % 11) - 5.0f;
        }
        descriptor->SetFloat(values.data(), size);
    }
    return descriptor;
}

// The keys of a few descriptors, each checked against the key width and
// found again in an index over all of them.
std::vector<uint64_t> UseKeys(const Image::IDescriptorsHashKeysForLSH& hashKeys, bool binary, int size)
{
    std::vector<uint64_t> all;
    if(size < 1 || size > MaxDescriptorSize) {
        return all;
    }
    const CPtr<Image::IInvertedLshMatchIndexParams> params = hashKeys.GetIndexParams();
    const int keyBits = params->GetKeyBits();
    const uint64_t mask = keyBits == 64 ? ~uint64_t{0} : (uint64_t{1} << keyBits) - 1;
    Image::CInvertedLshMatchIndexWithHashTables index;
    index.Create(params.Ptr(), BObj::CUnicodeString());
    BObj::CArray<Image::CInvertedLshIndexItem> items;
    std::vector<BObj::CArray<uint64_t>> queries;
    for(int d = 0; d < DescriptorsCount; ++d) {
        Image::CLshHashKeys keys;
        if(hashKeys.CalculateHashKeys(*Descriptor(binary, size, d), keys) != params->GetTablesCount() ||
           keys.Keys.Size() != params->GetTablesCount() || keys.Params != params) {
            Finding("the keys do not fit the object's parameters");
        }
        for(const uint64_t key : keys.Keys) {
            if((key & ~mask) != 0) {
                Finding("a key has bits beyond the key bits");
            }
            all.push_back(key);
        }
        items.Add(Image::CInvertedLshIndexItem{d, 0, keys.Keys, nullptr});
        queries.push_back(keys.Keys);
    }
    index.Add(items, nullptr);
    for(int d = 0; d < DescriptorsCount; ++d) {
        BObj::CArray<int64_t> ids;
        index.FindCandidates(queries[static_cast<std::size_t>(d)], ids);
        if(!ids.Has(d)) {
            Finding("a descriptor is not found under its own keys");
        }
    }
    return all;
}

template<class THashKeys>
int SizeOf(const THashKeys& hashKeys);

template<>
int SizeOf(const Image::CBinaryDescriptorsHashKeys& hashKeys)
{
    return hashKeys.GetDescriptorBits();
}

template<>
int SizeOf(const Image::CDescriptorsHashKeys& hashKeys)
{
    return hashKeys.GetDimension();
}

template<class THashKeys>
void Check(const void* data, int size, bool binary)
{
    const CPtr<THashKeys> hashKeys = Load<THashKeys>(data, size);
    const std::vector<BObj::BYTE> stored = Stored(*hashKeys);
    const std::vector<uint64_t> keys = UseKeys(*hashKeys, binary, SizeOf(*hashKeys));
    try {
        const CPtr<THashKeys> reloaded = Load<THashKeys>(stored.data(), static_cast<int>(stored.size()));
        if(Stored(*reloaded) != stored || UseKeys(*reloaded, binary, SizeOf(*reloaded)) != keys) {
            Finding("the stored copy of loaded hash keys differs");
        }
    } catch(const BObj::CException&) {
        Finding("the stored copy of loaded hash keys does not load");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size < 1 || size > INT_MAX) {
        return 0;
    }
    const bool binary = data[0] % 2 == 0;
    Fuzz::RunGuarded([&] {
        if(binary) {
            Check<Image::CBinaryDescriptorsHashKeys>(data + 1, static_cast<int>(size - 1), true);
        } else {
            Check<Image::CDescriptorsHashKeys>(data + 1, static_cast<int>(size - 1), false);
        }
    });
    return 0;
}
