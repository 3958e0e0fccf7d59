// The host's trainable image classifier: the command lines of
// "train-classifier" and "classify" and their runs through the module's
// classifier on CNN features and its trainer, by registered names only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const TrainClassifierUsage;
extern const char* const TrainClassifierHelp;
extern const char* const ClassifyUsage;
extern const char* const ClassifyHelp;

struct CTrainClassifierRequest {
    std::string Folder;
    std::string OutputPath;
    // The trainer type: 0 CompressedMobile, 1 FastScans, 2 PreciseScans.
    int Type = 1;
    std::string ModelsRoot;
};

struct CClassifyRequest {
    std::string ImagePath;
    std::string ModelPath;
    std::string ModelsRoot;
};

// "train-classifier FOLDER --out FILE [--type N] [--models DIR]".
CLI::App* AddTrainClassifierCommand(CLI::App& program, CTrainClassifierRequest& request);
// "classify IMAGE --model FILE [--models DIR]".
CLI::App* AddClassifyCommand(CLI::App& program, CClassifyRequest& request);

// Trains on the images of each subfolder of the folder (a class each,
// numbered 0, 1, ... in name order), writes the model file and one line per
// class: "class N NAME" and its number of images. A folder without
// subfolders of images is a failure.
void TrainClassifier(const CTrainClassifierRequest& request, std::FILE* output);

// Classifies the image with the model file and writes one line per class,
// most probable first: "class N probability".
void ClassifyImage(const CClassifyRequest& request, std::FILE* output);

} // namespace Host
