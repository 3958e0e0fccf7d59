// The geometric-hash search index as the retrieval index on geometric hashes
// keeps it ("geometricHashKeys.dat": the object's own stored form). What
// loads must store and reload to the same bytes; an initialised index is
// then searched against itself: every pair has matched points and a score
// in (0, 1], and the reloaded copy gives the same pairs.
#include "FuzzSupport.h"
#include "retrieval/GeometricHashSearchIndex.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

namespace {

using BObj::CPtr;
using Image::CGeometricHashSearchIndex;

[[noreturn]] void Finding(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

CPtr<CGeometricHashSearchIndex> Load(const void* data, int size)
{
    BObj::CMemoryFile in(data, size);
    in.SetFileName(u"geometricHashKeys.dat");
    BObj::CArchive archive(in, BObj::CArchive::Loading);
    CPtr<CGeometricHashSearchIndex> index(new CGeometricHashSearchIndex);
    index->Serialize(archive);
    return index;
}

std::vector<BObj::BYTE> Stored(CGeometricHashSearchIndex& index)
{
    BObj::CMemoryFile out;
    {
        BObj::CArchive archive(out, BObj::CArchive::Storing);
        index.Serialize(archive);
    }
    return std::vector<BObj::BYTE>(out.GetBuffer(), out.GetBuffer() + out.GetLength());
}

// The pairs of the index with itself (none before it is initialised).
using TAnswers = std::vector<std::tuple<unsigned, unsigned, int, double>>;

TAnswers Answers(const CGeometricHashSearchIndex& index)
{
    TAnswers answers;
    if(!index.IsInitialized()) {
        return answers;
    }
    BObj::CPtr<Image::IMatchedImagesPairs> pairs;
    index.FindSimilarPairs(pairs, const_cast<CGeometricHashSearchIndex*>(&index), nullptr);
    for(auto pair = pairs->GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu; pair = pairs->GetNextImagesPair()) {
        answers.emplace_back(pair.OtherImageId, pair.ThisImageId, pair.InliersCount, pair.Score);
    }
    return answers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        const CPtr<CGeometricHashSearchIndex> index = Load(data, static_cast<int>(size));
        const std::vector<BObj::BYTE> stored = Stored(*index);
        TAnswers answers;
        try {
            const CPtr<CGeometricHashSearchIndex> reloaded = Load(stored.data(), static_cast<int>(stored.size()));
            if(Stored(*reloaded) != stored) {
                Finding("the stored copy of a loaded geometric-hash index differs");
            }
            answers = Answers(*index);
            if(Answers(*reloaded) != answers) {
                Finding("the stored copy of a loaded geometric-hash index answers differently");
            }
        } catch(const BObj::CCheckError&) {
            Finding("the stored copy of a loaded geometric-hash index does not load");
        }
        for(const auto& [query, found, matched, score] : answers) {
            if(matched <= 0 || score <= 0.0 || score > 1.0) {
                Finding("a pair of a geometric-hash index without matched points");
            }
        }
    });
    return 0;
}
