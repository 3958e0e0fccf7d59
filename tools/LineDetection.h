// The host's text-line detection: the command line of "detect-lines" and its
// run through the module's SegLinks detector, by registered names only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const LineDetectionUsage;
extern const char* const LineDetectionHelp;

struct CLineDetectionRequest {
    std::string ImagePath;
    // A row of the detector's model table; 1 is "SegLinksFastMnv2".
    int ModelKind = 1;
};

// Adds the command "detect-lines IMAGE [--model NAME]" to the program, read
// into the request when the command line is parsed: NAME one of the
// detector's eleven model names.
CLI::App* AddLineDetectionCommand(CLI::App& program, CLineDetectionRequest& request);

// Loads the image through the image module, detects its text lines with the
// model and writes one line per text line: the four corners of its quadrangle
// in the image's pixels ("x,y" with one decimal, from the line's left-top
// corner clockwise in its own frame), then the probability of each text class
// of the model (none for a model without classes). Progress goes to standard
// error when that is a terminal. A model file that is not in the shared-files
// folders, and every other failure, raise an exception with one line of text.
void DetectLines(const CLineDetectionRequest& request, std::FILE* output);

} // namespace Host
