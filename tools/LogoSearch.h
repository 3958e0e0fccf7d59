// The host's logo search: the command line of "find-logo" and its run through
// the module's logo finder, by registered names only.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const LogoSearchUsage;
extern const char* const LogoSearchHelp;

struct CLogoSearchRequest {
    std::string ImagePath;
    std::vector<std::string> PatternPaths;
};

// Adds the command "find-logo IMAGE --pattern FILE..." to the program.
CLI::App* AddLogoSearchCommand(CLI::App& program, CLogoSearchRequest& request);

// Loads the logo patterns (stored objects of "Image.Analysis.LogoPattern"),
// registers them under their position on the command line (from 0), searches
// the image and writes one line per detection: the pattern's number and
// name, the four corners of the found quadrangle in the image's pixels, the
// verified matches and the correlation. A file that is not a logo pattern,
// and every other failure, raise an exception with one line of text.
void FindLogos(const CLogoSearchRequest& request, std::FILE* output);

} // namespace Host
