// The TARF hash keys as a TARF retrieval index keeps them ("tarfHashKeys.dat":
// the object's own stored form). What loads must store the same bytes again
// and reload; for up to 4096 tables its keys of a few features whose points
// carry its own words must hold three 10-bit words, one key per table, with
// weights and stop answers in every table, and aux data within 60 bits that
// the matcher finds agreeing with itself.
#include "FuzzSupport.h"
#include "retrieval/TARFDescriptorsHashKeys.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using BObj::CPtr;
using Image::CTARFDescriptorsHashKeys;

constexpr int MaxUsedTables = 4096;
constexpr int FeaturesCount = 3;

[[noreturn]] void Finding(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

CPtr<CTARFDescriptorsHashKeys> Load(const void* data, int size)
{
    BObj::CMemoryFile in(data, size);
    in.SetFileName(u"tarfHashKeys.dat");
    BObj::CArchive archive(in, BObj::CArchive::Loading);
    CPtr<CTARFDescriptorsHashKeys> keys(new CTARFDescriptorsHashKeys);
    keys->Serialize(archive);
    return keys;
}

std::vector<BObj::BYTE> Stored(CTARFDescriptorsHashKeys& keys)
{
    BObj::CMemoryFile out;
    {
        BObj::CArchive archive(out, BObj::CArchive::Storing);
        keys.Serialize(archive);
    }
    return std::vector<BObj::BYTE>(out.GetBuffer(), out.GetBuffer() + out.GetLength());
}

// A word of the first pattern of the list, the n-th one (wrapping).
CFeaturePointWithDescriptor PointOf(const BObj::CArray<BObj::CPtr<const Image::IDescriptorsClustersPattern>>& patterns,
                                    int n, double x, double y)
{
    const BObj::CArray<Image::CDescriptorsCluster>& clusters = patterns[0]->GetClusters();
    CFeaturePointWithDescriptor point;
    point.Point.Position = {static_cast<float>(x), static_cast<float>(y)};
    point.Point.Angle = 0.5 * n;
    point.Point.Size = 3 + n;
    point.Descriptor = clusters[n % clusters.Size()].Centre;
    return point;
}

std::vector<uint64_t> UseKeys(CTARFDescriptorsHashKeys& keys)
{
    std::vector<uint64_t> all;
    const int tables = keys.GetIndexParams()->GetTablesCount();
    if(tables > MaxUsedTables) {
        return all;
    }
    Image::CAuxDataTarfMatcher& matcher = dynamic_cast<Image::CAuxDataTarfMatcher&>(*keys.GetAuxDataMatcher());
    keys.ClearCaches();
    for(int f = 0; f < FeaturesCount; ++f) {
        CTARFFeature feature;
        feature.CentralPoint = PointOf(keys.GetCentralPatterns(), f, 50, 60);
        feature.CentralPointIndex = f;
        feature.SupportRadius = 4 + f;
        feature.FirstNeighbour = PointOf(keys.GetNeighbourPatterns(), f, 55 + f, 61);
        feature.FirstNeighbourIndex = 2 * f;
        feature.SecondNeighbour = PointOf(keys.GetNeighbourPatterns(), f + 1, 47, 66 - f);
        feature.SecondNeighbourIndex = 2 * f + 1;
        Image::CLshHashKeys hashKeys;
        keys.CalculateHashKeys(feature, hashKeys);
        if(hashKeys.Keys.Size() != tables || hashKeys.Params != keys.GetIndexParams()) {
            Finding("the keys do not fit the object's tables");
        }
        for(int t = 0; t < tables; ++t) {
            const uint64_t key = hashKeys.Keys[t];
            if(key >> 30 != 0) {
                Finding("a key holds more than three words");
            }
            keys.SelectTable(t);
            // Any stored IDF is a weight; asking must not fail.
            static_cast<void>(keys.GetIdf(key));
            if(keys.IsStopKeyInTable(t, key) != keys.IsStopKey(key)) {
                Finding("the stop list answers differently");
            }
            all.push_back(key);
        }
        const int64_t aux = keys.CalculateAuxData(feature);
        if(static_cast<uint64_t>(aux) >> 60 != 0 || !matcher.AreMatching(aux, aux)) {
            Finding("aux data beyond 60 bits or not agreeing with itself");
        }
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        const CPtr<CTARFDescriptorsHashKeys> keys = Load(data, static_cast<int>(size));
        const std::vector<BObj::BYTE> stored = Stored(*keys);
        const std::vector<uint64_t> used = UseKeys(*keys);
        try {
            const CPtr<CTARFDescriptorsHashKeys> reloaded = Load(stored.data(), static_cast<int>(stored.size()));
            if(Stored(*reloaded) != stored || !reloaded->IsCompatible(keys.Ptr()) || UseKeys(*reloaded) != used) {
                Finding("the stored copy of loaded TARF hash keys differs");
            }
        } catch(const BObj::CException&) {
            Finding("the stored copy of loaded TARF hash keys does not load");
        }
    });
    return 0;
}
