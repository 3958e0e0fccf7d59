/*
 * Walks a YAML tree through light wrappers that pair a node with its file, its path for error
 * messages and the folder its includes are resolved against. Each step down builds a new wrapper
 * and finishes by replacing an include node with the root of the file it names, so callers see one
 * joined tree. An absent node is a wrapper around null: stepping into it gives further absent
 * nodes, and an error comes only when its text is requested.
 */
#include "modelstore/YamlHelper.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Trace.h"

namespace Zentrope {

using BObj::CPtr;
using BObj::CUnicodeString;
using BrioFormats::IYamlBaseNode;
namespace FileSystem = BObj::FileSystem;

// In these messages %1 is the file name, %2 the node's path and %3 the extra text given to raise.
BOBJ_ERROR(ERR_ZR_YAMLHELPER_MAPPING_EXPECTED, u"%1: the YAML node %2 must be a mapping.");
BOBJ_ERROR(ERR_ZR_YAMLHELPER_SCALAR_EXPECTED, u"%1: the YAML node %2 must be a scalar.");
BOBJ_ERROR(ERR_ZR_YAMLHELPER_INCLUDE_CYCLE, u"%1: the include at %2 leads back into '%3', which includes it");
BOBJ_MESSAGE(MSG_ZR_YAMLHELPER_YAML_IN_MEMORY, u"<YAML in memory>");

namespace {

const CUnicodeString IncludeTag(u"!include");

} // namespace

// The folder is computed from the member fileName, as the parameter has been moved from by then.
// This relies on fileName being declared before folder in the class.
CYamlHelperNode::CYamlHelperNode(CPtr<IYamlBaseNode> yamlNode, CUnicodeString file, CUnicodeString nodePath) :
    node(std::move(yamlNode)), fileName(std::move(file)), path(std::move(nodePath)),
    folder(FileSystem::GetDrivePath(fileName))
{
    followIncludes();
}

CPtr<IYamlBaseNode> CYamlHelperNode::RootFromParser(const BrioFormats::CYamlParser& parser)
{
    if(parser.DocumentsCount() == 0) {
        return nullptr;
    }
    if(parser.DocumentsCount() == 1) {
        return parser.RootNode(0);
    }
    // Several documents are presented as one sequence, so GetItem(1) on the root gives the second
    // document. A single document is returned without this extra level.
    CPtr<BrioFormats::CYamlSequenceNode> documents = new BrioFormats::CYamlSequenceNode(u"", -1, u"");
    for(int i = 0; i < parser.DocumentsCount(); i++) {
        documents->AddChild(parser.RootNode(i));
    }
    return documents;
}

CYamlHelperNode CYamlHelperNode::LoadFromString(const CUnicodeString& text, const CUnicodeString& includeFolder)
{
    const CUnicodeString inMemory = MSG_ZR_YAMLHELPER_YAML_IN_MEMORY.UnicodeStr();
    BrioFormats::CYamlParser parser;
    parser.ParseString(text, inMemory);
    CYamlHelperNode root;
    root.node = RootFromParser(parser);
    // This name serves only as a label in messages. It has no folder, so the caller supplies the
    // one for includes, and it must be set before followIncludes runs.
    root.fileName = inMemory;
    root.path = u"/";
    root.folder = includeFolder;
    root.followIncludes();
    return root;
}

CYamlHelperNode CYamlHelperNode::child(CPtr<IYamlBaseNode> childNode, const CUnicodeString& childPath) const
{
    CYamlHelperNode result;
    result.node = std::move(childNode);
    result.fileName = fileName;
    result.path = childPath;
    result.folder = folder;
    // The list of included files is shared with the parent, not copied; followIncludes replaces it
    // and never changes it in place.
    result.includedFiles = includedFiles;
    result.followIncludes();
    return result;
}

CYamlHelperNode CYamlHelperNode::GetChild(const CUnicodeString& key) const
{
    // Paths end in a slash, so key "a" under "/" gives "/a/".
    const CUnicodeString childPath = path + key + u"/";
    if(node.IsNull()) {
        return child(nullptr, childPath);
    }
    const BrioFormats::CYamlMappingNode* mapping = node->AsMappingNode();
    if(mapping == nullptr) {
        raise(ERR_ZR_YAMLHELPER_MAPPING_EXPECTED);
    }
    return child(mapping->GetChild(key), childPath);
}

CYamlHelperNode CYamlHelperNode::GetItem(int index) const
{
    BObjAssert(index >= 0);
    const CUnicodeString itemPath = path + BObj::Sprintf(u"%d", index) + u"/";
    if(node.IsNull()) {
        return child(nullptr, itemPath);
    }
    const BrioFormats::CYamlSequenceNode* sequence = node->AsSequenceNode();
    if(sequence == nullptr) {
        // A scalar or mapping acts as a list of one: item 0 is the node itself, with its path
        // unchanged, and higher indexes are absent. GetItemCount returns 1 for such nodes to
        // match.
        return index == 0 ? *this : child(nullptr, itemPath);
    }
    return child(index < sequence->ChildCount() ? sequence->GetChild(index) : nullptr, itemPath);
}

int CYamlHelperNode::GetItemCount() const
{
    if(node.IsNull()) {
        return 0;
    }
    const BrioFormats::CYamlSequenceNode* sequence = node->AsSequenceNode();
    return sequence != nullptr ? sequence->ChildCount() : 1;
}

void CYamlHelperNode::GetKeys(BObj::CArray<CUnicodeString>& keys) const
{
    // Cleared first, so an absent node yields an empty list and not the caller's old keys.
    keys.DeleteAll();
    if(node.IsNull()) {
        return;
    }
    const BrioFormats::CYamlMappingNode* mapping = node->AsMappingNode();
    if(mapping == nullptr) {
        raise(ERR_ZR_YAMLHELPER_MAPPING_EXPECTED);
    }
    for(int pos = mapping->GetFirstPosition(); pos != BrioFormats::CYamlMappingNode::NotFound;
        pos = mapping->GetNextPosition(pos)) {
        keys.Add(mapping->GetKey(pos));
    }
}

CUnicodeString CYamlHelperNode::GetText() const
{
    // Unlike the stepping methods, this treats an absent node as an error, the same one as for a
    // mapping or sequence.
    const BrioFormats::CYamlScalarNode* scalar = node.IsNull() ? nullptr : node->AsScalarNode();
    if(scalar == nullptr) {
        raise(ERR_ZR_YAMLHELPER_SCALAR_EXPECTED);
    }
    return scalar->GetValue();
}

// Each include followed is remembered, so that a file reached again on the
// way down (a file including itself, directly or through others) ends in an
// error instead of an endless descent.
void CYamlHelperNode::followIncludes()
{
    // Loops because the root of an included file may itself be an include. An included file
    // without documents ends the loop with an absent node.
    while(!node.IsNull() && node->Tag() == IncludeTag) {
        // Records the jump before anything can fail, so errors show it: "/a/" in main.yaml becomes
        // "/a/@main.yaml->/". It needs the including file's name, which is replaced further down.
        path = path + u"@" + fileName + u"->/";
        const CUnicodeString included = FileSystem::CombinePath(folder, GetText());
        if(includedFiles != nullptr) {
            // The starting file is not in this list, so one that includes itself is read once
            // more, and the error comes when the include is met again.
            for(const CUnicodeString& earlier : *includedFiles) {
                if(FileSystem::CmpNames(earlier, included) == 0) {
                    raise(ERR_ZR_YAMLHELPER_INCLUDE_CYCLE, included);
                }
            }
        }
        // Extends a copy, so the list holds only the includes on this node's own way down. Two
        // sibling nodes may therefore include the same file without being taken for a cycle.
        auto files = includedFiles != nullptr ? std::make_shared<std::vector<CUnicodeString>>(*includedFiles)
                                               : std::make_shared<std::vector<CUnicodeString>>();
        files->push_back(included);
        includedFiles = std::move(files);

        BrioFormats::CYamlParser parser;
        parser.ParseFile(included, 0);
        node = RootFromParser(parser);
        fileName = included;
        // Includes inside the new file are resolved against its own folder, not that of the file
        // which included it.
        folder = FileSystem::GetDrivePath(included);
    }
}

// Callers use the pointer they have just checked right after this call, so it must not return.
void CYamlHelperNode::raise(const BObj::CError& error, const CUnicodeString& third) const
{
    BObj::GenerateCheck(error, fileName, path, third);
}

} // namespace Zentrope
