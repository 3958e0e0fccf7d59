// The host's fixed-form key points: the command line of "form-points" and
// its run through the module's fixed-form features extractor, by registered
// names only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const FormPointsUsage;
extern const char* const FormPointsHelp;

struct CFormPointsRequest {
    std::string ImagePath;
};

// Adds the command "form-points IMAGE" to the program.
CLI::App* AddFormPointsCommand(CLI::App& program, CFormPointsRequest& request);

// Loads the image through the image module, finds the crossings of the
// form's separator lines with "Image.Analysis.FixedFormsFeaturesExtractor"
// and writes their number, then one crossing a line: x and y in pixels of
// the image. An image that cannot be read and every other failure raise an
// exception with one line of text.
void PrintFormPoints(const CFormPointsRequest& request, std::FILE* output);

} // namespace Host
