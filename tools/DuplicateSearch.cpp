#include "DuplicateSearch.h"
#include "HostObjects.h"
#include "SafeFiles.h"
#include "retrieval/ImageRetrievalIndex.h"
#include "brioobj/Array.h"
#include "brioobj/UnicodeString.h"
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace Host {

const char* const DuplicatesUsage = "duplicates FOLDER [--index DIR] [--memory]";
const char* const DuplicatesHelp =
    "Finds the exact copies and the near duplicates (turned, scaled, cropped) among the images\n"
    "(PNG, JPEG, BMP or TIFF) in FOLDER. Every file is indexed by its TARF features in name order,\n"
    "with a progress line on standard error; a file that is not a readable image is skipped with\n"
    "one line \"skipped: NAME: reason\" on standard error. It prints each group of files with the\n"
    "same pixels as \"copies: A B ...\", then each verified near-duplicate pair as\n"
    "\"similar: A B SCORE\", in the files' order.\n"
    "  --index DIR   keeps the index in DIR (made when missing; it must not hold an index yet)\n"
    "                instead of a temporary folder removed at the end\n"
    "  --memory      keeps the index in memory";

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

// A temporary index folder, removed with the object.
class CTemporaryFolder {
public:
    CTemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "imganalysis-duplicates-XXXXXX").string();
        if(mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder in " + fs::temp_directory_path().string());
        }
        path = pattern;
    }
    ~CTemporaryFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    CTemporaryFolder(const CTemporaryFolder&) = delete;
    CTemporaryFolder& operator=(const CTemporaryFolder&) = delete;

    const fs::path& Path() const { return path; }

private:
    fs::path path;
};

void MakeIndexFolder(const std::string& folder)
{
    std::error_code error;
    if(fs::is_directory(folder, error)) {
        return;
    }
    if(!fs::create_directories(folder, error) || error) {
        throw std::runtime_error("cannot make the folder '" + folder + "'" + (error ? ": " + error.message() : ""));
    }
}

// The images of the files added to the index under their positions; the
// names of the files added, by position.
std::map<int, std::string> AddImages(Image::IImageRetrievalIndex& index, const std::vector<fs::path>& files)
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
        index.AddImage(static_cast<int>(i), BObj::CUnicodeString(BObj::Utf8ToUtf16(name)), image.Ptr());
        names.emplace(static_cast<int>(i), name);
    }
    return names;
}

// Each group of equal images once, from its first file.
void PrintCopies(const Image::IImageRetrievalIndex& index, const std::map<int, std::string>& names, std::FILE* output)
{
    for(const auto& [imageIndex, name] : names) {
        BObj::CArray<int> duplicates;
        index.GetDuplicates(imageIndex, duplicates);
        std::vector<int> group(duplicates.begin(), duplicates.end());
        if(group.empty() || *std::min_element(group.begin(), group.end()) < imageIndex) {
            continue;
        }
        std::sort(group.begin(), group.end());
        std::string line = "copies: " + name;
        for(const int other : group) {
            line += " " + names.at(other);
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
    std::map<std::pair<int, int>, CScore> scores;
    for(Image::CMatchedImagesPair pair = pairs.GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
        pair = pairs.GetNextImagesPair()) {
        const int a = static_cast<int>(pair.ThisImageId);
        const int b = static_cast<int>(pair.OtherImageId);
        if(a == b) {
            continue;
        }
        const auto [at, added] = scores.try_emplace({std::min(a, b), std::max(a, b)}, CScore{pair.Score, a > b});
        if(!added && a > b) {
            at->second = CScore{pair.Score, true};
        }
    }
    for(const auto& [images, score] : scores) {
        std::fprintf(output, "similar: %s %s %.0f\n", names.at(images.first).c_str(), names.at(images.second).c_str(),
                     score.Score);
    }
}

} // namespace

CLI::App* AddDuplicatesCommand(CLI::App& program, CDuplicatesRequest& request)
{
    CLI::App* command =
        program.add_subcommand("duplicates", "finds the exact copies and the near duplicates among a folder's images");
    command->add_option("FOLDER", request.ImagesFolder)->required();
    CLI::Option* index = command->add_option("--index", request.IndexFolder)->type_name("DIR");
    command->add_flag("--memory", request.InMemory)->excludes(index);
    return command;
}

void FindDuplicates(const CDuplicatesRequest& request, std::FILE* output)
{
    const std::vector<fs::path> files = FilesOf(request.ImagesFolder);
    if(std::none_of(files.begin(), files.end(),
                    [](const fs::path& file) { return HasImageExtension(file.string()); })) {
        throw std::runtime_error("no images (PNG, JPEG, BMP or TIFF) in '" + request.ImagesFolder + "'");
    }
    std::unique_ptr<CTemporaryFolder> temporary;
    BObj::CUnicodeString indexFolder(InMemoryIndexName);
    if(!request.InMemory) {
        if(request.IndexFolder.empty()) {
            temporary = std::make_unique<CTemporaryFolder>();
            indexFolder = PathText(temporary->Path());
        } else {
            MakeIndexFolder(request.IndexFolder);
            indexFolder = PathText(request.IndexFolder);
        }
    }
    const auto index = Create<Image::IImageRetrievalIndex>(IndexClassName);
    index->Create(indexFolder);
    try {
        const std::map<int, std::string> names = AddImages(*index, files);
        if(names.empty()) {
            throw std::runtime_error("no readable images (PNG, JPEG, BMP or TIFF) in '" + request.ImagesFolder + "'");
        }
        Progress("searching");
        index->SortIndexTables(nullptr);
        index->BuildIndex(nullptr);
        const BObj::CPtr<Image::IMatchedImagesPairs> pairs = index->FindAllSimilarPairs(nullptr);
        PrintCopies(*index, names, output);
        PrintSimilarPairs(*pairs, names, output);
    } catch(...) {
        index->Close();
        throw;
    }
    index->Close();
}

} // namespace Host
