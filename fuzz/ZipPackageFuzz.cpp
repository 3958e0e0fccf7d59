// Zip packages: opens the bytes as a zip archive and reads its entries, then
// adds them as a package of the model data locator (which reads the
// package's own index) and looks every entry up through the locator.
#include "FuzzSupport.h"
#include "modelstore/ModelDataLocator.h"
#include "zlib/ZipArchive.h"
#include "brioobj/File.h"
#include <memory>

namespace {

constexpr std::size_t MaxEntries = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const BObj::CUnicodeString path = Fuzz::Utf16Path(Fuzz::WriteScratchFile("package.zip", data, size));
    const BObj::CUnicodeString folder = Fuzz::Utf16Path(Fuzz::ScratchFolder());
    Fuzz::RunGuarded([&] {
        std::vector<BObj::CUnicodeString> names;
        {
            Zlib::CZipArchive archive;
            archive.Open(path, BObj::CFile::ReadFlags);
            names = archive.GetContents();
            if(names.size() > MaxEntries) {
                names.resize(MaxEntries);
            }
            for(const BObj::CUnicodeString& name : names) {
                if(const std::unique_ptr<BObj::CBaseFile> entry = archive.OpenFile(name)) {
                    Fuzz::RunGuarded([&] { Fuzz::ReadSome(*entry); });
                }
            }
        }
        const BObj::CPtr<Zentrope::CModelDataLocator> locator = new Zentrope::CModelDataLocator;
        locator->AddPackage(path, folder);
        for(const BObj::CUnicodeString& name : names) {
            Fuzz::RunGuarded([&] {
                if(const auto location = locator->Locate(name)) {
                    Fuzz::ReadSome(*location->GetFile());
                }
            });
        }
    });
    return 0;
}
