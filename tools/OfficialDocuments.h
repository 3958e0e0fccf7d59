// The host's official documents: the command lines of "build-document" and
// "find-document" and their runs through the module's pattern builder and
// finder, by registered names only.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const BuildDocumentUsage;
extern const char* const BuildDocumentHelp;
extern const char* const FindDocumentUsage;
extern const char* const FindDocumentHelp;

struct CBuildDocumentRequest {
    std::string TemplatePath;
    std::vector<std::string> SamplePaths;
    std::string OutputPath;
};

struct CFindDocumentRequest {
    std::string ImagePath;
    std::string PatternPath;
};

// "build-document TEMPLATE SAMPLE... --out FILE".
CLI::App* AddBuildDocumentCommand(CLI::App& program, CBuildDocumentRequest& request);
// "find-document IMAGE --pattern FILE".
CLI::App* AddFindDocumentCommand(CLI::App& program, CFindDocumentRequest& request);

// Learns the pattern of the template from the samples, writes it to the
// output file and the number of points it keeps to the output; a pattern
// without points (no template point found again in the samples) is a
// failure and writes no file.
void BuildDocumentPattern(const CBuildDocumentRequest& request, std::FILE* output);

// Looks for the pattern in the image and writes its four corners, from the
// top-left clockwise, "x,y" each, or "not found".
void FindDocument(const CFindDocumentRequest& request, std::FILE* output);

} // namespace Host
