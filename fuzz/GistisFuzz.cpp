// The GIST retrieval index's stored forms. First byte even: the rest is
// "gistis.dat", the Gistis search index in its own form; what loads stores
// and reloads, and is searched with its own words' centres and entries
// (plain indexes also pair with themselves and are hashed and searched
// again). First byte odd: a whole index folder, a 2-byte little-endian
// length of "gist.dat", its bytes, then "gistis.dat" (the catalogue files
// are an empty catalogue's); a folder that opens describes a small image
// with its settings when they are small, closes, and opens again.
#include "FuzzSupport.h"
#include "features/PointDescriptor.h"
#include "retrieval/GistisSearchIndex.h"
#include "retrieval/ImageCatalogue.h"
#include "retrieval/ImageRetrievalIndex.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <algorithm>

namespace {

constexpr int MaxSearches = 16;

[[noreturn]] void Finding(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

void Search(Image::CGistisSearchIndex& index, const Image::IPointDescriptor& query)
{
    BObj::CArray<Image::CGistisMatch> matches;
    index.FindSimilarImages(query, 3, index.IsHashed() ? 2048.0 : 40.0, matches);
    for(int k = 0; k < matches.Size(); ++k) {
        if(matches[k].Rank != k) {
            Finding("matches out of rank order");
        }
    }
}

std::vector<BObj::BYTE> Stored(Image::CGistisSearchIndex& index)
{
    BObj::CMemoryFile out;
    {
        BObj::CArchive archive(out, BObj::CArchive::Storing);
        index.Serialize(archive);
    }
    return std::vector<BObj::BYTE>(out.GetBuffer(), out.GetBuffer() + out.GetLength());
}

// Not a registered class: stored and reloaded directly, to the same bytes.
void CheckStoresAndReloads(Image::CGistisSearchIndex& index)
{
    const std::vector<BObj::BYTE> bytes = Stored(index);
    Image::CGistisSearchIndex again;
    try {
        BObj::CMemoryFile in(bytes.data(), static_cast<int>(bytes.size()));
        BObj::CArchive archive(in, BObj::CArchive::Loading);
        again.Serialize(archive);
    } catch(const BObj::CCheckError&) {
        Finding("a stored copy of a loaded search index does not load");
    }
    if(Stored(again) != bytes) {
        Finding("a reloaded search index stores other bytes");
    }
}

void UseSearchIndex(const std::uint8_t* data, std::size_t size)
{
    BObj::CMemoryFile in(data, static_cast<int>(size));
    in.SetFileName(u"gistis.dat");
    Image::CGistisSearchIndex index;
    {
        BObj::CArchive archive(in, BObj::CArchive::Loading);
        index.Serialize(archive);
    }
    if(!index.IsInitialized()) {
        return;
    }
    CheckStoresAndReloads(index);
    // The words' centres are queries of the right kind and size.
    const int size0 = index.GetDescriptorSize();
    BObj::CArray<float> values;
    values.Add(0.5f, size0);
    Image::CPointDescriptor query;
    query.SetFloat(values);
    Search(index, query);
    if(index.IsHashed()) {
        return;
    }
    BObj::CPtr<Image::IMatchedImagesPairs> pairs;
    if(index.GetEntriesCount() <= MaxSearches) {
        index.FindSimilarPairs(pairs, &index, 2, 40.0, nullptr);
    }
    index.BuildIndex(2, nullptr);
    Search(index, query);
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void UseFolder(const std::uint8_t* data, std::size_t size)
{
    if(size < 2) {
        return;
    }
    const std::size_t gistSize = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::string folder = Fuzz::ScratchFolder() + "/gist-index";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/gist.dat", data + 2, gistSize);
    WriteFile(folder + "/gistis.dat", data + 2 + gistSize, size - 2 - gistSize);
    Image::CImageCatalogue().Store(Fuzz::Utf16Path(folder), Image::GistIndexCatalogueFiles);

    const auto index =
        BObj::CreateObject<Image::IImageRetrievalIndex>(u"Image.Analysis.ImageRetrievalIndexBasedOnGistis");
    if(!index->Open(Fuzz::Utf16Path(folder))) {
        Finding("a folder with every file does not open");
    }
    BObj::CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    BObj::CPtr<Image::IImage> image;
    services->CreateFilledGrayImage(image, 32, 24, 300, 90);
    // A bank of many filters at a large working size takes long, not wrong.
    int head[4] = {};
    if(gistSize >= sizeof(head)) {
        std::memcpy(head, data + 2, sizeof(head));
    }
    if(gistSize >= sizeof(head) && static_cast<long long>(head[2]) * head[3] <= 64 * 64) {
        BObj::CArray<Image::CSimilarImage> results;
        index->FindSimilarImages(image.Ptr(), results);
    }
    index->Close();
    if(!index->Open(Fuzz::Utf16Path(folder))) {
        Finding("a closed index does not open again");
    }
    index->Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size < 1 || size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        if(data[0] % 2 == 0) {
            UseSearchIndex(data + 1, size - 1);
        } else {
            UseFolder(data + 1, size - 1);
        }
    });
    return 0;
}
