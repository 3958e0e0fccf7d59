// The YAML description of an identity document that "make-id-model" reads:
// the document's name and kind, its field-hypothesis generators and its
// pages with their fields, checked key by key. Kept apart from the model
// building so that the reading can be exercised on any text.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace BrioFormats {
class IYamlBaseNode;
} // namespace BrioFormats

namespace Host {

struct CIDFieldDescription {
    std::string Name;
    // "lines": over several text lines; "words" and "lines": from several hypotheses.
    bool MultiLine = false;
    bool MultiHypothesis = false;
};

struct CIDPageDescription {
    std::string Name;
    std::vector<CIDFieldDescription> Fields;
};

struct CIDModelDescription {
    std::string Document;
    // "passport" (a two-page spread) or "card" (one page).
    bool Passport = false;
    std::vector<std::string> Generators;
    std::vector<CIDPageDescription> Pages;
};

// Reads the parsed description `root` of the file `path`. `isGenerator` tells
// whether a name is a field-hypothesis generator the loaded modules register;
// it is asked in the description's order. A fault raises std::runtime_error
// with one line naming the file and the fault's line.
CIDModelDescription ReadIDModelDescription(const BrioFormats::IYamlBaseNode* root, const std::string& path,
                                           const std::function<bool(const std::string&)>& isGenerator);

} // namespace Host
