// The host's duplicate search: the command line of "duplicates" and its run
// through the module's TARF retrieval index, by registered names only.
#pragma once
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Image {
class IImageRetrievalIndex;
} // namespace Image

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const DuplicatesUsage;
extern const char* const DuplicatesHelp;

struct CDuplicatesRequest {
    std::string ImagesFolder;
    // The folder of the index; empty for a temporary one.
    std::string IndexFolder;
    // With an index folder: a new index in place of the one held.
    bool Rebuild = false;
    bool InMemory = false;
    // The threads that read and describe the files; 0 for one a processor.
    unsigned Threads = 0;
};

// Adds the command "duplicates FOLDER [--index DIR [--rebuild]] [--memory]
// [--threads N]" to the program, read into the request when the command line
// is parsed; --index and --memory exclude each other, --rebuild needs
// --index, N is 1 or more.
CLI::App* AddDuplicatesCommand(CLI::App& program, CDuplicatesRequest& request);

// Indexes every image file of the folder, by name, and prints the groups of
// exact copies ("copies: A B ...") and the verified near-duplicate pairs
// ("similar: A B SCORE"), both in the files' order. The files are read and
// described on several threads and indexed in name order on this one, so
// that the output is the same at any number of threads. A progress line per file
// and a line per file that is not a readable image ("skipped: NAME: reason")
// go to standard error. A kept index folder that holds an index of an
// earlier run is extended with the files whose names it does not hold yet
// and the report covers all its images, by file name; it is made or
// extended beside the folder and takes its place when whole. A missing
// folder, a folder without readable images, an index folder that holds a
// damaged index, one of another kind or other files, and every other
// failure raise an exception with one line of text.
void FindDuplicates(const CDuplicatesRequest& request, std::FILE* output);

// True for the failure to open an index whose writing was cut short (or one
// made by an older version, before indexes were marked complete).
bool IsIncompleteIndex(const std::exception& failure);

// The folder's regular files in name order; a missing folder or one that
// cannot be listed raises an exception with one line of text.
std::vector<std::filesystem::path> ImageFolderFiles(const std::string& folder);

// Adds the image files among `files` to the open index, each under its
// position in `files` and its file name, with a progress line per file and a
// "skipped: NAME: reason" line per file that is not a readable image on
// standard error; the names of the files added, by position.
std::map<int, std::string> AddFolderImages(Image::IImageRetrievalIndex& index,
                                           const std::vector<std::filesystem::path>& files);

} // namespace Host
