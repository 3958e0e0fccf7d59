/*
 * Turns YAML text into reference-counted node trees by listening to the events of yaml-cpp.
 * ParseString and ParseFile both end in parseUtf8, which runs one parser and one CTreeBuilder over
 * the whole text and collects a root for each document. The builder hangs every node on the
 * innermost open collection as soon as its event arrives, so a collection joins its parent empty
 * and is filled afterwards through the shared pointer. Syntax errors of the library and of the
 * builder leave as ERR_YAML_SYNTAX. The finished trees replace the parser's documents only when
 * the whole text has been read.
 */
#include "formats/Yaml.h"
#include "brioobj/String.h"
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>
#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace BrioFormats {

using BObj::CPtr;
using BObj::CUnicodeString;

BOBJ_ERROR(ERR_YAML_SYNTAX, u"YAML syntax error in %1, line %2: %3");

namespace {

CUnicodeString FromUtf8(const std::string& text)
{
    return CUnicodeString(BObj::Utf8ToUtf16(text));
}

// The line goes in as text, so an error without a known position shows -1.
[[noreturn]] void RaiseSyntaxError(const CUnicodeString& sourceName, int line, const std::string& message)
{
    BObj::GenerateCheck(ERR_YAML_SYNTAX, sourceName, FromUtf8(std::to_string(line)), FromUtf8(message));
}

// Builds our node tree from the parser's events. An alias refers to the very
// node of its anchor, so repeated aliases share one node; an alias to a
// collection that is still open (a node containing itself) is refused.
class CTreeBuilder : public YAML::EventHandler {
public:
    explicit CTreeBuilder(const CUnicodeString& source) : sourceName(source) {}

    CPtr<IYamlBaseNode> TakeRoot() { return std::move(root); }

    void OnDocumentStart(const YAML::Mark& mark) override
    {
        // Every document starts past the one before; on some damaged texts
        // the parser would report empty documents at one place for ever.
        if(!mark.is_null()) {
            if(mark.pos <= lastDocumentStart) {
                RaiseSyntaxError(sourceName, lineOf(mark), "a token that starts no document");
            }
            lastDocumentStart = mark.pos;
        }
        root = nullptr;
        // Anchors belong to one document; entries kept here could let an alias reach a node of an
        // earlier one.
        anchors.clear();
        stack.clear();
        pendingAnchor.clear();
    }
    void OnDocumentEnd() override {}
    // The name arrives before the event of the node that carries it, so it waits here until that
    // node takes it.
    void OnAnchor(const YAML::Mark&, const std::string& name) override { pendingAnchor = name; }

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        CPtr<IYamlBaseNode> node = new CYamlScalarNode(CUnicodeString(), lineOf(mark), takeAnchorName(), CUnicodeString());
        place(mark, node);
        remember(anchor, node);
    }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        // Collections enter the map only when they close, so an alias inside its own anchor finds
        // nothing here.
        const auto found = anchors.find(anchor);
        if(found == anchors.end()) {
            RaiseSyntaxError(sourceName, lineOf(mark), "an alias refers to a node that contains it");
        }
        place(mark, found->second);
    }
    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
        const std::string& value) override
    {
        CPtr<IYamlBaseNode> node = new CYamlScalarNode(tagOf(tag), lineOf(mark), takeAnchorName(), FromUtf8(value));
        place(mark, node);
        remember(anchor, node);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
        YAML::EmitterStyle::value) override
    {
        CPtr<IYamlBaseNode> node = new CYamlSequenceNode(tagOf(tag), lineOf(mark), takeAnchorName());
        // The node must be placed before its own frame is pushed, or place would take it for its
        // own parent.
        place(mark, node);
        stack.push_back({node, anchor, CUnicodeString(), false});
    }
    void OnSequenceEnd() override { closeCollection(); }
    void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
        YAML::EmitterStyle::value) override
    {
        CPtr<IYamlBaseNode> node = new CYamlMappingNode(tagOf(tag), lineOf(mark), takeAnchorName());
        place(mark, node);
        stack.push_back({node, anchor, CUnicodeString(), false});
    }
    void OnMapEnd() override { closeCollection(); }

private:
    // A collection whose end event has not come yet. The key fields serve mappings only; hasKey is
    // separate from the text because an empty text is a valid key.
    struct CFrame {
        CPtr<IYamlBaseNode> node;
        YAML::anchor_t anchor;
        CUnicodeString key;
        bool hasKey;
    };

    const CUnicodeString sourceName;
    CPtr<IYamlBaseNode> root;
    std::vector<CFrame> stack;
    std::map<YAML::anchor_t, CPtr<IYamlBaseNode>> anchors;
    std::string pendingAnchor;
    // Kept from one document to the next, unlike the other state. The start value -1 lets the
    // first document begin at position 0.
    int lastDocumentStart = -1;

    static int lineOf(const YAML::Mark& mark) { return mark.is_null() ? -1 : mark.line + 1; }

    // The parser reports "?" for untagged plain nodes and "!" for untagged
    // quoted ones; both mean "no tag".
    static CUnicodeString tagOf(const std::string& tag)
    {
        return tag == "?" || tag == "!" ? CUnicodeString() : FromUtf8(tag);
    }

    // Clearing the name gives it to one node only; otherwise the following nodes without an anchor
    // would carry it too.
    CUnicodeString takeAnchorName()
    {
        CUnicodeString name = FromUtf8(pendingAnchor);
        pendingAnchor.clear();
        return name;
    }

    void remember(YAML::anchor_t anchor, const CPtr<IYamlBaseNode>& node)
    {
        if(anchor != YAML::NullAnchor) {
            anchors[anchor] = node;
        }
    }

    void closeCollection()
    {
        BObjAssert(!stack.empty());
        CFrame frame = std::move(stack.back());
        stack.pop_back();
        remember(frame.anchor, frame.node);
    }

    // Attaches a node to the innermost open collection, or makes it the root when none is open. In
    // a mapping, nodes alternate between key and value: for "a: 1" the scalar "a" is stored in the
    // frame and sets hasKey, then the scalar "1" is added under "a" and hasKey falls back to
    // false.
    void place(const YAML::Mark& mark, const CPtr<IYamlBaseNode>& node)
    {
        if(stack.empty()) {
            root = node;
            return;
        }
        CFrame& parent = stack.back();
        if(parent.node->Kind() == YNK_Sequence) {
            static_cast<CYamlSequenceNode&>(*parent.node).AddChild(node);
            return;
        }
        auto& mapping = static_cast<CYamlMappingNode&>(*parent.node);
        if(!parent.hasKey) {
            const CYamlScalarNode* key = node->AsScalarNode();
            if(key == nullptr) {
                RaiseSyntaxError(sourceName, lineOf(mark), "a mapping key must be a scalar");
            }
            // Checked here so that a repeated key in the text becomes a syntax error with its
            // line, before AddChild would assert on it.
            if(mapping.HasChild(key->GetValue())) {
                RaiseSyntaxError(sourceName, lineOf(mark),
                    "duplicate mapping key \"" + BObj::Utf16ToUtf8(key->GetValue().View()) + "\"");
            }
            parent.key = key->GetValue();
            parent.hasKey = true;
            return;
        }
        mapping.AddChild(parent.key, node);
        parent.hasKey = false;
    }
};

} // namespace

// The cast relies on Kind() naming the actual class, so a node class must return the kind of the
// type it derives from.
const CYamlMappingNode* IYamlBaseNode::AsMappingNode() const
{
    return Kind() == YNK_Mapping ? static_cast<const CYamlMappingNode*>(this) : nullptr;
}

const CYamlSequenceNode* IYamlBaseNode::AsSequenceNode() const
{
    return Kind() == YNK_Sequence ? static_cast<const CYamlSequenceNode*>(this) : nullptr;
}

const CYamlScalarNode* IYamlBaseNode::AsScalarNode() const
{
    return Kind() == YNK_Scalar ? static_cast<const CYamlScalarNode*>(this) : nullptr;
}

CPtr<IYamlBaseNode> CYamlSequenceNode::GetChild(int index) const
{
    BObjAssert(index >= 0 && index < ChildCount());
    return children[static_cast<std::size_t>(index)];
}

void CYamlSequenceNode::AddChild(const CPtr<IYamlBaseNode>& child)
{
    BObjAssert(!child.IsNull());
    children.push_back(child);
}

CPtr<IYamlBaseNode> CYamlMappingNode::GetChild(const CUnicodeString& key) const
{
    const auto found = index.find(key.Str());
    return found == index.end() ? nullptr : entries[static_cast<std::size_t>(found->second)].second;
}

// With three keys, 1 gives 2 and 2 gives NotFound. NotFound itself must not be passed in.
int CYamlMappingNode::GetNextPosition(int position) const
{
    BObjAssert(position >= 0 && position < ChildCount());
    return position + 1 < ChildCount() ? position + 1 : NotFound;
}

const CUnicodeString& CYamlMappingNode::GetKey(int position) const
{
    BObjAssert(position >= 0 && position < ChildCount());
    return entries[static_cast<std::size_t>(position)].first;
}

CPtr<IYamlBaseNode> CYamlMappingNode::GetValue(int position) const
{
    BObjAssert(position >= 0 && position < ChildCount());
    return entries[static_cast<std::size_t>(position)].second;
}

void CYamlMappingNode::AddChild(const CUnicodeString& key, const CPtr<IYamlBaseNode>& child)
{
    BObjAssert(!child.IsNull() && !HasChild(key));
    // ChildCount() is still the count before the append, which is the new entry's position: the
    // third key gets 2. Appending first would make it one too high.
    index.emplace(key.Str(), ChildCount());
    entries.emplace_back(key, child);
}

void CYamlParser::ParseString(const CUnicodeString& text, const CUnicodeString& sourceName)
{
    parseUtf8(BObj::Utf16ToUtf8(text.View()), sourceName);
}

void CYamlParser::ParseFile(const CUnicodeString& fileName, int options)
{
    BObjAssert(options == 0);
    // Cleared before the file is touched, so a file exception also leaves no document.
    documents.clear();
    const std::string path = BObj::Utf16ToUtf8(fileName.View());
    struct stat info {};
    if(::stat(path.c_str(), &info) != 0) {
        BObj::ThrowFileException(errno == EACCES ? BObj::FE_AccessDenied : BObj::FE_NotFound, fileName);
    }
    // Links are followed by stat, so a link to a regular file passes, while a directory or a pipe
    // is refused before it is opened.
    if(!S_ISREG(info.st_mode)) {
        BObj::ThrowFileException(BObj::FE_Generic, fileName);
    }
    std::ifstream file(path, std::ios::binary);
    if(!file) {
        BObj::ThrowFileException(BObj::FE_AccessDenied, fileName);
    }
    std::ostringstream content;
    // An empty file inserts no characters, which marks only the string stream as failed; the text
    // is then empty and gives zero documents.
    content << file.rdbuf();
    if(file.bad()) {
        BObj::ThrowFileException(BObj::FE_Generic, fileName);
    }
    parseUtf8(content.str(), fileName);
}

CPtr<IYamlBaseNode> CYamlParser::RootNode(int index) const
{
    BObjAssert(index >= 0 && index < DocumentsCount());
    return documents[static_cast<std::size_t>(index)];
}

void CYamlParser::parseUtf8(const std::string& text, const CUnicodeString& sourceName)
{
    documents.clear();
    std::istringstream input(text);
    std::vector<CPtr<IYamlBaseNode>> parsed;
    try {
        YAML::Parser parser(input);
        // One builder serves all documents, since its check of start positions compares each with
        // the one before.
        CTreeBuilder builder(sourceName);
        while(parser.HandleNextDocument(builder)) {
            CPtr<IYamlBaseNode> root = builder.TakeRoot();
            if(root.IsNull()) {
                // A document made only of an explicit start marker.
                root = new CYamlScalarNode(CUnicodeString(), -1, CUnicodeString(), CUnicodeString());
            }
            parsed.push_back(std::move(root));
        }
    } catch(const YAML::Exception& e) {
        RaiseSyntaxError(sourceName, e.mark.is_null() ? -1 : e.mark.line + 1, e.msg);
    }
    // Reached only when every document was parsed; an exception on the way drops the local list
    // and leaves the member empty.
    documents = std::move(parsed);
}

} // namespace BrioFormats
