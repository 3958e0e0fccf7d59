// Real processor faults inside guarded calls, and the description of
// signals as exception records.
#include "frame/SehGuard.h"
#include "brioobj/String.h"
#include "brioobj/System.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cfenv>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Zentrope;

// The faults are the point of these functions: no sanitizer check in front of them.
#define FAULTING __attribute__((noinline, no_sanitize("address", "undefined")))

namespace {

// Every access is volatile and every result is kept, so that no optimiser
// drops the faulting instruction.
volatile int sink = 0;

FAULTING void WriteThroughNull()
{
    volatile int* volatile target = nullptr;
    *target = 42;
}

FAULTING void ReadThroughNull()
{
    volatile int* volatile source = nullptr;
    sink = *source;
}

FAULTING void DivideByZero(int dividend)
{
    volatile int divisor = 0;
    sink = dividend / divisor;
}

FAULTING void DivideFloatByZero()
{
    volatile double divisor = 0.0;
    volatile double quotient = 1.0 / divisor;
    (void)quotient;
}

FAULTING void ExecuteIllegalInstruction()
{
    __builtin_trap();
}

FAULTING void Execute(const void* code)
{
    reinterpret_cast<void (*)()>(const_cast<void*>(code))();
}

// Deep enough to overflow any stack.
volatile int recursionLimit = 1 << 30;

FAULTING int Recurse(int depth)
{
    if(depth >= recursionLimit) {
        return 0;
    }
    volatile char block[1024];
    block[0] = static_cast<char>(depth);
    const int deeper = Recurse(depth + 1);
    sink = deeper;
    return deeper + block[0];
}

FAULTING void Touch(const volatile char* address)
{
    sink = *address;
}

// The exception of a guarded call of the action; fails the test when none comes.
template<class TAction>
CSehException FaultOf(TAction action)
{
    try {
        CallWithSehTranslation(action);
    } catch(const CSehException& e) {
        return e;
    }
    ADD_FAILURE() << "no processor exception";
    return CSehException({nullptr, nullptr});
}

std::string Utf8(const BObj::CUnicodeString& text)
{
    return text.CreateString().Str();
}

std::string Address(const void* address)
{
    return Utf8(BObj::UnicodeFormatAddress(address));
}

struct sigaction CurrentAction(int signal)
{
    struct sigaction action = {};
    sigaction(signal, nullptr, &action);
    return action;
}

} // namespace

TEST(SehGuard, NullWriteAndReadComeBackAsAccessViolations)
{
    const CSehException write = FaultOf([] { WriteThroughNull(); });
    EXPECT_EQ(write.Record().ExceptionCode, SehCode::AccessViolation);
    ASSERT_EQ(write.Record().NumberParameters, 2u);
    EXPECT_EQ(write.Record().ExceptionInformation[0], SehAccess::Write);
    EXPECT_EQ(write.Record().ExceptionInformation[1], 0u);
    EXPECT_NE(write.Record().ExceptionAddress, nullptr);
    EXPECT_EQ(Utf8(write.MessageText()),
        "Access violation at " + Address(write.Record().ExceptionAddress) + ": write to address 0x0000000000000000");

    const CSehException read = FaultOf([] { ReadThroughNull(); });
    EXPECT_EQ(read.Record().ExceptionInformation[0], SehAccess::Read);
    EXPECT_NE(Utf8(read.MessageText()).find(": read from address 0x0000000000000000"), std::string::npos);
}

TEST(SehGuard, IntegerDivisionByZeroComesBackWithItsText)
{
    const CSehException fault = FaultOf([] { DivideByZero(7); });
    EXPECT_EQ(fault.Record().ExceptionCode, SehCode::IntDivideByZero);
    EXPECT_EQ(fault.Record().NumberParameters, 0u);
    EXPECT_EQ(Utf8(fault.MessageText()),
        "Integer division by zero\r\nException address: " + Address(fault.Record().ExceptionAddress));
}

TEST(SehGuard, OtherFaultsAreTranslatedToo)
{
    // An unmasked floating-point exception: the environment of the guard's
    // entry comes back, without the raised flag.
    feenableexcept(FE_DIVBYZERO);
    const CSehException division = FaultOf([] { DivideFloatByZero(); });
    EXPECT_EQ(fegetexcept(), FE_DIVBYZERO);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
    fedisableexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(division.Record().ExceptionCode, SehCode::FltDivideByZero);
    EXPECT_EQ(Utf8(division.MessageText()).rfind("Floating-point division by zero\r\n", 0), 0u);
    EXPECT_NE(division.Context().ContextFlags & SehContextFloatingPoint, 0u);

    EXPECT_EQ(FaultOf([] { ExecuteIllegalInstruction(); }).Record().ExceptionCode, SehCode::IllegalInstruction);

    // Executing a page that holds data.
    const long pageSize = sysconf(_SC_PAGESIZE);
    void* page = mmap(nullptr, static_cast<std::size_t>(pageSize), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    const CSehException execution = FaultOf([page] { Execute(page); });
    EXPECT_EQ(execution.Record().ExceptionCode, SehCode::AccessViolation);
    EXPECT_EQ(execution.Record().ExceptionInformation[0], SehAccess::Execute);
    EXPECT_EQ(execution.Record().ExceptionAddress, page);

    // A mapped file page past the end of the file cannot be read in.
    char path[] = "/tmp/sehguard-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "x", 1), 1);
    void* mapped = mmap(nullptr, static_cast<std::size_t>(2 * pageSize), PROT_READ, MAP_SHARED, file, 0);
    close(file);
    unlink(path);
    ASSERT_NE(mapped, MAP_FAILED);
    const char* beyond = static_cast<const char*>(mapped) + pageSize;
    const CSehException inPage = FaultOf([beyond] { Touch(beyond); });
    EXPECT_EQ(inPage.Record().ExceptionCode, SehCode::InPageError);
    ASSERT_EQ(inPage.Record().NumberParameters, 3u);
    EXPECT_EQ(inPage.Record().ExceptionInformation[1], reinterpret_cast<std::uintptr_t>(beyond));
    EXPECT_EQ(Utf8(inPage.MessageText()).rfind("In-page error at ", 0), 0u);
    munmap(mapped, static_cast<std::size_t>(2 * pageSize));
    munmap(page, static_cast<std::size_t>(pageSize));
}

TEST(SehGuard, StackOverflowIsCaughtOnTheAlternateStack)
{
    // On a thread of its own with a small stack, so the overflow comes quickly.
    std::atomic<BObj::DWORD> code{0};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    auto body = [](void* result) -> void* {
        try {
            CallWithSehTranslation([] { Recurse(0); });
        } catch(const CSehException& e) {
            static_cast<std::atomic<BObj::DWORD>*>(result)->store(e.Record().ExceptionCode);
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &code), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(code.load(), SehCode::StackOverflow);
}

TEST(SehGuard, TheProcessGoesOnAfterFaults)
{
    const struct sigaction before = CurrentAction(SIGSEGV);
    for(int i = 0; i < 50; i++) {
        EXPECT_THROW(CallWithSehTranslation([] { WriteThroughNull(); }), CSehException);
    }
    // Ordinary calls, results and C++ exceptions pass through the guard.
    int result = 0;
    CallWithSehTranslation([&result] { result = 6 * 7; });
    EXPECT_EQ(result, 42);
    EXPECT_THROW(CallWithSehTranslation([] { throw std::runtime_error("plain"); }), std::runtime_error);
    // A fault in a nested guard ends the inner call only.
    bool isOuterDone = false;
    CallWithSehTranslation([&isOuterDone] {
        EXPECT_THROW(CallWithSehTranslation([] { DivideByZero(1); }), CSehException);
        isOuterDone = true;
    });
    EXPECT_TRUE(isOuterDone);
    // Guarded calls on several threads at once.
    std::atomic<int> caught{0};
    std::vector<std::thread> threads;
    for(int t = 0; t < 4; t++) {
        threads.emplace_back([&caught] {
            for(int i = 0; i < 25; i++) {
                try {
                    CallWithSehTranslation([i] {
                        if(i % 2 == 0) {
                            WriteThroughNull();
                        } else {
                            DivideByZero(i);
                        }
                    });
                } catch(const CSehException&) {
                    caught++;
                }
            }
        });
    }
    for(std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(caught.load(), 100);
    // The handlers of before are back once no guarded call runs.
    const struct sigaction after = CurrentAction(SIGSEGV);
    EXPECT_EQ(reinterpret_cast<void*>(after.sa_sigaction), reinterpret_cast<void*>(before.sa_sigaction));
    // (The C library adds flags of its own to every handler it installs.)
    const int flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESETHAND | SA_RESTART;
    EXPECT_EQ(after.sa_flags & flags, before.sa_flags & flags);
}

TEST(SehGuard, SignalsAreDescribedByTheirCodes)
{
    using SehGuardDetail::CStackRange;
    const CStackRange stack{0x7000000, 0x7800000};
    struct CCase {
        int Signal;
        int Code;
        std::uintptr_t Address;
        BObj::DWORD Expected;
        BObj::DWORD Parameters;
    };
    const CCase cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0x10, SehCode::AccessViolation, 2},
        {SIGSEGV, SEGV_ACCERR, 0x7000000 - 512, SehCode::StackOverflow, 2},
        {SIGSEGV, SEGV_MAPERR, 0x7000000 + 0x100000, SehCode::AccessViolation, 2},
        {SIGBUS, BUS_ADRALN, 0x11, SehCode::DatatypeMisalignment, 0},
        {SIGBUS, BUS_ADRERR, 0x2000, SehCode::InPageError, 3},
        {SIGBUS, BUS_OBJERR, 0x2000, SehCode::InPageError, 3},
        {SIGFPE, FPE_INTDIV, 0, SehCode::IntDivideByZero, 0},
        {SIGFPE, FPE_INTOVF, 0, SehCode::IntOverflow, 0},
        {SIGFPE, FPE_FLTDIV, 0, SehCode::FltDivideByZero, 0},
        {SIGFPE, FPE_FLTOVF, 0, SehCode::FltOverflow, 0},
        {SIGFPE, FPE_FLTUND, 0, SehCode::FltUnderflow, 0},
        {SIGFPE, FPE_FLTRES, 0, SehCode::FltInexactResult, 0},
        {SIGFPE, FPE_FLTINV, 0, SehCode::FltInvalidOperation, 0},
        {SIGFPE, FPE_FLTSUB, 0, SehCode::ArrayBoundsExceeded, 0},
        {SIGFPE, 99, 0, SehCode::FloatMultipleTraps, 0},
        {SIGILL, ILL_ILLOPC, 0, SehCode::IllegalInstruction, 0},
        {SIGILL, ILL_PRVOPC, 0, SehCode::PrivInstruction, 0},
        {SIGILL, ILL_PRVREG, 0, SehCode::PrivInstruction, 0},
    };
    for(const CCase& c : cases) {
        siginfo_t info = {};
        info.si_signo = c.Signal;
        info.si_code = c.Code;
        info.si_addr = reinterpret_cast<void*>(c.Address);
        CSehExceptionRecord record;
        CSehContext context;
        context.ContextFlags = 1;
        SehGuardDetail::DescribeSignal(c.Signal, info, nullptr, stack, record, context);
        EXPECT_EQ(record.ExceptionCode, c.Expected) << c.Signal << " " << c.Code;
        EXPECT_EQ(record.NumberParameters, c.Parameters) << c.Signal << " " << c.Code;
        // Without a saved context the address is the one of the signal.
        EXPECT_EQ(record.ExceptionAddress, info.si_addr);
        EXPECT_EQ(context.ContextFlags, 0u);
        if(c.Parameters >= 2) {
            EXPECT_EQ(record.ExceptionInformation[1], c.Address);
        }
    }
    // A protection fault does not tell its address.
    siginfo_t info = {};
    info.si_code = SI_KERNEL;
    CSehExceptionRecord record;
    CSehContext context;
    SehGuardDetail::DescribeSignal(SIGSEGV, info, nullptr, stack, record, context);
    EXPECT_EQ(record.ExceptionInformation[1], ~std::uintptr_t{0});
}
