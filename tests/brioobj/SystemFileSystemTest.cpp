/*
 * Checks the file system layer in two halves. The first works on text alone: comparing and hashing
 * names, splitting, merging and canonicalising paths. The second works on real files in a
 * temporary folder: access, removal, listing by mask and lookup that ignores case, followed by the
 * file name of the running program. Both kinds of slash are accepted throughout, and comparison
 * ignores case, although the file system underneath tells names apart by case.
 */
#include "support/TempFolder.h"
#include "brioobj/FileSystem.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace BObj;
using namespace BObj::FileSystem;

namespace {

std::string Narrow(const CUnicodeString& text)
{
    return Utf16ToUtf8(text.Str());
}

// A temporary folder with paths in the file system's own form.
class CTempFolder {
public:
    // Converted with FromSystemPath, so that expected paths have the same form as the ones the
    // tested functions return.
    CUnicodeString Path() const { return FromSystemPath(temp.Path()); }
    CUnicodeString Path(const std::string& relative) const { return FromSystemPath(temp.Path(relative)); }
    void AddFile(const std::string& relative) const { temp.Write(relative, "data"); }
    void AddFolder(const std::string& relative) const { temp.MakeFolder(relative); }

private:
    TestSupport::CTempFolder temp{"brioobj-fs"};
};

// Reduces a comparison result to -1, 0 or 1, because two calls may agree in direction but not in
// magnitude.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

TEST(FileSystemNames, EqualNamesCompareEqualAndHashEqual)
{
    struct CCase {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    };
    // Case is ignored beyond ASCII too, both slashes are equal and separators at the end don't
    // count, which makes "//" equal to the empty name. A doubled separator inside a name does
    // count, so a/b and a//b differ.
    const CCase cases[] = {
        {u"Models/Net.cnnmodel", u"models\\NET.CNNMODEL", true},
        {u"IDReader\\passport.pat", u"IDReader/passport.pat", true},
        {u"folder/", u"FOLDER", true},
        {u"folder\\\\", u"folder/", true},
        {u"\u00C4rger.txt", u"\u00E4RGER.TXT", true},
        {u"\u041C\u043E\u0434\u0435\u043B\u044C", u"\u043C\u041E\u0414\u0415\u041B\u042C", true},
        {u"", u"//", true},
        {u"a.txt", u"a.txt2", false},
        {u"a/b", u"a//b", false},
        {u"ab", u"a/b", false},
        {u"a", u"", false},
        {u"a_b", u"a-b", false},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(Narrow(c.a) + " | " + Narrow(c.b));
        const int ab = CmpNames(c.a, c.b);
        EXPECT_EQ(ab == 0, c.equal);
        // Swapping the arguments must flip the sign, or the comparison could not serve as an
        // ordering.
        EXPECT_EQ(Sign(ab), -Sign(CmpNames(c.b, c.a)));
        // Different names may share a hash, so nothing is asked of them.
        if(c.equal) {
            EXPECT_EQ(HashPath(c.a), HashPath(c.b));
        }
    }
}

TEST(FileSystemNames, HashFollowsItsFormula)
{
    // The hash starts at 0 and takes hash * 33 + unit for each unit, with letters in upper case,
    // either slash as a backslash (92) and separators at the end left out. So "ab/" gives 65 * 33
    // + 66 = 2211, and "a/b" gives (65 * 33 + 92) * 33 + 66 = 73887.
    EXPECT_EQ(HashPath(u""), 0u);
    EXPECT_EQ(HashPath(u"\\/"), 0u);
    EXPECT_EQ(HashPath(u"a"), 65u);
    EXPECT_EQ(HashPath(u"ab/"), 65u * 33u + 66u);
    EXPECT_EQ(HashPath(u"a/b"), (65u * 33u + 92u) * 33u + 66u);
    // Long names wrap in 32 bits instead of overflowing.
    const CUnicodeString longName(64, u'z');
    DWORD expected = 0;
    for(int i = 0; i < 64; ++i) {
        expected = expected * 33u + 90u;
    }
    EXPECT_EQ(HashPath(longName), expected);
}

TEST(FileSystemPaths, PartsOfAPath)
{
    struct CCase {
        const char16_t* path;
        const char16_t* drivePath;
        const char16_t* nameExt;
        const char16_t* name;
        const char16_t* ext;
    };
    // The folder part keeps its last separator, so folder part and full name joined give the path
    // back. The extension starts after the last dot and comes without it; a dot that opens the
    // name starts no extension, as .profile shows.
    const CCase cases[] = {
        {u"/data/models/net.cnnmodel", u"/data/models/", u"net.cnnmodel", u"net", u"cnnmodel"},
        {u"patterns\\IDReader\\doc.v2.pat", u"patterns\\IDReader\\", u"doc.v2.pat", u"doc.v2", u"pat"},
        {u"noext", u"", u"noext", u"noext", u""},
        {u"/home/.profile", u"/home/", u".profile", u".profile", u""},
        {u"folder/", u"folder/", u"", u"", u""},
        {u"", u"", u"", u"", u""},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        EXPECT_EQ(GetDrivePath(c.path), CUnicodeString(c.drivePath));
        EXPECT_EQ(GetNameExt(c.path), CUnicodeString(c.nameExt));
        EXPECT_EQ(GetName(c.path), CUnicodeString(c.name));
        EXPECT_EQ(GetExt(c.path), CUnicodeString(c.ext));
    }
}

TEST(FileSystemPaths, MergingAndCombining)
{
    // Merge adds the separator and the dot only where they are lacking: index/ already ends in
    // one, and .icp brings its own dot. An empty folder adds no separator.
    EXPECT_EQ(Merge(u"IDReader", u"passport", u"pat"), CUnicodeString(u"IDReader/passport.pat"));
    EXPECT_EQ(Merge(u"index/", u"inverted_lsh_index.dat"), CUnicodeString(u"index/inverted_lsh_index.dat"));
    EXPECT_EQ(Merge(u"", u"model", u".icp"), CUnicodeString(u"model.icp"));
    EXPECT_EQ(MergePath(u"a\\", u"b"), CUnicodeString(u"a\\b"));
    // An absolute second path replaces the base, while an empty one leaves the base as it is.
    EXPECT_EQ(MergePath(u"/base", u"/elsewhere/x"), CUnicodeString(u"/elsewhere/x"));
    EXPECT_EQ(MergePath(u"/base", u""), CUnicodeString(u"/base"));
    // Unlike MergePath, CombinePath also turns backslashes into slashes and resolves the dots.
    EXPECT_EQ(CombinePath(u"/m/Image.Patterns/", u"openCV\\data\\haarcascades"),
        CUnicodeString(u"/m/Image.Patterns/openCV/data/haarcascades"));
    EXPECT_EQ(CombinePath(u"/packages/sub/", u"../common.yaml"), CUnicodeString(u"/packages/common.yaml"));
}

TEST(FileSystemPaths, CanonicalFormResolvesDotsLexically)
{
    struct CCase {
        const char16_t* path;
        const char16_t* canonical;
    };
    // A step above the root is dropped, but a relative path keeps the steps it can't resolve: in
    // a/b/../../.. the first two cancel b and a, and the third remains. Separators at the end go,
    // except for the root itself.
    const CCase cases[] = {
        {u"/a/./b/../c", u"/a/c"},
        {u"\\a\\b\\..\\..\\c\\", u"/c"},
        {u"/..", u"/"},
        {u"/../x", u"/x"},
        {u"a/b/../../..", u".."},
        {u"../a/../b", u"../b"},
        {u"./", u"."},
        {u"a//b/", u"a/b"},
        {u"/", u"/"},
        {u"", u""},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        EXPECT_EQ(CanonicalizePath(c.path), CUnicodeString(c.canonical));
    }
    EXPECT_TRUE(IsAbsolutePath(u"/x"));
    EXPECT_TRUE(IsAbsolutePath(u"\\x"));
    EXPECT_FALSE(IsAbsolutePath(u"x/y"));
    EXPECT_FALSE(IsAbsolutePath(u""));
}

TEST(FileSystemAccess, FilesAndFoldersAreToldApart)
{
    CTempFolder temp;
    temp.AddFile("models/net.cnnmodel");
    EXPECT_TRUE(AccessFile(temp.Path("models/net.cnnmodel"), 0xFF00FF00));
    // The mixed separators have to be converted, since a backslash is an ordinary character in a
    // Linux file name.
    EXPECT_TRUE(AccessFile(temp.Path() + u"\\models\\net.cnnmodel", AM_Read));
    EXPECT_FALSE(AccessFile(temp.Path("models")));
    EXPECT_TRUE(AccessDir(temp.Path("models")));
    EXPECT_FALSE(AccessDir(temp.Path("models/net.cnnmodel")));
    EXPECT_FALSE(AccessFile(temp.Path("models/other.cnnmodel")));
    EXPECT_FALSE(AccessFile(u""));
    // A NUL unit must not cut the name short into an existing path.
    CUnicodeString withNul = temp.Path("models/net.cnnmodel");
    withNul += u'\0';
    withNul += u"x";
    EXPECT_FALSE(AccessFile(withNul));
    // The same name that AccessFile merely reports as absent makes the conversion throw.
    EXPECT_THROW(ToSystemPath(withNul), CFileException);
}

TEST(FileSystemAccess, RemoveDeletesFilesAndReportsWhatFails)
{
    CTempFolder temp;
    temp.AddFile("index/inverted_lsh_index.dat");
    const CUnicodeString file = temp.Path("index/inverted_lsh_index.dat");
    Remove(file);
    EXPECT_FALSE(AccessFile(file));
    struct CCase {
        CUnicodeString path;
        int type;
    };
    // The file is gone by now, so a second removal reports it as not found. The folder is empty
    // but still refused, with another type, because Remove deletes files and not folders.
    const CCase cases[] = {
        {file, FE_NotFound},
        {temp.Path("index"), FE_Generic},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        try {
            Remove(c.path);
            // ADD_FAILURE, unlike FAIL, doesn't leave the test, so the other case still runs.
            ADD_FAILURE() << "no error";
        } catch(const CFileException& e) {
            EXPECT_EQ(e.Type(), c.type);
            EXPECT_EQ(e.FileName(), c.path);
        }
    }
    EXPECT_TRUE(AccessDir(temp.Path("index")));
}

TEST(FileSystemListing, FilesMatchingAMaskInNameOrder)
{
    CTempFolder temp;
    for(const char* name : {"binary_vectors_1.dat", "Binary_Vectors_2.DAT", "nonbinary_vectors_1.dat", "binary_vectors_x.txt"}) {
        temp.AddFile(std::string("chunks/") + name);
    }
    // A folder whose name fits the mask must not appear among the files.
    temp.AddFolder("chunks/binary_vectors_dir.dat");
    const CUnicodeString folder = temp.Path("chunks");
    struct CCase {
        const char16_t* mask;
        std::vector<const char16_t*> names;
    };
    // Masks ignore case, but the results are ordered by code unit, which puts the capital B (66)
    // before b (98). A mask has to cover the whole name: binary*1 finds nothing because the names
    // end in their extensions.
    const CCase cases[] = {
        {u"binary_vectors_*.dat", {u"Binary_Vectors_2.DAT", u"binary_vectors_1.dat"}},
        {u"binary_vectors_?.dat", {u"Binary_Vectors_2.DAT", u"binary_vectors_1.dat"}},
        {u"*vectors_1*", {u"binary_vectors_1.dat", u"nonbinary_vectors_1.dat"}},
        {u"*.txt", {u"binary_vectors_x.txt"}},
        {u"*", {u"Binary_Vectors_2.DAT", u"binary_vectors_1.dat", u"binary_vectors_x.txt", u"nonbinary_vectors_1.dat"}},
        {u"binary*1", {}},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(Narrow(c.mask));
        CArray<CUnicodeString> expected;
        for(const char16_t* name : c.names) {
            expected.Add(MergePath(folder, name));
        }
        const CArray<CUnicodeString> listed = GetFilesInDirEx(folder, c.mask);
        EXPECT_EQ(listed, expected);
        for(const CUnicodeString& path : listed) {
            EXPECT_TRUE(AccessFile(path));
        }
    }
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(GetFilesInDirEx(temp.Path("missing"), u"*").IsEmpty());
}

TEST(FileSystemCase, ExistingFileIsFoundWhateverTheCaseOfItsName)
{
    CTempFolder temp;
    temp.AddFile("Patterns/IDReader/Passport.PAT");
    // The twins differ only in case, so this test needs a file system that keeps both files.
    temp.AddFile("Patterns/twins/a.txt");
    temp.AddFile("Patterns/twins/A.txt");
    const CUnicodeString exact = temp.Path("Patterns/IDReader/Passport.PAT");
    EXPECT_EQ(FindPathIgnoringCase(temp.Path() + u"\\patterns\\idreader/PASSPORT.pat"), exact);
    EXPECT_EQ(FindPathIgnoringCase(exact), exact);
    // Folders are found as well, and the result has no separator at the end.
    EXPECT_EQ(FindPathIgnoringCase(temp.Path("PATTERNS/idreader/")), temp.Path("Patterns/IDReader"));
    // With several candidates the least in byte order wins; the exact one first.
    EXPECT_EQ(FindPathIgnoringCase(temp.Path("patterns/twins/A.TXT")), temp.Path("Patterns/twins/A.txt"));
    EXPECT_EQ(FindPathIgnoringCase(temp.Path("Patterns/twins/a.txt")), temp.Path("Patterns/twins/a.txt"));
    EXPECT_TRUE(FindPathIgnoringCase(temp.Path("patterns/IDReader/visa.pat")).IsEmpty());
    // The next-to-last part matches a file, so nothing can lie below it.
    EXPECT_TRUE(FindPathIgnoringCase(temp.Path("patterns/IDReader/passport.pat/x")).IsEmpty());
    EXPECT_TRUE(FindPathIgnoringCase(u"").IsEmpty());
}

namespace {
int FunctionOfTheMainProgram() { return 1; }
} // namespace

TEST(FileSystemModules, ModuleFileNameOfTheMainProgram)
{
    // On Linux this link leads to the file of the running program, which gives the expected name
    // independently of the tested function.
    const CUnicodeString program = FromSystemPath(std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(GetModuleFileNameW(nullptr), program);
    // An address inside a module serves in place of its handle.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HINSTANCE>(&FunctionOfTheMainProgram)), program);
    // A stack address belongs to no loaded module, so the lookup has nothing to name.
    int onTheStack = 0;
    EXPECT_THROW(GetModuleFileNameW(&onTheStack), CInternalError);
}
