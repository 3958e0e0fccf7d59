// The identity-card classifier's two stored forms. The first byte selects:
// even, the class centres of a network of (byte / 2 + 1) features; odd, the
// feature-sample store. What loads is stored, loaded again and must store
// the same bytes; every loaded centre is measured against a vector of its size.
#include "FuzzSupport.h"
#include "iddocs/IDCardsClassifier.h"
#include "iddocs/TarfCardClassification.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Runs the callback on a storing archive over memory and returns the bytes. The archive ends
// before the buffer is copied, since nothing here flushes it explicitly.
std::vector<BObj::BYTE> stored(const std::function<void(BObj::CArchive&)>& store)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        store(archive);
    }
    return std::vector<BObj::BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// The file and archive live only for this call, so the callback must move its result into the
// caller's variables. Errors pass through to RunGuarded, and bytes that `read` leaves unread are
// not looked at.
void load(const BObj::BYTE* data, std::size_t size, const std::function<void(BObj::CArchive&)>& read)
{
    BObj::CMemoryFile file(data, static_cast<int>(size));
    file.SetFileName(u"fuzz.cards");
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    read(archive);
}

void checkCenters(const std::uint8_t* data, std::size_t size, int featuresSize)
{
    std::vector<VexML::CClusterCenter> centers;
    load(data, size, [&](BObj::CArchive& a) { centers = Image::LoadCardClassCenters(a, featuresSize); });
    // Same length as the network's features, and not a zero vector, so its own norm in the cosine
    // is never zero.
    const VexML::CFloatVector ones(featuresSize, 1.0f);
    for(const VexML::CClusterCenter& center : centers) {
        // The distance is dropped: the call is there to run the calculation on loaded values.
        VexML::CalcDistance(center, ones, VexML::DF_Cosine);
    }
    const std::vector<BObj::BYTE> bytes = stored([&](BObj::CArchive& a) { Image::StoreCardClassCenters(a, centers); });
    std::vector<VexML::CClusterCenter> reloaded;
    load(bytes.data(), bytes.size(),
         [&](BObj::CArchive& a) { reloaded = Image::LoadCardClassCenters(a, featuresSize); });
    // Compares two stored forms rather than the input, so an input that loads but is written back
    // differently is not reported.
    if(stored([&](BObj::CArchive& a) { Image::StoreCardClassCenters(a, reloaded); }) != bytes) {
        std::abort();
    }
}

void checkSamples(const std::uint8_t* data, std::size_t size)
{
    Image::CIdentityDocumentsTARFClassifier store;
    load(data, size, [&](BObj::CArchive& a) { store.Serialize(a); });
    const std::vector<BObj::BYTE> bytes = stored([&](BObj::CArchive& a) { store.Serialize(a); });
    Image::CIdentityDocumentsTARFClassifier reloaded;
    load(bytes.data(), bytes.size(), [&](BObj::CArchive& a) { reloaded.Serialize(a); });
    // Equal counts are checked first; the reloaded store is serialized again only when they match.
    if(reloaded.GetSamplesCount() != store.GetSamplesCount() ||
       stored([&](BObj::CArchive& a) { reloaded.Serialize(a); }) != bytes) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The selector byte must exist before it is read, and the upper limit keeps the int cast in
    // `load` in range.
    if(size < 1 || size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        if(data[0] % 2 == 0) {
            // An even byte gives 1 to 128 features: 0 gives 1, 6 gives 4 and 254 gives 128, so the
            // size passed on is always positive.
            checkCenters(data + 1, size - 1, data[0] / 2 + 1);
        } else {
            checkSamples(data + 1, size - 1);
        }
    });
    return 0;
}
