// The host's page classification: the command line of "classify-page" and
// its run through the module's image source, content and writing type
// classifiers (the last over the text detector's objects), by registered
// names only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const PageClassificationUsage;
extern const char* const PageClassificationHelp;

struct CPageClassificationRequest {
    std::string ImagePath;
    // A shared-files root searched before the others; empty for none.
    std::string ModelsRoot;
};

// Adds the command "classify-page IMAGE [--models DIR]" to the program.
CLI::App* AddPageClassificationCommand(CLI::App& program, CPageClassificationRequest& request);

// Loads the image through the image module and writes the line "source"
// with the image's source, its confidence and "exif" when the EXIF data
// decided, then the line "type" with the content type and its share ("-"
// for an image too small to classify), then the line "writing" with the
// writing type of the text objects the default text detector finds (the
// classifier gives no score). A model file missing from the
// shared-files folders, and every other failure, raise an exception with
// one line of text.
void ClassifyPage(const CPageClassificationRequest& request, std::FILE* output);

} // namespace Host
