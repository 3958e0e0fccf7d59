// YAML documents as trees of reference-counted nodes: mappings (keys in
// document order), sequences and scalars, each with its tag ("!include", ...)
// and its line. The parser reads a text or a file holding any number of
// documents.
#pragma once
#include "formats/Export.h"
#include "brioobj/Errors.h"
#include "brioobj/Ptr.h"
#include <unordered_map>
#include <utility>
#include <vector>

namespace BrioFormats {

class CYamlMappingNode;
class CYamlSequenceNode;
class CYamlScalarNode;

// A YAML text that cannot be parsed: %1 the file name (or the text's source
// name), %2 the line, %3 the parser's description.
extern FORMATS_EXPORT const BObj::CError ERR_YAML_SYNTAX;

enum TYamlNodeKind {
    YNK_Scalar,
    YNK_Sequence,
    YNK_Mapping,
};

class FORMATS_EXPORT IYamlBaseNode : public BObj::IObject {
public:
    virtual TYamlNodeKind Kind() const = 0;
    // The node's tag as written ("!include"); empty when the node has none.
    const BObj::CUnicodeString& Tag() const { return tag; }
    // The anchor name the node was defined with, or empty.
    const BObj::CUnicodeString& Anchor() const { return anchor; }
    // The 1-based line where the node starts, or -1 for a node that was built, not parsed.
    int Line() const { return line; }

    // The node as the kind it is, or null.
    const CYamlMappingNode* AsMappingNode() const;
    const CYamlSequenceNode* AsSequenceNode() const;
    const CYamlScalarNode* AsScalarNode() const;

protected:
    IYamlBaseNode(BObj::CUnicodeString nodeTag, int nodeLine, BObj::CUnicodeString nodeAnchor) :
        tag(std::move(nodeTag)), anchor(std::move(nodeAnchor)), line(nodeLine) {}

private:
    BObj::CUnicodeString tag;
    BObj::CUnicodeString anchor;
    int line;
};

class FORMATS_EXPORT CYamlScalarNode : public IYamlBaseNode {
public:
    CYamlScalarNode(const BObj::CUnicodeString& tag, int line, const BObj::CUnicodeString& anchor,
        BObj::CUnicodeString value) : IYamlBaseNode(tag, line, anchor), text(std::move(value)) {}
    TYamlNodeKind Kind() const override { return YNK_Scalar; }
    // The scalar's text; an empty node ("key:" with nothing after it) has an empty text.
    const BObj::CUnicodeString& GetValue() const { return text; }
private:
    BObj::CUnicodeString text;
};

class FORMATS_EXPORT CYamlSequenceNode : public IYamlBaseNode {
public:
    CYamlSequenceNode(const BObj::CUnicodeString& tag, int line, const BObj::CUnicodeString& anchor) :
        IYamlBaseNode(tag, line, anchor) {}
    TYamlNodeKind Kind() const override { return YNK_Sequence; }
    int ChildCount() const { return static_cast<int>(children.size()); }
    // The item at `index`; an index outside [0, ChildCount()) is an internal error.
    BObj::CPtr<IYamlBaseNode> GetChild(int index) const;
    // Appends an item; a null child is an internal error.
    void AddChild(const BObj::CPtr<IYamlBaseNode>& child);
private:
    std::vector<BObj::CPtr<IYamlBaseNode>> children;
};

class FORMATS_EXPORT CYamlMappingNode : public IYamlBaseNode {
public:
    // Positions walk the keys in document order; NotFound ends the walk.
    static constexpr int NotFound = -1;

    CYamlMappingNode(const BObj::CUnicodeString& tag, int line, const BObj::CUnicodeString& anchor) :
        IYamlBaseNode(tag, line, anchor) {}
    TYamlNodeKind Kind() const override { return YNK_Mapping; }
    int ChildCount() const { return static_cast<int>(entries.size()); }
    bool HasChild(const BObj::CUnicodeString& key) const { return index.count(key.Str()) != 0; }
    // The value of the key, or null when the mapping has no such key.
    BObj::CPtr<IYamlBaseNode> GetChild(const BObj::CUnicodeString& key) const;

    int GetFirstPosition() const { return entries.empty() ? NotFound : 0; }
    int GetNextPosition(int position) const;
    // Key and value at a position; a position that is not in the walk is an internal error.
    const BObj::CUnicodeString& GetKey(int position) const;
    BObj::CPtr<IYamlBaseNode> GetValue(int position) const;

    // Appends a key; a null child or a key that is already present is an internal error.
    void AddChild(const BObj::CUnicodeString& key, const BObj::CPtr<IYamlBaseNode>& child);

private:
    std::vector<std::pair<BObj::CUnicodeString, BObj::CPtr<IYamlBaseNode>>> entries;
    std::unordered_map<std::u16string, int> index;
};

// Parses YAML text into its documents. A later parse replaces the documents
// of an earlier one; a failed parse leaves no document.
class FORMATS_EXPORT CYamlParser {
public:
    // Parses a text; `sourceName` names it in syntax errors.
    void ParseString(const BObj::CUnicodeString& text, const BObj::CUnicodeString& sourceName = u"(text)");
    // Parses a UTF-8 file (a byte-order mark of any Unicode form is honoured).
    // `options` is reserved and must be 0. A missing file raises the file
    // exception FE_NotFound, an unreadable one FE_AccessDenied or FE_Generic.
    void ParseFile(const BObj::CUnicodeString& fileName, int options);

    int DocumentsCount() const { return static_cast<int>(documents.size()); }
    // The root of a document; an index outside [0, DocumentsCount()) is an internal error.
    BObj::CPtr<IYamlBaseNode> RootNode(int index) const;

private:
    std::vector<BObj::CPtr<IYamlBaseNode>> documents;

    void parseUtf8(const std::string& text, const BObj::CUnicodeString& sourceName);
};

} // namespace BrioFormats
