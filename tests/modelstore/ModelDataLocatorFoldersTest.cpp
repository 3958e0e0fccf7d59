// Folders in the model data locator: a relative package path is looked up in
// the directory packages added before it, a folder is never located as model
// data, and a lone "~" tag removes nothing and adds nothing.
#include "modelstore/ModelDataLocator.h"
#include "support/TempFolder.h"
#include "brioobj/File.h"
#include <gtest/gtest.h>
#include <string>

using namespace Zentrope;
using BObj::CPtr;

namespace {

std::string ReadAll(CModelDataLocator::ILocation& location)
{
    BObj::CBaseFile* file = location.GetFile();
    std::string bytes;
    char block[256];
    for(int got; (got = file->Read(block, sizeof(block))) > 0;) {
        bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
}

} // namespace

// "inner" is no path of its own: it is found in the directory package "outer"
// (step 3 of resolving a package path), and then searched before it.
TEST(ModelDataLocatorFolders, RelativePackageInsideADirectoryPackage)
{
    TestSupport::CTempFolder tree{"modelstore"};
    tree.Write("outer/inner/deep.bin", "deep");
    tree.Write("outer/top.bin", "top");
    CPtr<CModelDataLocator> locator = new CModelDataLocator;
    locator->AddPackage(tree.UPath("outer"), u"");
    ASSERT_TRUE(locator->Locate(u"deep.bin").IsNull());
    locator->AddPackage(u"inner", u"");
    ASSERT_EQ(locator->PackagesCount(), 2);
    EXPECT_EQ(locator->GetPackage(0).Path(), tree.UPath("outer/inner"));
    const CPtr<CModelDataLocator::ILocation> deep = locator->Locate(u"deep.bin");
    ASSERT_FALSE(deep.IsNull());
    EXPECT_EQ(ReadAll(*deep), "deep");
    EXPECT_EQ(ReadAll(*locator->Locate(u"top.bin")), "top");
    // A relative path that no directory package holds is skipped.
    locator->AddPackage(u"nowhere", u"");
    EXPECT_EQ(locator->PackagesCount(), 2);
}

// Only files are model data: a folder of a directory package, named in its
// own case or another, is not found.
TEST(ModelDataLocatorFolders, FoldersAreNotLocated)
{
    TestSupport::CTempFolder tree{"modelstore"};
    tree.Write("pkg/IDReader/card.pat", "card");
    CPtr<CModelDataLocator> locator = new CModelDataLocator;
    locator->AddPackage(tree.UPath("pkg"), u"");
    for(const char16_t* name : {u"IDReader", u"idreader", u"IDREADER/"}) {
        EXPECT_TRUE(locator->Locate(name).IsNull()) << BObj::Utf16ToUtf8(name);
    }
    EXPECT_EQ(ReadAll(*locator->Locate(u"idreader/CARD.pat")), "card");
}

// A tag name that starts with "~" removes the rest of the name; "~" alone
// removes the empty tag name and adds no tag "~". The empty tag name itself
// is an ordinary tag.
TEST(ModelDataLocatorFolders, LoneTildeTag)
{
    CPtr<CModelDataLocator> locator = new CModelDataLocator;
    locator->AddTag(u"Fresh", u"a.bin");
    locator->AddTag(u"~", u"a.bin");
    locator->AddTag(u"~", u"b.bin");
    ASSERT_NE(locator->GetTags(u"a.bin"), nullptr);
    EXPECT_TRUE(locator->GetTags(u"a.bin")->Has(u"Fresh"));
    EXPECT_FALSE(locator->GetTags(u"a.bin")->Has(u"~"));
    EXPECT_EQ(locator->GetTags(u"b.bin"), nullptr);
    locator->AddTag(u"", u"c.bin");
    ASSERT_NE(locator->GetTags(u"c.bin"), nullptr);
    EXPECT_TRUE(locator->GetTags(u"c.bin")->Has(u""));
    locator->AddTag(u"~", u"c.bin");
    EXPECT_FALSE(locator->GetTags(u"c.bin")->Has(u""));
}
