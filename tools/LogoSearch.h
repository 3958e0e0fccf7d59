// The host's logos: the command lines of "build-logo" and "find-logo" and
// their runs through the module's logo pattern builder and logo finder, by
// registered names only.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const BuildLogoUsage;
extern const char* const BuildLogoHelp;
extern const char* const LogoSearchUsage;
extern const char* const LogoSearchHelp;

struct CBuildLogoRequest {
    std::vector<std::string> SamplePaths;
    std::string Name;
    std::string OutputPath;
};

struct CLogoSearchRequest {
    std::string ImagePath;
    std::vector<std::string> PatternPaths;
};

// Adds the command "build-logo SAMPLE... --name NAME --out FILE" to the program.
CLI::App* AddBuildLogoCommand(CLI::App& program, CBuildLogoRequest& request);

// Builds a SIFT logo pattern of the name from the samples (ids = their
// places on the command line, the reference chosen by the builder), writes
// it to the output file and prints the number of its points and one line per
// rejected sample. A build without pattern points writes no file and fails.
void BuildLogoPattern(const CBuildLogoRequest& request, std::FILE* output);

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
