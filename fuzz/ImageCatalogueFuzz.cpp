// The two catalogue files of an image-retrieval index folder, loaded as an
// index opens them. Input: a selector byte (bit 0: the reader of version 1,
// else of version 0), the string-id file's length (2 bytes, little-endian,
// cut to what follows), the string-id file, then the identity file. What
// loads must answer its queries consistently (indices ascending, every
// string id there, duplicates catalogued and mutual), and store and reload
// to the same bytes.
#include "FuzzSupport.h"
#include "retrieval/ImageCatalogue.h"
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using BObj::CArray;
using Image::CImageCatalogue;
using Image::CImageCatalogueFiles;

[[noreturn]] void Finding(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

std::string FileContent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool GetDuplicatesIfAny(const CImageCatalogue& catalogue, int imageIndex, CArray<int>& duplicates)
{
    // An image catalogued without an identity has no duplicates to ask for.
    try {
        catalogue.GetDuplicates(imageIndex, duplicates);
        return true;
    } catch(const BObj::CInternalError&) {
        return false;
    }
}

void CheckQueries(const CImageCatalogue& catalogue)
{
    CArray<int> indices;
    catalogue.GetImageIndices(indices);
    if(indices.Size() != catalogue.GetImagesCount() || !std::is_sorted(indices.begin(), indices.end()) ||
       std::adjacent_find(indices.begin(), indices.end()) != indices.end()) {
        Finding("the image indices are not every index once, ascending");
    }
    if(catalogue.GetUniqueImagesCount() > catalogue.GetImagesCount()) {
        Finding("more identities than images");
    }
    CArray<int> duplicates;
    CArray<int> back;
    for(const int index : indices) {
        static_cast<void>(catalogue.GetImageStringId(index));
        if(!GetDuplicatesIfAny(catalogue, index, duplicates)) {
            continue;
        }
        for(const int duplicate : duplicates) {
            if(duplicate == index || !catalogue.Has(duplicate) || !GetDuplicatesIfAny(catalogue, duplicate, back) ||
               !back.Has(index)) {
                Finding("duplicates that are not catalogued or not mutual");
            }
        }
    }
}

// Stores the catalogue in the scratch folder's "stored" folder; the two
// files' bytes, one after the other.
std::string StoreAndRead(const CImageCatalogue& catalogue, const CImageCatalogueFiles& files)
{
    const std::string folder = Fuzz::ScratchFolder() + "/stored";
    std::filesystem::create_directories(folder);
    catalogue.Store(Fuzz::Utf16Path(folder), files);
    return FileContent(folder + "/" + BObj::Utf16ToUtf8(files.StringIdsFileName)) + "|" +
           FileContent(folder + "/" + BObj::Utf16ToUtf8(files.IdentitiesFileName));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size < 3 || size > INT_MAX) {
        return 0;
    }
    const CImageCatalogueFiles& files =
        (data[0] & 1) != 0 ? Image::TarfIndexCatalogueFiles : Image::GeometricHashIndexCatalogueFiles;
    const std::size_t stringIdsSize = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
    const std::uint8_t* stringIds = data + 3;
    Fuzz::WriteScratchFile(BObj::Utf16ToUtf8(files.StringIdsFileName).c_str(), stringIds, stringIdsSize);
    Fuzz::WriteScratchFile(BObj::Utf16ToUtf8(files.IdentitiesFileName).c_str(), stringIds + stringIdsSize,
                           size - 3 - stringIdsSize);
    Fuzz::RunGuarded([&] {
        CImageCatalogue catalogue;
        catalogue.Load(Fuzz::Utf16Path(Fuzz::ScratchFolder()), files);
        CheckQueries(catalogue);
        const std::string stored = StoreAndRead(catalogue, files);
        CImageCatalogue reloaded;
        try {
            reloaded.Load(Fuzz::Utf16Path(Fuzz::ScratchFolder() + "/stored"), files);
        } catch(const BObj::CException&) {
            Finding("the stored copy of a loaded catalogue does not load");
        }
        if(StoreAndRead(reloaded, files) != stored || reloaded.GetImagesCount() != catalogue.GetImagesCount() ||
           reloaded.GetUniqueImagesCount() != catalogue.GetUniqueImagesCount()) {
            Finding("the stored copy of a loaded catalogue differs");
        }
    });
    return 0;
}
