#include "frame/ModuleCallbacks.h"
#include <atomic>

namespace Image {

namespace {

// Constant-initialised: analysis units install it before the core units initialise.
constinit std::atomic<TPatternsManagerRelease> patternsManagerRelease{nullptr};

} // namespace

void SetPatternsManagerRelease(TPatternsManagerRelease release) noexcept
{
    patternsManagerRelease.store(release);
}

void ReleasePatternsManager()
{
    if(const TPatternsManagerRelease release = patternsManagerRelease.load()) {
        release();
    }
}

} // namespace Image
