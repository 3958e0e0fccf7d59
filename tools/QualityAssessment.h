// The host's page quality assessment: the command line of "quality" and its
// run through the module's quality assessment, by registered name only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const QualityUsage;
extern const char* const QualityHelp;

struct CQualityRequest {
    std::string ImagePath;
    // The PNG file of the block map; empty for none.
    std::string MapPath;
};

// Adds the command "quality IMAGE [--map FILE]" to the program.
CLI::App* AddQualityCommand(CLI::App& program, CQualityRequest& request);

// Assesses the whole page and writes its verdict, its quality and its count
// of blocks; with a map path, saves the block map there. A missing model
// file, and every other failure, raise an exception with one line of text.
void AssessQuality(const CQualityRequest& request, std::FILE* output);

} // namespace Host
