// The host's making of an identity-document model: the command line of
// "make-id-model", the YAML description of the document and its run through
// the module's document model builder, by registered name only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const IDModelMakingUsage;
extern const char* const IDModelMakingHelp;

struct CIDModelMakingRequest {
    std::string DescriptionPath;
    // The document model "IDReader/<name>.pat" to make.
    std::string ModelName;
    // The shared-files root the model is written into; empty for the first
    // root of IA_SHARED_FILES_PATH.
    std::string ModelsRoot;
};

// Adds the command "make-id-model DESCRIPTION --model NAME [--models DIR]".
CLI::App* AddIDModelMakingCommand(CLI::App& program, CIDModelMakingRequest& request);

// Reads the description, builds the untrained model (pages, fields and
// generators; no field locations and no classifier) and writes it as
// "DIR/Image.Patterns/IDReader/NAME.pat", for train-id to train. Prints
// "model PATH", "pages N" and "fields N". A malformed description (named
// with its line), an existing model file and every other failure raise an
// exception with one line of text; nothing is written then.
void MakeIdentityDocumentModel(const CIDModelMakingRequest& request, std::FILE* output);

} // namespace Host
