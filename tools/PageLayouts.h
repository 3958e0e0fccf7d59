// The host's page-layout classes: the command lines of "train-layout" and
// "classify-layout" and their runs through the module's thumbnail
// classifier and its trainer, by registered names only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const TrainLayoutUsage;
extern const char* const TrainLayoutHelp;
extern const char* const ClassifyLayoutUsage;
extern const char* const ClassifyLayoutHelp;

struct CTrainLayoutRequest {
    std::string Folder;
    std::string OutputPath;
};

struct CClassifyLayoutRequest {
    std::string ImagePath;
    std::string PatternPath;
};

// "train-layout FOLDER --out FILE".
CLI::App* AddTrainLayoutCommand(CLI::App& program, CTrainLayoutRequest& request);
// "classify-layout IMAGE --pattern FILE".
CLI::App* AddClassifyLayoutCommand(CLI::App& program, CClassifyLayoutRequest& request);

// Trains the thumbnail classifier on the pages of each subfolder (a class
// each, numbered 0, 1, ... in name order; pages made black and white at the
// middle gray level), writes the pattern file and one line per class:
// "class N NAME PAGES"; progress on standard error.
void TrainLayout(const CTrainLayoutRequest& request, std::FILE* output);

// Classifies the page with the pattern file: one line per class found,
// best first: "class N CONFIDENCE" (percent).
void ClassifyLayout(const CClassifyLayoutRequest& request, std::FILE* output);

} // namespace Host
