// Archives of any registered class: loads one polymorphic object, stores
// what loaded and loads that again, which must succeed.
#include "FuzzSupport.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <climits>

namespace {

BObj::CPtr<BObj::IObject> Load(BObj::CMemoryFile& file)
{
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    return archive.ReadObject();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        BObj::CMemoryFile in(data, static_cast<int>(size));
        in.SetFileName(u"fuzz.archive");
        const BObj::CPtr<BObj::IObject> object = Load(in);
        if(object == nullptr) {
            return;
        }
        Fuzz::CheckStoresAndReloads(*object);
    });
    return 0;
}
