// The manifest of an index folder ("indexManifest.dat") read by the check
// every index's Open makes: the bytes are the manifest beside two fixed
// files it may record. The check must end with a verdict or with bad data
// (ERR_BAD_ARCHIVE), never an internal error, a crash or more memory than
// the manifest's bytes can justify.
#include "FuzzSupport.h"
#include "retrieval/IndexFolderManifest.h"
#include <climits>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    const std::string folder = Fuzz::WriteScratchFolder("index-manifest", data, size, {"indexManifest.dat"});
    std::ofstream(folder + "/first.dat", std::ios::binary) << "first file";
    std::ofstream(folder + "/second.dat", std::ios::binary) << "the second file";
    Fuzz::RunGuarded([&] {
        static_cast<void>(Image::CheckIndexManifest(Fuzz::Utf16Path(folder), u"kind", {u"first.dat", u"second.dat"}));
    });
    return 0;
}
