/*
 * Checks the services built on the operating system: finding folders of shared files, loading
 * libraries, locks, time, message output and setup options. The folder tests build small trees in
 * a temporary folder and point an environment variable at them. The library tests use libm and a
 * test library with an undefined function, to tell failure at load time from failure at the first
 * call. The environment, the current folder and the trace sink belong to the whole process, so the
 * tests that change them put them back.
 */
#include "support/TempFolder.h"
#include "brioobj/CacheSetup.h"
#include "brioobj/CriticalSection.h"
#include "brioobj/Dll.h"
#include "brioobj/FileSystem.h"
#include "brioobj/SharedFiles.h"
#include <fstream>
#include "brioobj/System.h"
#include "brioobj/Time.h"
#include "brioobj/Trace.h"
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace BObj;

namespace {

// Sets an environment variable for its lifetime (empty optional: unsets it).
class CEnvironmentSetting {
public:
    CEnvironmentSetting(const char* name, const std::optional<std::string>& value) : name(name)
    {
        // An unset variable leaves previous without a value, so the destructor unsets it again
        // instead of leaving it set to an empty string.
        if(const char* old = std::getenv(name)) {
            previous = old;
        }
        Apply(value);
    }
    // Two live settings of one variable must end in reverse order, as nested scopes do, or the
    // older value is lost.
    ~CEnvironmentSetting() { Apply(previous); }

private:
    std::string name;
    std::optional<std::string> previous;

    // Ends with tzset, so that a changed TZ takes effect at once for the C library's local time.
    void Apply(const std::optional<std::string>& value)
    {
        if(value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
        ::tzset();
    }
};

// Gives each test a temporary tree of its own, with helpers that turn a relative name into a plain
// path, a folder on disk or a path in the library's string type.
class SharedFilesFolders : public ::testing::Test {
protected:

    std::string Folder(const std::string& relative) const { return root + "/" + relative; }
    void Create(const std::string& relative) const { std::filesystem::create_directories(Folder(relative)); }
    CUnicodeString Path(const std::string& relative) const { return FileSystem::FromSystemPath(Folder(relative)); }

    TestSupport::CTempFolder temp{"brioobj-shared"};
    // Must stay below temp: members are initialised in the order of declaration, and this one
    // reads temp.
    const std::string root = temp.Path();
};

} // namespace

TEST_F(SharedFilesFolders, EnvironmentRootsComeFirstThenTheModuleFolder)
{
    Create("first/Image.Patterns/haar");
    Create("empty");
    Create("module/Image.Patterns");
    // Unknown roots, empty items and a root listed twice add nothing.
    const CEnvironmentSetting setting(SharedFilesPathVariable,
        Folder("empty") + "::" + Folder("first") + ":" + Folder("missing") + ":" + Folder("first") + "/");
    const CUnicodeString moduleFolder = Path("module/"); // as GetDrivePath gives it

    // The old entry shows that the list is replaced, not extended.
    CArray<CUnicodeString> folders{u"left over"};
    GetSharedFilesFolders(moduleFolder, folders, u"Image.Patterns", u"");
    // "empty" exists but has no Image.Patterns, "missing" doesn't exist, and the second "first"
    // differs only by its slash, so the setting yields one folder. The module's folder follows it.
    const CArray<CUnicodeString> expected{Path("first/Image.Patterns"), Path("module/Image.Patterns")};
    EXPECT_EQ(folders, expected);
    EXPECT_EQ(GetSharedFilesFolder(moduleFolder, u"Image.Patterns", u""), Path("first/Image.Patterns"));

    // haar exists only under the first root, so the module's folder drops out: the subfolder is
    // part of what must exist.
    GetSharedFilesFolders(moduleFolder, folders, u"Image.Patterns", u"haar");
    EXPECT_EQ(folders, CArray<CUnicodeString>{Path("first/Image.Patterns/haar")});
}

TEST_F(SharedFilesFolders, WithoutTheSettingOnlyTheModuleFolderCounts)
{
    Create("module/Image.Patterns");
    // Unsets the variable, so that a value from the user's own environment can't add folders.
    const CEnvironmentSetting setting(SharedFilesPathVariable, std::nullopt);
    CArray<CUnicodeString> folders;
    GetSharedFilesFolders(Path("module"), folders, u"Image.Patterns");
    EXPECT_EQ(folders, CArray<CUnicodeString>{Path("module/Image.Patterns")});

    // No existing folder: no folder listed, and the one folder is the
    // module's candidate (unchecked).
    GetSharedFilesFolders(Path("module"), folders, u"Other.Files");
    EXPECT_TRUE(folders.IsEmpty());
    EXPECT_EQ(GetSharedFilesFolder(Path("module"), u"Other.Files", u"sub"), Path("module/Other.Files/sub"));
}

TEST_F(SharedFilesFolders, APackedPackageFileIsListedInItsPlace)
{
    Create("first");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the search.
    std::ofstream(Folder("first/Image.Patterns")) << "Packages: []\n"; // a package index, not a folder
    Create("module/Image.Patterns");
    const CEnvironmentSetting setting(SharedFilesPathVariable, Folder("first"));
    CArray<CUnicodeString> folders;
    GetSharedFilesFolders(Path("module"), folders, u"Image.Patterns");
    const CArray<CUnicodeString> expected{Path("first/Image.Patterns"), Path("module/Image.Patterns")};
    EXPECT_EQ(folders, expected);
}

TEST_F(SharedFilesFolders, RelativeRootsAreTakenFromTheCurrentFolder)
{
    Create("work/models/Image.Patterns");
    Create("module/Image.Patterns");
    // The current folder is shared by the whole process and has to be kept for restoring.
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(Folder("work"));
    CArray<CUnicodeString> folders;
    {
        // Plain, dotted and upward relative roots, and the module's folder
        // itself given relative to the current one.
        const CEnvironmentSetting setting(SharedFilesPathVariable, "models:./models:../work/models");
        GetSharedFilesFolders(u"../module", folders, u"Image.Patterns");
    }
    // The comparison comes after the return to the old folder, so the listed paths must already be
    // absolute.
    std::filesystem::current_path(old);
    // All three relative roots lead to work/models, so they count as one root.
    const CArray<CUnicodeString> expected{Path("work/models/Image.Patterns"), Path("module/Image.Patterns")};
    EXPECT_EQ(folders, expected);
}

TEST(Dll, LoadsALibraryAndResolvesItsSymbols)
{
    CDll library(u"libm.so.6");
    ASSERT_TRUE(library.IsLoaded());
    using TCos = double (*)(double);
    const auto cosine = reinterpret_cast<TCos>(library.GetProcAddress("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    // GetProcAddress answers null for a missing symbol, which suits optional functions;
    // ResolveDllFunction below throws instead.
    EXPECT_EQ(library.GetProcAddress("no_such_symbol_here"), nullptr);
    // A function the library must have: its address, or the load failure naming it.
    TCos required = nullptr;
    ResolveDllFunction(library, "cos", required);
    EXPECT_EQ(required, cosine);
    try {
        ResolveDllFunction(library, "no_such_symbol_here", required);
        FAIL() << "no error";
    } catch(const CCheckError& e) {
        EXPECT_EQ(e.Error(), ERR_DLL_LOAD_FAILED);
        EXPECT_EQ(e.Param(2), CUnicodeString(u"no function no_such_symbol_here"));
    }

    // The handle and an address inside the library name the same file.
    const CUnicodeString file = FileSystem::GetModuleFileNameW(library.Handle());
    EXPECT_EQ(FileSystem::GetNameExt(file), CUnicodeString(u"libm.so.6"));
    EXPECT_TRUE(FileSystem::IsAbsolutePath(file));
    EXPECT_EQ(FileSystem::GetModuleFileNameW(reinterpret_cast<HINSTANCE>(cosine)), file);

    // A loaded object refuses another Load, even of the same library; Free has to come first.
    EXPECT_THROW(library.Load(u"libm.so.6"), CInternalError);
    // May unmap the library, so pointers resolved from it must not be called from here on.
    library.Free();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_THROW(library.GetProcAddress("cos"), CInternalError);
}

TEST(Dll, MissingLibraryIsAClearError)
{
    const CUnicodeString path = u"/no/such/folder/libmissing.so";
    CDll library;
    try {
        library.Load(path);
        FAIL() << "no error";
    } catch(const CCheckError& e) {
        EXPECT_EQ(e.Error(), ERR_DLL_LOAD_FAILED);
        // The first parameter is the path as given, the second the reason for the failure.
        EXPECT_EQ(e.Param(1), path);
        EXPECT_FALSE(e.Param(2).IsEmpty());
        EXPECT_NE(e.MessageText().Find(path), -1);
    }
    EXPECT_FALSE(library.IsLoaded());
    // TryLoad reports the same failure by its result and leaves the reason in ErrorText.
    EXPECT_FALSE(library.TryLoad(path));
    EXPECT_FALSE(library.ErrorText().IsEmpty());
}

TEST(Dll, ImmediateBindingRefusesAMissingFunctionLazyBindingWaitsForItsCall)
{
    const CUnicodeString path = CString(IA_MISSING_FUNCTION_LIBRARY).CreateUnicodeString();
    {
        CDll library;
        // Without a binding argument every function is bound at load time, so one undefined
        // function makes the whole load fail.
        EXPECT_FALSE(library.TryLoad(path));
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_NE(library.ErrorText().Find(u"brioobj_test_function_nobody_defines"), -1)
            << Utf16ToUtf8(library.ErrorText().Str());
        EXPECT_THROW(library.Load(path, DB_Immediate), CCheckError);
    }
    CDll library;
    // Lazy binding looks a function up when it is first called, so the library loads and its
    // complete functions can be used.
    library.Load(path, DB_Lazy);
    ASSERT_TRUE(library.IsLoaded());
    using TFunction = int (*)(int);
    const auto doubles = reinterpret_cast<TFunction>(library.GetProcAddress("brioobj_test_doubles"));
    ASSERT_NE(doubles, nullptr);
    EXPECT_EQ(doubles(21), 42);
    // Its other function is there; calling it would end the process.
    EXPECT_NE(library.GetProcAddress("brioobj_test_calls_the_missing_function"), nullptr);
}

TEST(Dll, ADetachedLibraryStaysLoaded)
{
    const CUnicodeString path = CString(IA_MISSING_FUNCTION_LIBRARY).CreateUnicodeString();
    using TFunction = int (*)(int);
    TFunction doubles = nullptr;
    {
        CDll library;
        library.Load(path, DB_Lazy);
        // Has to come before Detach, which leaves the object without a handle to search.
        ResolveDllFunction(library, "brioobj_test_doubles", doubles);
        // Gives up the handle without unloading, so the destructor has nothing to free. The
        // RTLD_NOLOAD query after the scope succeeds only for a library that is still loaded.
        library.Detach();
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(library.Handle(), nullptr);
    }
    // Still mapped after its object is gone: its function still runs.
    EXPECT_NE(::dlopen(IA_MISSING_FUNCTION_LIBRARY, RTLD_LAZY | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(doubles(4), 8);
}

namespace {

// The entry point of libm that the library-on-first-use tests call, and how
// often it was resolved.
struct CCosineEntries {
    double (*Cosine)(double) = nullptr;
};
// Atomic because the resolver runs in whichever thread asks first. Tests reset it before counting.
std::atomic<int> cosineResolves = 0;

// Handed to CLibraryOnFirstUse, which calls it with the loaded library to fill the table. It
// counts before resolving, so a failed attempt would count too.
void resolveCosine(const CDll& library, CCosineEntries& entries)
{
    ++cosineResolves;
    ResolveDllFunction(library, "cos", entries.Cosine);
}

} // namespace

TEST(Dll, ALibraryOnFirstUseIsLoadedOnceForEveryThread)
{
    cosineResolves = 0;
    CLibraryOnFirstUse<CCosineEntries> library("libm.so.6", resolveCosine);
    // Construction alone neither loads nor resolves anything.
    EXPECT_FALSE(library.IsReady());
    EXPECT_EQ(cosineResolves, 0);
    constexpr int Threads = 8;
    std::vector<const CCosineEntries*> seen(Threads, nullptr);
    std::vector<double> values(Threads, 0.0);
    {
        std::vector<std::thread> threads;
        for(int i = 0; i < Threads; ++i) {
            // The index is captured by value, since the loop goes on changing it. The vectors have
            // their full size beforehand and each thread writes its own elements, so no lock is
            // needed.
            threads.emplace_back([&, i] {
                seen[i] = &library.Get();
                values[i] = seen[i]->Cosine(0.0);
            });
        }
        for(std::thread& thread : threads) {
            thread.join();
        }
    }
    EXPECT_EQ(cosineResolves, 1);
    EXPECT_TRUE(library.IsReady());
    for(int i = 0; i < Threads; ++i) {
        // One address for all threads means one shared table, not a copy for each.
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_DOUBLE_EQ(values[i], 1.0);
    }
    // acos(-1) is pi, whose cosine is -1. This later call uses the table already filled, so the
    // count stays at 1.
    EXPECT_DOUBLE_EQ(library.Get().Cosine(std::acos(-1.0)), -1.0);
    EXPECT_EQ(cosineResolves, 1);
}

namespace {

// The first resolve asks for a function libm does not have, later ones for cos.
std::atomic<int> flakyResolves = 0;

// The counter is raised even when resolving throws, which makes the next attempt ask for cos.
void resolveMissingThenCosine(const CDll& library, CCosineEntries& entries)
{
    ResolveDllFunction(library, flakyResolves++ == 0 ? "no_such_symbol_here" : "cos", entries.Cosine);
}

} // namespace

TEST(Dll, ALibraryOnFirstUseThatFailsNamesWhatIsMissingAndIsTriedAgain)
{
    CLibraryOnFirstUse<CCosineEntries> missing("libbrioobj_no_such_library.so.1", resolveCosine);
    // The second round shows that a failure isn't remembered as success: Get tries again and
    // reports the same error.
    for(int attempt = 0; attempt < 2; ++attempt) {
        try {
            missing.Get();
            FAIL() << "no error";
        } catch(const CCheckError& e) {
            EXPECT_EQ(e.Error(), ERR_DLL_LOAD_FAILED);
            EXPECT_EQ(e.Param(1), CUnicodeString(u"libbrioobj_no_such_library.so.1"));
            EXPECT_FALSE(e.Param(2).IsEmpty());
        }
        EXPECT_FALSE(missing.IsReady());
    }

    flakyResolves = 0;
    CLibraryOnFirstUse<CCosineEntries> library("libm.so.6", resolveMissingThenCosine);
    try {
        // Here the library itself loads and only the function is missing. A table that isn't
        // completely filled must not count as ready.
        library.Get();
        FAIL() << "no error";
    } catch(const CCheckError& e) {
        EXPECT_EQ(e.Error(), ERR_DLL_LOAD_FAILED);
        EXPECT_EQ(e.Param(1), CUnicodeString(u"libm.so.6"));
        EXPECT_EQ(e.Param(2), CUnicodeString(u"no function no_such_symbol_here"));
    }
    EXPECT_FALSE(library.IsReady());
    EXPECT_DOUBLE_EQ(library.Get().Cosine(0.0), 1.0);
    EXPECT_TRUE(library.IsReady());
    // One failed attempt and one that succeeded.
    EXPECT_EQ(flakyResolves, 2);
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads)
{
    CCriticalSection section;
    long long counter = 0;
    // Each pass enters the section three times in one thread: outer, Enter and inner. A lock that
    // isn't reentrant would block forever at the second. Leave has to match Enter, or the other
    // threads would never get in.
    auto work = [&] {
        for(int i = 0; i < 5000; ++i) {
            const CCriticalSectionLock outer(section);
            section.Enter();
            {
                const CCriticalSectionLock inner(section);
                // Reading and writing are separate steps, so two threads inside at once would lose
                // an increment and the total would fall short of 20000.
                const long long seen = counter;
                counter = seen + 1;
            }
            section.Leave();
        }
    };
    std::vector<std::thread> threads;
    for(int t = 0; t < 4; ++t) {
        threads.emplace_back(work);
    }
    for(std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, 4 * 5000);
}

TEST(Time, TickCountNeverGoesBack)
{
    UINT64 previous = CTime::GetTickCount();
    for(int i = 0; i < 10000; ++i) {
        const UINT64 now = CTime::GetTickCount();
        // Equal values are allowed, because many readings can fall within one tick.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(Time, FieldsOfAMoment)
{
    // Makes local time equal to UTC, so the fields don't depend on the machine's time zone. It has
    // to be set before the fields are read.
    const CEnvironmentSetting zone("TZ", "UTC0");
    const CTime leapDay(951782400 + 13 * 3600 + 5 * 60 + 9); // 2000-02-29 13:05:09 UTC, a Tuesday
    CSystemTime fields;
    leapDay.GetAsSystemTime(fields);
    EXPECT_EQ(fields.Year, 2000);
    EXPECT_EQ(fields.Month, 2);
    EXPECT_EQ(fields.Day, 29);
    EXPECT_EQ(fields.DayOfWeek, 2);
    EXPECT_EQ(fields.Hour, 13);
    EXPECT_EQ(fields.Minute, 5);
    EXPECT_EQ(fields.Second, 9);
    EXPECT_EQ(leapDay.GetMonth(), 2);
    // Taken before the tested clock is read; in the reverse order a second could pass in between
    // and fail the check.
    const INT64 now = static_cast<INT64>(std::time(nullptr));
    EXPECT_LE(now, CTime::GetCurrentTime().GetTime());
}

TEST(System, AddressText)
{
    // The text has 16 upper-case hexadecimal digits with leading zeros, for null as well.
    EXPECT_EQ(UnicodeFormatAddress(nullptr), CUnicodeString(u"0x0000000000000000"));
    EXPECT_EQ(UnicodeFormatAddress(reinterpret_cast<const void*>(0x7F3A12C0B01Full)), CUnicodeString(u"0x00007F3A12C0B01F"));
}

TEST(System, MessageBoxWritesTheTextAndAnswersOk)
{
    std::vector<CUnicodeString> lines;
    const TTraceSink previous = SetTraceSink([&lines](const CUnicodeString& text) { lines.push_back(text); });
    // The text holds % and %s, which must come through unchanged: it is data, not a format.
    const int answer = MessageBoxW(u"SQLite error: 100% failed (%s)", u"Index");
    // Adds a line to the trace and returns, so the test goes on; that line contains the name of
    // this source file.
    BrioBreakPoint();
    // Comes before the checks, because a failed ASSERT returns at once and would leave a sink that
    // refers to a destroyed vector.
    SetTraceSink(previous);
    EXPECT_EQ(answer, IDOK);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].Find(u"SQLite error: 100% failed (%s)"), -1);
    EXPECT_NE(lines[0].Find(u"Index"), -1);
    EXPECT_NE(lines[1].Find(u"SystemServicesTest"), -1);
}

TEST(System, SetupOptionsReadAsTheirDefaults)
{
    // The arguments are section, key and default, and Get gives the default back. The default of
    // -1 shows that a negative value survives.
    const CCacheSetup<int> stopList(u"Duplicates", u"StopListSizeBlobPtWhileMatchingTarfs", -1);
    const CCacheSetup<bool> logs(u"Logs", u"AreLogsEnabled", false);
    EXPECT_EQ(stopList.Get(), -1);
    EXPECT_FALSE(static_cast<bool>(logs));
    EXPECT_EQ(stopList.Section(), CUnicodeString(u"Duplicates"));
    EXPECT_EQ(stopList.Key(), CUnicodeString(u"StopListSizeBlobPtWhileMatchingTarfs"));
    EXPECT_EQ(stopList.SetupType(), 1);
    EXPECT_EQ(stopList.RegistryView(), 0);
    EXPECT_GE(GetLogicalProcessorsCount(), 1);
}
