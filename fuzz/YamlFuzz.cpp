// YAML files: parses the bytes as a file (any byte-order mark) and walks
// every node of every document.
#include "FuzzSupport.h"
#include "formats/Yaml.h"

namespace {

using BrioFormats::IYamlBaseNode;

// Counts the nodes under `node`; a node reached again through an alias is
// counted each time, so the walk stops after `budget` visits.
void Walk(const IYamlBaseNode& node, long& budget)
{
    if(--budget < 0) {
        return;
    }
    if(const auto* sequence = node.AsSequenceNode()) {
        for(int i = 0; i < sequence->ChildCount(); ++i) {
            Walk(*sequence->GetChild(i), budget);
        }
    } else if(const auto* mapping = node.AsMappingNode()) {
        for(int p = mapping->GetFirstPosition(); p != mapping->NotFound; p = mapping->GetNextPosition(p)) {
            mapping->GetKey(p);
            Walk(*mapping->GetValue(p), budget);
        }
    } else if(const auto* scalar = node.AsScalarNode()) {
        scalar->GetValue();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Fuzz::WriteScratchFile("fuzz.yml", data, size);
    Fuzz::RunGuarded([&] {
        BrioFormats::CYamlParser parser;
        parser.ParseFile(Fuzz::Utf16Path(path), 0);
        long budget = 1 << 20;
        for(int i = 0; i < parser.DocumentsCount(); ++i) {
            Walk(*parser.RootNode(i), budget);
        }
    });
    return 0;
}
