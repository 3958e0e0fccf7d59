/*
 * Runs small YAML texts and files through CYamlParser and checks the node trees and errors that
 * come out. One parse may yield several documents, each reached through RootNode and then viewed
 * through the As...Node methods, which give null for another kind of node. The smart pointer to a
 * root keeps its tree usable after the parser is gone. A new parse replaces the documents of the
 * one before, and a failed parse leaves none.
 */
#include "support/TempFolder.h"
#include "formats/Yaml.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace BrioFormats;
using BObj::CPtr;
using BObj::CUnicodeString;

namespace {

// The parser is local, so the returned pointer must keep the tree alive by itself. The count is
// checked with EXPECT because the ASSERT macros need a function that returns void.
CPtr<IYamlBaseNode> ParseOne(const char16_t* text)
{
    CYamlParser parser;
    parser.ParseString(text);
    EXPECT_EQ(parser.DocumentsCount(), 1);
    return parser.RootNode(0);
}

CUnicodeString ScalarText(const CPtr<IYamlBaseNode>& node)
{
    EXPECT_FALSE(node.IsNull());
    EXPECT_NE(node->AsScalarNode(), nullptr);
    return node->AsScalarNode()->GetValue();
}

// The parameter 3 (the parser's text) and line of a syntax error, or a failure.
int SyntaxErrorLine(const char16_t* text)
{
    CYamlParser parser;
    try {
        parser.ParseString(text, u"sample.yml");
    } catch(const BObj::CCheckError& e) {
        EXPECT_EQ(e.Error(), ERR_YAML_SYNTAX);
        EXPECT_EQ(e.Param(1), CUnicodeString(u"sample.yml"));
        // Documents completed before the error are dropped too, as in the case where a stray token
        // follows a whole first document.
        EXPECT_EQ(parser.DocumentsCount(), 0);
        return std::stoi(BObj::Utf16ToUtf8(e.Param(2).View()));
    }
    ADD_FAILURE() << "no syntax error";
    return 0;
}

} // namespace

TEST(Yaml, MappingKeepsKeysInDocumentOrderWithTagsAndLines)
{
    const CPtr<IYamlBaseNode> root = ParseOne(u"zeta: 1\nalpha: !include other.yml\nmid:\n  - a\n  - 'b'\nempty:\n");
    const CYamlMappingNode* mapping = root->AsMappingNode();
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(root->AsSequenceNode(), nullptr);
    std::vector<CUnicodeString> keys;
    // The walk follows the text, not the alphabet, so zeta comes before alpha; NotFound ends it.
    for(int pos = mapping->GetFirstPosition(); pos != CYamlMappingNode::NotFound; pos = mapping->GetNextPosition(pos)) {
        keys.push_back(mapping->GetKey(pos));
    }
    EXPECT_EQ(keys, (std::vector<CUnicodeString>{u"zeta", u"alpha", u"mid", u"empty"}));

    // The tag is kept as a label beside the value; other.yml stays plain text and does not have to
    // exist.
    const CPtr<IYamlBaseNode> include = mapping->GetChild(u"alpha");
    EXPECT_EQ(include->Tag(), CUnicodeString(u"!include"));
    EXPECT_EQ(ScalarText(include), CUnicodeString(u"other.yml"));
    EXPECT_EQ(include->Line(), 2);
    EXPECT_TRUE(mapping->GetChild(u"zeta")->Tag().IsEmpty());

    const CYamlSequenceNode* list = mapping->GetChild(u"mid")->AsSequenceNode();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->ChildCount(), 2);
    EXPECT_EQ(ScalarText(list->GetChild(1)), CUnicodeString(u"b"));
    EXPECT_TRUE(list->GetChild(1)->Tag().IsEmpty());

    // A key without a value holds an empty scalar, whereas an absent key gives a null pointer, so
    // the two can be told apart. Keys are case-sensitive.
    EXPECT_EQ(ScalarText(mapping->GetChild(u"empty")), CUnicodeString());
    EXPECT_FALSE(mapping->HasChild(u"Zeta"));
    EXPECT_TRUE(mapping->GetChild(u"missing").IsNull());
    EXPECT_THROW(mapping->GetKey(4), BObj::CInternalError);
}

TEST(Yaml, SeveralDocumentsAndNone)
{
    CYamlParser parser;
    parser.ParseString(u"a: 1\n---\n- x\n---\nplain\n");
    ASSERT_EQ(parser.DocumentsCount(), 3);
    EXPECT_NE(parser.RootNode(0)->AsMappingNode(), nullptr);
    EXPECT_NE(parser.RootNode(1)->AsSequenceNode(), nullptr);
    EXPECT_EQ(ScalarText(parser.RootNode(2)), CUnicodeString(u"plain"));
    EXPECT_THROW(parser.RootNode(3), BObj::CInternalError);

    parser.ParseString(u"");
    EXPECT_EQ(parser.DocumentsCount(), 0);
    parser.ParseString(u"# only a comment\n");
    EXPECT_EQ(parser.DocumentsCount(), 0);
}

TEST(Yaml, UnicodeTextRoundTrips)
{
    const CPtr<IYamlBaseNode> root = ParseOne(u"name: \u00c4rger \u4e2d\n");
    EXPECT_EQ(ScalarText(root->AsMappingNode()->GetChild(u"name")), CUnicodeString(u"\u00c4rger \u4e2d"));
}

TEST(Yaml, AliasesShareTheAnchoredNode)
{
    const CPtr<IYamlBaseNode> root = ParseOne(u"base: &b [1, 2]\ncopy: *b\n");
    const CYamlMappingNode* mapping = root->AsMappingNode();
    // Pointers are compared, not contents: the alias is the same node, not an equal copy.
    EXPECT_EQ(mapping->GetChild(u"base").Ptr(), mapping->GetChild(u"copy").Ptr());
    EXPECT_EQ(mapping->GetChild(u"base")->Anchor(), CUnicodeString(u"b"));
}

TEST(Yaml, BadTextsRaiseSyntaxErrorWithLine)
{
    struct {
        const char16_t* text;
        int line;
    } cases[] = {
        {u"a: 1\nb: [1, 2\n", 3},         // unclosed flow sequence
        {u"a: 1\na: 2\n", 2},             // duplicate key
        {u"? [1, 2]\n: value\n", 1},      // key that is not a scalar
        {u"&x [1, *x]\n", 1},             // node containing itself
        {u"a: *unknown\n", 1},            // alias without anchor
        {u"a: b: c\n", 1},               // nested plain mapping on one line
        {u",\n", 1},                     // a stray token (the parser would loop on empty documents)
        {u", x: y\nb: z\n", 1},
        {u"a: 1\n---\n, b\n", 3},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(BObj::Utf16ToUtf8(c.text));
        const int line = SyntaxErrorLine(c.text);
        EXPECT_GE(line, 1);
        EXPECT_LE(line, c.line);
    }
}

TEST(Yaml, ParseFileReadsDocumentsAndReportsMissingFiles)
{
    const TestSupport::CTempFolder folder("formats-yaml");
    const std::string path = folder.Path("index.yml");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is parsed. The byte-order mark has to be skipped, or it would become part of the first key
    // and GetChild would not find Packages.
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" "Packages:\n  - one\n---\nsecond\n";

    CYamlParser parser;
    parser.ParseFile(CUnicodeString(BObj::Utf8ToUtf16(path)), 0);
    ASSERT_EQ(parser.DocumentsCount(), 2);
    EXPECT_EQ(parser.RootNode(0)->AsMappingNode()->GetChild(u"Packages")->AsSequenceNode()->ChildCount(), 1);

    const CUnicodeString missing = folder.UPath("missing.yml");
    try {
        parser.ParseFile(missing, 0);
        ADD_FAILURE() << "no exception";
    } catch(const BObj::CFileException& e) {
        EXPECT_EQ(e.Type(), BObj::FE_NotFound);
        EXPECT_EQ(e.FileName(), missing);
    }
    // The two documents read earlier do not survive the failed open.
    EXPECT_EQ(parser.DocumentsCount(), 0);
    EXPECT_THROW(parser.ParseFile(folder.UPath(), 0), BObj::CFileException);
}

// Damaged files: each either parses or raises the syntax error; none crashes
// or reads out of range (the suite runs under the address sanitizer).
TEST(Yaml, DamagedFilesParseOrRaiseSyntaxError)
{
    const TestSupport::CTempFolder folder("formats-yaml");
    const std::string path = folder.Path("damaged.yml");
    // The text with the NUL gives its length, 22, because a string built from a plain literal
    // would end at the NUL.
    const std::string cases[] = {
        std::string(100000, '['),                              // nesting far deeper than any index
        std::string(100000, '-') + " x\n",
        "a: " + std::string(50000, '{') + "\n",
        "Redirects:\n  a: \xC3\n  \xFF\xFE: \xED\xA0\x80\n",   // broken and surrogate UTF-8
        std::string("Packages: [one, t\0wo]\n", 22),            // NUL inside a scalar
        "Tags: {a: [x, y",                                      // truncated
        "\"unterminated\n",
        "- &a [*a]\n",
        "key: !include\n",
        "\xEF\xBB\xBF\xEF\xBB\xBF: x\n",                        // byte-order mark twice
    };
    for(const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        CYamlParser parser;
        // Parsing without an error is accepted too. Only CCheckError is caught, so another kind of
        // exception fails the test.
        try {
            parser.ParseFile(CUnicodeString(BObj::Utf8ToUtf16(path)), 0);
        } catch(const BObj::CCheckError& e) {
            EXPECT_EQ(e.Error(), ERR_YAML_SYNTAX);
            EXPECT_EQ(parser.DocumentsCount(), 0);
        }
    }
}
