// A make-id-model description: the bytes as a YAML file, read with two
// registered generators "Gen.A" and "Gen.B". A description that reads must
// name one page for a card and two for a passport, pages and fields with
// names unique where they must be, no blank or control character in a field
// name, and only the registered generators; one that does not must be
// refused with one line naming the file.
#include "FuzzSupport.h"
#include "IDModelDescription.h"
#include "formats/Yaml.h"
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void Finding(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

bool HasBlank(const std::string& name)
{
    for(const char c : name) {
        if(static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

void Check(const Host::CIDModelDescription& description)
{
    if(description.Document.empty() || description.Generators.empty()) {
        Finding("a description without its name or generators");
    }
    for(const std::string& generator : description.Generators) {
        if(generator != "Gen.A" && generator != "Gen.B") {
            Finding("a generator that is not registered");
        }
    }
    if(description.Pages.size() != (description.Passport ? 2U : 1U)) {
        Finding("a page count that does not fit the kind");
    }
    std::set<std::string> pageNames;
    for(const Host::CIDPageDescription& page : description.Pages) {
        if(page.Name.empty() || !pageNames.insert(page.Name).second || page.Fields.empty()) {
            Finding("a page without a unique name or fields");
        }
        std::set<std::string> fieldNames;
        for(const Host::CIDFieldDescription& field : page.Fields) {
            if(field.Name.empty() || HasBlank(field.Name) ||
               !fieldNames.insert(field.Name).second || (field.MultiLine && !field.MultiHypothesis)) {
                Finding("a field name empty, with a blank or twice on its page, or a kind's flags wrong");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Fuzz::WriteScratchFile("fuzz-model.yml", data, size);
    Fuzz::RunGuarded([&] {
        BrioFormats::CYamlParser parser;
        parser.ParseFile(Fuzz::Utf16Path(path), 0);
        if(parser.DocumentsCount() != 1) {
            return;
        }
        const auto isGenerator = [](const std::string& name) { return name == "Gen.A" || name == "Gen.B"; };
        try {
            Check(Host::ReadIDModelDescription(parser.RootNode(0).Ptr(), path, isGenerator));
        } catch(const std::runtime_error& e) {
            const std::string what = e.what();
            if(what.find(path) == std::string::npos || what.find('\n') != std::string::npos) {
                std::fprintf(stderr, "refusal: %s\n", what.c_str());
                Finding("a refusal that is not one line naming the file");
            }
        }
    });
    return 0;
}
