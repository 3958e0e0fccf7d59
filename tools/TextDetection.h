// The host's text detection: the command line of "detect-text" and its run
// through the module's text detector builder, by registered names only.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace Host {

extern const char* const TextDetectionUsage;
extern const char* const TextDetectionHelp;

struct CTextDetectionRequest {
    std::string ImagePath;
    // The builder's detector kind: 3 FAST, 0 CRAFT.
    int DetectorKind = 3;
    // Text height in pixels; -1 when not known.
    int TextHeight = -1;
};

// Reads "IMAGE [--detector fast|craft] [--text-height N]" into the request;
// the error text, or "" when the arguments are right.
std::string ParseTextDetectionRequest(const std::vector<std::string>& arguments, CTextDetectionRequest& request);

// Loads the image through the image module, builds the detector for its size
// and writes one line per detected object: its kind (CRAFT or FAST), the four
// corners of its quadrangle in the image's pixels ("x,y", in normal corner
// order) and its confidence. Progress goes to standard error when that is a
// terminal. A model file that is not in the shared-files folders, and every
// other failure, raise an exception with one line of text.
void DetectText(const CTextDetectionRequest& request, std::FILE* output);

} // namespace Host
