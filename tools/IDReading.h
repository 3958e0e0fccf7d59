// The host's identity-document reading: the command line of "read-id" and
// its run through the module's identity-document reader, by registered name
// only.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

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

// The document model's file "IDReader/<name>.pat" of the shared-files
// folders; an empty name, or one with a path separator, is a failure.
std::string DocumentModelFile(const std::string& modelName);

// The files reading with the document model needs (the model's and the
// SegLinks networks' its generators load), for the one-line message of a
// missing one.
std::vector<std::string> DocumentModelFiles(const std::string& modelName);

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
