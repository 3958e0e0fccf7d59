// The host's identity-document model training: the command line of
// "train-id", the markup files of its training images and its run through
// the module's reader trainer, by registered names only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const IDTrainingUsage;
extern const char* const IDTrainingHelp;

struct CIDTrainingRequest {
    std::string MarkupFolder;
    // The document model "IDReader/<name>.pat" of the shared-files folders.
    std::string ModelName;
    // The trainer configuration's classifier kind; -1 for its default.
    int ClassifierKind = -1;
    // A shared-files root searched before the others; empty for none.
    std::string ModelsRoot;
};

// Adds the command "train-id MARKUP_FOLDER --model NAME [--kind N] [--models DIR]".
CLI::App* AddIDTrainingCommand(CLI::App& program, CIDTrainingRequest& request);

// Reads the markup of every image of the folder (all of it checked before
// anything is trained), trains the document model on the images and writes
// it back over its file. The trainer's log goes to the output, then the
// lines "model PATH", "images N" (the images trained on) and "quality Q".
// An image whose markup leaves its page is named on standard error and left
// out. A malformed markup line, an image without markup, a folder without
// images or without an image accepted, and every other failure raise an
// exception with one line of text, the model file left as it was.
void TrainIdentityDocumentModel(const CIDTrainingRequest& request, std::FILE* output);

} // namespace Host
