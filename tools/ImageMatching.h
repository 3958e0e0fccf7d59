// The host's image matching: the command line of "match" and its run through
// the module's extractors, matcher and matches verifier, by registered names
// only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const MatchUsage;
extern const char* const MatchHelp;

struct CMatchRequest {
    std::string FirstImagePath;
    std::string SecondImagePath;
    // The extractor kind as given, one with descriptors (akaze, kaze, orb, sift, brisk).
    std::string Kind = "sift";
};

// Adds the command "match IMAGE1 IMAGE2 [--kind NAME]" to the program, read
// into the request when the command line is parsed: the kind must be one of
// the extractors with descriptors.
CLI::App* AddMatchCommand(CLI::App& program, CMatchRequest& request);

// Loads both images through the image module, extracts and describes the
// kind's points in each, matches them and, when there are at least 8
// matches, verifies them by a robust estimation of the projective transform
// from the first image to the second. Writes the number of matches, then of
// inliers (0 without verification), then either the transform's three rows
// or "no verified match" (fewer than 8 inliers). Progress goes to standard
// error when that is a terminal. An image that cannot be read, a class the
// loaded modules do not have and every other failure raise an exception
// with one line of text.
void MatchImages(const CMatchRequest& request, std::FILE* output);

} // namespace Host
