// Guarded calls: processor faults inside the call come back as CSehException.
//
// The guard is a signal boundary. While any guarded call runs in the
// process, handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL are installed
// (and the ones they replaced are restored when the last guarded call ends);
// a fault raised by the processor on a thread inside a guarded call is
// described as an exception record and a processor context, the handler
// jumps back to the guard (siglongjmp), and the guard throws the exception of
// TranslateSehException. Faults on threads outside a guard, and signals sent
// by a process, go to the handlers that were there before. The thread gets an
// alternate signal stack for the call when it has none, so a stack overflow
// is caught too.
//
// The frames between the fault and the guard are abandoned, not unwound:
// their objects are not destroyed. The floating-point environment is the one
// of the guard's entry again, with no exception flag raised.
#pragma once
#include "frame/SehException.h"
#include <csignal>
#include <memory>
#include <type_traits>

namespace Zentrope {

void CallWithSehTranslation(void (*function)(void*), void* argument);

// Calls the action (anything callable without arguments) as a guarded call.
template<class TAction>
void CallWithSehTranslation(TAction&& action)
{
    using TActionType = std::remove_reference_t<TAction>;
    CallWithSehTranslation([](void* a) { (*static_cast<TActionType*>(a))(); },
        const_cast<void*>(static_cast<const void*>(std::addressof(action))));
}

namespace SehGuardDetail {

// The stack of a thread: [Low, High).
struct CStackRange {
    std::uintptr_t Low = 0;
    std::uintptr_t High = 0;
};

// Describes a processor fault as an exception record and a context
// (async-signal-safe): SIGSEGV is an access violation (or a stack overflow
// when the address lies at the stack's guard), SIGBUS a misalignment or an
// in-page error, SIGFPE the fault its code names, SIGILL an illegal or
// privileged instruction.
void DescribeSignal(int signal, const siginfo_t& info, const void* userContext, const CStackRange& stack,
    CSehExceptionRecord& record, CSehContext& context) noexcept;

} // namespace SehGuardDetail

} // namespace Zentrope
