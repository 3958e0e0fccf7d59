// The host's identity-document reading: the command line of "read-id" and
// its run through the module's identity-document reader, by registered name
// only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const IDReadingUsage;
extern const char* const IDReadingHelp;

struct CIDReadingRequest {
    std::string ImagePath;
    // The document model "IDReader/<name>.pat" of the shared-files folders.
    std::string ModelName;
    // A shared-files root searched before the others; empty for none.
    std::string ModelsRoot;
    // The PNG file of the result image; empty for none.
    std::string ResultPath;
};

// Adds the command "read-id IMAGE --model NAME [--models DIR] [--result FILE]".
CLI::App* AddIDReadingCommand(CLI::App& program, CIDReadingRequest& request);

// Loads the document model and the image, lets the reader locate the
// document and read it, and writes the lines "document" and "status", then
// one line "field" per field line with its four corners in the image's
// pixels. With a result path, saves the result image (the located pages one
// under the other) there. A missing model file, a document whose pages are
// not found, and every other failure raise an exception with one line of text.
void ReadIdentityDocument(const CIDReadingRequest& request, std::FILE* output);

} // namespace Host
