// The BLAS start settings: a kernel family the processor can run, the
// user's own settings kept, and the library loaded.
#include "vexml/BlasStart.h"
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// An environment variable set (or removed) for the scope, restored after it.
class CEnvironmentValue {
public:
    CEnvironmentValue(const char* variable, const char* value) : name(variable)
    {
        if(const char* old = std::getenv(name); old != nullptr) {
            // Copies the text, because the pointer from getenv may become invalid once the
            // variable is changed.
            previous = old;
        }
        if(value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that did not exist before is removed again and not left empty, which is why the
    // old value is optional.
    ~CEnvironmentValue()
    {
        if(previous.has_value()) {
            ::setenv(name, previous->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A copy would restore the variable a second time, possibly after a later change.
    CEnvironmentValue(const CEnvironmentValue&) = delete;
    CEnvironmentValue& operator=(const CEnvironmentValue&) = delete;

private:
    // Just the pointer is kept, so the name must outlive the object; string literals do.
    const char* name;
    std::optional<std::string> previous;
};

// Gives a missing variable a printable text, since a std::string cannot be made from a null
// pointer.
std::string Value(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "(unset)";
}

} // namespace

TEST(BlasStartTest, TheKernelFamilyNeedsOnlyWhatTheProcessorHas)
{
    __builtin_cpu_init();
    const char* core = VexML::BlasCoreTypeForProcessor();
    // Null means that no family was chosen; as an empty name it falls through to the last branch.
    const std::string name = core != nullptr ? core : "";
    if(name == "SkylakeX" || name == "Cooperlake") {
        EXPECT_TRUE(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"));
        // The builtins return an int that need not be 1, so the result is compared with 0 before
        // it is matched with a bool.
        EXPECT_EQ(name == "Cooperlake", __builtin_cpu_supports("avx512bf16") != 0);
    } else if(name == "Zen" || name == "Haswell") {
        EXPECT_TRUE(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
        // This list also has avx512cd, which the branch above does not ask for. A processor with
        // the other four features but without that one may therefore still get Zen or Haswell.
        EXPECT_FALSE(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq")
            && __builtin_cpu_supports("avx512cd"));
        EXPECT_EQ(name == "Zen", __builtin_cpu_is("amd") != 0);
    } else if(name == "Sandybridge") {
        EXPECT_TRUE(__builtin_cpu_supports("avx"));
        // AVX2 without FMA still belongs here, because the families above need both.
        EXPECT_FALSE(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
    } else {
        // An unexpected family name also ends up here and fails, with the name printed.
        EXPECT_EQ(nullptr, core) << name;
        EXPECT_FALSE(__builtin_cpu_supports("avx"));
    }
}

TEST(BlasStartTest, SetsWhatTheUserLeftUnsetAndKeepsTheRest)
{
    {
        // The guards live in an inner block, so the environment is restored before the second case
        // sets its own values.
        const CEnvironmentValue core("OPENBLAS_CORETYPE", nullptr);
        const CEnvironmentValue spin("OPENBLAS_THREAD_TIMEOUT", nullptr);
        VexML::PrepareBlasStart();
        const char* chosen = VexML::BlasCoreTypeForProcessor();
        // When no family fits, the variable has to stay unset, and both sides read "(unset)".
        EXPECT_EQ(chosen != nullptr ? std::string(chosen) : "(unset)", Value("OPENBLAS_CORETYPE"));
        EXPECT_EQ("4", Value("OPENBLAS_THREAD_TIMEOUT"));
    }
    {
        // Prescott is not among the names the first test accepts and 20 differs from the default
        // of 4, so an overwritten setting cannot go unnoticed.
        const CEnvironmentValue core("OPENBLAS_CORETYPE", "Prescott");
        const CEnvironmentValue spin("OPENBLAS_THREAD_TIMEOUT", "20");
        VexML::PrepareBlasStart();
        EXPECT_EQ("Prescott", Value("OPENBLAS_CORETYPE"));
        EXPECT_EQ("20", Value("OPENBLAS_THREAD_TIMEOUT"));
    }
}

TEST(BlasStartTest, StartingLoadsTheLibraryTheLayerRunsOn)
{
    const CEnvironmentValue core("OPENBLAS_CORETYPE", nullptr);
    void* library = VexML::StartBlas();
    // In glibc RTLD_DEFAULT is itself null, so with a null handle the comparison below would match
    // a lookup with itself.
    ASSERT_NE(nullptr, library);
    // The same library as the one this program runs its products on.
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, "openblas_get_num_threads"), ::dlsym(library, "openblas_get_num_threads"));
    ::dlclose(library);
}
