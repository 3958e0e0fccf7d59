/*
 * Runs the "index" and "similar" commands on kept image indexes, which are reached through one
 * interface and created by registered class name from the kind given on the command line. Building
 * first makes sure that the target holds no index of the kind, then fills, sorts, builds and
 * closes a new one in a sibling folder, which replaces the target as the last step before the
 * result is printed. Searching opens the kept index, ranks what it returns and widens each found
 * image with its duplicates until the limit is reached. Once an index is open, it has to be closed
 * on the failure paths as well as on success.
 */
#include "ImageIndexes.h"
#include "DuplicateSearch.h"
#include "HostObjects.h"
#include "Interrupts.h"
#include "retrieval/ImageRetrievalIndex.h"
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include "brioobj/UnicodeString.h"
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace Host {

const char* const IndexUsage = "index FOLDER --index DIR [--kind layout|gist] [--models DIR]";
const char* const IndexHelp =
    "Keeps the images (PNG, JPEG, BMP or TIFF) of FOLDER in a new index in DIR, for \"similar\".\n"
    "Every file is indexed in name order, with a progress line on standard error; a file that is not\n"
    "a readable image is skipped with one line \"skipped: NAME: reason\". Prints \"indexed N images\".\n"
    "  --index DIR    the index folder (made when missing; it must not hold an index yet; on a\n"
    "                 failure nothing the run wrote stays in it)\n"
    "  --kind KIND    layout: geometric hashes of the word layout of page images (the default);\n"
    "                 gist: GIST descriptors of photos (needs the vocabulary\n"
    "                 \"clusters.gistis.2000.1.icp\" in the models folders)\n"
    "  --models DIR   a folder searched first for model files (a root holding \"Image.Patterns\")\n"
    "Errors (one line, status 1): a missing folder or one without readable images, an index folder\n"
    "that holds an index already, a missing vocabulary.";
const char* const SimilarUsage = "similar IMAGE --index DIR [--kind tarf|layout|gist] [--top N] [--models DIR]";
const char* const SimilarHelp =
    "Prints the images of the index kept in DIR most similar to IMAGE, best first, one a line:\n"
    "\"similar: NAME SCORE\"; an image with the same pixels as a found one follows it with its score.\n"
    "Prints nothing when no image is similar.\n"
    "  --index DIR    the index folder: made by \"duplicates FOLDER --index DIR\" (tarf) or by\n"
    "                 \"index FOLDER --index DIR --kind layout|gist\"\n"
    "  --kind KIND    tarf (the default: verified feature-point matches, score as \"duplicates\"\n"
    "                 prints it), layout (share of matched layout points, 0 to 1) or gist\n"
    "                 (similarity of the GIST descriptors, 0 to 1)\n"
    "  --top N        at most N images (default 10)\n"
    "  --models DIR   a folder searched first for model files (a root holding \"Image.Patterns\")\n"
    "Errors (one line, status 1): an image that cannot be read, a folder that holds no index of the\n"
    "kind or a damaged one, a missing vocabulary.";

namespace {

namespace fs = std::filesystem;

// Maps a kind as typed on the command line to the registered class that implements it. The names
// accepted by the --kind checks below must be keys here. "index" accepts only two of the three,
// because a tarf index is made by "duplicates".
const std::map<std::string, const char16_t*>& IndexClasses()
{
    static const std::map<std::string, const char16_t*> classes = {
        {"tarf", u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs"},
        {"layout", u"Image.Analysis.ImageRetrievalIndexBasedOnGeometricHash"},
        {"gist", u"Image.Analysis.ImageRetrievalIndexBasedOnGistis"},
    };
    return classes;
}

BObj::CPtr<Image::IImageRetrievalIndex> NewIndex(const std::string& kind)
{
    // at() throws for a kind that is not in the map, so a name added to an option's check but not
    // to the map fails here.
    return Create<Image::IImageRetrievalIndex>(IndexClasses().at(kind));
}

// TARF scores print whole, as "duplicates" prints them; the others are
// shares of 0 to 1.
std::string ScoreText(const std::string& kind, double score)
{
    // For example, a tarf score of 12 prints as "12", and a layout share of 0.87654 as "0.877".
    char text[64];
    std::snprintf(text, sizeof text, kind == "tarf" ? "%.0f" : "%.3f", score);
    return text;
}

// The index folder must hold no index of the kind, whole, incomplete or
// damaged; what else it holds stays.
void CheckNoIndexIn(const CIndexRequest& request)
{
    const fs::path folder = request.IndexFolder;
    std::error_code error;
    if(!fs::exists(folder, error)) {
        return;
    }
    if(!fs::is_directory(folder, error)) {
        throw std::runtime_error("the index folder '" + request.IndexFolder + "' is not a folder");
    }
    // A trial opening tells the cases apart: false means no index of this kind, true a whole one,
    // and an exception an incomplete or damaged one. An index of another kind is not looked for.
    const auto held = NewIndex(request.Kind);
    bool opened = false;
    try {
        opened = held->Open(PathText(folder));
    } catch(const std::exception& e) {
        if(IsIncompleteIndex(e)) {
            throw std::runtime_error("the folder '" + request.IndexFolder +
                                     "' holds an incomplete index (a run that made it was cut short, or an older "
                                     "version made it); remove the folder and run index again");
        }
        throw std::runtime_error("the folder '" + request.IndexFolder + "' holds a damaged index (" + e.what() + ")");
    }
    if(opened) {
        // The index was opened only to learn that it exists, so it is closed before the failure is
        // raised.
        held->Close();
        throw std::runtime_error("The folder '" + request.IndexFolder + "' already holds an image retrieval index");
    }
}

} // namespace

CLI::App* AddIndexCommand(CLI::App& program, CIndexRequest& request)
{
    CLI::App* command = program.add_subcommand("index", "keeps a folder's images in a page-layout or GIST index");
    command->add_option("FOLDER", request.ImagesFolder)->required();
    command->add_option("--index", request.IndexFolder)->type_name("DIR")->required();
    // Without the option the request keeps its initial kind, "layout".
    command->add_option("--kind", request.Kind)->type_name("KIND")->check(CLI::IsMember({"layout", "gist"}));
    command->add_option("--models", request.ModelsFolder)->type_name("DIR");
    return command;
}

CLI::App* AddSimilarCommand(CLI::App& program, CSimilarRequest& request)
{
    CLI::App* command = program.add_subcommand("similar", "the images of a kept index most similar to an image");
    command->add_option("IMAGE", request.ImagePath)->required();
    command->add_option("--index", request.IndexFolder)->type_name("DIR")->required();
    command->add_option("--kind", request.Kind)->type_name("KIND")->check(CLI::IsMember({"tarf", "layout", "gist"}));
    // The limit is at least 1, so the search loop never starts with its quota already used up.
    command->add_option("--top", request.Top)->type_name("N")->check(CLI::Range(1, 1000000));
    command->add_option("--models", request.ModelsFolder)->type_name("DIR");
    return command;
}

void BuildImageIndex(const CIndexRequest& request, std::FILE* output)
{
    // The models folder is registered before an index object is created, so that the gist
    // vocabulary is looked for there first.
    if(!request.ModelsFolder.empty()) {
        SearchModelsFirstIn(request.ModelsFolder);
    }
    const std::vector<fs::path> files = ImageFolderFiles(request.ImagesFolder);
    // One file with an image extension is enough to go on. This looks at names only and fails
    // before anything is written; whether a file can be read is learned while adding.
    if(std::none_of(files.begin(), files.end(),
                    [](const fs::path& file) { return HasImageExtension(file.string()); })) {
        throw std::runtime_error("no images (PNG, JPEG, BMP or TIFF) in '" + request.ImagesFolder + "'");
    }
    CheckNoIndexIn(request);
    // The index is made beside the folder (with a copy of what the folder
    // holds) and takes its place when whole.
    CSiblingFolder made(request.IndexFolder);
    std::error_code error;
    if(fs::is_directory(request.IndexFolder, error)) {
        // The sibling replaces the whole target, so without this copy the other contents of the
        // folder, such as an index of another kind, would be lost.
        made.CopyTarget();
    }
    const auto index = NewIndex(request.Kind);
    try {
        index->Create(PathText(made.Path()));
    } catch(const BObj::CCheckError& e) {
        // Creation can still find an index among the copied files. The message then names the
        // folder the user gave, not the sibling; other errors pass through unchanged.
        if(std::strcmp(e.Error().Identifier(), "ERR_RETRIEVAL_INDEX_EXISTS") == 0) {
            throw std::runtime_error("The folder '" + request.IndexFolder + "' already holds an image retrieval index");
        }
        throw;
    }
    try {
        // The map holds the images that were really added, so its size is the number reported, and
        // an empty map means that every file was skipped.
        const std::map<int, std::string> names = AddFolderImages(*index, files);
        if(names.empty()) {
            throw std::runtime_error("no readable images (PNG, JPEG, BMP or TIFF) in '" + request.ImagesFolder + "'");
        }
        // Sorting comes before building, and each step is left out when the index reports it as
        // already done.
        if(!index->AreIndexTablesSorted()) {
            index->SortIndexTables(nullptr);
        }
        if(!index->IsIndexBuilt()) {
            index->BuildIndex(nullptr);
        }
        // The index is closed before its folder is moved into place, and the count is printed only
        // after the replacement has succeeded.
        index->Close();
        made.ReplaceTarget();
        std::fprintf(output, "indexed %zu images\n", names.size());
    } catch(...) {
        // Closing may fail too, for instance after an earlier failure of Close itself. That second
        // error is dropped so that the rethrow below reports the first one.
        try {
            index->Close();
        } catch(...) {
        }
        throw;
    }
}

void FindSimilarImages(const CSimilarRequest& request, std::FILE* output)
{
    if(!request.ModelsFolder.empty()) {
        SearchModelsFirstIn(request.ModelsFolder);
    }
    std::error_code error;
    if(!fs::is_directory(request.IndexFolder, error)) {
        throw std::runtime_error("the index folder '" + request.IndexFolder + "' does not exist or is not a folder");
    }
    // The query is loaded before the index is opened, so an unreadable image leaves nothing to
    // close.
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    const auto index = NewIndex(request.Kind);
    bool opened = false;
    try {
        opened = index->Open(PathText(request.IndexFolder));
    } catch(const std::exception& e) {
        if(IsIncompleteIndex(e)) {
            // The advice depends on which command makes the kind: "duplicates" can rebuild a tarf
            // index in place, while for the other kinds the folder has to be removed first.
            throw std::runtime_error(
                "the " + request.Kind + " index in '" + request.IndexFolder +
                "' is incomplete (a run that made it was cut short, or an older version made it); make it again (" +
                (request.Kind == "tarf" ? "duplicates FOLDER --index DIR --rebuild"
                                        : "remove the folder and run index FOLDER --index DIR --kind " + request.Kind) +
                ")");
        }
        throw;
    }
    if(!opened) {
        throw std::runtime_error("the folder '" + request.IndexFolder + "' holds no " + request.Kind + " index");
    }
    struct CFound {
        int ImageIndex;
        double Score;
    };
    std::vector<CFound> found;
    try {
        if(!index->IsIndexBuilt()) {
            throw std::runtime_error("the " + request.Kind + " index in '" + request.IndexFolder + "' is not built");
        }
        BObj::CArray<Image::CSimilarImage> results;
        index->FindSimilarImages(image.Ptr(), results);
        for(const Image::CSimilarImage& result : results) {
            found.push_back({result.ImageIndex, result.Score});
        }
        // Best first; equal scores in the index's order of images.
        std::stable_sort(found.begin(), found.end(),
                         [](const CFound& a, const CFound& b) { return a.Score > b.Score; });
        int printed = 0;
        // Images already printed, either as found ones or as copies of a better one. The limit
        // counts printed lines, copies included, not groups.
        std::set<int> seen;
        for(const CFound& one : found) {
            if(printed >= request.Top) {
                break;
            }
            BObj::CArray<int> copies;
            index->GetDuplicates(one.ImageIndex, copies);
            std::vector<int> group{one.ImageIndex};
            group.insert(group.end(), copies.begin(), copies.end());
            // The found image stays first and only its copies are sorted: image 7 with copies 9
            // and 3 gives 7, 3, 9.
            std::sort(group.begin() + 1, group.end());
            for(const int member : group) {
                // An image found in its own right may also be a copy of an earlier one; it prints
                // once, with the earlier and so higher or equal score. If 7 scores 0.9 and its
                // copy 3 scores 0.8, both print with 0.9 and the later result for 3 adds nothing.
                if(printed >= request.Top || !seen.insert(member).second) {
                    continue;
                }
                const std::string name = BObj::Utf16ToUtf8(index->GetImageStringId(member).Ptr());
                std::fprintf(output, "similar: %s %s\n", name.c_str(), ScoreText(request.Kind, one.Score).c_str());
                ++printed;
            }
        }
    } catch(...) {
        index->Close();
        throw;
    }
    index->Close();
}

} // namespace Host
