#include "DuplicateSearch.h"
#include "HostObjects.h"
#include "Interrupts.h"
#include "SafeFiles.h"
#include "retrieval/ImageRetrievalIndex.h"
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include "brioobj/UnicodeString.h"
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace Host {

const char* const DuplicatesUsage = "duplicates FOLDER [--index DIR [--rebuild]] [--memory]";
const char* const DuplicatesHelp =
    "Finds the exact copies and the near duplicates (turned, scaled, cropped) among the images\n"
    "(PNG, JPEG, BMP or TIFF) in FOLDER. Every file is indexed by its TARF features in name order,\n"
    "with a progress line on standard error; a file that is not a readable image is skipped with\n"
    "one line \"skipped: NAME: reason\" on standard error. It prints each group of files with the\n"
    "same pixels as \"copies: A B ...\", then each verified near-duplicate pair as\n"
    "\"similar: A B SCORE\", in the files' order.\n"
    "  --index DIR   keeps the index in DIR (made when missing) instead of a temporary folder\n"
    "                removed at the end; when DIR holds an index made by an earlier run, the\n"
    "                files whose names it does not hold yet are added to it (a file with the\n"
    "                same pixels as an indexed one is kept as its copy, not indexed again) and\n"
    "                the report covers every image of the index; on a failure DIR stays as it was\n"
    "  --rebuild     with --index: starts the index in DIR over from the folder's files\n"
    "  --memory      keeps the index in memory\n"
    "Errors (one line, status 1): a missing folder or one without readable images, an index\n"
    "folder that holds a damaged or an incomplete index (--rebuild starts it over) or one of\n"
    "another kind.";

namespace {

namespace fs = std::filesystem;

constexpr const char16_t* IndexClassName = u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs";
// The folder name by which the index keeps its tables in memory.
constexpr const char16_t* InMemoryIndexName = u"hash tables";

// The folder's regular files, by name; entries that cannot be used are
// skipped with a line on standard error.
std::vector<fs::path> FilesOf(const std::string& folder)
{
    std::error_code error;
    if(!fs::is_directory(folder, error)) {
        throw std::runtime_error("'" + folder + "' is not a folder");
    }
    return ListFolder(folder, stderr).Files;
}

// The images of the files added to the index under their positions; the
// names of the files added, by position.
std::map<int, std::string> AddImages(Image::IImageRetrievalIndex& index, const std::vector<fs::path>& files,
                                     int firstImageIndex)
{
    std::map<int, std::string> names;
    for(std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i].filename().string();
        std::fprintf(stderr, "file %zu of %zu: %s\n", i + 1, files.size(), name.c_str());
        if(!HasImageExtension(files[i].string())) {
            std::fprintf(stderr, "skipped: %s: not an image file (PNG, JPEG, BMP or TIFF)\n", name.c_str());
            continue;
        }
        BObj::CPtr<Image::IImage> image;
        try {
            image = LoadImage(files[i].string());
        } catch(const std::exception& e) {
            std::string reason = e.what();
            std::replace(reason.begin(), reason.end(), '\n', ' ');
            std::fprintf(stderr, "skipped: %s: %s\n", name.c_str(), reason.c_str());
            continue;
        }
        const int imageIndex = firstImageIndex + static_cast<int>(i);
        index.AddImage(imageIndex, BObj::CUnicodeString(BObj::Utf8ToUtf16(name)), image.Ptr());
        names.emplace(imageIndex, name);
    }
    return names;
}

// The images' places in the report: by file name, so that an index extended
// run after run reports as one made at once.
std::map<int, std::size_t> NameOrder(const std::map<int, std::string>& names)
{
    std::vector<std::pair<std::string, int>> byName;
    for(const auto& [imageIndex, name] : names) {
        byName.emplace_back(name, imageIndex);
    }
    std::sort(byName.begin(), byName.end());
    std::map<int, std::size_t> order;
    for(std::size_t i = 0; i < byName.size(); ++i) {
        order.emplace(byName[i].second, i);
    }
    return order;
}

// Each group of equal images once, from its first file.
void PrintCopies(const Image::IImageRetrievalIndex& index, const std::map<int, std::string>& names, std::FILE* output)
{
    const std::map<int, std::size_t> order = NameOrder(names);
    std::map<std::size_t, std::vector<std::size_t>> groups;
    for(const auto& [imageIndex, place] : order) {
        BObj::CArray<int> duplicates;
        index.GetDuplicates(imageIndex, duplicates);
        std::vector<std::size_t> group;
        for(const int other : duplicates) {
            group.push_back(order.at(other));
        }
        if(group.empty() || *std::min_element(group.begin(), group.end()) < place) {
            continue;
        }
        std::sort(group.begin(), group.end());
        groups.emplace(place, group);
    }
    std::vector<const std::string*> byPlace(order.size());
    for(const auto& [imageIndex, place] : order) {
        byPlace[place] = &names.at(imageIndex);
    }
    for(const auto& [first, group] : groups) {
        std::string line = "copies: " + *byPlace[first];
        for(const std::size_t other : group) {
            line += " " + *byPlace[other];
        }
        std::fprintf(output, "%s\n", line.c_str());
    }
}

// The verified pairs, each once, by the files' order. The in-memory index
// verifies an image pair once, the later file's points against the earlier
// file's, the stored index in both orders; the score printed is the one of
// the in-memory order wherever it was verified, so that both forms score a
// pair alike. It is printed whole: the stored index keeps the match weights
// in hundredths, the in-memory index as floats, so the decimals differ.
void PrintSimilarPairs(Image::IMatchedImagesPairs& pairs, const std::map<int, std::string>& names, std::FILE* output)
{
    struct CScore {
        double Score = 0.0;
        bool LaterFileFirst = false;
    };
    const std::map<int, std::size_t> order = NameOrder(names);
    std::map<std::pair<std::size_t, std::size_t>, CScore> scores;
    for(Image::CMatchedImagesPair pair = pairs.GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
        pair = pairs.GetNextImagesPair()) {
        const auto a = order.find(static_cast<int>(pair.ThisImageId));
        const auto b = order.find(static_cast<int>(pair.OtherImageId));
        if(a == order.end() || b == order.end() || a->second == b->second) {
            continue;
        }
        const bool laterFirst = a->second > b->second;
        const auto [at, added] = scores.try_emplace({std::min(a->second, b->second), std::max(a->second, b->second)},
                                                    CScore{pair.Score, laterFirst});
        if(!added && laterFirst) {
            at->second = CScore{pair.Score, true};
        }
    }
    std::vector<const std::string*> byPlace(order.size());
    for(const auto& [imageIndex, place] : order) {
        byPlace[place] = &names.at(imageIndex);
    }
    for(const auto& [places, score] : scores) {
        std::fprintf(output, "similar: %s %s %.0f\n", byPlace[places.first]->c_str(), byPlace[places.second]->c_str(),
                     score.Score);
    }
}

} // namespace

bool IsIncompleteIndex(const std::exception& failure)
{
    const auto* check = dynamic_cast<const BObj::CCheckError*>(&failure);
    return check != nullptr && std::strcmp(check->Error().Identifier(), "ERR_RETRIEVAL_INDEX_INCOMPLETE") == 0;
}

std::vector<fs::path> ImageFolderFiles(const std::string& folder)
{
    return FilesOf(folder);
}

std::map<int, std::string> AddFolderImages(Image::IImageRetrievalIndex& index, const std::vector<fs::path>& files)
{
    return AddImages(index, files, 0);
}

CLI::App* AddDuplicatesCommand(CLI::App& program, CDuplicatesRequest& request)
{
    CLI::App* command =
        program.add_subcommand("duplicates", "finds the exact copies and the near duplicates among a folder's images");
    command->add_option("FOLDER", request.ImagesFolder)->required();
    CLI::Option* index = command->add_option("--index", request.IndexFolder)->type_name("DIR");
    command->add_flag("--rebuild", request.Rebuild)->needs(index);
    command->add_flag("--memory", request.InMemory)->excludes(index);
    return command;
}

namespace {

bool IsEmptyFolder(const fs::path& folder)
{
    std::error_code error;
    return fs::is_empty(folder, error) && !error;
}

// The catalogue of an open index: image index -> file name.
std::map<int, std::string> IndexedNames(const Image::IImageRetrievalIndex& index)
{
    BObj::CArray<int> indices;
    index.GetImageIndices(indices);
    std::map<int, std::string> names;
    for(const int imageIndex : indices) {
        names.emplace(imageIndex, BObj::Utf16ToUtf8(index.GetImageStringId(imageIndex).Ptr()));
    }
    return names;
}

// Prepares the open index for search, searches it, and gives the report.
std::string SearchIndex(Image::IImageRetrievalIndex& index, const std::map<int, std::string>& names)
{
    Progress("searching");
    if(!index.AreIndexTablesSorted()) {
        index.SortIndexTables(nullptr);
    }
    if(!index.IsIndexBuilt()) {
        index.BuildIndex(nullptr);
    }
    const BObj::CPtr<Image::IMatchedImagesPairs> pairs = index.FindAllSimilarPairs(nullptr);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* report = open_memstream(&text, &size);
    if(report == nullptr) {
        throw std::runtime_error("out of memory for the report");
    }
    PrintCopies(index, names, report);
    PrintSimilarPairs(*pairs, names, report);
    std::fclose(report);
    std::string result(text, size);
    std::free(text);
    return result;
}

// Adds the files to the open index (after the catalogued images), searches
// it and gives the report; the index is closed in the end.
std::string IndexAndSearch(Image::IImageRetrievalIndex& index, const std::vector<fs::path>& files,
                           std::map<int, std::string> names, const std::string& imagesFolder)
{
    try {
        const int firstImageIndex = names.empty() ? 0 : names.rbegin()->first + 1;
        const std::map<int, std::string> added = AddImages(index, files, firstImageIndex);
        names.insert(added.begin(), added.end());
        if(names.empty()) {
            throw std::runtime_error("no readable images (PNG, JPEG, BMP or TIFF) in '" + imagesFolder + "'");
        }
        std::string report = SearchIndex(index, names);
        index.Close();
        return report;
    } catch(...) {
        try {
            index.Close();
        } catch(...) {
        }
        throw;
    }
}

// The run on a kept index folder: a new index, or the one held extended
// with the files it does not hold yet, or (rebuilding) a new one in its
// place. The index is made in a folder beside it and takes its place only
// when whole, so that a failure leaves the folder as it was.
std::string SearchKeptIndex(const CDuplicatesRequest& request, const std::vector<fs::path>& files)
{
    const fs::path folder = request.IndexFolder;
    std::error_code error;
    if(fs::exists(folder, error)) {
        if(!fs::is_directory(folder, error)) {
            throw std::runtime_error("the index folder '" + request.IndexFolder + "' is not a folder");
        }
        if(!IsEmptyFolder(folder)) {
            const auto held = Create<Image::IImageRetrievalIndex>(IndexClassName);
            bool opened = false;
            bool damaged = false;
            try {
                opened = held->Open(PathText(folder));
            } catch(const std::exception& e) {
                if(!request.Rebuild) {
                    if(IsIncompleteIndex(e)) {
                        throw std::runtime_error("the index in '" + request.IndexFolder +
                                                 "' is incomplete (a run that made or extended it was cut short, or "
                                                 "an older version made it); --rebuild starts it over");
                    }
                    throw std::runtime_error("the index in '" + request.IndexFolder + "' is damaged (" + e.what() +
                                             "); --rebuild starts it over");
                }
                damaged = true;
            }
            if(!opened && !damaged) {
                throw std::runtime_error("the folder '" + request.IndexFolder +
                                         "' holds no duplicates index (another kind of index, an incomplete one or "
                                         "other files); give an empty or a new folder");
            }
            if(!request.Rebuild) {
                std::map<int, std::string> names = IndexedNames(*held);
                std::set<std::string> indexed;
                for(const auto& [imageIndex, name] : names) {
                    indexed.insert(name);
                }
                std::vector<fs::path> newFiles;
                for(const fs::path& file : files) {
                    if(indexed.count(file.filename().string()) == 0) {
                        newFiles.push_back(file);
                    }
                }
                if(newFiles.empty() && held->AreIndexTablesSorted() && held->IsIndexBuilt()) {
                    // Nothing to add: the held index is searched as it is.
                    return IndexAndSearch(*held, {}, std::move(names), request.ImagesFolder);
                }
                held->Close();
                CSiblingFolder extended(folder);
                extended.CopyTarget();
                const auto index = Create<Image::IImageRetrievalIndex>(IndexClassName);
                if(!index->Open(PathText(extended.Path()))) {
                    throw std::runtime_error("cannot open the copy of the index in '" + request.IndexFolder + "'");
                }
                if(index->IsIndexBuilt() && !newFiles.empty()) {
                    index->DropIndex(nullptr);
                }
                std::string report = IndexAndSearch(*index, newFiles, std::move(names), request.ImagesFolder);
                extended.ReplaceTarget();
                return report;
            }
            if(opened) {
                held->Close();
            }
        }
    }
    CSiblingFolder made(folder);
    const auto index = Create<Image::IImageRetrievalIndex>(IndexClassName);
    index->Create(PathText(made.Path()));
    std::string report = IndexAndSearch(*index, files, {}, request.ImagesFolder);
    made.ReplaceTarget();
    return report;
}

} // namespace

void FindDuplicates(const CDuplicatesRequest& request, std::FILE* output)
{
    const std::vector<fs::path> files = FilesOf(request.ImagesFolder);
    if(std::none_of(files.begin(), files.end(),
                    [](const fs::path& file) { return HasImageExtension(file.string()); })) {
        throw std::runtime_error("no images (PNG, JPEG, BMP or TIFF) in '" + request.ImagesFolder + "'");
    }
    std::string report;
    if(!request.InMemory && !request.IndexFolder.empty()) {
        report = SearchKeptIndex(request, files);
    } else {
        std::unique_ptr<CRunFolder> temporary;
        BObj::CUnicodeString indexFolder(InMemoryIndexName);
        if(!request.InMemory) {
            temporary = std::make_unique<CRunFolder>(fs::temp_directory_path() / "imganalysis-duplicates-",
                                                     "cannot make a temporary folder in " +
                                                         fs::temp_directory_path().string());
            indexFolder = PathText(temporary->Path());
        }
        const auto index = Create<Image::IImageRetrievalIndex>(IndexClassName);
        index->Create(indexFolder);
        report = IndexAndSearch(*index, files, {}, request.ImagesFolder);
    }
    std::fputs(report.c_str(), output);
}

} // namespace Host
