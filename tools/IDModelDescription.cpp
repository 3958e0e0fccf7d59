/*
 * Turns a parsed YAML tree into a document model description, checking it from the document down
 * to its pages and their fields. A small helper class fetches typed nodes and raises every fault
 * with the path and, where known, the node's line, so the reading code can use what it gets
 * without testing it again. Unknown keys are refused at each level before values are read. The
 * result is returned only when the whole tree has passed.
 */
#include "IDModelDescription.h"
#include "VisibleText.h"
#include "brioobj/UnicodeString.h"
#include "formats/Yaml.h"
#include <set>
#include <tuple>
#include <utility>
#include <stdexcept>

namespace Host {

using BrioFormats::CYamlMappingNode;
using BrioFormats::CYamlScalarNode;
using BrioFormats::CYamlSequenceNode;
using BrioFormats::IYamlBaseNode;

namespace {

// True when the name holds a blank or a control character.
bool HasBlank(const std::string& name)
{
    for(const char c : name) {
        // Without the cast, bytes of non-ASCII UTF-8 letters would be negative where char is
        // signed, count as 0x20 or less and make a name such as "é" be refused.
        const auto code = static_cast<unsigned char>(c);
        if(code <= 0x20 || code == 0x7F) {
            return true;
        }
    }
    return false;
}

// A fault of the description at a node's line.
class CDescription {
public:
    explicit CDescription(std::string path) : path(std::move(path)) {}

    // A null node, or one whose line is not above 0, gives a message without the line part.
    [[noreturn]] void Fail(const IYamlBaseNode* node, const std::string& what) const
    {
        const std::string where = node != nullptr && node->Line() > 0 ? " line " + std::to_string(node->Line()) : "";
        throw std::runtime_error("the model description '" + path + "'" + where + ": " + VisibleText(what));
    }

    // Accepts a null node and reports it as no mapping, so an empty document fails here with a
    // message. The reference carries no ownership: the caller keeps the node alive while using it.
    const CYamlMappingNode& Mapping(const IYamlBaseNode* node, const std::string& what) const
    {
        const CYamlMappingNode* mapping = node != nullptr ? node->AsMappingNode() : nullptr;
        if(mapping == nullptr) {
            Fail(node, what + " is not a mapping of keys");
        }
        return *mapping;
    }

    const CYamlSequenceNode& Sequence(const CYamlMappingNode& parent, const char16_t* key,
                                      const std::string& what) const
    {
        const BObj::CPtr<IYamlBaseNode> node = parent.GetChild(key);
        // A missing key has no node of its own, so the fault points at the mapping that should
        // hold it.
        if(node == nullptr) {
            Fail(&parent, "it has no " + BObj::Utf16ToUtf8(key));
        }
        const CYamlSequenceNode* sequence = node->AsSequenceNode();
        // An empty list is refused together with a value that is no list, so callers can count on
        // at least one item.
        if(sequence == nullptr || sequence->ChildCount() == 0) {
            Fail(node.Ptr(), what + " is not a list of at least one item");
        }
        return *sequence;
    }

    // The scalar's text; `fallback` when the key is missing and a fallback is given.
    std::string Text(const CYamlMappingNode& parent, const char16_t* key, const char* fallback = nullptr) const
    {
        const BObj::CPtr<IYamlBaseNode> node = parent.GetChild(key);
        if(node == nullptr) {
            // The fallback stands in for a missing key only; a key that is present with an empty
            // value goes on to ScalarText and fails there.
            if(fallback != nullptr) {
                return fallback;
            }
            Fail(&parent, "it has no " + BObj::Utf16ToUtf8(key));
        }
        return ScalarText(node.Ptr(), BObj::Utf16ToUtf8(key));
    }

    std::string ScalarText(const IYamlBaseNode* node, const std::string& what) const
    {
        // The node must not be null here, unlike in Mapping. An empty scalar is refused, so names
        // and kinds read this way are never empty.
        const CYamlScalarNode* scalar = node->AsScalarNode();
        if(scalar == nullptr || scalar->GetValue().IsEmpty()) {
            Fail(node, what + " is not a text");
        }
        return BObj::Utf16ToUtf8(scalar->GetValue().Str());
    }

    // Every key of the mapping is one of `known`.
    void OnlyKeys(const CYamlMappingNode& mapping, const std::set<std::u16string>& known) const
    {
        for(int p = mapping.GetFirstPosition(); p != CYamlMappingNode::NotFound; p = mapping.GetNextPosition(p)) {
            if(known.count(mapping.GetKey(p).Str()) == 0) {
                // The fault is placed at the value's line, as keys are not nodes in this
                // interface.
                Fail(mapping.GetValue(p).Ptr(), "unknown key '" + BObj::Utf16ToUtf8(mapping.GetKey(p).Str()) + "'");
            }
        }
    }

private:
    const std::string path;
};

// The field's flags (multi-line, multi-hypothesis) of its kind.
std::pair<bool, bool> fieldFlags(const CDescription& description, const CYamlMappingNode& field)
{
    // The pair is (multi-line, multi-hypothesis), and a field without a kind is a "line", which
    // has neither flag. No kind here gives multi-line without multi-hypothesis.
    const std::string kind = description.Text(field, u"kind", "line");
    if(kind == "line") {
        return {false, false};
    }
    if(kind == "lines") {
        return {true, true};
    }
    if(kind == "words") {
        return {false, true};
    }
    // Reached only when the key is present, since the fallback "line" has already returned above;
    // the fault can therefore point at the kind's own node.
    description.Fail(field.GetChild(u"kind").Ptr(), "the field kind '" + kind + "' is not line, lines or words");
}

} // namespace

CIDModelDescription ReadIDModelDescription(const IYamlBaseNode* root, const std::string& path,
                                           const std::function<bool(const std::string&)>& isGenerator)
{
    const CDescription description(path);
    const CYamlMappingNode& document = description.Mapping(root, "the description");
    // Checked before the keys are read, so that a misspelt "page" is reported as an unknown key
    // and not as missing "pages".
    description.OnlyKeys(document, {u"document", u"kind", u"generators", u"pages"});

    CIDModelDescription result;
    result.Document = description.Text(document, u"document");
    const std::string kind = description.Text(document, u"kind");
    if(kind != "card" && kind != "passport") {
        description.Fail(document.GetChild(u"kind").Ptr(), "the document kind '" + kind + "' is not card or passport");
    }
    result.Passport = kind == "passport";

    const CYamlSequenceNode& generators = description.Sequence(document, u"generators", "generators");
    // Names keep the order of the list. The caller's function decides which are valid, which
    // leaves this reader independent of how generators are registered.
    for(int g = 0; g < generators.ChildCount(); ++g) {
        const BObj::CPtr<IYamlBaseNode> node = generators.GetChild(g);
        const std::string name = description.ScalarText(node.Ptr(), "a generator");
        if(!isGenerator(name)) {
            description.Fail(node.Ptr(), "'" + name + "' is no field-hypothesis generator the loaded modules register");
        }
        result.Generators.push_back(name);
    }

    const CYamlSequenceNode& pages = description.Sequence(document, u"pages", "pages");
    // The kind fixes the page count exactly: a card with two pages fails just as a passport with
    // one does, with "a card has 1 page, not 2".
    const int wantedPages = result.Passport ? 2 : 1;
    if(pages.ChildCount() != wantedPages) {
        description.Fail(&pages, "a " + kind + " has " + std::to_string(wantedPages) + " page" +
                                     (wantedPages == 1 ? "" : "s") + ", not " + std::to_string(pages.ChildCount()));
    }
    std::set<std::string> pageNames;
    for(int p = 0; p < pages.ChildCount(); ++p) {
        // Holding the pointer for the whole turn of the loop keeps the page's node alive for the
        // references taken from it below.
        const BObj::CPtr<IYamlBaseNode> pageNode = pages.GetChild(p);
        const CYamlMappingNode& page = description.Mapping(pageNode.Ptr(), "a page");
        description.OnlyKeys(page, {u"name", u"fields"});
        CIDPageDescription pageDescription;
        pageDescription.Name = description.Text(page, u"name");
        if(!pageNames.insert(pageDescription.Name).second) {
            description.Fail(&page, "the page name '" + pageDescription.Name + "' is given twice");
        }
        const CYamlSequenceNode& fields = description.Sequence(page, u"fields", "the page's fields");
        // Made anew for each page, so both pages of a passport may have a field of the same name,
        // while a repeat within one page fails.
        std::set<std::string> fieldNames;
        for(int f = 0; f < fields.ChildCount(); ++f) {
            const BObj::CPtr<IYamlBaseNode> fieldNode = fields.GetChild(f);
            const CYamlMappingNode& field = description.Mapping(fieldNode.Ptr(), "a field");
            description.OnlyKeys(field, {u"name", u"kind"});
            CIDFieldDescription fieldDescription;
            fieldDescription.Name = description.Text(field, u"name");
            // Markup lines name a field by one word.
            if(HasBlank(fieldDescription.Name)) {
                description.Fail(&field, "the field name '" + fieldDescription.Name + "' holds a blank");
            }
            if(!fieldNames.insert(fieldDescription.Name).second) {
                description.Fail(&field, "the field name '" + fieldDescription.Name + "' is given twice on its page");
            }
            // The order of the tie must match the pair from fieldFlags: "words" gives false for
            // MultiLine and true for MultiHypothesis. Both are bool, so a swap would compile
            // unnoticed.
            std::tie(fieldDescription.MultiLine, fieldDescription.MultiHypothesis) = fieldFlags(description, field);
            // The name is moved away here, so checks and messages that use it must stay above this
            // line.
            pageDescription.Fields.push_back(std::move(fieldDescription));
        }
        result.Pages.push_back(std::move(pageDescription));
    }
    return result;
}

} // namespace Host
