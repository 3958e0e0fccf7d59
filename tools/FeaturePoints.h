// The host's feature points: the command line of "features" and its run
// through the module's extractors, by registered names only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const FeaturesUsage;
extern const char* const FeaturesHelp;

struct CFeaturesRequest {
    std::string ImagePath;
    // The extractor kind as given (fast, akaze, kaze, orb, sift, brisk).
    std::string Kind = "fast";
    // The number of points printed.
    int PrintedCount = 10;
};

// Adds the command "features IMAGE [--kind NAME] [--max N]" to the program,
// read into the request when the command line is parsed: the kind must be
// one of the extractors, the count 0 or more.
CLI::App* AddFeaturesCommand(CLI::App& program, CFeaturesRequest& request);

// Loads the image through the image module, runs the kind's extractor on it
// and writes the number of points found, then the first points one a line:
// x, y, size, angle (radians, -1 for none) and response. An unknown kind, an
// extractor the loaded modules do not have, an image that cannot be read and
// every other failure raise an exception with one line of text.
void PrintFeaturePoints(const CFeaturesRequest& request, std::FILE* output);

} // namespace Host
