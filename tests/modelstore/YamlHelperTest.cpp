#include "modelstore/YamlHelper.h"
#include "support/TempFolder.h"
#include <gtest/gtest.h>

using namespace Zentrope;
using BObj::CUnicodeString;

namespace {

CUnicodeString InMemory()
{
    return MSG_ZR_YAMLHELPER_YAML_IN_MEMORY.UnicodeStr();
}

// Runs the action and checks that it raises the error with the file name and path.
template<class TAction>
void ExpectCheck(const BObj::CError& error, const CUnicodeString& file, const CUnicodeString& path, TAction action)
{
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch(const BObj::CCheckError& e) {
        EXPECT_EQ(e.Error(), error) << e.what();
        EXPECT_EQ(e.Param(1), file);
        EXPECT_EQ(e.Param(2), path);
    }
}

} // namespace

TEST(YamlHelper, PathsItemsAndMissingNodes)
{
    const CYamlHelperNode root = CYamlHelperNode::LoadFromString(u"Packages:\n  - a\n  - b\nOne: x\nMap: {k: v}\n");
    EXPECT_EQ(root.Path(), CUnicodeString(u"/"));
    EXPECT_EQ(root.FileName(), InMemory());

    const CYamlHelperNode packages = root.GetChild(u"Packages");
    EXPECT_EQ(packages.GetItemCount(), 2);
    EXPECT_EQ(packages.GetItem(1).Path(), CUnicodeString(u"/Packages/1/"));
    EXPECT_EQ(packages.GetItem(1).GetText(), CUnicodeString(u"b"));
    EXPECT_TRUE(packages.GetItem(2).IsNull());
    EXPECT_THROW(packages.GetItem(-1), BObj::CInternalError);

    // A single value stands for a list of one: item 0 is the node itself, with its own path.
    const CYamlHelperNode one = root.GetChild(u"One");
    EXPECT_EQ(one.GetItemCount(), 1);
    EXPECT_EQ(one.GetItem(0).Node().Ptr(), one.Node().Ptr());
    EXPECT_EQ(one.GetItem(0).Path(), CUnicodeString(u"/One/"));
    EXPECT_TRUE(one.GetItem(1).IsNull());

    // Missing keys give null nodes without error; only reading them fails.
    const CYamlHelperNode missing = root.GetChild(u"Missing").GetChild(u"x");
    EXPECT_TRUE(missing.IsNull());
    EXPECT_EQ(missing.Path(), CUnicodeString(u"/Missing/x/"));
    EXPECT_EQ(missing.GetItemCount(), 0);
    ExpectCheck(ERR_ZR_YAMLHELPER_SCALAR_EXPECTED, InMemory(), u"/Missing/x/", [&] { missing.GetText(); });
    ExpectCheck(ERR_ZR_YAMLHELPER_MAPPING_EXPECTED, InMemory(), u"/One/", [&] { one.GetChild(u"k"); });
    ExpectCheck(ERR_ZR_YAMLHELPER_SCALAR_EXPECTED, InMemory(), u"/Map/", [&] { root.GetChild(u"Map").GetText(); });

    BObj::CArray<CUnicodeString> keys;
    root.GetKeys(keys);
    EXPECT_EQ(std::vector<CUnicodeString>(keys.begin(), keys.end()),
        (std::vector<CUnicodeString>{u"Packages", u"One", u"Map"}));
    missing.GetKeys(keys);
    EXPECT_TRUE(keys.IsEmpty());
    ExpectCheck(ERR_ZR_YAMLHELPER_MAPPING_EXPECTED, InMemory(), u"/Packages/", [&] { packages.GetKeys(keys); });
}

TEST(YamlHelper, SeveralDocumentsReadAsOneSequence)
{
    const CYamlHelperNode root = CYamlHelperNode::LoadFromString(u"first\n---\nsecond\n---\n- third\n");
    ASSERT_EQ(root.GetItemCount(), 3);
    EXPECT_EQ(root.GetItem(0).GetText(), CUnicodeString(u"first"));
    EXPECT_EQ(root.GetItem(1).GetText(), CUnicodeString(u"second"));
    EXPECT_EQ(root.GetItem(2).GetItem(0).GetText(), CUnicodeString(u"third"));
    ExpectCheck(ERR_ZR_YAMLHELPER_MAPPING_EXPECTED, InMemory(), u"/", [&] { root.GetChild(u"Redirects"); });
    EXPECT_TRUE(CYamlHelperNode::LoadFromString(u"").IsNull());
}

TEST(YamlHelper, IncludesChainAcrossFoldersAndErrorsNameTheInnermostFile)
{
    TestSupport::CTempFolder tree{"modelstore"};
    tree.Write("a.yml", "Inner: !include sub/b.yml\n");
    tree.Write("sub/b.yml", "!include c.yml\n"); // relative to sub/
    tree.Write("sub/c.yml", "Value: [1, {x: y}]\nText: deep\n");
    const CYamlHelperNode root = CYamlHelperNode::LoadFromString(u"Top: !include a.yml\n", tree.UPath());

    const CYamlHelperNode top = root.GetChild(u"Top");
    EXPECT_EQ(top.FileName(), tree.UPath("a.yml"));
    EXPECT_EQ(top.Path(), u"/Top/@" + InMemory() + u"->/");

    const CYamlHelperNode inner = top.GetChild(u"Inner");
    const CUnicodeString innerPath = top.Path() + u"Inner/@" + tree.UPath("a.yml") + u"->/@" + tree.UPath("sub/b.yml") + u"->/";
    EXPECT_EQ(inner.FileName(), tree.UPath("sub/c.yml"));
    EXPECT_EQ(inner.Path(), innerPath);
    EXPECT_EQ(inner.GetChild(u"Text").GetText(), CUnicodeString(u"deep"));
    ExpectCheck(ERR_ZR_YAMLHELPER_SCALAR_EXPECTED, tree.UPath("sub/c.yml"), innerPath + u"Value/1/",
        [&] { inner.GetChild(u"Value").GetItem(1).GetText(); });
}

TEST(YamlHelper, BadIncludesFail)
{
    TestSupport::CTempFolder tree{"modelstore"};
    tree.Write("self.yml", "!include self.yml\n");
    tree.Write("x.yml", "!include y.yml\n");
    tree.Write("y.yml", "!include x.yml\n");
    tree.Write("nested.yml", "Next: !include nested.yml\n");
    tree.Write("broken.yml", "a: [1\n");

    for(const char16_t* text : {u"!include self.yml", u"Top: !include x.yml"}) {
        SCOPED_TRACE(BObj::Utf16ToUtf8(text));
        try {
            CYamlHelperNode::LoadFromString(text, tree.UPath()).GetChild(u"Top");
            ADD_FAILURE() << "no error";
        } catch(const BObj::CCheckError& e) {
            EXPECT_EQ(e.Error(), ERR_ZR_YAMLHELPER_INCLUDE_CYCLE);
        }
    }
    // A file that includes itself further down: the walk ends at the second visit.
    const CYamlHelperNode nested = CYamlHelperNode::LoadFromString(u"!include nested.yml", tree.UPath());
    try {
        CYamlHelperNode node = nested;
        for(int depth = 0; depth < 100; depth++) {
            node = node.GetChild(u"Next");
        }
        ADD_FAILURE() << "no error";
    } catch(const BObj::CCheckError& e) {
        EXPECT_EQ(e.Error(), ERR_ZR_YAMLHELPER_INCLUDE_CYCLE);
        EXPECT_EQ(e.Param(3), tree.UPath("nested.yml"));
    }

    ExpectCheck(ERR_ZR_YAMLHELPER_SCALAR_EXPECTED, InMemory(), u"/Top/@" + InMemory() + u"->/",
        [&] { CYamlHelperNode::LoadFromString(u"Top: !include [a.yml]", tree.UPath()).GetChild(u"Top"); });
    EXPECT_THROW(CYamlHelperNode::LoadFromString(u"!include missing.yml", tree.UPath()), BObj::CFileException);
    EXPECT_THROW(CYamlHelperNode::LoadFromString(u"!include broken.yml", tree.UPath()), BObj::CCheckError);
}
