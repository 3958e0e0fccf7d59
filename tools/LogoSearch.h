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

// The logo's rectangle in a sample's pixels, from "X,Y,W,H".
struct CLogoRegion {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

// Reads "X,Y,W,H" (integers, X and Y at least 0, W and H at least 1).
// Returns an empty text, or what is wrong with the text.
std::string ParseLogoRegion(const std::string& text, CLogoRegion& region);

struct CBuildLogoRequest {
    std::vector<std::string> SamplePaths;
    std::string Name;
    std::string OutputPath;
    // "X,Y,W,H" of the logo in the first sample, or empty for whole samples.
    std::string Region;
};

struct CLogoSearchRequest {
    std::string ImagePath;
    std::vector<std::string> PatternPaths;
    // The least correlation of logo picture and found area; 0 switches the test off.
    double MinCorrelation = 0.85;
};

// Adds the command "build-logo SAMPLE... --name NAME --out FILE [--region X,Y,W,H]" to the program.
CLI::App* AddBuildLogoCommand(CLI::App& program, CBuildLogoRequest& request);

// Builds a SIFT logo pattern of the name from the samples (ids = their
// places on the command line, the reference chosen by the builder; with a
// region, the first sample is the reference and only its region gives the
// logo, which must lie inside that sample), writes
// it to the output file and prints the number of its points and one line per
// rejected sample. A build without pattern points writes no file and fails.
void BuildLogoPattern(const CBuildLogoRequest& request, std::FILE* output);

// Adds the command "find-logo IMAGE --pattern FILE... [--min-correlation C]" to the program.
CLI::App* AddLogoSearchCommand(CLI::App& program, CLogoSearchRequest& request);

// Loads the logo patterns (stored objects of "Image.Analysis.LogoPattern"),
// registers them under their position on the command line (from 0), searches
// the image with the request's least correlation and writes one line per detection: the pattern's number and
// name, the four corners of the found quadrangle in the image's pixels, the
// verified matches and the correlation. A file that is not a logo pattern,
// and every other failure, raise an exception with one line of text.
void FindLogos(const CLogoSearchRequest& request, std::FILE* output);

} // namespace Host
