#include "DuplicateSearch.h"
#include "HostObjects.h"
#include "Interrupts.h"
#include "SafeFiles.h"
#include "retrieval/ImageRetrievalIndex.h"
#include "brioobj/Array.h"
#include "brioobj/MemoryBudget.h"
#include "brioobj/Errors.h"
#include "brioobj/UnicodeString.h"
#include <CLI/CLI.hpp>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <sched.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Host {

const char* const DuplicatesUsage = "duplicates FOLDER [--index DIR [--rebuild]] [--memory] [--threads N]";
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
    "  --threads N   reads and describes the files on N threads and verifies the pairs found on\n"
    "                N threads (by default one a processor; the files on at most one per 128 MiB\n"
    "                of the memory budget, fewer when the memory available is short, which a\n"
    "                note on standard error tells); the output is the same\n"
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

// One file made ready for the index: its prepared image, or why it is
// skipped, or the failure its preparation raised (raised again where the
// file's turn comes, as a run on one thread raises it).
struct CPreparedFile {
    BObj::CPtr<Image::IPreparedRetrievalImage> Image;
    std::string SkipReason;
    std::exception_ptr Failure;
};

// The first file of each identity among those prepared: a later file with
// the pixels of an earlier one is catalogued as its copy and needs no
// features (the index extracts them itself in the rare case that the
// earlier file failed).
class CIdentityClaims {
public:
    // True when no earlier file claimed the identity.
    bool Claim(const std::string& identity, std::size_t position)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto [at, added] = first.try_emplace(identity, position);
        if(!added && at->second < position) {
            return false;
        }
        at->second = std::min(at->second, position);
        return true;
    }

private:
    std::mutex mutex;
    std::map<std::string, std::size_t> first;
};

// The file's image, or null with the reason it is skipped.
BObj::CPtr<Image::IImage> LoadFile(const fs::path& file, std::string& skipReason)
{
    if(!HasImageExtension(file.string())) {
        skipReason = "not an image file (PNG, JPEG, BMP or TIFF)";
        return nullptr;
    }
    try {
        return LoadImage(file.string());
    } catch(const std::exception& e) {
        skipReason = e.what();
        std::replace(skipReason.begin(), skipReason.end(), '\n', ' ');
        return nullptr;
    }
}

CPreparedFile PrepareFile(const fs::path& file, std::size_t position, Image::IRetrievalImagePreparer& preparer,
                          CIdentityClaims& claims)
{
    CPreparedFile prepared;
    try {
        const BObj::CPtr<Image::IImage> image = LoadFile(file, prepared.SkipReason);
        if(image == nullptr) {
            return prepared;
        }
        prepared.Image = preparer.Identify(image.Ptr());
        if(claims.Claim(BObj::Utf16ToUtf8(prepared.Image->GetIdentity().Ptr()), position)) {
            preparer.ExtractFeatures(*prepared.Image);
        }
    } catch(...) {
        prepared.Image = nullptr;
        prepared.Failure = std::current_exception();
    }
    return prepared;
}

// The files prepared by worker threads, each with a preparer of its own,
// and taken in file order by the caller's thread. At most `window` files
// are started and not yet taken, so that memory holds that many prepared
// files whatever the folder's size. A prepared file holds its features,
// not the working memory of their extraction; four files a thread let the
// others go on while one file takes several times as long as most (the
// first files, started at once on every thread, take up to three times as
// long: with two a thread the workers at 15 threads waited 3-4 s in all).
class CParallelPreparation {
public:
    CParallelPreparation(const std::vector<fs::path>& files, Image::IImageRetrievalIndexWithPreparation& index,
                         std::size_t threads)
        : files(files), window(4 * threads)
    {
        std::vector<BObj::CPtr<Image::IRetrievalImagePreparer>> preparers;
        for(std::size_t i = 0; i < threads; ++i) {
            preparers.push_back(index.CreateImagePreparer());
        }
        try {
            for(const BObj::CPtr<Image::IRetrievalImagePreparer>& preparer : preparers) {
                workers.emplace_back([this, preparer] { work(*preparer); });
            }
        } catch(...) {
            stop();
            throw;
        }
    }
    ~CParallelPreparation() { stop(); }
    CParallelPreparation(const CParallelPreparation&) = delete;
    CParallelPreparation& operator=(const CParallelPreparation&) = delete;

    // The next file in order, once it is prepared.
    CPreparedFile Take()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return ready.count(taken) != 0; });
        CPreparedFile file = std::move(ready.at(taken));
        ready.erase(taken);
        ++taken;
        changed.notify_all();
        return file;
    }

private:
    const std::vector<fs::path>& files;
    const std::size_t window;
    CIdentityClaims claims;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::size_t, CPreparedFile> ready;
    std::size_t started = 0;
    std::size_t taken = 0;
    bool stopping = false;
    std::vector<std::thread> workers;

    void work(Image::IRetrievalImagePreparer& preparer)
    {
        for(;;) {
            std::size_t position = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stopping || started >= files.size() || started < taken + window; });
                if(stopping || started >= files.size()) {
                    return;
                }
                position = started++;
            }
            CPreparedFile prepared = PrepareFile(files[position], position, preparer, claims);
            const std::lock_guard<std::mutex> lock(mutex);
            ready.emplace(position, std::move(prepared));
            changed.notify_all();
        }
    }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            changed.notify_all();
        }
        for(std::thread& worker : workers) {
            worker.join();
        }
        workers.clear();
    }
};

// The memory the system can give without swapping (MemAvailable), or the
// free memory where it does not say; 0 when neither is known.
std::size_t AvailableMemory()
{
    std::ifstream info("/proc/meminfo");
    for(std::string line; std::getline(info, line);) {
        unsigned long long kilobytes = 0;
        if(std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kilobytes) == 1) {
            return static_cast<std::size_t>(kilobytes) * 1024;
        }
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) : 0;
}

// The processors the process may run on.
std::size_t ProcessorsOfProcess()
{
    cpu_set_t processors;
    CPU_ZERO(&processors);
    if(sched_getaffinity(0, sizeof(processors), &processors) == 0 && CPU_COUNT(&processors) > 0) {
        return static_cast<std::size_t>(CPU_COUNT(&processors));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// The threads that prepare files: as many as asked (0: one a processor),
// no more than there are files, and no more than the memory budget and half
// the available memory hold at the working memory of one extraction each.
// Fewer than asked with --threads are said on standard error.
std::size_t PreparationThreads(unsigned requested, std::size_t files)
{
    // One preparer's working memory for a picture of about a third of a
    // megapixel, with room to spare: SIFT's scale space of the picture
    // padded and doubled (about 85 MB for 448 x 336); BRISK's tables are
    // shared by all preparers.
    constexpr std::size_t BytesPerThread = std::size_t{128} << 20;
    std::size_t held = std::max<std::size_t>(1, BObj::GetMemoryBudget() / BytesPerThread);
    if(const std::size_t available = AvailableMemory(); available != 0) {
        held = std::min(held, std::max<std::size_t>(1, available / 2 / BytesPerThread));
    }
    const std::size_t wanted = std::max<std::size_t>(
        1, std::min<std::size_t>(requested != 0 ? requested : ProcessorsOfProcess(), files));
    if(requested != 0 && held < wanted) {
        std::fprintf(stderr, "note: --threads %u: the memory holds %zu preparing threads, %zu are used\n", requested,
                     held, held);
    }
    return std::min(wanted, held);
}

// Keeps the memory an extraction frees for the next one on the same
// thread: by default the C heap maps each picture's scale space afresh and
// gives it back when it is freed (the page faults of mapping it again cost
// a third of the run), and every thread that allocates, the libraries'
// helper threads too, gets a heap of its own that keeps what it freed. One
// heap for each preparing thread and one for the rest holds the peak at
// about one extraction a thread.
void KeepFreedMemoryForReuse(std::size_t threads)
{
    constexpr int LargestHeapBlock = 32 << 20;
    constexpr int KeptFreeTop = 128 << 20;
    mallopt(M_MMAP_THRESHOLD, LargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, KeptFreeTop);
    mallopt(M_ARENA_MAX, static_cast<int>(std::min<std::size_t>(threads, 1024) + 1));
}

// The images of the files added to the index under their positions, in
// file order whatever the number of threads; the names of the files added,
// by position.
std::map<int, std::string> AddImages(Image::IImageRetrievalIndex& index, const std::vector<fs::path>& files,
                                     int firstImageIndex, unsigned requestedThreads)
{
    // An index kind that cannot prepare images adds them one by one.
    auto* preparation = dynamic_cast<Image::IImageRetrievalIndexWithPreparation*>(&index);
    const std::size_t threads = preparation != nullptr ? PreparationThreads(requestedThreads, files.size()) : 1;
    std::unique_ptr<CParallelPreparation> parallel;
    BObj::CPtr<Image::IRetrievalImagePreparer> preparer;
    CIdentityClaims claims;
    KeepFreedMemoryForReuse(threads);
    if(threads > 1) {
        parallel = std::make_unique<CParallelPreparation>(files, *preparation, threads);
    } else if(preparation != nullptr) {
        preparer = preparation->CreateImagePreparer();
    }
    std::map<int, std::string> names;
    CCountProgress progress("file", files.size());
    for(std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i].filename().string();
        const BObj::CUnicodeString stringId(BObj::Utf8ToUtf16(name));
        const int imageIndex = firstImageIndex + static_cast<int>(i);
        progress.Step(i, name);
        std::string skipReason;
        bool added = false;
        if(preparation == nullptr) {
            const BObj::CPtr<Image::IImage> image = LoadFile(files[i], skipReason);
            if(image != nullptr) {
                index.AddImage(imageIndex, stringId, image.Ptr());
                added = true;
            }
        } else {
            const CPreparedFile prepared =
                parallel != nullptr ? parallel->Take() : PrepareFile(files[i], i, *preparer, claims);
            if(prepared.Failure) {
                std::rethrow_exception(prepared.Failure);
            }
            skipReason = prepared.SkipReason;
            if(prepared.Image != nullptr) {
                preparation->AddPreparedImage(imageIndex, stringId, *prepared.Image);
                added = true;
            }
        }
        if(!added) {
            EndProgressLine();
            std::fprintf(stderr, "skipped: %s: %s\n", name.c_str(), skipReason.c_str());
            continue;
        }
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
    return AddImages(index, files, 0, 1);
}

CLI::App* AddDuplicatesCommand(CLI::App& program, CDuplicatesRequest& request)
{
    CLI::App* command =
        program.add_subcommand("duplicates", "finds the exact copies and the near duplicates among a folder's images");
    command->add_option("FOLDER", request.ImagesFolder)->required();
    CLI::Option* index = command->add_option("--index", request.IndexFolder)->type_name("DIR");
    command->add_flag("--rebuild", request.Rebuild)->needs(index);
    command->add_flag("--memory", request.InMemory)->excludes(index);
    command->add_option("--threads", request.Threads)->type_name("N")->check(CLI::Range(1u, 1024u));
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

// Prepares the open index for search, searches it (verifying the pairs on
// as many threads as asked, 0: one a processor), and gives the report.
std::string SearchIndex(Image::IImageRetrievalIndex& index, const std::map<int, std::string>& names,
                        unsigned threads)
{
    Progress("searching");
    if(auto* searchThreads = dynamic_cast<Image::IImageRetrievalIndexWithSearchThreads*>(&index)) {
        searchThreads->SetSearchThreads(static_cast<int>(threads));
    }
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
                           std::map<int, std::string> names, const CDuplicatesRequest& request)
{
    const std::string& imagesFolder = request.ImagesFolder;
    try {
        const int firstImageIndex = names.empty() ? 0 : names.rbegin()->first + 1;
        const std::map<int, std::string> added = AddImages(index, files, firstImageIndex, request.Threads);
        names.insert(added.begin(), added.end());
        if(names.empty()) {
            throw std::runtime_error("no readable images (PNG, JPEG, BMP or TIFF) in '" + imagesFolder + "'");
        }
        std::string report = SearchIndex(index, names, request.Threads);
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
                    return IndexAndSearch(*held, {}, std::move(names), request);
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
                std::string report = IndexAndSearch(*index, newFiles, std::move(names), request);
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
    std::string report = IndexAndSearch(*index, files, {}, request);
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
        report = IndexAndSearch(*index, files, {}, request);
    }
    std::fputs(report.c_str(), output);
}

} // namespace Host
