// References to YAML nodes that know their file and their path inside it, so
// that errors can name both; "!include" nodes are replaced by the root of the
// file they name, and a file of several documents reads as one sequence.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include "formats/Yaml.h"
#include <memory>
#include <vector>

namespace Zentrope {

// A node that must be a mapping is not: %1 file name, %2 path.
extern const BObj::CError ERR_ZR_YAMLHELPER_MAPPING_EXPECTED;
// A node that must be a scalar is not (or is missing): %1 file name, %2 path.
extern const BObj::CError ERR_ZR_YAMLHELPER_SCALAR_EXPECTED;
// An "!include" that leads back into a file it came from: %1 file name, %2
// path, %3 the file included again.
extern const BObj::CError ERR_ZR_YAMLHELPER_INCLUDE_CYCLE;
// The file name of YAML parsed from memory.
extern const BObj::CMessage MSG_ZR_YAMLHELPER_YAML_IN_MEMORY;

class CYamlHelperNode {
public:
    // Follows includes of the node at once (see the class comment). `fileName`
    // is the file that holds the node; includes resolve against its folder.
    CYamlHelperNode(BObj::CPtr<BrioFormats::IYamlBaseNode> node, BObj::CUnicodeString fileName,
        BObj::CUnicodeString path);

    // The root of the parser's documents: null for none, the root for one, a
    // new sequence of the roots for several.
    static BObj::CPtr<BrioFormats::IYamlBaseNode> RootFromParser(const BrioFormats::CYamlParser& parser);
    // Parses YAML text; the nodes carry MSG_ZR_YAMLHELPER_YAML_IN_MEMORY as
    // their file name and the root the path "/". An "!include" in the text
    // resolves against `includeFolder` (empty: the current folder).
    static CYamlHelperNode LoadFromString(const BObj::CUnicodeString& text,
        const BObj::CUnicodeString& includeFolder = {});

    bool IsNull() const { return node.IsNull(); }
    const BObj::CPtr<BrioFormats::IYamlBaseNode>& Node() const { return node; }
    const BObj::CUnicodeString& FileName() const { return fileName; }
    const BObj::CUnicodeString& Path() const { return path; }

    // The value of the key (null when absent); this node must be null or a mapping.
    CYamlHelperNode GetChild(const BObj::CUnicodeString& key) const;
    // The item at the index of a sequence; any other node stands for a list of
    // one. Null past the end; a negative index is an internal error.
    CYamlHelperNode GetItem(int index) const;
    int GetItemCount() const;
    // The keys of a mapping in document order (none for a null node).
    void GetKeys(BObj::CArray<BObj::CUnicodeString>& keys) const;
    // The text of a scalar node.
    BObj::CUnicodeString GetText() const;

private:
    BObj::CPtr<BrioFormats::IYamlBaseNode> node;
    BObj::CUnicodeString fileName;
    BObj::CUnicodeString path;
    // The folder that includes resolve against.
    BObj::CUnicodeString folder;
    // The files included on the way from the root to this node.
    std::shared_ptr<const std::vector<BObj::CUnicodeString>> includedFiles;

    CYamlHelperNode() = default;
    CYamlHelperNode child(BObj::CPtr<BrioFormats::IYamlBaseNode> childNode, const BObj::CUnicodeString& childPath) const;
    void followIncludes();
    [[noreturn]] void raise(const BObj::CError& error, const BObj::CUnicodeString& third = {}) const;
};

} // namespace Zentrope
