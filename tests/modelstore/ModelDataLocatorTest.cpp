/*
 * Checks how CModelDataLocator turns a name into a file, an archive entry or a blob, using
 * folders, zip archives and YAML indexes written to a temporary tree. The LocatorScenario fixture
 * builds one store that mixes them, and its tests look at lookup results, package order and tags.
 * The other tests build small stores of their own for merging, malformed indexes, cycles, path
 * limits and damaged data. Packages added later are searched first, so the order of the AddPackage
 * calls decides many results. The stored bytes mostly name their origin, which shows which package
 * won.
 */
#include "modelstore/ModelDataLocator.h"
#include "modelstore/YamlHelper.h"
#include "support/ErrorChecks.h"
#include "PackageFiles.h"
#include "support/TempFolder.h"
#include "brioobj/File.h"
#include "brioobj/SharedFiles.h"
#include "zlib/ZlibFile.h"
#include "support/SharedRoots.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace Zentrope;
using BObj::CPtr;
using BObj::CUnicodeString;
using TLocation = CModelDataLocator::ILocation;

namespace {

// How a location's bytes are stored: a file on disk, an entry of an archive, or text inside an
// index.
enum TKind { File, Container, Blob };

// Reads from the stream's current position to its end and does not rewind. As a location hands out
// the same stream again, a second ReadAll on one location would not start from the beginning.
std::string ReadAll(TLocation& location)
{
    BObj::CBaseFile* file = location.GetFile();
    EXPECT_EQ(location.GetFile(), file); // one stream per location
    std::string bytes;
    char block[256];
    for(int got; (got = file->Read(block, sizeof(block))) > 0;) {
        bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Tells the kinds apart by the class of the stream: a plain file is File, a Zlib stream is Blob,
// and whatever remains counts as Container. It reads nothing, so ReadAll can follow it.
TKind KindOf(TLocation& location)
{
    BObj::CBaseFile* file = location.GetFile();
    if(dynamic_cast<BObj::CFile*>(file) != nullptr) {
        return File;
    }
    return dynamic_cast<Zlib::CZlibFile*>(file) != nullptr ? Blob : Container;
}

using TestSupport::CSharedRoots;

// Two shared-files folders; an index listing (through an include) a zip
// archive whose "Description" redirects, falls back, holds blobs and tags,
// and a directory package.
class LocatorScenario : public testing::Test {
protected:
    // Declared before the locator, so it is destroyed after it: the locator and any files it holds
    // open go first.
    TestSupport::CTempFolder tree{"modelstore"};
    CPtr<CModelDataLocator> locator = new CModelDataLocator;

    void SetUp() override
    {
        // The same name in both shared folders shows which one wins; "Upper.BIN" serves the check
        // that case is ignored, and "only2.bin" can come from the second folder alone.
        tree.Write("s1/Image.Patterns/common.bin", "s1 common");
        tree.Write("s1/Image.Patterns/Upper.BIN", "s1 upper");
        tree.Write("s2/Image.Patterns/common.bin", "s2 common");
        tree.Write("s2/Image.Patterns/only2.bin", "s2 only");

        // The included list lies in "lists", but its entries are found beside the index: "plain"
        // means store/plain, not store/lists/plain.
        tree.Write("store/index.yml", "Redirects:\n  legacy.bin: common.bin\nPackages: !include lists/packages.yml\n");
        tree.Write("store/lists/packages.yml", "- models.zip\n- plain\n");
        tree.Write("store/plain/entry.bin", "plain entry");
        // The names are chosen to overlap: "a.bin" needs two redirects to reach "chain.bin",
        // "missing.bin" has a fallback in a shared folder, and "shadow.bin" is both a blob here
        // and an entry of the archive.
        const std::string description =
            "Redirects:\n"
            "  a.bin: b.bin\n"
            "  b.bin: chain.bin\n"
            "  gone.bin: ''\n"
            "Fallbacks:\n"
            "  missing.bin: only2.bin\n"
            "StringBlobs:\n"
            "  inline.bin: " + StringBlob("inline bytes") + "\n"
            "  shadow.bin: " + StringBlob("blob shadow") + "\n"
            "Tags:\n"
            "  Obsolete: [a.bin, common.bin]\n"
            "  Fresh: chain.bin\n";
        // "entry.bin" also exists in store/plain, so the result for it shows which of the two
        // packages is searched first.
        WriteZip(tree.Path("store/models.zip"), {
            {"Description", description},
            {"chain.bin", "zip chain"},
            {"shadow.bin", "zip shadow"},
            {"entry.bin", "zip entry"},
            {"IDReader/", ""},
            {"IDReader/passport.pat", "zip passport"},
        });
        // The tilde takes a tag away from names tagged earlier, so this index has to be added
        // after the archive that sets "Obsolete" on "a.bin".
        tree.Write("later.yml", "Tags:\n  ~Obsolete: [a.bin, never-tagged.bin]\n");

        // Must exist before AddSharedFilesPackages looks for "Image.Patterns" under the roots.
        // Their order counts: s1 comes before s2.
        CSharedRoots roots(tree.Path("s1") + ":" + tree.Path("s2"));
        locator->AddSharedFilesPackages(u"Image.Patterns", u"");
        locator->AddPackage(tree.UPath("store/index.yml"), u"");
        locator->AddPackage(tree.UPath("later.yml"), u"");
    }

    // A failed ASSERT leaves just this helper, so the test goes on with its next name; the trace
    // tells which name failed.
    void ExpectFound(const char16_t* name, TKind kind, const std::string& bytes)
    {
        SCOPED_TRACE(BObj::Utf16ToUtf8(name));
        const CPtr<TLocation> location = locator->Locate(name);
        ASSERT_FALSE(location.IsNull());
        EXPECT_EQ(KindOf(*location), kind);
        EXPECT_EQ(ReadAll(*location), bytes);
    }
};

} // namespace

TEST_F(LocatorScenario, EachNameResolvesToItsLocationKindAndBytes)
{
    ExpectFound(u"common.bin", File, "s1 common");           // the first shared folder wins
    ExpectFound(u"only2.bin", File, "s2 only");
    ExpectFound(u"UPPER.bin", File, "s1 upper");             // file names ignore case
    ExpectFound(u"legacy.bin", File, "s1 common");           // redirect of the index file
    ExpectFound(u"a.bin", Container, "zip chain");           // chain a -> b -> chain.bin
    // The fallback is used because no package holds "missing.bin"; its target then comes from the
    // second shared folder.
    ExpectFound(u"missing.bin", File, "s2 only");            // fallback
    ExpectFound(u"inline.bin", Blob, "inline bytes");
    ExpectFound(u"shadow.bin", Blob, "blob shadow");         // a blob beats an entry of its own archive
    ExpectFound(u"idreader\\PASSPORT.pat", Container, "zip passport");
    ExpectFound(u"entry.bin", File, "plain entry");          // the package listed last is searched first

    // Names that must give null and not an error: one hidden by a redirect, one that is nowhere,
    // the archive's own description, a folder, and the empty name.
    for(const char16_t* name : {u"gone.bin", u"nothing.bin", u"Description", u"IDReader", u""}) {
        EXPECT_TRUE(locator->Locate(name).IsNull()) << BObj::Utf16ToUtf8(name);
    }
}

TEST_F(LocatorScenario, PackagesAreSearchedNewestFirst)
{
    // The shared files that ship beside the module (the test program's
    // folder) come last and are not the scenario's.
    std::vector<std::pair<CModelDataLocator::CPackage::TKind, CUnicodeString>> order;
    for(int i = 0; i < locator->PackagesCount(); i++) {
        // Keeps the packages whose path begins with the path of the temporary tree.
        if(locator->GetPackage(i).Path().Left(tree.UPath().Length()) == tree.UPath()) {
            order.emplace_back(locator->GetPackage(i).Kind(), locator->GetPackage(i).Path());
        }
    }
    // Taken from the full list, without the filter above, because it is compared with
    // PackagesCount after the package is added again.
    const int count = locator->PackagesCount();
    using P = CModelDataLocator::CPackage;
    // The index added last leads. An index comes after the packages it lists, and of those the
    // last listed comes first: plain, models.zip, index.yml. The shared folders were added first
    // and so come last, with s1 still ahead of s2.
    EXPECT_EQ(order, (std::vector<std::pair<P::TKind, CUnicodeString>>{
        {P::PK_Index, tree.UPath("later.yml")},
        {P::PK_Directory, tree.UPath("store/plain")},
        {P::PK_Zip, tree.UPath("store/models.zip")},
        {P::PK_Index, tree.UPath("store/index.yml")},
        {P::PK_Directory, tree.UPath("s1/Image.Patterns")},
        {P::PK_Directory, tree.UPath("s2/Image.Patterns")},
    }));

    // Adding a package again moves it to the front instead of listing it twice.
    locator->AddPackage(tree.UPath("s2/Image.Patterns/"), u"");
    // The trailing slash does not make it a different package, so the count stays the same while
    // the folder moves ahead of s1.
    EXPECT_EQ(locator->PackagesCount(), count);
    EXPECT_EQ(locator->GetPackage(0).Path(), tree.UPath("s2/Image.Patterns"));
    const CPtr<TLocation> common = locator->Locate(u"common.bin");
    EXPECT_EQ(ReadAll(*common), "s2 common");
}

TEST_F(LocatorScenario, TagsAccumulateAndTildeRemovesThem)
{
    // Asked in another case than the index uses: file names ignore case here, unlike tag names.
    // The set also still exists after its one tag was removed, and the next line dereferences it.
    ASSERT_NE(locator->GetTags(u"A.BIN"), nullptr);
    EXPECT_FALSE(locator->GetTags(u"a.bin")->Has(u"Obsolete"));
    EXPECT_TRUE(locator->GetTags(u"common.bin")->Has(u"Obsolete"));
    EXPECT_TRUE(locator->GetTags(u"chain.bin")->Has(u"Fresh"));
    EXPECT_FALSE(locator->GetTags(u"chain.bin")->Has(u"fresh")); // tag names compare exactly
    // Removing a tag from a name that has none creates no empty set for it.
    EXPECT_EQ(locator->GetTags(u"never-tagged.bin"), nullptr);
}

TEST(ModelDataLocator, IndexSectionsMergeAcrossIndexes)
{
    TestSupport::CTempFolder tree{"modelstore"};
    tree.Write("one/x.bin", "one x");
    tree.Write("two/x.bin", "two x");
    tree.Write("two/y.bin", "two y");
    tree.Write("blob-then-folder.yml", "StringBlobs:\n  y.bin: " + StringBlob("blob y") + "\n");
    tree.Write("first.yml", "Redirects:\n  x.bin: y.bin\nPackages: one\n");
    tree.Write("second.yml", "Redirects:\n  X.BIN: x.bin\nPackages: [one, two]\n");
    tree.Write("empty.yml", "");

    CPtr<CModelDataLocator> locator = new CModelDataLocator;
    locator->AddPackage(tree.UPath("blob-then-folder.yml"), u"");
    EXPECT_EQ(ReadAll(*locator->Locate(u"y.bin")), "blob y");
    locator->AddPackage(tree.UPath("first.yml"), u"");
    EXPECT_EQ(locator->Redirects().Size(), 1);
    locator->AddPackage(tree.UPath("empty.yml"), u"");
    EXPECT_EQ(locator->Redirects().Size(), 1);
    // The two earlier indexes, the folder "one" and the empty index, which counts as a package
    // although it adds nothing and leaves the redirect in place.
    EXPECT_EQ(locator->PackagesCount(), 4);
    // The folder "one" does hold an "x.bin", but the redirect is applied before the packages are
    // searched.
    EXPECT_EQ(ReadAll(*locator->Locate(u"x.bin")), "blob y"); // redirected; the blob is the only y.bin

    // A redirect of a name to itself cancels the earlier one; of the list
    // "one, two", "two" is searched first; a folder added after a blob wins.
    locator->AddPackage(tree.UPath("second.yml"), u"");
    // The second index writes the name as "X.BIN", so the cancelling works without regard to case.
    EXPECT_EQ(locator->Redirects().Size(), 0);
    EXPECT_EQ(ReadAll(*locator->Locate(u"x.bin")), "two x");
    EXPECT_EQ(ReadAll(*locator->Locate(u"y.bin")), "two y");
}

TEST(ModelDataLocator, BadIndexesRaiseErrorsWithFileAndPath)
{
    TestSupport::CTempFolder tree{"modelstore"};
    // The first error parameter is expected to be this text and not the path of the index; the
    // place inside the YAML comes in the second one.
    const CUnicodeString inMemory = MSG_ZR_YAMLHELPER_YAML_IN_MEMORY.UnicodeStr();
    // The path lists the keys down to the offending node, with list items by position from 0: in
    // "Old: [[a]]" the inner list is item 0 of "Old", hence /Tags/Old/0/. A bad root gives "/". An
    // empty list is refused where a mapping is expected, just like a filled one.
    const struct {
        const char* text;
        const BObj::CError& error;
        const char16_t* path;
    } cases[] = {
        {"Fallbacks:\n  name: {a: b}\n", ERR_ZR_YAMLHELPER_SCALAR_EXPECTED, u"/Fallbacks/name/"},
        {"- a\n- b\n", ERR_ZR_YAMLHELPER_MAPPING_EXPECTED, u"/"},
        {"Redirects: []\n", ERR_ZR_YAMLHELPER_MAPPING_EXPECTED, u"/Redirects/"},
        {"StringBlobs: text\n", ERR_ZR_YAMLHELPER_MAPPING_EXPECTED, u"/StringBlobs/"},
        {"Tags:\n  Old: [[a]]\n", ERR_ZR_YAMLHELPER_SCALAR_EXPECTED, u"/Tags/Old/0/"},
        {"Packages:\n  - {a: b}\n", ERR_ZR_YAMLHELPER_SCALAR_EXPECTED, u"/Packages/0/"},
        {"a: 1\n---\nb: 2\n", ERR_ZR_YAMLHELPER_MAPPING_EXPECTED, u"/"},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.text);
        tree.Write("bad.yml", c.text);
        CPtr<CModelDataLocator> locator = new CModelDataLocator;
        const BObj::CCheckError e = TestSupport::CheckErrorOf([&] { locator->AddPackage(tree.UPath("bad.yml"), u""); });
        EXPECT_EQ(e.Error(), c.error);
        EXPECT_EQ(e.Param(1), inMemory);
        EXPECT_EQ(e.Param(2), CUnicodeString(c.path));
    }
    // A listed package that does not exist is skipped.
    tree.Write("skips.yml", "Packages: [nowhere, /no/such/folder]\n");
    CPtr<CModelDataLocator> locator = new CModelDataLocator;
    locator->AddPackage(tree.UPath("skips.yml"), u"");
    // The index itself; neither of the two listed packages was added.
    EXPECT_EQ(locator->PackagesCount(), 1);
}

TEST(ModelDataLocator, CyclesEndInClearErrors)
{
    TestSupport::CTempFolder tree{"modelstore"};
    // The last target, "A.BIN", closes the circle just because names ignore case: a, b, c and back
    // to a.
    tree.Write("redirects.yml", "Redirects: {a.bin: b.bin, b.bin: c.bin, c.bin: A.BIN}\n");
    // The lookup enters the circle from outside: "r.bin" is redirected to "p.bin", which falls
    // back to "q.bin" and from there to "p.bin" again.
    tree.Write("fallbacks.yml", "Fallbacks: {p.bin: q.bin, q.bin: p.bin}\nRedirects: {r.bin: p.bin}\n");
    tree.Write("self.yml", "Packages: self.yml\n");
    tree.Write("ping.yml", "Packages: pong.yml\n");
    tree.Write("pong.yml", "Packages: ping.yml\n");
    tree.Write("include.yml", "Packages: !include include-list.yml\n");
    tree.Write("include-list.yml", "!include include-list.yml\n");
    // An archive can list packages in its description as well, so it can name itself like an index
    // does.
    WriteZip(tree.Path("loop.zip"), {{"Description", "Packages: loop.zip\n"}});

    struct {
        const char* index;
        const char16_t* locate; // null: the error comes while adding
        const BObj::CError& error;
    } cases[] = {
        {"redirects.yml", u"a.bin", ERR_ZR_MODELDATA_REDIRECT_CYCLE},
        {"fallbacks.yml", u"r.bin", ERR_ZR_MODELDATA_FALLBACK_CYCLE},
        {"self.yml", nullptr, ERR_ZR_MODELDATA_PACKAGE_CYCLE},
        {"ping.yml", nullptr, ERR_ZR_MODELDATA_PACKAGE_CYCLE},
        {"loop.zip", nullptr, ERR_ZR_MODELDATA_PACKAGE_CYCLE},
        {"include.yml", nullptr, ERR_ZR_YAMLHELPER_INCLUDE_CYCLE},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.index);
        CPtr<CModelDataLocator> locator = new CModelDataLocator;
        // Package and include cycles come up while the index is added, redirect and fallback
        // cycles when a name is looked up, so both steps run inside the checked action.
        const BObj::CCheckError e = TestSupport::CheckErrorOf([&] {
            locator->AddPackage(tree.UPath(c.index), u"");
            if(c.locate != nullptr) {
                locator->Locate(c.locate);
            }
        });
        EXPECT_EQ(e.Error(), c.error);
    }

    // The same index listed twice, but not inside itself, is no cycle.
    tree.Write("shared.yml", "Redirects: {s.bin: t.bin}\n");
    tree.Write("left.yml", "Packages: shared.yml\n");
    tree.Write("both.yml", "Packages: [left.yml, shared.yml]\n");
    CPtr<CModelDataLocator> locator = new CModelDataLocator;
    locator->AddPackage(tree.UPath("both.yml"), u"");
    // both.yml, left.yml and shared.yml: the last is reached by two routes but listed once.
    EXPECT_EQ(locator->PackagesCount(), 3);
}

TEST(ModelDataLocator, RelativeNamesStayInsideTheirPackageAbsolutePathsWork)
{
    TestSupport::CTempFolder tree{"modelstore"};
    tree.Write("pkg/inside.bin", "inside");
    tree.Write("pkg/IDReader/card.pat", "card");
    tree.Write("outside.bin", "outside");
    // One redirect climbs out of the package by a relative path, the other names the same file by
    // its full path. The first must find nothing, the second must work.
    tree.Write("pkg/escape.yml", "Redirects:\n  out.bin: ../outside.bin\n  abs.bin: " + tree.Path("outside.bin") + "\n");

    CPtr<CModelDataLocator> locator = new CModelDataLocator;
    locator->AddPackage(tree.UPath("pkg"), u"");
    locator->AddPackage(tree.UPath("pkg/escape.yml"), u"");
    // What matters is where the whole path ends, not how it starts: "sub/../../outside.bin" goes
    // down one level and up two, so it leaves "pkg". A redirect target such as that of "out.bin"
    // is held to the same limit.
    for(const char16_t* name : {u"../outside.bin", u"sub/../../outside.bin", u"IDReader/../../outside.bin", u"out.bin",
            u"..", u"."}) {
        EXPECT_TRUE(locator->Locate(name).IsNull()) << BObj::Utf16ToUtf8(name);
    }
    // Goes down and up again, so it ends inside the package. It is found although there is no
    // folder "sub".
    EXPECT_EQ(ReadAll(*locator->Locate(u"sub/../inside.bin")), "inside");
    EXPECT_EQ(ReadAll(*locator->Locate(u"IDReader\\card.pat")), "card");
    EXPECT_EQ(ReadAll(*locator->Locate(tree.UPath("outside.bin"))), "outside");
    EXPECT_EQ(ReadAll(*locator->Locate(u"abs.bin")), "outside"); // an index may name an absolute file on purpose
    // An absolute path to a file that does not exist gives null, as an unknown relative name does.
    EXPECT_TRUE(locator->Locate(tree.UPath("missing.bin")).IsNull());
}

TEST(ModelDataLocator, StringBlobThatIsNotBase64FailsWhenOpened)
{
    TestSupport::CTempFolder tree{"modelstore"};
    tree.Write("blobs.yml", "StringBlobs:\n  bad.bin: 'not base64!'\n");
    CPtr<CModelDataLocator> locator = new CModelDataLocator;
    locator->AddPackage(tree.UPath("blobs.yml"), u"");
    // Adding the index and locating the name both succeed, because the text is decoded no earlier
    // than GetFile. The error names the blob, so the bad entry can be found in a large index.
    const CPtr<TLocation> location = locator->Locate(u"bad.bin");
    ASSERT_FALSE(location.IsNull());
    const BObj::CCheckError e = TestSupport::CheckErrorOf([&] { location->GetFile(); });
    EXPECT_EQ(e.Error(), ERR_ZR_MODELDATA_BAD_STRING_BLOB);
    EXPECT_EQ(e.Param(1), CUnicodeString(u"bad.bin"));
}

// A damaged archive among the packages: adding it and reading from it either
// work or raise an error of the library (never an internal error); the
// packages added before stay usable.
TEST(ModelDataLocator, DamagedArchivePackagesFailCleanly)
{
    TestSupport::CTempFolder tree{"modelstore"};
    tree.Write("plain/kept.bin", "kept");
    // The entry's 5003 bytes are nearly all the same letter; the description adds a redirect, so
    // damage can hit the YAML text as well as the data.
    WriteZip(tree.Path("good.zip"), {
        {"Description", "Redirects: {alias.bin: data.bin}\n"},
        {"data.bin", std::string(5000, 'd') + "end"},
    });
    std::string original;
    {
        // Opened in binary mode so that the bytes are taken over unchanged; the inner block closes
        // the file before the damaged copies are made.
        std::ifstream in(tree.Path("good.zip"), std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Two copies cut short, at half the length and after 40 bytes; the loop below adds copies of
    // full length with one changed byte each.
    std::vector<std::string> damaged = {original.substr(0, original.size() / 2), original.substr(0, 40)};
    // A step of 11 spreads the damage over headers, data and directory without trying each single
    // byte.
    for(std::size_t at = 0; at < original.size(); at += 11) {
        std::string copy = original;
        // XOR with a value other than zero is certain to change the byte: the "P" that opens a zip
        // file, 0x50, becomes 0x0A.
        copy[at] = static_cast<char>(copy[at] ^ 0x5A);
        damaged.push_back(copy);
    }
    for(const std::string& bytes : damaged) {
        tree.Write("bad.zip", bytes);
        CPtr<CModelDataLocator> locator = new CModelDataLocator;
        // Added before the damaged archive, so that the check after the try block can show that
        // the earlier package still answers.
        locator->AddPackage(tree.UPath("plain"), u"");
        try {
            locator->AddPackage(tree.UPath("bad.zip"), u"");
            for(const char16_t* name : {u"data.bin", u"alias.bin"}) {
                // Null is accepted here, as damage to a name or to the directory can make an entry
                // disappear.
                if(const CPtr<TLocation> location = locator->Locate(name)) {
                    // The bytes are not compared; what counts is that reading ends or raises one
                    // of the two exceptions caught below. An exception of another type would leave
                    // the test body and fail the test.
                    ReadAll(*location);
                }
            }
        } catch(const BObj::CCheckError&) {
        } catch(const BObj::CFileException&) {
        }
        // Runs whether the archive was added, refused, or failed halfway through a read.
        EXPECT_EQ(ReadAll(*locator->Locate(u"kept.bin")), "kept");
    }
}
