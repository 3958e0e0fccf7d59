// The floating-point state around calls into helper libraries: they run
// under a known environment and leave neither a changed environment nor
// pending exception flags behind. Per thread, like the state itself.
//
//     CFloatingPointStateGuard guard;
//     ResetFloatingPointControl();
//     ...call the helper library...
#pragma once
#include "brioobj/Types.h"
#if !defined(__x86_64__) && !defined(__i386__)
#include <cfenv>
#endif

namespace Image {

class CFloatingPointStateGuard {
public:
    // Saves the SSE control and status word.
    CFloatingPointStateGuard() noexcept;
    // Writes the saved word back with its exception flags cleared.
    ~CFloatingPointStateGuard();
    CFloatingPointStateGuard(const CFloatingPointStateGuard&) = delete;
    CFloatingPointStateGuard& operator=(const CFloatingPointStateGuard&) = delete;

private:
#if defined(__x86_64__) || defined(__i386__)
    BObj::DWORD savedControlStatus;
#else
    std::fenv_t savedEnvironment;
#endif
};

// Clears every pending floating-point exception flag and sets the control
// of the unit the guard saves (x86: the SSE unit): all exceptions masked,
// rounding to nearest, denormals kept (not flushed to zero).
void ResetFloatingPointControl() noexcept;

} // namespace Image
