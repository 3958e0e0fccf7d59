// Package index files: adds the bytes as an index package of the model
// data locator (redirects, fallbacks, string blobs, tags, listed packages)
// and looks up every name the index mentions.
#include "FuzzSupport.h"
#include "modelstore/ModelDataLocator.h"

namespace {

using BObj::CUnicodeString;
using Zentrope::CModelDataLocator;

void AddNames(const CModelDataLocator::TNameMap& map, std::vector<CUnicodeString>& names)
{
    for(const auto& entry : map) {
        names.push_back(entry.Key);
        names.push_back(entry.Value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CUnicodeString path = Fuzz::Utf16Path(Fuzz::WriteScratchFile("package.index", data, size));
    const CUnicodeString folder = Fuzz::Utf16Path(Fuzz::ScratchFolder());
    Fuzz::RunGuarded([&] {
        const BObj::CPtr<CModelDataLocator> locator = new CModelDataLocator;
        locator->AddPackage(path, folder);
        std::vector<CUnicodeString> names{u"model.cnnmodel", u"data.bin"};
        AddNames(locator->Redirects(), names);
        AddNames(locator->Fallbacks(), names);
        for(int i = 0; i < locator->PackagesCount(); ++i) {
            AddNames(locator->GetPackage(i).StringBlobs(), names);
        }
        for(const CUnicodeString& name : names) {
            Fuzz::RunGuarded([&] {
                locator->GetTags(name);
                if(const auto location = locator->Locate(name)) {
                    Fuzz::ReadSome(*location->GetFile());
                }
            });
        }
    });
    return 0;
}
