#include "frame/SehGuard.h"
#include "brioobj/Errors.h"
#include <cerrno>
#include <cfenv>
#include <csetjmp>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

namespace Zentrope {

namespace SehGuardDetail {

namespace {

// An access the kernel does not qualify.
constexpr std::uintptr_t UnknownAccess = 2;
// In-page error statuses: the page could not be read from its file or
// device, or the memory that holds it is damaged.
constexpr std::uintptr_t InPageDeviceError = 0xC0000185;
constexpr std::uintptr_t InPageDataError = 0xC000009C;
// A fault this close below a stack's lowest address is in its guard area.
constexpr std::uintptr_t StackGuardWindow = 1024 * 1024 + 64 * 1024;
constexpr std::uintptr_t StackPageSize = 4096;

bool IsStackGuardAddress(std::uintptr_t address, const CStackRange& stack)
{
    return stack.Low != 0 && address < stack.Low + StackPageSize && address + StackGuardWindow >= stack.Low;
}

void SetParameters(CSehExceptionRecord& record, std::initializer_list<std::uintptr_t> parameters)
{
    record.NumberParameters = 0;
    for(const std::uintptr_t parameter : parameters) {
        record.ExceptionInformation[record.NumberParameters++] = parameter;
    }
}

BObj::DWORD FloatingPointCode(int code)
{
    switch(code) {
    case FPE_INTDIV:
        return SehCode::IntDivideByZero;
    case FPE_INTOVF:
        return SehCode::IntOverflow;
    case FPE_FLTDIV:
        return SehCode::FltDivideByZero;
    case FPE_FLTOVF:
        return SehCode::FltOverflow;
    case FPE_FLTUND:
        return SehCode::FltUnderflow;
    case FPE_FLTRES:
        return SehCode::FltInexactResult;
    case FPE_FLTINV:
        return SehCode::FltInvalidOperation;
    case FPE_FLTSUB:
        return SehCode::ArrayBoundsExceeded;
    default:
        // Named from the saved MXCSR when the text is made.
        return SehCode::FloatMultipleTraps;
    }
}

// The faulting instruction and the kind of a faulting memory access.
const void* InstructionAddress(const ucontext_t* context, const siginfo_t& info)
{
#if defined(__x86_64__)
    return context != nullptr ? reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]) : info.si_addr;
#elif defined(__aarch64__)
    return context != nullptr ? reinterpret_cast<const void*>(context->uc_mcontext.pc) : info.si_addr;
#else
    (void)context;
    return info.si_addr;
#endif
}

std::uintptr_t AccessKind(const ucontext_t* context)
{
#if defined(__x86_64__)
    if(context == nullptr) {
        return UnknownAccess;
    }
    // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
    const greg_t error = context->uc_mcontext.gregs[REG_ERR];
    if((error & 0x10) != 0) {
        return SehAccess::Execute;
    }
    return (error & 0x02) != 0 ? SehAccess::Write : SehAccess::Read;
#else
    (void)context;
    return UnknownAccess;
#endif
}

void DescribeContext(const ucontext_t* userContext, CSehContext& context)
{
    context = CSehContext();
#if defined(__x86_64__)
    if(userContext == nullptr) {
        return;
    }
    static_assert(NGREG == CSehContext::GeneralRegistersCount);
    for(int i = 0; i < NGREG; i++) {
        context.GeneralRegisters[i] = static_cast<std::uint64_t>(userContext->uc_mcontext.gregs[i]);
    }
    if(const auto* fpState = userContext->uc_mcontext.fpregs) {
        static_assert(sizeof(*fpState) == sizeof(context.FloatingPointArea));
        __builtin_memcpy(context.FloatingPointArea, fpState, sizeof(context.FloatingPointArea));
        context.MxCsr = fpState->mxcsr;
        context.ContextFlags = SehContextFloatingPoint;
    }
#else
    (void)userContext;
#endif
}

} // namespace

void DescribeSignal(int signal, const siginfo_t& info, const void* userContext, const CStackRange& stack,
    CSehExceptionRecord& record, CSehContext& context) noexcept
{
    const auto* ucontext = static_cast<const ucontext_t*>(userContext);
    record = CSehExceptionRecord();
    record.ExceptionAddress = InstructionAddress(ucontext, info);
    const auto address = reinterpret_cast<std::uintptr_t>(info.si_addr);
    switch(signal) {
    case SIGSEGV:
        // A protection fault (SI_KERNEL) does not tell the address.
        record.ExceptionCode = IsStackGuardAddress(address, stack) ? SehCode::StackOverflow : SehCode::AccessViolation;
        SetParameters(record, {AccessKind(ucontext), info.si_code == SI_KERNEL ? ~std::uintptr_t{0} : address});
        break;
    case SIGBUS:
        if(info.si_code == BUS_ADRALN) {
            record.ExceptionCode = SehCode::DatatypeMisalignment;
        } else {
            record.ExceptionCode = SehCode::InPageError;
            const bool isDamaged = info.si_code == BUS_MCEERR_AR || info.si_code == BUS_MCEERR_AO;
            SetParameters(record, {AccessKind(ucontext), address, isDamaged ? InPageDataError : InPageDeviceError});
        }
        break;
    case SIGFPE:
        record.ExceptionCode = FloatingPointCode(info.si_code);
        break;
    case SIGILL:
        record.ExceptionCode = info.si_code == ILL_PRVOPC || info.si_code == ILL_PRVREG ? SehCode::PrivInstruction
                                                                                        : SehCode::IllegalInstruction;
        break;
    default:
        record.ExceptionCode = SehCode::IllegalInstruction;
        break;
    }
    DescribeContext(ucontext, context);
}

} // namespace SehGuardDetail

namespace {

using SehGuardDetail::CStackRange;

constexpr int GuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int GuardedSignalsCount = static_cast<int>(std::size(GuardedSignals));
constexpr std::size_t AlternateStackSize = 64 * 1024;

// A guarded call in progress on this thread; frames of nested calls are linked.
struct CGuardFrame {
    sigjmp_buf jump;
    CGuardFrame* outer = nullptr;
    CStackRange stack;
    std::fenv_t environment;
    CSehExceptionRecord record;
    CSehContext context;
};

// The innermost guarded call of this thread. The signal handler reads it: the
// initial-exec model keeps the handler from being the first to touch the
// module's thread-local storage.
__attribute__((tls_model("initial-exec"))) thread_local CGuardFrame* innermostFrame = nullptr;

// The thread's stack, found on its first guarded call. Trivial, so a thread
// that used a guard does not hold the module loaded.
struct CThreadStack {
    bool isKnown = false;
    CStackRange range;
};
thread_local CThreadStack threadStack;

// The handlers: installed while any guarded call runs in the process.
std::mutex installationLock;
int activeGuards = 0;
struct sigaction previousActions[GuardedSignalsCount];

int SignalIndex(int signal)
{
    for(int i = 0; i < GuardedSignalsCount; i++) {
        if(GuardedSignals[i] == signal) {
            return i;
        }
    }
    return -1;
}

// A fault outside a guard goes to the handler that was there before.
void ForwardSignal(int signal, siginfo_t* info, void* userContext)
{
    const int index = SignalIndex(signal);
    struct sigaction previous = {};
    if(index >= 0) {
        previous = previousActions[index];
    }
    if((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, userContext);
        return;
    }
    if(previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
        previous.sa_handler(signal);
        return;
    }
    // The default action: a processor fault strikes again when the handler
    // returns; a sent signal is raised again.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    if(info == nullptr || info->si_code <= 0) {
        raise(signal);
    }
}

void OnProcessorFault(int signal, siginfo_t* info, void* userContext)
{
    CGuardFrame* frame = innermostFrame;
    if(frame == nullptr || info == nullptr || info->si_code <= 0) {
        ForwardSignal(signal, info, userContext);
        return;
    }
    SehGuardDetail::DescribeSignal(signal, *info, userContext, frame->stack, frame->record, frame->context);
    siglongjmp(frame->jump, 1);
}

class CHandlersInstallation {
public:
    CHandlersInstallation();
    ~CHandlersInstallation();
    CHandlersInstallation(const CHandlersInstallation&) = delete;
    CHandlersInstallation& operator=(const CHandlersInstallation&) = delete;
};

CHandlersInstallation::CHandlersInstallation()
{
    std::lock_guard<std::mutex> guard(installationLock);
    if(activeGuards == 0) {
        struct sigaction action = {};
        action.sa_sigaction = &OnProcessorFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for(int i = 0; i < GuardedSignalsCount; i++) {
            if(sigaction(GuardedSignals[i], &action, &previousActions[i]) != 0) {
                const int error = errno;
                while(i-- > 0) {
                    sigaction(GuardedSignals[i], &previousActions[i], nullptr);
                }
                BObj::GenerateCheckLastError(error);
            }
        }
    }
    activeGuards++;
}

CHandlersInstallation::~CHandlersInstallation()
{
    std::lock_guard<std::mutex> guard(installationLock);
    if(--activeGuards == 0) {
        for(int i = 0; i < GuardedSignalsCount; i++) {
            sigaction(GuardedSignals[i], &previousActions[i], nullptr);
        }
    }
}

// An alternate signal stack for the thread while it runs a guarded call,
// unless it has one (its own, a sanitizer's or an outer guard's).
class CAlternateStack {
public:
    CAlternateStack() noexcept;
    ~CAlternateStack();
    CAlternateStack(const CAlternateStack&) = delete;
    CAlternateStack& operator=(const CAlternateStack&) = delete;

private:
    void* memory = nullptr;
};

CAlternateStack::CAlternateStack() noexcept
{
    stack_t current = {};
    if(sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) {
        return;
    }
    void* block = mmap(nullptr, AlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if(block == MAP_FAILED) {
        return; // faults are still caught, stack overflows are not
    }
    stack_t stack = {};
    stack.ss_sp = block;
    stack.ss_size = AlternateStackSize;
    if(sigaltstack(&stack, nullptr) != 0) {
        munmap(block, AlternateStackSize);
        return;
    }
    memory = block;
}

CAlternateStack::~CAlternateStack()
{
    if(memory != nullptr) {
        stack_t disable = {};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        munmap(memory, AlternateStackSize);
    }
}

CStackRange ThreadStackRange()
{
    if(!threadStack.isKnown) {
        pthread_attr_t attributes;
        if(pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* low = nullptr;
            std::size_t size = 0;
            if(pthread_attr_getstack(&attributes, &low, &size) == 0) {
                threadStack.range.Low = reinterpret_cast<std::uintptr_t>(low);
                threadStack.range.High = threadStack.range.Low + size;
            }
            pthread_attr_destroy(&attributes);
        }
        threadStack.isKnown = true;
    }
    return threadStack.range;
}

// Makes the frame the thread's innermost guard for its lifetime.
class CFrameLink {
public:
    explicit CFrameLink(CGuardFrame& guardFrame) noexcept : frame(guardFrame)
    {
        frame.outer = innermostFrame;
        innermostFrame = &frame;
    }
    ~CFrameLink()
    {
        if(innermostFrame == &frame) {
            innermostFrame = frame.outer;
        }
    }
    CFrameLink(const CFrameLink&) = delete;
    CFrameLink& operator=(const CFrameLink&) = delete;

private:
    CGuardFrame& frame;
};

} // namespace

void CallWithSehTranslation(void (*function)(void*), void* argument)
{
    BObjAssert(function != nullptr);
    CHandlersInstallation installation;
    CAlternateStack alternateStack;
    CGuardFrame frame;
    frame.stack = ThreadStackRange();
    std::fegetenv(&frame.environment);
    CFrameLink link(frame);
    if(sigsetjmp(frame.jump, 1) == 0) {
        function(argument);
        return;
    }
    // Back from a fault: this guard is no longer active.
    innermostFrame = frame.outer;
    std::fesetenv(&frame.environment);
    const CSehExceptionPointers pointers{&frame.record, &frame.context};
    TranslateSehException(pointers);
    // Every fault the handler records is of a translated code.
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

} // namespace Zentrope
