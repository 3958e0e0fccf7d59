// The start settings of the BLAS that the layer's matrix products run on,
// for a program to set before the BLAS library loads (it reads them once,
// when it starts; a host sets them before it loads the first module).
//
// The kernels: the BLAS picks them by the processor's model, and a model it
// does not know gets its oldest vector kernels, several times slower. The
// kernel family is chosen here from the instruction sets the processor and
// the system support instead. Its worker threads: after each product they
// spin before they sleep, so that a host running no network would keep every
// processor busy at start-up; they are made to sleep at once. Its loading:
// it has thousands of internal symbols that the loader looks up through
// every library before it in the lookup order, so a host loads it first.
//
// Header only, so that a host that links none of the layers can use it.
#pragma once
#include <dlfcn.h>
#include <cstdlib>

namespace VexML {

// The BLAS's kernel family for this processor's instruction sets, or null
// when the BLAS's own choice is as good (no vector extension it could use
// better).
inline const char* BlasCoreTypeForProcessor()
{
    __builtin_cpu_init();
    if(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
        && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512cd")) {
        return __builtin_cpu_supports("avx512bf16") ? "Cooperlake" : "SkylakeX";
    }
    if(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        return __builtin_cpu_is("amd") ? "Zen" : "Haswell";
    }
    if(__builtin_cpu_supports("avx")) {
        return "Sandybridge";
    }
    return nullptr;
}

// The spin of an idle BLAS worker, as the power of two of its processor
// cycles: the shortest the BLAS allows.
constexpr const char* BlasIdleSpinPower = "4";

// Sets the kernel family and the idle spin in the environment, unless the
// user set them; call before the BLAS loads, while no other thread reads the
// environment.
inline void PrepareBlasStart()
{
    if(const char* core = BlasCoreTypeForProcessor(); core != nullptr) {
        ::setenv("OPENBLAS_CORETYPE", core, 0);
    }
    ::setenv("OPENBLAS_THREAD_TIMEOUT", BlasIdleSpinPower, 0);
}

// The library file the layer links.
constexpr const char* BlasLibraryName = "libopenblas.so.0";

// How the BLAS's own references are looked up as it loads. Most of its start
// is binding thousands of references to its own kernels: looked up in the
// library itself first, they are not first looked for (and missed) in every
// library of the program. The address sanitizer's runtime must see every
// library's calls of the C heap, so that build keeps the usual order.
#if defined(__SANITIZE_ADDRESS__)
constexpr int BlasOwnLookupFirst = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int BlasOwnLookupFirst = 0;
#else
constexpr int BlasOwnLookupFirst = RTLD_DEEPBIND;
#endif
#else
constexpr int BlasOwnLookupFirst = RTLD_DEEPBIND;
#endif

// PrepareBlasStart, then loads the BLAS for the rest of the process into the
// global lookup scope, ahead of the libraries the modules bring, its
// functions bound at their first call. Returns its
// handle, or null when it cannot be loaded here (the modules then load it
// themselves, or report that they cannot).
inline void* StartBlas()
{
    PrepareBlasStart();
    return ::dlopen(BlasLibraryName, RTLD_LAZY | RTLD_GLOBAL | BlasOwnLookupFirst);
}

} // namespace VexML
