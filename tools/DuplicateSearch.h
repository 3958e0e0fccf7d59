// The host's duplicate search: the command line of "duplicates" and its run
// through the module's TARF retrieval index, by registered names only.
#pragma once
#include <cstdio>
#include <string>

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
    bool InMemory = false;
};

// Adds the command "duplicates FOLDER [--index DIR] [--memory]" to the
// program, read into the request when the command line is parsed; --index
// and --memory exclude each other.
CLI::App* AddDuplicatesCommand(CLI::App& program, CDuplicatesRequest& request);

// Indexes every image file of the folder, by name, and prints the groups of
// exact copies ("copies: A B ...") and the verified near-duplicate pairs
// ("similar: A B SCORE"), both in the files' order. A progress line per file
// and a line per file that is not a readable image ("skipped: NAME: reason")
// go to standard error. A missing folder, a folder without readable images,
// an index folder that holds an index already and every other failure raise
// an exception with one line of text.
void FindDuplicates(const CDuplicatesRequest& request, std::FILE* output);

} // namespace Host
