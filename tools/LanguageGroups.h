// The host's language-group detection: the command line of
// "language-groups" and its run through the module's language-group
// detector, by registered name only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const LanguageGroupsUsage;
extern const char* const LanguageGroupsHelp;

struct CLanguageGroupsRequest {
    std::string ImagePath;
};

// Adds the command "language-groups IMAGE" to the program.
CLI::App* AddLanguageGroupsCommand(CLI::App& program, CLanguageGroupsRequest& request);

// Loads the image through the image module and writes one line per language
// group found: its name and its probability; "not detected" when the image
// is too small or gave no patch. A network file missing from the
// shared-files folders, and every other failure, raise an exception with one
// line of text.
void DetectLanguageGroups(const CLanguageGroupsRequest& request, std::FILE* output);

} // namespace Host
